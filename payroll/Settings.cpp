/*
 * Reads a private-profile style settings file into memory whole at construction and answers each
 * lookup by scanning its lines from the top. Every header switches matching on or off, so a key is
 * looked for in each section of that name and the first match wins. A missing or unreadable file
 * leaves the text empty, so every lookup returns its default.
 */
#include "payroll/Settings.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/os/Path.h"

namespace kebank::payroll {
namespace {

// Strips spaces and tabs at both ends and a trailing carriage return, so files with CRLF line ends
// compare like LF ones.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

SettingsFile::SettingsFile(const std::string& path) {
  std::ifstream in(os::resolvePath(path), std::ios::binary);
  if (in) bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> SettingsFile::find(std::string_view section, std::string_view key) const {
  std::string_view rest(bytes_);
  bool inSection = false;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.front() == '[') {
      const size_t close = line.find(']');
      // A header without ']' ends the current section, and "[]" gives an empty name. close is at
      // least 1 here because the line starts with '['.
      inSection = close != std::string_view::npos && sameName(trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || !sameName(trim(line.substr(0, eq)), key)) continue;
    std::string_view value = trim(line.substr(eq + 1));
    // Quotes are removed only when the same kind stands at both ends: "\"a b\"" gives a b, and a
    // lone quote stays.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

std::string SettingsFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  std::optional<std::string> v = find(section, key);
  return v ? *v : std::string(def);
}

int32_t SettingsFile::readInteger(std::string_view section, std::string_view key, int32_t def) const {
  const std::optional<std::string> v = find(section, key);
  if (!v || v->empty()) return def;
  std::string_view s(*v);
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Ten digits at most cannot overflow int64_t, so the sum below is exact. The range check then
  // rejects values such as 3000000000, while -2147483648 is still accepted.
  if (s.empty() || s.size() > 10) return def;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return def;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return def;
  return static_cast<int32_t>(n);
}

}  // namespace kebank::payroll
