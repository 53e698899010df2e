#include "platform/os/ExitTrap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kebank::os {
namespace {

std::atomic<ExitTrap*> gInnermost{nullptr};
std::once_flag gInstalled;

}  // namespace

void runExitTrap() {
  ExitTrap* trap = gInnermost.exchange(nullptr);
  if (trap == nullptr) return;
  try {
    if (trap->report_) trap->report_();
  } catch (...) {
    // The process ends with its code whatever the report met.
  }
  std::fflush(nullptr);
#ifdef _WIN32
  // _Exit would end through ExitProcess, which still tells every library to
  // detach and so runs the static destructors of the very library at fault.
  TerminateProcess(GetCurrentProcess(), kExitTrapCode);
#endif
  std::_Exit(kExitTrapCode);
}

ExitTrap::ExitTrap(std::function<void()> report) : report_(std::move(report)) {
  std::call_once(gInstalled, [] { std::atexit([] { runExitTrap(); }); });
  previous_ = gInnermost.exchange(this);
}

ExitTrap::~ExitTrap() { gInnermost.store(previous_); }

}  // namespace kebank::os
