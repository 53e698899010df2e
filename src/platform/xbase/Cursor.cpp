// The cursor: a table file, its open index orders, the filter, and the
// current record. Every move and seek skips deleted records (unless shown)
// and records the filter rejects.
#include "platform/xbase/Cursor.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/os/Path.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/DayNumber.h"
#include "platform/xbase/DbfFile.h"
#include "platform/xbase/DbfFormat.h"
#include "platform/xbase/Expression.h"
#include "platform/xbase/FieldRead.h"
#include "platform/xbase/NtxBuilder.h"
#include "platform/xbase/NtxFormat.h"
#include "platform/xbase/NtxIndex.h"
#include "platform/xbase/NtxRules.h"

namespace kebank::xbase {

namespace {

// Records read at once while moving through the file in file order.
constexpr uint32_t kReadAheadBytes = 64 * 1024;

// The path as written, in the file system's terms: most paths are right as
// they stand, so the case-insensitive search runs only when this one fails.
std::filesystem::path plainDiskPath(const std::string& path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return os::pathFromUtf8(text::cp1251ToUtf8(s));
}

template <class File, class... Extra>
std::unique_ptr<File> openFound(const std::string& path, const Extra&... extra) {
  if (auto f = File::openIfExists(path, plainDiskPath(path), extra...)) return f;
  return File::open(path, os::resolvePath(path), extra...);
}

std::string filterError(const ExprError& e) {
  return "Invalid Query Expression at position " + std::to_string(e.position) + ": " + e.what();
}

}  // namespace

struct Cursor::Impl {
  struct Order {
    std::unique_ptr<NtxIndex> index;
    std::unique_ptr<Expression> key;  // null when the stored key cannot be evaluated here
    std::vector<uint32_t> recordWalk; // per record: the last walk that reached it
    bool proved = false;              // walked whole and found sound (before its first seek)
    std::unique_ptr<IndexRules> rules;  // made when the first entry is proved (rulesOf)
    uint32_t lastWalk = 0;            // the walk of the last entry proved, and its key
    std::string lastKey;
    int64_t wanted = -1;              // live records the condition admits, counted once
  };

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

  std::vector<Order> orders;
  int order = 0;
  NtxIndex::Pos pos;       // place in the current index
  uint32_t walkPos = 0;    // place in file order
  bool walkInSync = false; // the walker stands on the current record
  std::string entryKey;    // scratch for the key a record gives
  // The walk goTop began, and the live records it has reached: an index
  // that ends before it reached every live record lacks some (records
  // added or restored without reindexing), and the walk would drop them.
  uint32_t fullWalk = 0;
  uint32_t fullWalkLive = 0;
  int64_t liveRecords = -1;  // counted once, when a full walk first ends

  std::string filterText;
  std::unique_ptr<Expression> filter;
  WalkListener* listener = nullptr;

  uint32_t count() const { return h->recCount; }
  // Records per read-ahead block: 64 KB worth, never more than the table has.
  uint32_t readAheadRecords() const {
    return std::max<uint32_t>(1, std::min<uint32_t>(kReadAheadBytes / h->recordLength, std::max<uint32_t>(1, count())));
  }
  Order* current() { return order == 0 ? nullptr : &orders[static_cast<size_t>(order - 1)]; }

  void load(uint32_t n, bool sequential) {
    if (sequential) {
      if (n < blockFirst || n >= blockFirst + blockCount) {
        const uint32_t per = std::min(readAheadRecords(), count() - n + 1);
        block.resize(static_cast<size_t>(per) * h->recordLength);
        blockCount = file->readRecords(n, per, block.data());
        blockFirst = n;
        if (blockCount == 0) throw XbaseError("Read error.", path);
      }
      std::memcpy(rec.data(), block.data() + static_cast<size_t>(n - blockFirst) * h->recordLength, h->recordLength);
    } else {
      file->readRecord(n, rec.data());
    }
    recNo = n;
  }
  bool isDeleted() const { return rec[0] == dbf::kDeletedFlag; }
  bool visible() const {
    if (!showDeleted && isDeleted()) return false;
    return !filter || filter->evalLogical({rec.data(), recNo});
  }
  void setEof() {
    eof = true;
    recNo = count() + 1;
    std::memset(rec.data(), ' ', rec.size());
    walkInSync = false;
  }

