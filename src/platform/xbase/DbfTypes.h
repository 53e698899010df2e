// Field descriptors of a dBase III table.
#pragma once

#include <cstdint>
#include <string>

namespace kebank::xbase {

struct FieldDef {
  std::string name;   // upper case, at most 10 characters
  char type = 'C';    // C text, N number, D date, L logical
  uint8_t width = 0;
  uint8_t decimals = 0;
};

}  // namespace kebank::xbase
