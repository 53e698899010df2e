// Ctrl+C (SIGINT) as a request to stop a long step cleanly, for the time that
// step runs: while an InterruptCatcher lives, the first Ctrl+C only sets a
// flag that the step looks at; a second one ends the process as usual.
// Outside that time Ctrl+C ends the process as it always does.
#pragma once

namespace kebank::os {

class InterruptCatcher {
 public:
  InterruptCatcher();
  ~InterruptCatcher();  // puts the previous handling back
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // True once Ctrl+C has been pressed (or SIGINT sent) since construction.
  bool interrupted() const;
};

}  // namespace kebank::os
