/*
 * Writes a new dBase III table into a temporary file and moves it under its final name on close.
 * create upper-cases and checks the field list, fixes the D and L widths, computes field offsets
 * and the header length, and creates the temporary file. appendBlank and appendRaw add records to
 * an in-memory buffer that the setters edit in place, and the buffer goes to the file before it
 * would pass 1 MiB. close flushes the rest, writes the header with the final count, then 0x1A,
 * truncates, syncs and renames; a failure there, or destruction without close, deletes the
 * temporary file. The setters reach only the last appended record, while setDeleted reaches any
 * record, whether buffered or already written.
 */
#include "platform/xbase/DbfWriter.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/xbase/DayNumber.h"
#include "platform/xbase/DbfFormat.h"
#include "platform/xbase/PageCache.h"
#include "platform/os/SafeFile.h"
#include "platform/xbase/ByteIo.h"
#include "platform/xbase/XbaseError.h"

namespace kebank::xbase {
namespace fs = std::filesystem;

namespace {

// Cap on buffered record bytes between positioned writes.
constexpr size_t kWriteBufferBytes = 1 << 20;




// Exact powers of ten in 128 bits; callers pass at most 30, and 10^30 is far below 2^128.
unsigned __int128 pow10u(int n) {
  unsigned __int128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

}  // namespace

// Works on an unsigned 128-bit magnitude and builds the digits by hand, so no floating point
// touches the value.
std::string formatDbfNumber(int64_t value, int scale, int width, int decimals) {
  if (width <= 0) return {};
  if (scale < 0) scale = 0;
  if (scale > 30) scale = 30;
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  const bool negative = value < 0;
  // Negating as -(value + 1) + 1 avoids overflow on INT64_MIN, whose magnitude 2^63 exists only in
  // the unsigned type.
  unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
  // Bring the magnitude to `decimals` places, rounding half away from zero.
  if (decimals >= scale) {
    // Example: value 5, scale 0, decimals 2 becomes 500.
    mag *= pow10u(decimals - scale);
  } else {
    const unsigned __int128 div = pow10u(scale - decimals);
    const unsigned __int128 rem = mag % div;
    mag /= div;
    // Example: value 12345, scale 4, decimals 2 gives div 100, rem 45 and mag 123, i.e. 1.23;
    // value 12350 leaves rem 50 and rounds up to 1.24.
    if (rem * 2 >= div) ++mag;
  }
  // Digits from the last: at most 39 for 128 bits.
  char buf[40];
  size_t n = 0;
  do {
    buf[sizeof buf - 1 - n++] = static_cast<char>('0' + static_cast<int>(mag % 10));
    mag /= 10;
  } while (mag > 0);
  std::string digits(buf + sizeof buf - n, n);
  if (decimals > 0) {
    // Pads so one zero stands before the point: 5 with 2 decimals becomes "005", then "0.05".
    if (static_cast<int>(digits.size()) <= decimals)
      digits.insert(0, static_cast<size_t>(decimals + 1) - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(decimals), 1, '.');
  }
  // A negative value that rounds to zero prints unsigned: -0.004 at 2 decimals is "0.00".
  const bool allZero = digits.find_first_not_of("0.") == std::string::npos;
  if (negative && !allZero) digits.insert(0, 1, '-');
  // Example: 12345.67 is 8 characters, so width 7 gives "*******".
  if (static_cast<int>(digits.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

struct DbfWriter::Impl {
  std::string path;        // as given
  fs::path finalPath;
  fs::path tempPath;
  int fd = -1;
  std::vector<FieldDef> fields;
  // Start of each field within a record; the first is 1 because byte 0 is the deletion flag.
  std::vector<uint32_t> offsets;
  uint32_t headerLength = 0;
  // Starts at 1 for the flag byte; create adds each field width.
  uint32_t recordLength = 1;
  uint32_t recCount = 0;
  HeaderDate date;
  // Records [bufFirst, recCount] are in buf, not yet in the file.
  std::vector<char> buf;
  // Number of the first record held in buf; a flush sets it to the number the next append will
  // take.
  uint32_t bufFirst = 1;
  bool closed = false;

  [[noreturn]] void ioFail(const char* what) const {
    throw XbaseError(std::string(what) + ".", path);
  }
  uint64_t recordOffset(uint32_t recNo) const {
    return headerLength + static_cast<uint64_t>(recNo - 1) * recordLength;
  }
  // Writes every buffered record in one positioned write at bufFirst's offset, so records reach
  // the file in number order.
  void flush() {
    if (buf.empty()) return;
    if (!os::writeAt(fd, buf.data(), buf.size(), recordOffset(bufFirst))) ioFail("Unable to write table");
    buf.clear();
    bufFirst = recCount + 1;
  }
  // The last appended record is always in buf, because a flush happens only before an append; with
  // no record or an emptied buffer, as after close, it throws.
  char* current() {
    if (recCount == 0 || buf.empty()) throw XbaseError("No current record.", path);
    return buf.data() + buf.size() - recordLength;
  }
  void checkField(int f) const {
    if (f < 0 || static_cast<size_t>(f) >= fields.size())
      throw XbaseError("Field index out of range.", path);
  }
  // Copies at most the field width and blank-fills the rest: "AB" into width 5 is "AB   " and
  // "ABCDEFG" is "ABCDE".
  void store(int f, std::string_view bytes) {
    checkField(f);
    char* p = current() + offsets[static_cast<size_t>(f)];
    const size_t w = fields[static_cast<size_t>(f)].width;
    const size_t n = std::min(w, bytes.size());
    if (n) std::memcpy(p, bytes.data(), n);
    std::memset(p + n, ' ', w - n);
  }
  uint32_t appendBlank() {
    if (closed) throw XbaseError("Table is closed.", path);
    if (recCount == UINT32_MAX) ioFail("Table is full");
    // Flushes before the buffer would pass 1 MiB, so a record is never split between two writes.
    if (buf.size() + recordLength > kWriteBufferBytes) flush();
    // New records start as blanks, which also sets the live flag ' '.
    buf.resize(buf.size() + recordLength, ' ');
    return ++recCount;
  }
  // Run only from close, after the records, so the count written is final; a date with year 0
  // means today's local date.
  void writeHeader() {
    std::vector<unsigned char> h(headerLength, 0);
    h[dbf::kOffVersion] = dbf::kVersionDbase3;
    HeaderDate dt = date;
    if (dt.year == 0) {
      const std::tm tm = os::localTime(std::time(nullptr));
      dt = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    }
    h[dbf::kOffUpdateYear] = static_cast<unsigned char>(dt.year - 1900);
    h[dbf::kOffUpdateMonth] = static_cast<unsigned char>(dt.month);
    h[dbf::kOffUpdateDay] = static_cast<unsigned char>(dt.day);
    put32(&h[dbf::kOffRecordCount], recCount);
    put16(&h[dbf::kOffHeaderLength], headerLength);
    put16(&h[dbf::kOffRecordLength], recordLength);
    for (size_t i = 0; i < fields.size(); ++i) {
      unsigned char* f = &h[dbf::kFileHeaderSize + i * dbf::kFieldDescriptorSize];
      // Names are at most 10 bytes (checked in create), and the zeroed buffer supplies their NUL
      // padding.
      std::memcpy(f + dbf::kOffFieldName, fields[i].name.data(), fields[i].name.size());
      f[dbf::kOffFieldType] = static_cast<unsigned char>(fields[i].type);
      f[dbf::kOffFieldLength] = fields[i].width;
      f[dbf::kOffFieldDecimals] = fields[i].decimals;
    }
    // The header ends in 0x0D and one 0x00, matching headerLength = 32 + 32 * n + 2.
    h[headerLength - 2] = static_cast<unsigned char>(dbf::kFieldTerminator);
    h[headerLength - 1] = 0;
    if (!os::writeAt(fd, h.data(), h.size(), 0)) ioFail("Unable to write table");
  }
  // Closes and removes the temporary file, ignoring removal errors; the final name is never
  // touched here.
  void discard() {
    if (fd >= 0) os::closeFile(fd);
    fd = -1;
    if (!tempPath.empty()) {
      std::error_code ec;
      fs::remove(tempPath, ec);
      tempPath.clear();
    }
  }
};

DbfWriter::DbfWriter() : d(std::make_unique<Impl>()) {}

DbfWriter::~DbfWriter() {
  if (!d->closed) d->discard();
}

std::unique_ptr<DbfWriter> DbfWriter::create(const std::string& path, const std::vector<FieldDef>& fields,
                                             HeaderDate date) {
  std::unique_ptr<DbfWriter> w(new DbfWriter);
  Impl& d = *w->d;
  d.path = path;
  d.date = date;
  // At least one field and at most 2046, the count a 16-bit header length can hold.
  if (fields.empty() || fields.size() > dbf::kMaxFields) throw XbaseError("Invalid table layout.", path);
  for (const FieldDef& f0 : fields) {
    FieldDef f = f0;
    for (auto& c : f.name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
    // D and L fields get their fixed widths whatever width the caller gave.
    if (f.type == 'D') f.width = dbf::kDateWidth, f.decimals = 0;
    if (f.type == 'L') f.width = dbf::kLogicalWidth, f.decimals = 0;
    const bool badType = f.type != 'C' && f.type != 'N' && f.type != 'D' && f.type != 'L';
    // An N field with decimals needs room for a digit and the point: width 4 with 2 decimals
    // passes ("0.00"), width 3 does not.
    const bool badDec = f.type == 'N' && f.decimals > 0 && f.decimals + 2 > f.width;
    if (f.name.empty() || f.name.size() > dbf::kMaxFieldNameLength || badType || f.width == 0 || badDec ||
        (f.type == 'C' && f.decimals != 0))
      throw XbaseError("Invalid field " + f.name + ".", path);
    // Compared after upper-casing, so "name" and "NAME" clash.
    for (const auto& g : d.fields)
      if (g.name == f.name) throw XbaseError("Duplicate field " + f.name + ".", path);
    d.offsets.push_back(d.recordLength);
    d.recordLength += f.width;
    d.fields.push_back(f);
  }
  if (d.recordLength > dbf::kMaxRecordLength) throw XbaseError("Record too long.", path);
  // One 32-byte descriptor per field plus 0x0D and 0x00 after the 32-byte fixed part.
  d.headerLength = static_cast<uint32_t>(dbf::kFileHeaderSize + dbf::kFieldDescriptorSize * d.fields.size() + 2);

  d.finalPath = os::resolvePath(path);
  fs::path tmp;
  d.fd = os::createTemporaryFile(d.finalPath, tmp);
  if (d.fd < 0) throw XbaseError("Unable to create table.", path);
  d.tempPath = tmp;
  return w;
}

const std::vector<FieldDef>& DbfWriter::fields() const { return d->fields; }
const std::string& DbfWriter::path() const { return d->path; }
uint32_t DbfWriter::recCount() const { return d->recCount; }

// Linear scan that upper-cases the given name byte by byte against the stored upper-case names,
// with no allocation.
int DbfWriter::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < d->fields.size(); ++i) {
    const std::string& n = d->fields[i].name;
    if (n.size() != name.size()) continue;
    bool eq = true;
    for (size_t k = 0; k < n.size() && eq; ++k) {
      char c = name[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      eq = c == n[k];
    }
    if (eq) return static_cast<int>(i);
  }
  return -1;
}

uint32_t DbfWriter::appendBlank() { return d->appendBlank(); }

uint32_t DbfWriter::appendRaw(const std::vector<std::string>& fieldBytes) {
  const uint32_t n = d->appendBlank();
  // Entries past the field count are ignored; fields without an entry keep the blanks from
  // appendBlank.
  for (size_t i = 0; i < fieldBytes.size() && i < d->fields.size(); ++i) d->store(static_cast<int>(i), fieldBytes[i]);
  return n;
}

void DbfWriter::setText(int field, std::string_view text) { d->store(field, text); }

void DbfWriter::setScaled(int field, int64_t value, int scale) {
  d->checkField(field);
  const FieldDef& f = d->fields[static_cast<size_t>(field)];
  // Fields other than N are formatted with no decimals.
  d->store(field, formatDbfNumber(value, scale, f.width, f.type == 'N' ? f.decimals : 0));
}

void DbfWriter::setDate(int field, int32_t dayNumber) { d->store(field, dtosFromDayNumber(dayNumber)); }
void DbfWriter::setLogical(int field, bool value) { d->store(field, value ? "T" : "F"); }

void DbfWriter::setDeleted(uint32_t recNo, bool deleted) {
  if (recNo < 1 || recNo > d->recCount) throw XbaseError("Record out of range.", d->path);
  const char flag = deleted ? dbf::kDeletedFlag : dbf::kLiveFlag;
  // Records from bufFirst on are still in buf and change there; earlier, already written records
  // get a one-byte write at their offset.
  if (recNo >= d->bufFirst) {
    d->buf[static_cast<size_t>(recNo - d->bufFirst) * d->recordLength] = flag;
  } else if (!os::writeAt(d->fd, &flag, 1, d->recordOffset(recNo))) {
    d->ioFail("Unable to write table");
  }
}

void DbfWriter::close() {
  if (d->closed) return;
  try {
    d->flush();
    d->writeHeader();
    const char eof = dbf::kEndOfFile;
    // Offset just past the last record, where 0x1A goes.
    const uint64_t end = d->recordOffset(d->recCount + 1);
    if (!os::writeAt(d->fd, &eof, 1, end)) d->ioFail("Unable to write table");
    // Truncates to end + 1 so the file ends right after 0x1A.
    if (!os::truncateFile(d->fd, end + 1)) d->ioFail("Unable to write table");
    if (!os::syncFile(d->fd)) d->ioFail("Unable to write table");
    // fd is cleared before throwing so discard does not close it a second time.
    if (!os::closeFile(d->fd)) {
      d->fd = -1;
      d->ioFail("Unable to write table");
    }
    d->fd = -1;
    if (!os::replaceFile(d->tempPath, d->finalPath)) d->ioFail("Unable to create table");
    noteTableFileWritten();
    d->tempPath.clear();
    d->closed = true;
  } catch (...) {
    d->discard();
    d->closed = true;
    throw;
  }
}

}  // namespace kebank::xbase
