// The cursor: a table file, its open index orders, the filter, and the
// current record. Movement honours SET DELETED ON and the filter.
#include "platform/xbase/Cursor.h"

#include <algorithm>
#include <cstring>

#include "platform/os/Path.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/DayNumber.h"
#include "platform/xbase/DbfFile.h"
#include "platform/xbase/DbfFormat.h"
#include "platform/xbase/FieldRead.h"

namespace kebank::xbase {

namespace {
// Records read at once while moving through the file in file order.
constexpr uint32_t kReadAheadBytes = 64 * 1024;
}  // namespace

struct Cursor::Impl {
  std::string path;
  std::unique_ptr<DbfFile> file;
  const DbfHeader* h = nullptr;
  bool translate = false;
  bool showDeleted = false;

  // Current record.
  std::vector<char> rec;
  uint32_t recNo = 0;
  bool eof = true;
  bool bof = true;

  // Read-ahead block for movement in file order.
  std::vector<char> block;
  uint32_t blockFirst = 0;
  uint32_t blockCount = 0;

  std::string filterText;

  uint32_t count() const { return h->recCount; }

  void loadBlank() {
    std::memset(rec.data(), ' ', rec.size());
  }
  // Loads record n (1 <= n <= count) into rec; sequential reads come from the block.
  void load(uint32_t n, bool sequential) {
    if (sequential) {
      if (n < blockFirst || n >= blockFirst + blockCount) {
        const uint32_t per = std::max<uint32_t>(1, kReadAheadBytes / h->recordLength);
        block.resize(static_cast<size_t>(per) * h->recordLength);
        blockCount = file->readRecords(n, per, block.data());
        blockFirst = n;
        if (blockCount == 0) throw XbaseError("Read error.\rFile: " + path);
      }
      std::memcpy(rec.data(), block.data() + static_cast<size_t>(n - blockFirst) * h->recordLength, h->recordLength);
    } else {
      file->readRecord(n, rec.data());
    }
    recNo = n;
  }
  bool isDeleted() const { return rec[0] == dbf::kDeletedFlag; }
  // Whether the loaded record may be visited.
  bool visible() const {
    if (!showDeleted && isDeleted()) return false;
    return true;
  }
  void setEof() {
    eof = true;
    recNo = count() + 1;
    loadBlank();
  }

  // Walker of the current order: file order when no index is selected.
  uint32_t walkPos = 0;  // file order: the record number the walker stands on
  bool walkFirst() { walkPos = 1; return walkPos <= count(); }
  bool walkLast() { walkPos = count(); return walkPos >= 1; }
  bool walkNext() { if (walkPos > count()) return false; ++walkPos; return walkPos <= count(); }
  bool walkPrev() { if (walkPos <= 1) { walkPos = 0; return false; } --walkPos; return true; }
  uint32_t walkRecNo() const { return walkPos; }
  bool walkSequential() const { return true; }
  // Puts the walker on the current record (after goTo, or a change of order).
  void walkSync() { walkPos = recNo; }

  void loadWalked(bool forward) { load(walkRecNo(), forward && walkSequential()); }

