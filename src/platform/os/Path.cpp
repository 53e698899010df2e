/*
 * Maps the module's Windows-1251, backslash-separated, case-free paths onto native paths.
 * resolvePath converts the text, uses it as given when it exists, and otherwise rebuilds it one
 * component at a time from directory listings. The other functions convert back to module text for
 * messages, create directories, and cross between UTF-8 text and fs::path through u8string so that
 * the ANSI code page is never used.
 */
#include "platform/os/Path.h"

#include <system_error>

#include "platform/os/Errors.h"
#include "platform/text/CodePage.h"

namespace kebank::os {
namespace fs = std::filesystem;

namespace {

// A byte-by-byte comparison is enough because Windows-1251 is single-byte; names of different
// length never match.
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
  fs::path given = pathFromUtf8(utf8);
  std::error_code ec;
  // The common case costs one exists call and no directory listing.
  if (fs::exists(given, ec)) return given;

  // Walk component by component, matching each against the directory listing.
  fs::path result = given.root_path();
  bool stillExisting = true;
  for (const auto& part : given.relative_path()) {
    const std::string name = utf8Path(part);
    // A trailing separator yields an empty component; it and "." are dropped.
    if (name.empty() || name == ".") continue;
    fs::path candidate = result / part;
    // ".." is taken as written. After the first component that cannot be found, no more listings
    // are read, since nothing exists under it. For example, "FIRMA\WORK\NEW.TXT" with firma/work
    // present and no new.txt gives firma/work/NEW.TXT.
    if (stillExisting && !fs::exists(candidate, ec) && name != "..") {
      const std::string want = text::utf8ToCp1251(name);
      bool found = false;
      fs::path dir = result.empty() ? fs::path(".") : result;
      // An error opening or advancing the listing ends the search and counts as not found.
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string have = text::utf8ToCp1251(utf8Path(it->path().filename()));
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
  const fs::path abs = fs::absolute(pathFromUtf8(path), ec);
  // If absolute fails, the text comes back unchanged. lexically_normal drops "." and "..", so
  // "../a" run from /home/u/x gives /home/u/a.
  return ec ? path : utf8Path(abs.lexically_normal());
}

std::string toModuleText(const fs::path& p) { return text::utf8ToCp1251(utf8Path(p)); }

std::string shownNative(const fs::path& p) {
  // A directory is named without a separator after it.
  fs::path shown = p.has_relative_path() && !p.has_filename() ? p.parent_path() : p;
  return toModuleText(shown.make_preferred());
}

std::string shownPath(std::string_view modulePath) { return shownNative(resolvePath(modulePath)); }

namespace {

// ec: the creation's own error. Something other than a directory standing
// under the name is an error too, whether or not the creation said so.
void requireCreated(const fs::path& dir, std::error_code ec) {
  std::error_code isDir;
  // Success is a directory standing there, even after a reported error. Otherwise the error used
  // is the creation's first, then is_directory's, then not_a_directory.
  if (fs::is_directory(dir, isDir)) return;
  if (!ec) ec = isDir ? isDir : std::make_error_code(std::errc::not_a_directory);
  throw fileFailure("Не удалось создать каталог", shownNative(dir), SystemError(ec));
}

}  // namespace

void createDirectories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  requireCreated(dir, ec);
}

void createDirectory(const fs::path& dir) {
  std::error_code ec;
  fs::create_directory(dir, ec);
  requireCreated(dir, ec);
}

std::optional<SystemError> changeDirectory(const fs::path& dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  // Unlike createDirectory, a failure is returned for the caller to report, not thrown.
  if (ec) return SystemError(ec);
  return std::nullopt;
}

// The bytes are copied into a u8string so fs::path reads them as UTF-8 on every system.
fs::path pathFromUtf8(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8Path(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace kebank::os
