// Errors that end an operation and travel to whoever started it. Messages are
// Windows-1251 texts, shown to the user as they stand.
#pragma once

#include <stdexcept>
#include <string>

namespace kebank {

struct KeBankError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An input/output error of the file layer (a file that cannot be opened,
// written or created). The message names the file.
struct IoError : KeBankError {
  using KeBankError::KeBankError;
};

// A command line that names what the installation does not hold, found once
// the run has looked (batch exit code 2). The message says what to correct.
struct UsageError : KeBankError {
  using KeBankError::KeBankError;
};

}  // namespace kebank
