// Line-preserving private-profile reader and editor.
//
// Debian's libsimpleini parses a file into maps and writes it back out from
// them, which loses the exact bytes of lines it does not understand (spacing,
// odd line endings, lines without "="). The parent payroll program owns most
// of KELTA.INI, so this editor changes one line and copies every other byte.
#include "common/IniFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/os/Errors.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"

namespace kebank {
namespace fs = std::filesystem;

namespace {


// Names and values lose the blanks and tabs around them.
std::string_view trim(std::string_view s) { return text::trimBoth(s, " \t"); }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (text::upper1251(static_cast<unsigned char>(a[i])) != text::upper1251(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// One physical line: its text without the line end, and the line end itself
// ("\r\n", "\n", "\r\r\n" or empty for a last line without one). Every
// carriage return before the line feed belongs to the line end: files that
// went through a text-mode copy end their lines with CR CR LF, and Windows
// reads such a line's value without them.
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
    while (textEnd > pos && content[textEnd - 1] == '\r') --textEnd;
    lines.push_back({content.substr(pos, textEnd - pos), content.substr(textEnd, nl + 1 - textEnd)});
    pos = nl + 1;
  }
  return lines;
}

// The line end that the file already uses, for the lines a write adds.
std::string_view lineEndOf(const std::vector<RawLine>& lines) {
  for (const RawLine& l : lines)
    if (!l.eol.empty()) return l.eol;
  return "\r\n";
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

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool hasHighBytes(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Where a settings file's text cannot be carried: the key (with its
// section) or the line number of the byte at pos.
std::string placeOf(std::string_view body, size_t pos) {
  std::string_view section;
  size_t lineNo = 1, start = 0;
  for (;;) {
    size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const ParsedLine pl = parseLine(body.substr(start, end - start));
    if (pl.kind == Kind::Section) section = pl.name;
    if (pos <= end || end == body.size()) {
      // The names are the file's own bytes: ASCII in practice; anything else
      // is shown as far as Windows-1251 can.
      if (pl.kind == Kind::Key && body.data() + pos > pl.name.data() + pl.name.size())
        return text::w("ключ ") + text::utf8ToCp1251(pl.name) + text::w(" в разделе [") +
               text::utf8ToCp1251(section) + "]";
      return text::w("строка ") + std::to_string(lineNo);
    }
    start = end + 1;
    ++lineNo;
  }
}

}  // namespace

SettingsText decodeSettingsText(std::string_view bytes, const std::string& fileName) {
  SettingsText t;
  // Notepad's "Unicode": every other byte is zero, so no key would be found
  // and defaults would be written into it.
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
    throw IoError(text::w("Файл настроек ") + fileName +
                  text::w(" сохранён в кодировке UTF-16. Сохраните его в кодировке Windows-1251."));
  const bool bom = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  const std::string_view body = bom ? bytes.substr(kUtf8Bom.size()) : bytes;
  // A Windows-1251 text with two Cyrillic letters in a row is never valid
  // UTF-8, so a BOM-less file that is valid UTF-8 with non-ASCII characters
  // was saved as UTF-8 by an editor, whether or not Windows-1251 can hold
  // all of its characters.
  if (bom || (hasHighBytes(body) && text::isValidUtf8(body))) {
    if (const size_t bad = text::firstOutsideCp1251(body); bad != std::string_view::npos)
      throw IoError(text::w("Файл настроек ") + fileName +
                    text::w(" сохранён в кодировке UTF-8 и содержит знаки, которых нет в кодировке Windows-1251 "
                            "(или испорчен): ") +
                    placeOf(body, bad) + text::w(". Сохраните его в кодировке Windows-1251."));
    t.encoding = bom ? SettingsEncoding::Utf8Bom : SettingsEncoding::Utf8;
    t.text = text::utf8ToCp1251(body);
  } else {
    t.text = std::string(bytes);
  }
  return t;
}

std::string encodeSettingsText(const SettingsText& t) {
  switch (t.encoding) {
    case SettingsEncoding::Cp1251: return t.text;
    case SettingsEncoding::Utf8: return text::cp1251ToUtf8(t.text);
    case SettingsEncoding::Utf8Bom: return std::string(kUtf8Bom) + text::cp1251ToUtf8(t.text);
  }
  return t.text;
}

struct IniFile::Cache {
  fs::path resolved;
  bool loaded = false;
  os::FileStamp stamp;
  // First occurrence of each section/key, upper-cased, to its unquoted value.
  std::unordered_map<std::string, std::string> values;
  // Writes held back from the file (holdWrites), in order, and what they
  // make the keys read.
  bool holding = false;
  std::vector<std::array<std::string, 3>> held;
  std::unordered_map<std::string, std::string> heldValues;

  void load(const std::string& modulePath) {
    os::FileStamp now;
    if (resolved.empty() || !os::regularFileStamp(resolved, now)) {
      resolved = os::resolvePath(modulePath);
      if (!os::regularFileStamp(resolved, now)) {
        values.clear();
        loaded = false;
        // Nothing there reads as all defaults; a FIFO, device or directory
        // in its place is refused rather than taken for a missing file.
        const fs::path final = os::followLinks(resolved);
        if (os::pathKind(final) == os::PathKind::Other) os::requireRegularOrMissing(final);
        return;
      }
    }
    if (loaded && now == stamp) return;
    bool exists = false;
    const SettingsText decoded = decodeSettingsText(os::readRegularFile(os::followLinks(resolved), exists), modulePath);
    const std::string& content = decoded.text;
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
  const std::string k = lookupKey(trim(section), trim(key));
  if (const auto held = cache_->heldValues.find(k); held != cache_->heldValues.end()) return held->second;
  cache_->load(path_);
  const auto it = cache_->values.find(k);
  return it == cache_->values.end() ? std::string(def) : it->second;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  const std::string k = lookupKey(trim(section), trim(key));
  if (cache_->heldValues.count(k) != 0) return true;
  cache_->load(path_);
  return cache_->values.count(k) != 0;
}

void IniFile::holdWrites() { cache_->holding = true; }

bool IniFile::holdingWrites() const { return cache_->holding; }

void IniFile::dropWrites() {
  cache_->holding = false;
  cache_->held.clear();
  cache_->heldValues.clear();
}

void IniFile::releaseWrites() {
  auto held = std::move(cache_->held);
  auto heldValues = std::move(cache_->heldValues);
  cache_->held.clear();
  cache_->heldValues.clear();
  cache_->holding = false;
  for (size_t i = 0; i < held.size(); ++i) {
    try {
      writeString(held[i][0], held[i][1], held[i][2]);
    } catch (...) {
      // What could not be written stays held, so that it can be tried again.
      cache_->held.assign(held.begin() + static_cast<std::ptrdiff_t>(i), held.end());
      cache_->heldValues = std::move(heldValues);
      cache_->holding = true;
      throw;
    }
  }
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

  const std::string_view eol = lineEndOf(lines);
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
    if (l.eol.empty()) out.append(eol);
    out.append(key).append("=").append(value).append(eol);
    out.append(content.substr(after));
    return out;
  }
  out.append(content);
  if (!content.empty()) {
    if (content.back() != '\n') out.append(eol);
    if (!lines.empty() && !trim(lines.back().text).empty()) out.append(eol);
  }
  out.append("[").append(section).append("]").append(eol);
  out.append(key).append("=").append(value).append(eol);
  return out;
}

SettingsText IniFile::readForWrite(const fs::path& target) const {
  bool exists = false;
  SettingsText file = decodeSettingsText(os::readRegularFile(target, exists), path_);
  if (exists && !os::isWritableFile(target))
    throw SettingsReadOnlyError(text::w("Файл настроек ") + path_ +
                                text::w(" доступен только для чтения: настройки в него не записаны. Разрешите запись "
                                        "в этот файл и повторите."));
  return file;
}

void IniFile::requireWritable() const { readForWrite(os::followLinks(os::resolvePath(path_))); }

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  if (cache_->holding) {
    cache_->held.push_back({std::string(section), std::string(key), std::string(value)});
    // As read back from the file: trimmed, one pair of quotes removed.
    cache_->heldValues[lookupKey(trim(section), trim(key))] = std::string(unquote(trim(value)));
    return;
  }
  const fs::path target = os::followLinks(os::resolvePath(path_));
  SettingsText file = readForWrite(target);
  file.text = setIniValue(file.text, section, key, value);
  os::storeFile(target, encodeSettingsText(file));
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
