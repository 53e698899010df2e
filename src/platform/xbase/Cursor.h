// A cursor over one dBase III table (.DBF) with its Clipper indexes (.NTX),
// behaving as the payroll product's table engine does: deleted records are
// skipped by every move and seek (SET DELETED ON), text comparison with = is
// exact-off, seeks are not soft, and text is translated from code page 866 to
// Windows-1251 on reading when translation is on.
//
// Record numbers are physical, 1-based. Dates are whole-day numbers counted
// from 30 December 1899 (day 0); an empty date is 0.
// Reading never loads the whole table into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/XbaseError.h"
#include "platform/xbase/DbfTypes.h"

namespace kebank::xbase {

enum class OpenMode { ReadOnly, Shared, Exclusive };

// Options of an index to create beyond the key.
struct IndexOptions {
  bool unique = false;      // one entry per distinct key: the first record's
  bool descending = false;
  std::string forExpr;      // only records for which it is true get a key
};

// What an open index says about itself.
struct IndexInfo {
  std::string path;
  std::string keyExpr;      // as stored (the table's code page)
  std::string forExpr;
  bool unique = false;
  bool descending = false;
  int keySize = 0;
  int keyDecimals = 0;
  char keyType = 'C';       // C, D or L as the key expression gives; '?' if unknown
  bool inMemory = false;    // built in memory (addMemoryIndex); path is the name given
};

class Cursor {
 public:
  // Opens the table file. Throws XbaseError:
  //   missing file:      "Table does not exist.\rFile or directory does not exist.\rFile: " + path
  //   cannot be opened:  "Unable to open table.\rFile: " + path
  // The path may use '\' or '/'; every component is found case-insensitively.
  // Messages name the file as the system does (os::shownPath).
  // Every mode opens the file read-only and shared: the cursor never writes
  // a table (DbfWriter makes new ones). The cursor stands on the first record.
  static std::unique_ptr<Cursor> open(const std::string& path, OpenMode mode = OpenMode::Shared);
  virtual ~Cursor();

  const std::string& path() const;
  const std::vector<FieldDef>& fields() const;
  // The count in the header, deleted records included. A table whose file
  // disagrees with its header (cut short, longer, record or header length
  // not matching the fields) is refused at open with DamagedTableError.
  uint32_t recCount() const;
  uint32_t headerLength() const;
  uint32_t recordLength() const;

  // Translation 866 -> 1251 of text read (and 1251 -> 866 of seek keys and of
  // text literals in filters). Off after open.
  void setTranslate(bool on);
  bool translate() const;

  // Indexes. openIndex appends an order (1-based position = order number)
  // and leaves the current order as it is (select it with setOrder).
  // A missing index file throws "Index file does not exist.\rFile: " + path;
  // a damaged one DamagedIndexError naming the index and the table.
  // Every record reached through an index is proved against its entry by
  // the index's rules (NtxRules.h): the key expression can be evaluated on
  // the table and gives the header's key size, the record exists, no other
  // entry of the same walk named it, it gives the entry's key (by the one
  // case rule every entry follows) and meets the index's condition, and the
  // key keeps the header's order after the one before it. A walk from the first key that ends short of the live records
  // the condition admits (of their distinct keys, in a unique index), and an
  // index whose whole walk (made once, before its first seek) does, lack
  // records. Otherwise the move or seek throws DamagedIndexError, so a stale
  // or damaged index never puts another record in the sought one's place,
  // never hides or repeats a record, never lets a seek miss one that is
  // there and never walks without end. Opening an index does not judge it.
  void openIndex(const std::string& path);
  // Creates an index file in the Clipper layout over all records of the table
  // (ascending; unique: one entry per distinct key) and opens it as the next order.
  // The key is evaluated on the stored bytes (code page 866): text keys are
  // the fields' bytes, dates "yyyymmdd", logical values "T"/"F"; numeric keys
  // are refused. Every record gets a key, deleted or not, as Clipper does.
  // The file is written under a temporary name and renamed when complete.
  void createIndex(const std::string& path, const std::string& keyExpr, bool unique = false);
  void createIndex(const std::string& path, const std::string& keyExpr, const IndexOptions& options);
  // Opens, as the next order, an index of every record by keyExpr that is
  // built in memory from the table and never written: for a table whose
  // index file is missing. Moves and seeks through it are those of the
  // same index in a file. It is built again when the cached pages are
  // dropped (the table changed on disk). False, with no order added, when
  // the key cannot be evaluated on this table's fields (a field it names is
  // missing, or the key is numeric); name stands for the index in messages.
  bool addMemoryIndex(const std::string& keyExpr, const std::string& name);
  IndexInfo indexInfo(int order) const;  // 1..orderCount()
  void closeIndexes();
  void setOrder(int order);  // 0 = file order; the current record stays
  int order() const;
  int orderCount() const;