  // The rules the order's entries are proved by, made once per order.
  IndexRules& rulesOf(Order& o) {
    if (!o.rules) o.rules = std::make_unique<IndexRules>(o.index->header(), *h);
    return *o.rules;
  }

  // Proves an index entry against the record it names: the index's key can
  // be evaluated on this table, the record exists, no other entry of the
  // same walk named it, the key the record gives now is the entry's key (by
  // the case rule of the entries proved before it), a live record meets the
  // index's condition, and the key keeps the index's order after the entry
  // the walk proved before it. An index out of date (records removed or
  // changed without reindexing) or damaged fails here, before its record is
  // used. The record is read into buf, the entry's key into entryKey.
  void checkEntry(Order& o, const NtxIndex::Pos& p, uint32_t n, char* buf) {
    const NtxIndex& idx = *o.index;
    IndexRules& rules = rulesOf(o);
    if (!rules.provable()) idx.corrupt(rules.unprovable());
    if (n < 1 || n > count())
      idx.corrupt("an entry names record " + std::to_string(n) + ", beyond the table's " + std::to_string(count()));
    if (o.recordWalk.empty()) o.recordWalk.assign(static_cast<size_t>(count()) + 1, 0);
    if (o.recordWalk[n] == p.walk) idx.corrupt("record " + std::to_string(n) + " reached twice in one walk");
    o.recordWalk[n] = p.walk;
    file->readRecord(n, buf);
    const EvalContext r{buf, n};
    entryKey.assign(idx.key(p));
    if (!rules.matches(r, entryKey))
      idx.corrupt("record " + std::to_string(n) + " does not give the key its entry holds");
    if (rules.excludes(r)) idx.corrupt("record " + std::to_string(n) + " is in the index, but its condition is false");
    if (o.lastWalk == p.walk) {
      if (const char* fault = rules.orderFault(idx, o.lastKey, entryKey, p.dir))
        idx.corrupt("the key of record " + std::to_string(n) + " (" + hexBytes(entryKey) + ") " + fault);
    }
    o.lastWalk = p.walk;
    o.lastKey.assign(entryKey);
  }

  // The walker of the current order.
  bool walkFirst() {
    if (Order* o = current()) return o->index->first(pos);
    walkPos = 1;
    return walkPos <= count();
  }
  bool walkLast() {
    if (Order* o = current()) return o->index->last(pos);
    walkPos = count();
    return walkPos >= 1;
  }
  bool walkNext() {
    if (Order* o = current()) return o->index->next(pos);
    if (walkPos > count()) return false;
    ++walkPos;
    return walkPos <= count();
  }
  bool walkPrev() {
    if (Order* o = current()) return o->index->prev(pos);
    if (walkPos <= 1) {
      walkPos = 0;
      return false;
    }
    --walkPos;
    return true;
  }
  // Loads the record the walker stands on; through an index, the entry is
  // proved against the record first.
  bool loadWalked(bool forward) {
    if (Order* o = current()) {
      const uint32_t n = o->index->recNo(pos);
      checkEntry(*o, pos, n, rec.data());
      recNo = n;
      if (pos.walk == fullWalk && !isDeleted()) ++fullWalkLive;
    } else {
      if (walkPos < 1 || walkPos > count()) return false;
      load(walkPos, forward);
    }
    walkInSync = true;
    return true;
  }
  bool loadVisible(bool forward) { return loadWalked(forward) && visible(); }