  void top() {
    bof = eof = false;
    for (bool ok = walkFirst(); ok; ok = walkNext()) {
      loadWalked(true);
      if (visible()) return;
    }
    bof = true;
    setEof();
  }
  void bottom() {
    bof = eof = false;
    for (bool ok = walkLast(); ok; ok = walkPrev()) {
      loadWalked(false);
      if (visible()) return;
    }
    bof = true;
    setEof();
  }
  void skip(int64_t steps) {
    if (steps == 0) {
      if (!eof) load(recNo, false);
      return;
    }
    if (steps > 0) {
      bof = false;
      if (eof) return;
      walkSync();
      for (; steps > 0; --steps) {
        bool found = false;
        while (walkNext()) {
          loadWalked(true);
          if (visible()) {
            found = true;
            break;
          }
        }
        if (!found) {
          setEof();
          return;
        }
      }
      return;
    }
    bof = false;
    bool ok = true;
    if (eof) {
      // From the end, the last visible record comes first.
      ok = false;
      for (bool w = walkLast(); w; w = walkPrev()) {
        loadWalked(false);
        if (visible()) {
          ok = true;
          break;
        }
      }
      if (!ok) {
        top();
        bof = true;
        return;
      }
      eof = false;
      ++steps;
    } else {
      walkSync();
    }
    for (; steps < 0; ++steps) {
      bool found = false;
      while (walkPrev()) {
        loadWalked(false);
        if (visible()) {
          found = true;
          break;
        }
      }
      if (!found) {
        // Before the first record: stand on the first visible one, BOF set.
        top();
        bof = true;
        return;
      }
    }
  }
};

Cursor::Cursor() : d(std::make_unique<Impl>()) {}
Cursor::~Cursor() = default;

std::unique_ptr<Cursor> Cursor::open(const std::string& path, OpenMode /*mode*/) {
  // Every mode opens the file read-only here: the cursor never writes a
  // table, and the payroll program may hold it open at the same time.
  const std::string disk = os::resolvePath(path).string();
  std::unique_ptr<Cursor> c(new Cursor);
  c->d->path = path;
  c->d->file = DbfFile::open(path, disk);
  c->d->h = &c->d->file->header();
  c->d->rec.assign(c->d->h->recordLength, ' ');
  c->d->top();
  return c;
}

const std::string& Cursor::path() const { return d->path; }
const std::vector<FieldDef>& Cursor::fields() const { return d->h->fields; }
uint32_t Cursor::recCount() const { return d->h->recCount; }
uint32_t Cursor::headerLength() const { return d->h->headerLength; }
uint32_t Cursor::recordLength() const { return d->h->recordLength; }

void Cursor::setTranslate(bool on) { d->translate = on; }
bool Cursor::translate() const { return d->translate; }

void Cursor::openIndex(const std::string& path) {
  throw XbaseError("Index file does not exist.\rFile: " + path);
}
void Cursor::createIndex(const std::string& path, const std::string&, bool) {
  throw XbaseError("Unable to create index.\rFile: " + path);
}
void Cursor::closeIndexes() {}
void Cursor::setOrder(int order) {
  if (order != 0) throw XbaseError("No such order.\rFile: " + d->path);
}
int Cursor::order() const { return 0; }
int Cursor::orderCount() const { return 0; }

void Cursor::goTop() { d->top(); }
void Cursor::goBottom() { d->bottom(); }
void Cursor::skip(int64_t n) { d->skip(n); }

void Cursor::goTo(uint32_t recNo) {
  d->bof = false;
  if (recNo < 1 || recNo > d->count()) {
    d->setEof();
    return;
  }
  d->eof = false;
  d->load(recNo, false);
}

bool Cursor::eof() const { return d->eof; }
bool Cursor::bof() const { return d->bof; }
uint32_t Cursor::recNo() const { return d->eof ? d->count() + 1 : d->recNo; }
bool Cursor::deleted() const { return !d->eof && d->isDeleted(); }

bool Cursor::seek(std::string_view) { return false; }

void Cursor::setFilter(const std::string& expr) { d->filterText = expr; }
const std::string& Cursor::filter() const { return d->filterText; }

uint32_t Cursor::count() {
  uint32_t n = 0;
  const uint32_t per = std::max<uint32_t>(1, kReadAheadBytes / d->h->recordLength);
  std::vector<char> buf(static_cast<size_t>(per) * d->h->recordLength);
  for (uint32_t first = 1; first <= d->count();) {
    const uint32_t got = d->file->readRecords(first, per, buf.data());
    if (got == 0) break;
    for (uint32_t k = 0; k < got; ++k)
      if (buf[static_cast<size_t>(k) * d->h->recordLength] != dbf::kDeletedFlag) ++n;
    first += got;
  }
  return n;
}

namespace {
const FieldLayout& fieldOf(const DbfHeader& h, std::string_view name, const std::string& path) {
  const int i = h.fieldIndex(name);
  if (i < 0) throw XbaseError("Field not found: " + std::string(name) + "\rFile: " + path);
  return h.layout[static_cast<size_t>(i)];
}
}  // namespace

bool Cursor::hasField(std::string_view name) const { return d->h->fieldIndex(name) >= 0; }

std::string Cursor::fieldString(std::string_view name) const {
  const FieldLayout& f = fieldOf(*d->h, name, d->path);
  const std::string_view v = trimRight(fieldBytes(f, d->rec.data()));
  return d->translate ? text::cp866ToCp1251(v) : std::string(v);
}

std::string Cursor::fieldRaw(std::string_view name) const {
  return std::string(fieldBytes(fieldOf(*d->h, name, d->path), d->rec.data()));
}

int32_t Cursor::fieldInt(std::string_view name) const {
  const FieldLayout& f = fieldOf(*d->h, name, d->path);
  const std::string_view v = fieldBytes(f, d->rec.data());
  if (f.def.type == 'D') return dayNumberFromDtos(v);
  if (f.def.type == 'L') return parseLogical(v) ? 1 : 0;
  const int64_t w = parseWhole(v);
  return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

double Cursor::fieldNumber(std::string_view name) const {
  return parseNumber(fieldBytes(fieldOf(*d->h, name, d->path), d->rec.data()));
}

int32_t Cursor::fieldDate(std::string_view name) const {
  return dayNumberFromDtos(fieldBytes(fieldOf(*d->h, name, d->path), d->rec.data()));
}

bool Cursor::fieldBool(std::string_view name) const {
  return parseLogical(fieldBytes(fieldOf(*d->h, name, d->path), d->rec.data()));
}

int Cursor::fieldWidth(std::string_view name) const {
  return static_cast<int>(fieldOf(*d->h, name, d->path).length);
}

}  // namespace kebank::xbase
