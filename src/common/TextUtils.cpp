#include "common/TextUtils.h"

#include <algorithm>

#include "common/Padding.h"
#include "platform/text/CodePage.h"

namespace kebank {
namespace {

std::string_view beforeNul(std::string_view s) {
  const size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

std::string AnsiToOemStr(std::string_view s) { return text::cp1251ToCp866(beforeNul(s)); }

std::string OemToAnsiStr(std::string_view s) { return text::cp866ToCp1251(beforeNul(s)); }

std::string AnsiToOemLong(std::string_view s) {
  std::string out;
  out.reserve(std::min(s.size(), kAnsiToOemLongMax));
  for (size_t block = 0; block < kAnsiToOemLongMax / 100; ++block) {
    const size_t from = block * 100;
    if (from >= s.size()) break;
    out += AnsiToOemStr(s.substr(from, 100));
  }
  return out;
}

std::string ReplaceChar(std::string_view s, char find, char replacement) {
  std::string out(s);
  std::replace(out.begin(), out.end(), find, replacement);
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view replacement) {
  std::string out(s);
  if (find.empty() || find == replacement) return out;
  if (replacement.find(find) != std::string_view::npos) {
    // Searching the whole text again would find the replacement itself for
    // ever; replace each original occurrence once, left to right.
    std::string result;
    size_t pos = 0;
    for (size_t hit; (hit = out.find(find, pos)) != std::string::npos; pos = hit + find.size()) {
      result.append(out, pos, hit - pos);
      result.append(replacement);
    }
    result.append(out, pos, std::string::npos);
    return result;
  }
  // The first occurrence is always the leftmost one in the current text. No
  // occurrence lies wholly before it, so after a replacement a new one can
  // begin at most find.size() - 1 characters before the replaced place.
  size_t from = 0;
  for (size_t hit; out.size() >= find.size() && (hit = out.find(find, from)) != std::string::npos;) {
    out.replace(hit, find.size(), replacement);
    from = hit >= find.size() - 1 ? hit - (find.size() - 1) : 0;
  }
  return out;
}

std::string DelLastSlash(std::string_view path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  return std::string(path);
}

}  // namespace kebank
