// Foreign code that ends the process itself. The payroll library may call
// exit() in the middle of one of its calls: the process would then destroy
// the module's static objects (the GUI toolkit's among them) while a run is
// still on the stack, and die by a crash signal instead of with a message.
// While an ExitTrap lives, such an exit() runs the trap's report (the
// module's message for the user) and ends the process at once with exit
// code 1: no static destructor and no later exit handler runs.
//
// The hook is one exit handler, installed when the first trap is made (after
// the program has set up its toolkit and loaded the library), so that it runs
// before the handlers installed earlier. It does nothing when no trap lives:
// the module's own way out is untouched. exit() itself is the standard C
// one on POSIX and Windows alike; only a library that ends the process by
// other means (_exit, abort, a crash) is beyond it.
#pragma once

#include <functional>

namespace kebank::os {

class ExitTrap {
 public:
  // report is called on the thread that called exit(), inside it.
  explicit ExitTrap(std::function<void()> report);
  ~ExitTrap();
  ExitTrap(const ExitTrap&) = delete;
  ExitTrap& operator=(const ExitTrap&) = delete;

 private:
  friend void runExitTrap();
  std::function<void()> report_;
  ExitTrap* previous_ = nullptr;
};

// The process's exit code when a trap ends it.
constexpr int kExitTrapCode = 1;

}  // namespace kebank::os