  // Puts the walker on the current record (after goTo, a seek elsewhere or a
  // change of order).
  void walkSync() {
    if (walkInSync) return;
    walkInSync = true;
    Order* o = current();
    if (!o) {
      walkPos = recNo;
      return;
    }
    std::string key;
    if (o->key) {
      // By the case rule the index's entries have shown so far.
      const IndexRules& rules = rulesOf(*o);
      if (rules.provable())
        rules.keyOf({rec.data(), recNo}, key);
      else
        o->key->evalKey({rec.data(), recNo}, key);
      if (o->index->locate(key, recNo, pos)) return;
    }
    // The key could not be computed or is not in the index: look for the record.
    for (bool ok = o->index->first(pos); ok; ok = walkNext())
      if (o->index->recNo(pos) == recNo) return;
    // Not in the index at all (a FOR condition left it out): continue from
    // where its key would stand.
    if (!o->key || !o->index->lowerBound(key, pos)) pos.path.clear();
  }

  // Calls visit(record bytes, record number) for every record in file
  // order, reading in blocks; the current record does not move.
  template <class Visit>
  void scanFile(Visit visit) const {
    const uint32_t per = readAheadRecords();
    std::vector<char> buf(static_cast<size_t>(per) * h->recordLength);
    for (uint32_t first = 1; first <= count();) {
      const uint32_t got = file->readRecords(first, per, buf.data());
      if (got == 0) throw XbaseError("Read error.", path);
      for (uint32_t i = 0; i < got; ++i) visit(buf.data() + static_cast<size_t>(i) * h->recordLength, first + i);
      first += got;
    }
  }

  uint32_t countLive() {
    if (liveRecords < 0) {
      liveRecords = 0;
      scanFile([&](const char* r, uint32_t) { liveRecords += r[0] != dbf::kDeletedFlag; });
    }
    return static_cast<uint32_t>(liveRecords);
  }

  // Live records the order must reach: every one, or those its condition
  // admits (counted in one pass over the file, once per order).
  uint32_t wantedRecords(Order& o) {
    if (o.index->header().forExpr.empty()) return countLive();
    if (o.wanted < 0) {
      const IndexRules& rules = rulesOf(o);
      o.wanted = 0;
      scanFile([&](const char* r, uint32_t n) { o.wanted += rules.wants({r, n}); });
    }
    return static_cast<uint32_t>(o.wanted);
  }

  // An index that reached fewer live records than it must lacks some. Every
  // entry reached was proved (its record once, meeting the condition), so
  // the counts are equal exactly when none is missing. A unique index holds
  // keys, not records: its proof looks for every key instead.
  void checkReachedAll(Order& o, uint32_t reachedLive) {
    const uint32_t live = wantedRecords(o);
    if (reachedLive < live)
      o.index->corrupt("the index reaches " + std::to_string(reachedLive) + " of the table's " +
                       std::to_string(live) + " live records" +
                       (o.index->header().forExpr.empty() ? "" : " its condition admits"));
  }

  // The forward walk has passed the last key.
  void endOfWalk() {
    Order* o = current();
    if (!o || pos.walk != fullWalk) return;
    fullWalk = 0;
    if (o->index->header().unique)
      prove(*o);
    else
      checkReachedAll(*o, fullWalkLive);
  }

  // Before the first seek through an order, the whole index is walked once
  // and every entry proved: a seek that finds nothing then means the table
  // has no such record, not that its entry was lost, damaged or out of the
  // order the search relies on. The walk settles the case rule of the keys.
  // A unique index must hold every distinct key of the records it must lead
  // to: the keys walked are gathered, and one pass over the file then looks
  // for the key of each such record among them.
  void prove(Order& o) {
    if (o.proved) return;
    const IndexRules& rules = rulesOf(o);
    if (!rules.provable()) o.index->corrupt(rules.unprovable());
    const bool unique = o.index->header().unique;
    std::unordered_set<std::string> heldKeys;
    std::vector<char> buf(h->recordLength);
    NtxIndex::Pos p;
    uint32_t live = 0;
    for (bool ok = o.index->first(p); ok; ok = o.index->next(p)) {
      checkEntry(o, p, o.index->recNo(p), buf.data());
      live += buf[0] != dbf::kDeletedFlag;
      if (unique) heldKeys.insert(entryKey);
    }
    std::unordered_set<std::string> missingKeys;
    if (unique) {
      std::string k;
      scanFile([&](const char* r, uint32_t n) {
        const EvalContext ctx{r, n};
        if (!rules.wants(ctx)) return;
        rules.keyOf(ctx, k);
        if (!heldKeys.count(k)) missingKeys.insert(k);
      });
    }
    if (!unique)
      checkReachedAll(o, live);
    else if (!missingKeys.empty())
      o.index->corrupt("key " + hexBytes(*missingKeys.begin()) + " of a live record is not in the unique index (" +
                       std::to_string(missingKeys.size()) + " such keys)");
    o.proved = true;
  }

