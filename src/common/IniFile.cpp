// Line-preserving private-profile reader and editor.
//
// Debian's libsimpleini parses a file into maps and writes it back out from
// them, which loses the exact bytes of lines it does not understand (spacing,
// odd line endings, lines without "="). The parent payroll program owns most
// of KELTA.INI, so this editor changes one line and copies every other byte.
#include "common/IniFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "common/Errors.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"

namespace kebank {
namespace fs = std::filesystem;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (text::upper1251(static_cast<unsigned char>(a[i])) != text::upper1251(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// One physical line: its text without the line end, and the line end itself
// ("\r\n", "\n" or empty for a last line without one).
struct RawLine {
  std::string_view text;
  std::string_view eol;
};

std::vector<RawLine> splitLines(std::string_view content) {
  std::vector<RawLine> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t nl = content.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back({content.substr(pos), {}});
      break;
    }
    size_t textEnd = nl;
    if (textEnd > pos && content[textEnd - 1] == '\r') --textEnd;
    lines.push_back({content.substr(pos, textEnd - pos), content.substr(textEnd, nl + 1 - textEnd)});
    pos = nl + 1;
  }
  return lines;
}

enum class Kind { Other, Section, Key };

struct ParsedLine {
  Kind kind = Kind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key's value, trimmed, quotes kept
};

ParsedLine parseLine(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == ';') return {};
  if (t.front() == '[') {
    const size_t close = t.find(']');
    return {Kind::Section, trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)), {}};
  }
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return {Kind::Key, trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string lookupKey(std::string_view section, std::string_view key) {
  std::string k = text::upper1251(section);
  k += '\0';
  k += text::upper1251(key);
  return k;
}

std::string readWholeFile(const fs::path& p, bool& exists) {
  std::ifstream in(p, std::ios::binary);
  exists = static_cast<bool>(in);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

bool stampOf(const fs::path& p, FileStamp& s) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

}  // namespace

struct IniFile::Cache {
  fs::path resolved;
  bool loaded = false;
  FileStamp stamp;
  // First occurrence of each section/key, upper-cased, to its unquoted value.
  std::unordered_map<std::string, std::string> values;

  void load(const std::string& modulePath) {
    FileStamp now;
    if (resolved.empty() || !stampOf(resolved, now)) {
      resolved = os::resolvePath(modulePath);
      if (!stampOf(resolved, now)) {
        values.clear();
        loaded = false;
        return;
      }
    }
    if (loaded && now == stamp) return;
    bool exists = false;
    const std::string content = readWholeFile(resolved, exists);
    values.clear();
    // Only the first section of a name counts, as for the writer.
    std::unordered_map<std::string, bool> seenSections;
    std::string_view section;
    bool inSection = false;
    for (const RawLine& raw : splitLines(content)) {
      const ParsedLine pl = parseLine(raw.text);
      if (pl.kind == Kind::Section) {
        section = pl.name;
        inSection = seenSections.try_emplace(text::upper1251(pl.name), true).second;
      } else if (pl.kind == Kind::Key && inSection) {
        values.try_emplace(lookupKey(section, pl.name), unquote(pl.value));
      }
    }
    stamp = now;
    loaded = exists;
  }
};

IniFile::IniFile(std::string path) : path_(std::move(path)), cache_(std::make_shared<Cache>()) {}

bool parseIniInteger(std::string_view s, int32_t& value) {
  s = trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t acc = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    acc = acc * base + d;
    if (acc > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    if (acc > (negative ? 2147483648ull : 2147483647ull)) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(acc)) : static_cast<int32_t>(acc);
  } else {
    // Hexadecimal fills the 32 bits, as "$FFFFFFFF" reads as -1.
    const auto bits = static_cast<uint32_t>(acc);
    const auto v = static_cast<int32_t>(bits);
    value = negative ? static_cast<int32_t>(0u - bits) : v;
  }
  return true;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  cache_->load(path_);
  const auto it = cache_->values.find(lookupKey(trim(section), trim(key)));
  return it == cache_->values.end() ? std::string(def) : it->second;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  cache_->load(path_);
  return cache_->values.count(lookupKey(trim(section), trim(key))) != 0;
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key, int32_t def) const {
  int32_t v = 0;
  return parseIniInteger(readString(section, key, ""), v) ? v : def;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

std::string setIniValue(std::string_view content, std::string_view section, std::string_view key,
                        std::string_view value) {
  section = trim(section);
  key = trim(key);
  const std::vector<RawLine> lines = splitLines(content);
  const auto offsetOf = [&](const RawLine& l) { return static_cast<size_t>(l.text.data() - content.data()); };

  // Find the first section of that name, the first key in it, and the last
  // non-blank line of the section (where a new key goes).
  long sectionLine = -1, keyLine = -1, lastFilled = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine pl = parseLine(lines[i].text);
    if (pl.kind == Kind::Section) {
      if (sectionLine >= 0) break;
      if (sameName(pl.name, section)) sectionLine = lastFilled = static_cast<long>(i);
      continue;
    }
    if (sectionLine < 0) continue;
    if (!trim(lines[i].text).empty()) lastFilled = static_cast<long>(i);
    if (pl.kind == Kind::Key && sameName(pl.name, key)) {
      keyLine = static_cast<long>(i);
      break;
    }
  }

  std::string out;
  out.reserve(content.size() + section.size() + key.size() + value.size() + 16);
  if (keyLine >= 0) {
    // Same line, same line end, same spelling of the key; only the value changes.
    const RawLine& l = lines[static_cast<size_t>(keyLine)];
    const ParsedLine pl = parseLine(l.text);
    out.append(content.substr(0, offsetOf(l)));
    out.append(pl.name).append("=").append(value);
    out.append(content.substr(offsetOf(l) + l.text.size()));
    return out;
  }
  if (sectionLine >= 0) {
    const RawLine& l = lines[static_cast<size_t>(lastFilled)];
    const size_t after = offsetOf(l) + l.text.size() + l.eol.size();
    out.append(content.substr(0, after));
    if (l.eol.empty()) out.append("\r\n");
    out.append(key).append("=").append(value).append("\r\n");
    out.append(content.substr(after));
    return out;
  }
  out.append(content);
  if (!content.empty()) {
    if (content.back() != '\n') out.append("\r\n");
    if (!lines.empty() && !trim(lines.back().text).empty()) out.append("\r\n");
  }
  out.append("[").append(section).append("]\r\n");
  out.append(key).append("=").append(value).append("\r\n");
  return out;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  const fs::path target = os::resolvePath(path_);
  bool exists = false;
  const std::string content = readWholeFile(target, exists);
  if (!exists) {
    std::error_code ec;
    if (fs::exists(target, ec))
      throw IoError(text::w("Не удалось прочитать файл настроек ") + path_ + " (" + std::strerror(errno) + ")");
  }
  os::replaceFileAtomically(target, setIniValue(content, section, key, value));
  cache_->loaded = false;
  cache_->resolved = target;
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

}  // namespace kebank
