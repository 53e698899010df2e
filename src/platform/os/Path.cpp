#include "platform/os/Path.h"

#include <system_error>

#include "platform/text/CodePage.h"

namespace kebank::os {
namespace fs = std::filesystem;

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (text::upper1251(static_cast<unsigned char>(a[i])) != text::upper1251(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

fs::path resolvePath(std::string_view windowsPath) {
  std::string s(windowsPath);
  for (auto& c : s)
    if (c == '\\') c = '/';
  const std::string utf8 = text::cp1251ToUtf8(s);
  fs::path given(utf8);
  std::error_code ec;
  if (fs::exists(given, ec)) return given;

  // Walk component by component, matching each against the directory listing.
  fs::path result = given.root_path();
  bool stillExisting = true;
  for (const auto& part : given.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    fs::path candidate = result / part;
    if (stillExisting && !fs::exists(candidate, ec) && name != "..") {
      const std::string want = text::utf8ToCp1251(name);
      bool found = false;
      fs::path dir = result.empty() ? fs::path(".") : result;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string have = text::utf8ToCp1251(it->path().filename().string());
        if (sameIgnoringCase(have, want)) {
          candidate = result / it->path().filename();
          found = true;
          break;
        }
      }
      if (!found) stillExisting = false;
    }
    result = candidate;
  }
  return result;
}

std::string absoluteFromCurrent(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const fs::path abs = fs::absolute(fs::path(path), ec);
  return ec ? path : abs.lexically_normal().string();
}

std::string toModuleText(const fs::path& p) { return text::utf8ToCp1251(p.string()); }

}  // namespace kebank::os