  void top() {
    bof = eof = false;
    // The first record alone (an open followed by a seek reads no more);
    // the records after it come in read-ahead blocks.
    bool first = true;
    bool ok = walkFirst();
    fullWalk = current() ? pos.walk : 0;
    fullWalkLive = 0;
    for (; ok; ok = walkNext(), first = false)
      if (loadVisible(!first)) return;
    endOfWalk();
    bof = true;
    setEof();
  }
  void bottom() {
    bof = eof = false;
    for (bool ok = walkLast(); ok; ok = walkPrev())
      if (loadVisible(false)) return;
    bof = true;
    setEof();
  }
  void skip(int64_t n) {
    if (n == 0) {
      if (!eof) load(recNo, false);
      return;
    }
    if (n > 0) {
      bof = false;
      if (eof) return;
      walkSync();
      for (; n > 0; --n) {
        bool found = false;
        while (walkNext()) {
          if (loadVisible(true)) {
            found = true;
            break;
          }
        }
        if (!found) {
          endOfWalk();
          setEof();
          if (listener) listener->walkEnds();
          return;
        }
      }
      return;
    }
    bof = false;
    if (eof) {
      // From the end, the last visible record comes first.
      bool found = false;
      for (bool ok = walkLast(); ok; ok = walkPrev()) {
        if (loadVisible(false)) {
          found = true;
          break;
        }
      }
      if (!found) {
        top();
        bof = true;
        return;
      }
      eof = false;
      ++n;
    } else {
      walkSync();
    }
    for (; n < 0; ++n) {
      bool found = false;
      while (walkPrev()) {
        if (loadVisible(false)) {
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

  void parseFilter() {
    filter.reset();
    if (filterText.empty()) return;
    try {
      auto e = Expression::parse(filterText, *h, {translate});
      if (e->type() != ValueType::Logical)
        throw XbaseError("Invalid Query Expression at position 1: the expression is not logical");
      filter = std::move(e);
    } catch (const ExprError& e) {
      throw XbaseError(filterError(e));
    }
  }

  // Seeks key in the current order; cased: upper-cased first as the index's
  // keys are, when they change case.
  bool seek(std::string_view key, bool cased);

  // The keys of an index over the table's records (those cond admits),
  // as Clipper gives them: every record, deleted or not.
  NtxKeySet indexKeys(const Expression& key, const Expression* cond, const std::string& path) const;
  // An index of every record by key, built in memory; name stands in messages.
  std::unique_ptr<NtxIndex> memoryIndex(const Expression& key, const std::string& keyExpr,
                                        const std::string& name) const;

  void addOrder(std::unique_ptr<NtxIndex> index) {
    Order o;
    const NtxHeader& nh = index->header();
    try {
      o.key = Expression::parse(nh.keyExpr, *h);
      if (o.key->type() == ValueType::Number) o.key.reset();  // numeric keys are stored in a form of their own
    } catch (const ExprError&) {
      o.key.reset();
    }
    o.index = std::move(index);
    orders.push_back(std::move(o));
  }
};

Cursor::Cursor() : d(std::make_unique<Impl>()) {}
Cursor::~Cursor() = default;

std::unique_ptr<Cursor> Cursor::open(const std::string& path, OpenMode /*mode*/) {
  // Every mode opens the file read-only: the cursor never writes a table,
  // and the payroll program may hold it open at the same time.
  std::unique_ptr<Cursor> c(new Cursor);
  c->d->path = path;
  c->d->file = openFound<DbfFile>(path);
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

void Cursor::setTranslate(bool on) {
  if (d->translate == on) return;
  d->translate = on;
  d->parseFilter();  // literals of the filter follow the translation
}
bool Cursor::translate() const { return d->translate; }

void Cursor::setShowDeleted(bool show) { d->showDeleted = show; }

void Cursor::openIndex(const std::string& path) { d->addOrder(openFound<NtxIndex>(path, d->path)); }

void Cursor::createIndex(const std::string& path, const std::string& keyExpr, bool unique) {
  IndexOptions o;
  o.unique = unique;
  createIndex(path, keyExpr, o);
}

namespace {
// The key and condition of an index to build, parsed and checked.
struct IndexExpressions {
  std::unique_ptr<Expression> key, cond;
};
IndexExpressions parseIndexExpressions(const DbfHeader& h, const std::string& path, const std::string& keyExpr,
                                       const std::string& forExpr) {
  IndexExpressions x;
  try {
    x.key = Expression::parse(keyExpr, h);
    if (!forExpr.empty()) x.cond = Expression::parse(forExpr, h);
  } catch (const ExprError& e) {
    throw XbaseError("Invalid index expression at position " + std::to_string(e.position) + ": " + e.what(), path);
  }
  if (x.key->type() == ValueType::Number)
    throw XbaseError("Numeric index keys are not supported.", path);
  if (x.cond && x.cond->type() != ValueType::Logical)
    throw XbaseError("Index condition is not logical.", path);
  return x;
}
}  // namespace

void Cursor::createIndex(const std::string& path, const std::string& keyExpr, const IndexOptions& options) {
  const IndexExpressions x = parseIndexExpressions(*d->h, path, keyExpr, options.forExpr);
  const NtxKeySet keys = d->indexKeys(*x.key, x.cond.get(), path);
  NtxHeaderFields head;
  head.keyExpr = keyExpr;
  head.forExpr = options.forExpr;
  head.keySize = keys.keySize();
  head.unique = options.unique;
  head.descending = options.descending;
  const auto disk = os::resolvePath(path);
  writeNtx(path, disk, head, keys);
  d->addOrder(NtxIndex::open(path, disk, d->path));
}

bool Cursor::addMemoryIndex(const std::string& keyExpr, const std::string& name) {
  IndexExpressions x;
  try {
    x = parseIndexExpressions(*d->h, name, keyExpr, {});
  } catch (const XbaseError&) {
    return false;
  }
  d->addOrder(d->memoryIndex(*x.key, keyExpr, name));
  return true;
}

std::unique_ptr<NtxIndex> Cursor::Impl::memoryIndex(const Expression& key, const std::string& keyExpr,
                                                    const std::string& name) const {
  const NtxKeySet keys = indexKeys(key, nullptr, name);
  NtxHeaderFields head;
  head.keyExpr = keyExpr;
  head.keySize = keys.keySize();
  return NtxIndex::fromImage(name, ntxImage(name, head, keys), path);
}

NtxKeySet Cursor::Impl::indexKeys(const Expression& key, const Expression* cond, const std::string& path) const {
  // The key size is the key's length on the first record (the blank record
  // of an empty table), as Clipper takes it.
  std::string k;
  {
    std::vector<char> first(h->recordLength, ' ');
    if (count() > 0) file->readRecord(1, first.data());
    key.evalKey({first.data(), count() > 0 ? 1u : 0u}, k);
  }
  if (k.empty() || k.size() > ntx::kMaxKeySize) throw XbaseError("Invalid index key size.", path);
  NtxKeySet keys(static_cast<uint16_t>(k.size()));
  keys.reserve(count());
  scanFile([&](const char* r, uint32_t n) {
    const EvalContext ctx{r, n};
    if (cond && !cond->evalLogical(ctx)) return;
    key.evalKey(ctx, k);
    keys.add(k, n);
  });
  return keys;
}

IndexInfo Cursor::indexInfo(int order) const {
  if (order < 1 || order > orderCount()) throw XbaseError("No such order.", d->path);
  const auto& o = d->orders[static_cast<size_t>(order - 1)];
  const NtxHeader& nh = o.index->header();
  IndexInfo i;
  i.path = o.index->path();
  i.keyExpr = nh.keyExpr;
  i.forExpr = nh.forExpr;
  i.unique = nh.unique;
  i.descending = nh.descending;
  i.keySize = nh.keySize;
  i.keyDecimals = nh.keyDecimals;
  i.inMemory = o.index->inMemory();
  i.keyType = '?';
  try {
    switch (Expression::parse(nh.keyExpr, *d->h)->type()) {
      case ValueType::Text: i.keyType = 'C'; break;
      case ValueType::Number: i.keyType = 'N'; break;
      case ValueType::Date: i.keyType = 'D'; break;
      case ValueType::Logical: i.keyType = 'L'; break;
    }
  } catch (const ExprError&) {
  }
  return i;
}

void Cursor::closeIndexes() {
  d->orders.clear();
  d->order = 0;
  d->pos.path.clear();
  d->walkInSync = false;
}

void Cursor::setOrder(int order) {
  if (order < 0 || order > orderCount()) throw XbaseError("No such order.", d->path);
  d->order = order;
  d->pos.path.clear();
  d->walkInSync = false;
}
int Cursor::order() const { return d->order; }
int Cursor::orderCount() const { return static_cast<int>(d->orders.size()); }

void Cursor::goTop() {
  if (d->listener) d->listener->walkBegins();
  d->top();
  if (d->eof && d->listener) d->listener->walkEnds();
}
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
  d->walkInSync = false;
}

bool Cursor::eof() const { return d->eof; }
bool Cursor::bof() const { return d->bof; }
uint32_t Cursor::recNo() const { return d->eof ? d->count() + 1 : d->recNo; }
bool Cursor::deleted() const { return !d->eof && d->isDeleted(); }

bool Cursor::seek(std::string_view key) { return d->seek(key, false); }

bool Cursor::seekCased(std::string_view key) { return d->seek(key, true); }

bool Cursor::Impl::seek(std::string_view key, bool cased) {
  Order* o = current();
  if (!o) return false;
  prove(*o);
  std::string k = translate ? text::cp1251ToCp866(key) : std::string(key);
  if (const IndexRules& rules = rulesOf(*o); cased && rules.changesCase()) rules.upper(k);
  const NtxIndex& idx = *o->index;
  const std::string_view want = std::string_view(k).substr(0, std::min<size_t>(k.size(), idx.header().keySize));
  bof = eof = false;
  bool ok = idx.lowerBound(want, pos);
  while (ok && !loadVisible(true)) ok = walkNext();
  if (ok && idx.compare(idx.key(pos).substr(0, want.size()), want) == 0) {
    walkInSync = true;
    return true;
  }
  setEof();
  return false;
}

void Cursor::setFilter(const std::string& expr) {
  const std::string old = d->filterText;
  d->filterText = expr;
  try {
    d->parseFilter();
  } catch (...) {
    d->filterText = old;
    d->parseFilter();
    throw;
  }
}
const std::string& Cursor::filter() const { return d->filterText; }

uint32_t Cursor::count() {
  const DbfHeader& h = *d->h;
  auto counts = [&](const char* r, uint32_t n) {
    if (!d->showDeleted && r[0] == dbf::kDeletedFlag) return false;
    return !d->filter || d->filter->evalLogical({r, n});
  };
  uint32_t n = 0;
  Impl::Order* o = d->current();
  if (o && (o->index->header().unique || !o->index->header().forExpr.empty())) {
    // Not every record has a key here: count what a walk would visit.
    std::vector<char> r(h.recordLength);
    NtxIndex::Pos p;
    for (bool ok = o->index->first(p); ok; ok = o->index->next(p)) {
      const uint32_t rec = o->index->recNo(p);
      d->checkEntry(*o, p, rec, r.data());
      if (counts(r.data(), rec)) ++n;
    }
    return n;
  }
  // Every record has a key (or there is no order): one pass over the file in blocks.
  d->scanFile([&](const char* r, uint32_t rec) { n += counts(r, rec); });
  return n;
}

namespace {
const FieldLayout& fieldOf(const DbfHeader& h, std::string_view name, const std::string& path) {
  const int i = h.fieldIndex(name);
  if (i < 0) throw XbaseError("Field not found: " + std::string(name), path);
  return h.layout[static_cast<size_t>(i)];
}
}  // namespace

int Cursor::fieldIndex(std::string_view name) const { return d->h->fieldIndex(name); }

std::string_view Cursor::fieldRawAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= d->h->layout.size())
    throw XbaseError("Field not found: #" + std::to_string(index), d->path);
  return fieldBytes(d->h->layout[static_cast<size_t>(index)], d->rec.data());
}

namespace {
// Text of a field: trailing blanks cut; a number also loses its leading blanks.
std::string fieldText(const FieldLayout& f, const char* rec, bool translate) {
  const std::string_view raw = fieldBytes(f, rec);
  const std::string_view v = f.def.type == 'N' || f.def.type == 'F' ? valueText(raw) : unpadded(raw);
  return translate ? text::cp866ToCp1251(v) : std::string(v);
}
}  // namespace

std::string Cursor::fieldStringAt(int index) const {
  (void)fieldRawAt(index);  // checks the index
  return fieldText(d->h->layout[static_cast<size_t>(index)], d->rec.data(), d->translate);
}

int64_t Cursor::fieldFixedAt(int index) const { return parseFixedField(fieldRawAt(index)); }

std::string Cursor::fieldString(std::string_view name) const {
  return fieldText(fieldOf(*d->h, name, d->path), d->rec.data(), d->translate);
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

int32_t Cursor::fieldDate(std::string_view name) const {
  return dayNumberFromDtos(fieldBytes(fieldOf(*d->h, name, d->path), d->rec.data()));
}

bool Cursor::fieldBool(std::string_view name) const {
  return parseLogical(fieldBytes(fieldOf(*d->h, name, d->path), d->rec.data()));
}

int Cursor::fieldWidth(std::string_view name) const {
  return static_cast<int>(fieldOf(*d->h, name, d->path).length);
}

uint64_t Cursor::tableBlocksRead() const { return d->file->blocksRead(); }

bool Cursor::filesUnchanged() const {
  if (!d->file->sameOnDisk()) return false;
  for (const auto& o : d->orders)
    if (!o.index->sameOnDisk()) return false;
  return true;
}

void Cursor::dropCachedPages() {
  d->file->dropPages();
  for (auto& o : d->orders) {
    o.index->dropPages();
    o.proved = false;  // what was proved holds for the pages dropped
    o.wanted = -1;
    o.rules.reset();   // made again from the index the order then has
  }
  d->liveRecords = -1;
  d->blockCount = 0;  // the read-ahead block too
  // An index in memory holds the keys of the table as it was read: it is
  // built again from the table as it is now.
  for (auto& o : d->orders) {
    if (!o.index->inMemory() || !o.key) continue;
    o.index = d->memoryIndex(*o.key, o.index->header().keyExpr, o.index->path());
    d->pos.path.clear();
    d->walkInSync = false;
  }
}

void Cursor::setWalkListener(WalkListener* listener) { d->listener = listener; }

uint64_t Cursor::indexPagesRead() const {
  uint64_t n = 0;
  for (const auto& o : d->orders) n += o.index->pagesRead();
  return n;
}

}  // namespace kebank::xbase
