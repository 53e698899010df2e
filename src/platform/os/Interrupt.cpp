// SIGINT caught into a flag for the life of an InterruptCatcher.
#include "platform/os/Interrupt.h"

#include <signal.h>

namespace kebank::os {
namespace {

volatile sig_atomic_t gInterrupted = 0;
struct sigaction gPrevious {};

extern "C" void onInterrupt(int) { gInterrupted = 1; }

}  // namespace

InterruptCatcher::InterruptCatcher() {
  gInterrupted = 0;
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  // One-shot: a second Ctrl+C finds the default action and ends the process.
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &sa, &gPrevious);
}

InterruptCatcher::~InterruptCatcher() { sigaction(SIGINT, &gPrevious, nullptr); }

bool InterruptCatcher::interrupted() const { return gInterrupted != 0; }

}  // namespace kebank::os
