// The payroll table set: every payroll table the module can read, each as a
// table component that knows its directory, its before-open and after-open
// steps (translation, index files opened or created), and its open cursor.
// Creating the set works out the firm's directories and creates the year
// directory when missing. The set never writes a record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/Cursor.h"

namespace kebank {
struct Environment;
}

namespace kebank::tables {

enum class TableId { Spis, ExtSpis, Firma, Shop, SprYder, Ank, Bik, Yder, Shtat, Exp1c, Protokol, SprOtch };

// One table of the set (spisTable(), shopTable(), ...).
class Table {
 public:
  virtual ~Table() = default;
  virtual const std::string& fileName() const = 0;  // "SPIS.DBF"
  virtual std::string directory() const = 0;        // as the set built it
  virtual void open() = 0;    // before-open, engine open, after-open; throws xbase::XbaseError / IoError
  // Closes the table: inactive until the next open. A table whose open only
  // reads files (no index file to create) keeps its parsed cursor aside and
  // the next open reuses it when the table file, its index files and (when
  // one was missing) the directory still carry the same identity, size and
  // modification time; otherwise the files are opened afresh. Within one
  // walk over the employee table (goTop to its end) the files are looked at
  // on the first open only; when the walk ends, every table it used must
  // still be as it was read, or the move that ends it throws
  // xbase::XbaseError naming the file (see PayrollTables.cpp).
  virtual void close() = 0;
  virtual bool active() const = 0;
  virtual xbase::Cursor& cursor() = 0;  // the open cursor; throws when not active
  // Declared width of a field; 0 when the table is not open.
  virtual int fieldWidth(std::string_view name) const = 0;
};

class PayrollTables {
 public:
  // PayrollTables::create: reads sDirFirm again, sets env.sDirYear, creates the year
  // directory and makes sDirExe current (unless the year is 1998).
  static std::unique_ptr<PayrollTables> create(Environment& env);
  virtual ~PayrollTables() = default;

  virtual Table& table(TableId id) = 0;
  // What the opens so far have to tell the user and nobody has taken yet:
  // a lookup table whose index file is missing is read through an index
  // built in memory, said once per table for the life of the set.
  virtual std::vector<std::string> takeWarnings() = 0;
  Table& spisTable() { return table(TableId::Spis); }
  Table& extSpisTable() { return table(TableId::ExtSpis); }
  Table& firmaTable() { return table(TableId::Firma); }
  Table& shopTable() { return table(TableId::Shop); }
  Table& sprYderTable() { return table(TableId::SprYder); }
  Table& ankTable() { return table(TableId::Ank); }
  Table& bikTable() { return table(TableId::Bik); }
};

}  // namespace kebank::tables