  // Movement in the current order, through the current filter, skipping deleted.
  void goTop();
  void goBottom();
  void skip(int64_t n = 1);
  void goTo(uint32_t recNo);  // physical; a deleted or filtered record still becomes current
  bool eof() const;
  bool bof() const;
  uint32_t recNo() const;  // recCount()+1 at EOF
  bool deleted() const;

  // SET DELETED: on (the default) skips deleted records in every move and
  // seek; off shows them (for tools that look at every record).
  void setShowDeleted(bool show);

  // Seeks key in the current order (not soft). With translation on, key is
  // Windows-1251 and is translated before comparing. A key shorter than the
  // index key matches keys that start with it. No order -> false.
  bool seek(std::string_view key);
  // As seek, the key first upper-cased as the current index's keys are when
  // its key expression changes case (UPPER): by the case rule of the engine
  // that built it, which the index's proof learns from its keys. For a
  // lookup by a field's text through an index of UPPER() over the fields.
  bool seekCased(std::string_view key);

  // Filter expression in the xBase language; "" removes it. A filter that
  // does not parse, or is not logical, throws XbaseError whose text starts
  // "Invalid Query Expression" and names the position of the fault. With
  // translation on, text literals are Windows-1251 and are compared after
  // translation to 866. The current record does not move.
  void setFilter(const std::string& expr);
  const std::string& filter() const;
  // Records visible through the filter (deleted skipped); cursor position is kept.
  uint32_t count();

  // Fields of the current record. Text comes without trailing blanks and
  // translated when translation is on; a number field's text is its stored
  // digits without blanks ("623082", "1.15"); a date's is "yyyymmdd". Past
  // the end every field reads blank. Throws XbaseError
  // "Field not found: NAME" for an unknown field.
  std::string fieldString(std::string_view name) const;
  std::string fieldRaw(std::string_view name) const;  // stored bytes, untranslated, blanks kept
  int32_t fieldInt(std::string_view name) const;        // number read as a whole number, 0 if blank
  int32_t fieldDate(std::string_view name) const;       // day number, 0 if empty
  bool fieldBool(std::string_view name) const;          // T/t/Y/y = true
  int fieldWidth(std::string_view name) const;          // declared width

  // Field access by position (0-based, as in fields()), for hot loops.
  int fieldIndex(std::string_view name) const;           // -1 when missing
  std::string_view fieldRawAt(int index) const;          // stored bytes of the current record
  std::string fieldStringAt(int index) const;            // as fieldString
  // A number field in ten-thousandths ("1234.5" -> 12340000; parseFixedField
  // in FieldRead.h), 0 when its text is not a number.
  int64_t fieldFixedAt(int index) const;

  // Index blocks (PagedFile::kBlockSize) read from the disk so far, over all orders.
  uint64_t indexPagesRead() const;
  // Table blocks read from the disk so far.
  uint64_t tableBlocksRead() const;

  // The files' pages are kept for later reads (PageCache.h). True when the
  // table file and every open index file are still on disk as they were
  // opened (one look at each); the owner calls it once per run, not per read.
  bool filesUnchanged() const;
  // Forgets the kept pages of the table and its indexes: the next reads see
  // the disk again.
  void dropCachedPages();

  // Told when a walk in the current order begins (goTop) and when a forward
  // walk passes the last record. An exception from walkEnds leaves the
  // cursor at the end and goes to the caller of the move.
  struct WalkListener {
    virtual ~WalkListener() = default;
    virtual void walkBegins() = 0;
    virtual void walkEnds() = 0;
  };
  void setWalkListener(WalkListener* listener);  // nullptr: none

 private:
  Cursor();
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace kebank::xbase
