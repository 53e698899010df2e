/*
 * Implements the xBase-style padding helpers: each one cuts or fills a text to a width given as an
 * int, and treats a width of zero or less as an empty result.
 */
#include "common/Padding.h"

#include <algorithm>

namespace kebank {

std::string PadR(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  std::string out(text.substr(0, std::min(w, text.size())));
  if (out.size() < w) out.append(w - out.size(), fill);
  // Only PadR caps its result at kShortTextMax, so PadR("ab", 300) first fills to 300 characters
  // and then cuts to 255.
  if (out.size() > kShortTextMax) out.resize(kShortTextMax);
  return out;
}

std::string PadL(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  const size_t w = static_cast<size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string out(w - text.size(), fill);
  out.append(text);
  return out;
}

std::string Replicate(char ch, int count) { return count > 0 ? std::string(static_cast<size_t>(count), ch) : std::string(); }

std::string Space(int count) { return Replicate(' ', count); }

}  // namespace kebank
