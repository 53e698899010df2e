// Ctrl+C caught into a flag for the life of an InterruptCatcher.
#include "platform/os/Interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace kebank::os {
namespace {

#ifdef _WIN32

volatile LONG gInterrupted = 0;

// Runs on a thread of its own. The first Ctrl+C only sets the flag and
// removes the handler; a second one finds the default action.
BOOL WINAPI onControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  if (InterlockedExchange(&gInterrupted, 1) != 0) return FALSE;
  return TRUE;
}

#else

volatile sig_atomic_t gInterrupted = 0;
struct sigaction gPrevious {};

extern "C" void onInterrupt(int) { gInterrupted = 1; }

#endif

}  // namespace

#ifdef _WIN32

InterruptCatcher::InterruptCatcher() {
  InterlockedExchange(&gInterrupted, 0);
  SetConsoleCtrlHandler(onControl, TRUE);
}

InterruptCatcher::~InterruptCatcher() { SetConsoleCtrlHandler(onControl, FALSE); }

#else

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

#endif

bool InterruptCatcher::interrupted() const { return gInterrupted != 0; }

}  // namespace kebank::os
