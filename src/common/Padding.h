// Filling texts out to a width in the manner of the xBase language, and the
// choice between two values. Texts are Windows-1251 bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kebank {

// The longest text that a short text holds.
constexpr size_t kShortTextMax = 255;

// The text padded on the right with fill to width, or cut to its first width
// characters; the result is a short text (cut to 255). Width <= 0 gives "".
std::string PadR(std::string_view text, int width, char fill = ' ');
// The text padded on the left with fill to width, or cut to its first width
// characters (the left end is kept). No 255-character limit.
std::string PadL(std::string_view text, int width, char fill = ' ');
// ch repeated count times; empty when count <= 0.
std::string Replicate(char ch, int count);
// Replicate of a blank.
std::string Space(int count);

// A copy of the value that the condition selects. Both values are evaluated
// by the caller, as with any function call.
template <class T>
T Iif(bool condition, T whenTrue, T whenFalse) {
  return condition ? std::move(whenTrue) : std::move(whenFalse);
}
inline std::string Iif(bool condition, const std::string& whenTrue, const std::string& whenFalse) {
  return condition ? whenTrue : whenFalse;
}
inline std::string Iif(bool condition, const char* whenTrue, const char* whenFalse) {
  return condition ? whenTrue : whenFalse;
}

}  // namespace kebank
