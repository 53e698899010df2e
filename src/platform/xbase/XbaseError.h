// The table engine's error: its message is shown to the user as it stands.
#pragma once

#include <stdexcept>

namespace kebank::xbase {

struct XbaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace kebank::xbase
