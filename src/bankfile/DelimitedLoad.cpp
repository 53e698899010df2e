/*
 * Turns a comma-delimited text file into DBF records. forEachDelimitedLine reads the file in 64
 * KiB blocks and cuts it into lines. delimitedRecord splits each line into values and turns each
 * value into stored bytes by its field's type, using numberBytes, dateBytes or logicalBytes.
 * appendDelimitedFile joins the two and hands each line's values to the writer as one raw record.
 * One vector of values is reused for every line.
 */
#include "bankfile/DelimitedLoad.h"

#include <cstring>
#include <memory>

#include "common/Dates.h"
#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"
#include "platform/xbase/DbfWriter.h"

namespace kebank::bankfile {

namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kCtrlZ = 0x1A;
constexpr size_t kReadBlock = 1 << 16;
// Digits that a number may carry into the int64 formatter.
constexpr size_t kMaxDigits = 18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Builds a scaled integer and hands formatDbfNumber the value, its count of fraction digits and
// the field's width and decimals. For example, " -12.345 " becomes negative, whole "12", fraction
// "345", v 12345 with 3 fraction digits.
std::string numberBytes(std::string_view value, const xbase::FieldDef& f) {
  value = text::trimBoth(value);
  if (value.empty()) return {};
  // The text is cut before parsing, so with width 5 the text "123456" is read as 12345.
  if (value.size() > f.width) value = value.substr(0, f.width);
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  std::string whole, frac;
  while (i < value.size() && isDigit(value[i])) whole += value[i++];
  if (i < value.size() && value[i] == '.') {
    ++i;
    while (i < value.size() && isDigit(value[i])) frac += value[i++];
  }
  // Leading zeros are dropped so they do not count against the 18-digit limit; a whole part of
  // only zeros becomes empty and adds nothing to v.
  const size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? std::string() : whole.substr(nz);
  // Nineteen or more significant digits could overflow the int64 accumulation, so the field is
  // filled with '*' instead.
  if (whole.size() > kMaxDigits) return std::string(f.width, '*');
  // Fraction digits beyond what int64 carries only matter for rounding.
  bool roundUp = false;
  // Whole and fraction together stay within 18 digits. With a 16-digit whole part and fraction
  // "5678", keep is 2, the dropped '7' sets roundUp, and the fraction becomes "56".
  const size_t keep = std::min(frac.size(), kMaxDigits - whole.size());
  if (frac.size() > keep) {
    roundUp = frac[keep] >= '5';
    frac.resize(keep);
  }
  int64_t v = 0;
  for (char c : whole) v = v * 10 + (c - '0');
  for (char c : frac) v = v * 10 + (c - '0');
  // The magnitude is rounded before the sign is applied, so rounding is half away from zero for
  // negative values too.
  if (roundUp) ++v;
  return xbase::formatDbfNumber(negative ? -v : v, static_cast<int>(frac.size()), f.width, f.decimals);
}

std::string dateBytes(std::string_view value) {
  value = text::trimBoth(value);
  if (value.size() != 8) return {};
  for (char c : value)
    if (!isDigit(c)) return {};
  auto num = [&](size_t pos, size_t len) {
    int n = 0;
    for (size_t k = pos; k < pos + len; ++k) n = n * 10 + (value[k] - '0');
    return n;
  };
  // Eight digits that name no real day leave the date empty, the same as any other text.
  if (!isValidDate(num(0, 4), num(4, 2), num(6, 2))) return {};
  return std::string(value);
}

std::string logicalBytes(std::string_view value) {
  value = text::trimBoth(value);
  if (value.empty()) return {};
  const char c = value.front();
  // Only the first character counts: "yes" is true, "no" or "0" is false, and an empty value stays
  // blank.
  return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? "T" : "F";
}

}  // namespace

std::vector<std::string> delimitedRecord(std::string_view line, const std::vector<xbase::FieldDef>& fields) {
  std::vector<std::string> out;
  delimitedRecord(line, fields, out);
  return out;
}

void delimitedRecord(std::string_view line, const std::vector<xbase::FieldDef>& fields, std::vector<std::string>& out) {
  // Every field starts empty, so fields that the line has no values for stay blank.
  out.resize(fields.size());
  for (auto& v : out) v.clear();
  size_t p = 0;
  for (size_t i = 0; i < fields.size() && p <= line.size(); ++i) {
    while (p < line.size() && line[p] == ' ') ++p;
    std::string_view value;
    // For a quoted value, p jumps to the first comma after the closing quote, and anything between
    // them is dropped. In the line "A,B" x,12 the first value is A,B and the second is 12.
    if (p < line.size() && line[p] == kQuote) {
      const size_t start = p + 1;
      size_t close = line.find(kQuote, start);
      // With an unclosed quote the text runs to the line end, and find then returns npos, which
      // ends the loop.
      if (close == std::string_view::npos) close = line.size();
      value = line.substr(start, close - start);
      p = line.find(kComma, close);
    } else {
      const size_t comma = line.find(kComma, p);
      value = line.substr(p, (comma == std::string_view::npos ? line.size() : comma) - p);
      p = comma;
    }
    const xbase::FieldDef& f = fields[i];
    switch (f.type) {
      case 'N': out[i] = numberBytes(value, f); break;
      case 'D': out[i] = dateBytes(value); break;
      case 'L': out[i] = logicalBytes(value); break;
      // Character and other field types keep the value's bytes as they stand, trailing blanks
      // included.
      default: out[i].assign(value); break;
    }
    // An empty line ends here after one empty value, giving a record that is blank throughout.
    if (p == std::string_view::npos) break;  // the line has no more values
    ++p;                                     // past the comma
  }
}

void forEachDelimitedLine(const std::string& path, const std::function<void(std::string_view)>& onLine) {
  const auto native = os::resolvePath(path);
  const int fd = os::openRegularFile(native, os::FileAccess::Read);
  os::FdCloser closer{fd};
  std::vector<char> block(kReadBlock);
  std::string line;
  // afterCr outlives a block, so a CR at the end of one block and an LF at the start of the next
  // still make one line end.
  bool afterCr = false;  // an LF right after a CR belongs to that line end
  for (;;) {
    const long n = os::readSome(fd, block.data(), block.size());
    if (n < 0) throw os::fileFailure("Ошибка чтения файла", os::shownPath(path), os::SystemError::last());
    if (n == 0) break;
    for (long k = 0; k < n; ++k) {
      const char c = block[k];
      // CR LF is one line end, while LF LF gives two lines, the second one empty.
      if (c == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = false;
      if (c == '\r' || c == '\n') {
        onLine(line);
        line.clear();
        afterCr = c == '\r';
      } else if (c != kCtrlZ) {
        line += c;
      }
    }
  }
  // Text after the last line end still becomes a line; an empty remainder gives no record.
  if (!line.empty()) onLine(line);
}

uint32_t appendDelimitedFile(const std::string& path, xbase::DbfWriter& out) {
  uint32_t n = 0;
  std::vector<std::string> values;  // one line's, kept for the next line's
  forEachDelimitedLine(path, [&](std::string_view line) {
    delimitedRecord(line, out.fields(), values);
    out.appendRaw(values);
    ++n;
  });
  return n;
}

}  // namespace kebank::bankfile
