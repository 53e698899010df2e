// The payroll table set: directories worked out from the settings, and for
// each table its before-open step (directory), the engine open, and its
// after-open step (translation on, index files opened or created, order 1).
#include "tables/PayrollTables.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "common/Environment.h"
#include "platform/os/Errors.h"
#include "common/TextUtils.h"
#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SystemError.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/PageCache.h"
#include "tables/TableAccess.h"

namespace kebank::tables {

namespace fs = std::filesystem;

namespace {

// How the after-open step treats the table's index files.
enum class IndexRule {
  None,          // no index files; the after-open step only turns translation on
  SkipMissing,   // open each file that exists, in order
  CreateThenOpen,// create each missing file with its key, then open all (SPR_YDER)
  CreateIfMissing,// open the file, or create it and keep it open (BIK)
  Required,      // open every file; a missing one fails the open
};

// Where a table's directory comes from.
enum class DirRule { Year, FirmWork, FirmAnk, Kladr, Tabl, CurrentWork };

struct IndexFile {
  const char* name;
  const char* key = "";  // for files the set creates
  bool unique = false;
  // The key the lookups seek this order with, where the set knows it: when
  // the file is missing, an index of the table built in memory by this key
  // takes its place, so that the lookups still find their records.
  const char* seekKey = "";
};

struct TableSpec {
  TableId id;
  const char* fileName;
  DirRule dir;
  bool readOnly;
  IndexRule rule;
  bool lowerCaseIndexPath;  // the whole index path lower-cased (ASCII letters only)
  std::vector<IndexFile> indexes;
};

const std::vector<TableSpec>& specs() {
  static const std::vector<TableSpec> s = {
      {TableId::Spis, "SPIS.DBF", DirRule::Year, true, IndexRule::SkipMissing, true,
       {{"spis_fio.ntx"}, {"spis_otf.ntx"}, {"spis_uni.ntx"}}},
      {TableId::ExtSpis, "EXT_SPIS.DBF", DirRule::Year, true, IndexRule::SkipMissing, false, {{"ext_spis.ntx", "", false, "UNIC"}}},
      {TableId::Firma, "FIRMA.DBF", DirRule::FirmWork, true, IndexRule::None, false, {}},
      {TableId::Shop, "SHOP.DBF", DirRule::FirmWork, true, IndexRule::SkipMissing, false, {{"SHOP.NTX"}}},
      {TableId::SprYder, "SPR_YDER.DBF", DirRule::FirmWork, false, IndexRule::CreateThenOpen, false,
       {{"spr_yder.ntx", "KOD_YDER"}, {"yder_ved.ntx", "VEDOM"}, {"spr_yder_kod.ntx", "UPPER(KOD_YDER)", true}}},
      {TableId::Ank, "ANK.DBF", DirRule::FirmAnk, true, IndexRule::SkipMissing, false, {{"ank.ntx", "", false, "UNIC"}}},
      {TableId::Bik, "BIK.DBF", DirRule::Kladr, false, IndexRule::CreateIfMissing, false, {{"BIK.NTX", "KOD"}}},
      {TableId::Yder, "YDER.DBF", DirRule::Year, true, IndexRule::Required, true,
       {{"yder.ntx"}, {"ydmass.ntx"}, {"yder_unic.ntx"}, {"yder_kod.ntx"}, {"yder_dat.ntx"}, {"yder_duk.ntx"},
        {"yder_dk.ntx"}, {"yder_unic_fix.ntx"}, {"yder_uhd.ntx"}, {"yder_hk.ntx"}, {"yder_uhk.ntx"},
        {"yder_ud.ntx"}}},
      {TableId::Shtat, "SHTAT_R.DBF", DirRule::FirmWork, false, IndexRule::Required, false,
       {{"k_sht_r.ntx"}, {"n_stt_r.ntx"}, {"na_stt_r.ntx"}}},
      {TableId::Exp1c, "EXP1C.DBF", DirRule::CurrentWork, false, IndexRule::SkipMissing, false,
       {{"unic1c.ntx"}, {"chet1c.ntx"}}},
      {TableId::Protokol, "PROTOKOL.DBF", DirRule::CurrentWork, false, IndexRule::None, false, {}},
      {TableId::SprOtch, "SPR_OTCH.DBF", DirRule::Tabl, false, IndexRule::None, false, {}},
  };
  return s;
}

std::string lowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// What identifies a file's contents for the open cache: a file replaced,
// grown, cut or rewritten gets a different stamp.
using FileStamp = os::FileStamp;

bool stampOf(const fs::path& p, FileStamp& s) { return os::anyFileStamp(p, s); }

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(os::resolvePath(path), ec);
}

// The user's notice that a lookup table is read without its index file.
std::string missingIndexWarning(const std::string& indexPath, const std::string& table) {
  return text::w("Индексный файл ") + indexPath + text::w(" не найден. Записи ") + table +
         text::w(" найдены без него, по индексу, построенному в памяти. "
                 "Переиндексируйте базы в программе расчёта зарплаты.");
}

class TableImpl;

class DModSpisImpl final : public PayrollTables, public xbase::Cursor::WalkListener {
 public:
  explicit DModSpisImpl(Environment& env);
  Table& table(TableId id) override;
  std::vector<std::string> takeWarnings() override { return std::exchange(warnings, {}); }
  // Queues the warning unless this table has given one before.
  void warnOnce(TableId id, std::string text) {
    if (warned.insert(id).second) warnings.push_back(std::move(text));
  }

  // A walk over the employees (goTop of SPIS.DBF to its end) is one run of
  // lookups: the files of a table are looked at on disk once in it, when
  // it is first opened there, and every table used is looked at again when
  // the walk ends.
  void walkBegins() override;
  void walkEnds() override;
  // True when the table's files were looked at in the walk under way and
  // the module has written no table file since.
  bool checkedInThisWalk(uint64_t checkedIn) const {
    return walking && checkedIn == walk && xbase::tableFileWrites() == writesAtWalkStart;
  }

  Environment& env;
  std::vector<std::unique_ptr<TableImpl>> tables;
  uint64_t walk = 0;
  bool walking = false;
  uint64_t writesAtWalkStart = 0;
  std::vector<std::string> warnings;  // not yet taken
  std::set<TableId> warned;
};

class TableImpl final : public Table {
 public:
  TableImpl(DModSpisImpl& set, const TableSpec& spec) : set_(set), spec_(spec) {}

  const std::string& fileName() const override { return fileName_; }
  std::string directory() const override { return dir_; }
  bool active() const override { return cursor_ != nullptr; }
  void close() override {
    if (cursor_ && cacheable()) {
      // Kept aside, inactive, for the next open of the same files.
      cache_.cursor = std::move(cursor_);
    }
    cursor_.reset();
  }
  int fieldWidth(std::string_view name) const override { return cursor_ ? cursor_->fieldWidth(name) : 0; }
  xbase::Cursor& cursor() override {
    if (!cursor_)
      throw xbase::XbaseError("Table is not open.", dir_ + fileName_);
    return *cursor_;
  }

  void setDirectory(std::string dir) { dir_ = std::move(dir); }
  std::string dirFor(DirRule rule) const;

  void open() override {
    if (cursor_) return;
    beforeOpen();
    if (reuseCached()) return;
    cache_ = {};
    const std::string path = dir_ + fileName_;
    auto c = xbase::Cursor::open(path, spec_.readOnly ? xbase::OpenMode::ReadOnly : xbase::OpenMode::Shared);
    afterOpen(*c);  // an error here leaves the table closed
    if (cacheable()) remember(path);
    checkedIn_ = set_.walking ? set_.walk : 0;
    if (spec_.id == TableId::Spis) c->setWalkListener(&set_);
    cursor_ = std::move(c);
  }

  // At the start of a walk: an open table (the employee table is open all
  // along) keeps its pages only while its files are as they were read.
  void refreshIfChanged() {
    if (!cursor_) return;
    if (!cursor_->filesUnchanged()) cursor_->dropCachedPages();
    checkedIn_ = set_.walk;
  }

  // At the end of a walk: a table used in it whose files changed on disk
  // meanwhile may have given values of two versions of the file.
  void requireUnchangedSinceCheck() const {
    if (checkedIn_ != set_.walk) return;
    const xbase::Cursor* c = cursor_ ? cursor_.get() : cache_.cursor.get();
    if (c && !c->filesUnchanged())
      throw xbase::XbaseError(text::w("Файл ") + c->path() +
                              text::w(" изменён другой программой во время прохода по сотрудникам. "
                                      "Повторите формирование."));
  }

 private:
  void beforeOpen() {
    switch (spec_.id) {
      case TableId::Spis: case TableId::Yder:
      case TableId::SprOtch: case TableId::Bik:
        dir_ = dirFor(spec_.dir);
        break;
      default:
        break;  // keeps the directory set when the set was created
    }
  }

  // The lookups of the card accounts and questionnaires open and close their
  // tables several times per employee. A table whose open only reads files
  // keeps its parsed cursor while closed, and reuses it when the table file
  // and every index file opened still carry the stamps they had, and, when an
  // index file was missing, the directory too (a file created or removed
  // there changes the directory's stamp).
  bool cacheable() const { return spec_.rule == IndexRule::SkipMissing || spec_.rule == IndexRule::None; }

  void remember(const std::string& path) {
    cache_.dir = dir_;
    cache_.files.clear();
    // The directory's stamp matters only when an index file was missing: its
    // appearance is what would change the open.
    std::vector<fs::path> files = {os::resolvePath(path)};
    if (openedIndexes_.size() < spec_.indexes.size()) files.push_back(os::resolvePath(dir_));
    for (const auto& f : openedIndexes_) files.push_back(os::resolvePath(f));
    for (auto& f : files) {
      FileStamp s;
      if (!stampOf(f, s)) {
        cache_.files.clear();
        return;
      }
      cache_.files.emplace_back(std::move(f), s);
    }
    cache_.valid = true;
  }

  bool reuseCached() {
    if (!cache_.valid || !cache_.cursor || cache_.dir != dir_) return false;
    if (!set_.checkedInThisWalk(checkedIn_)) {
      for (const auto& [file, stamp] : cache_.files) {
        FileStamp now;
        if (!stampOf(file, now) || !(now == stamp)) return false;
      }
      checkedIn_ = set_.walking ? set_.walk : 0;
    }
    // Where a fresh open stands: the first record in file order, order 1
    // selected (the record stays); the index is not walked for it.
    xbase::Cursor& c = *cache_.cursor;
    if (!c.filter().empty()) c.setFilter("");
    c.setTranslate(true);
    c.setOrder(0);
    c.goTop();
    if (c.orderCount() > 0) c.setOrder(1);
    cursor_ = std::move(cache_.cursor);
    return true;
  }

  std::string indexPath(const IndexFile& f) const {
    std::string p = dir_ + f.name;
    return spec_.lowerCaseIndexPath ? lowerAscii(p) : p;
  }

  void afterOpen(xbase::Cursor& c) {
    c.setTranslate(true);
    openedIndexes_.clear();
    if (spec_.rule == IndexRule::None) return;
    c.closeIndexes();
    switch (spec_.rule) {
      case IndexRule::SkipMissing:
        for (const auto& f : spec_.indexes) {
          const std::string p = indexPath(f);
          if (fileExists(p)) {
            c.openIndex(p);
            openedIndexes_.push_back(p);
          } else if (*f.seekKey && c.addMemoryIndex(f.seekKey, p)) {
            set_.warnOnce(spec_.id, missingIndexWarning(p, fileName_));
          }
        }
        break;
      case IndexRule::CreateThenOpen:
        for (const auto& f : spec_.indexes) {
          const std::string p = indexPath(f);
          if (!fileExists(p)) {
            // A file that cannot be created shows as the missing-index
            // error when the three are opened below; a damaged table is
            // told as itself.
            try {
              c.createIndex(p, f.key, f.unique);
            } catch (const xbase::DamagedTableError&) {
              throw;
            } catch (const std::exception&) {
            }
            c.closeIndexes();
          }
        }
        for (const auto& f : spec_.indexes) c.openIndex(indexPath(f));
        break;
      case IndexRule::CreateIfMissing: {
        const std::string p = indexPath(spec_.indexes.front());
        if (fileExists(p)) {
          c.openIndex(p);
        } else {
          try {
            c.createIndex(p, spec_.indexes.front().key, spec_.indexes.front().unique);
          } catch (const xbase::DamagedTableError&) {
            throw;  // a damaged table is told as itself, never read in file order
          } catch (const std::exception&) {
            // The table stays open in file order.
            c.closeIndexes();
          }
        }
        break;
      }
      case IndexRule::Required:
        for (const auto& f : spec_.indexes) c.openIndex(indexPath(f));
        break;
      case IndexRule::None:
        break;
    }
    if (c.orderCount() > 0) c.setOrder(1);
  }

  DModSpisImpl& set_;
  const TableSpec& spec_;
  std::string fileName_ = spec_.fileName;
  std::string dir_;
  std::unique_ptr<xbase::Cursor> cursor_;
  std::vector<std::string> openedIndexes_;
  uint64_t checkedIn_ = 0;  // the walk in which the files were last looked at
  struct {
    bool valid = false;
    std::string dir;
    std::vector<std::pair<fs::path, FileStamp>> files;
    std::unique_ptr<xbase::Cursor> cursor;
  } cache_;
};

std::string TableImpl::dirFor(DirRule rule) const {
  const Environment& e = set_.env;
  switch (rule) {
    case DirRule::Year: return e.sDirExe + e.sDirYear;
    case DirRule::FirmWork: return e.sDirExe + e.sDirFirm + "work\\";
    case DirRule::FirmAnk: return e.sDirExe + e.sDirFirm + "ank\\";
    case DirRule::Kladr: return e.sDirExe + "kladr\\";
    case DirRule::Tabl: return e.sDirExe + "tabl\\";
    case DirRule::CurrentWork: return "work\\";
  }
  return {};
}

DModSpisImpl::DModSpisImpl(Environment& e) : env(e) {
  for (const auto& s : specs()) tables.push_back(std::make_unique<TableImpl>(*this, s));
}

Table& DModSpisImpl::table(TableId id) { return *tables.at(static_cast<size_t>(id)); }

void DModSpisImpl::walkBegins() {
  ++walk;
  walking = true;
  writesAtWalkStart = xbase::tableFileWrites();
  for (const auto& t : tables) t->refreshIfChanged();
}

void DModSpisImpl::walkEnds() {
  if (!walking) return;
  walking = false;
  for (const auto& t : tables) t->requireUnchangedSinceCheck();
}

}  // namespace

std::unique_ptr<PayrollTables> PayrollTables::create(Environment& env) {
  std::string firm = env.iniMyOrg.readString("Firma", "sDirFirm", "");
  if (firm.size() > 255) firm.resize(255);
  env.sDirFirm = firm;

  if (env.sOtchGod != "1998") {
    const std::string yearDir = env.sDirExe + env.sDirFirm + "work\\YEAR" + env.sOtchGod;
    const fs::path p = os::resolvePath(yearDir);
    // Only the last level: a missing firm work directory is an error.
    os::createDirectory(p);
    const fs::path exe = os::resolvePath(env.sDirExe);
    if (const auto why = os::changeDirectory(exe))
      throw os::fileFailure("Не удалось перейти в каталог", os::shownNative(exe), *why);
    env.sDirYear = env.sDirFirm + "work\\YEAR" + env.sOtchGod + "\\";
  } else {
    env.sDirYear = "work\\";
  }

  // The engine's two-digit years: loading the set cuts the century out of
  // the short date format.
  if (const auto pos = env.shortDateFormat.find("yyyy"); pos != std::string::npos)
    env.shortDateFormat.replace(pos, 4, "yy");

  auto set = std::make_unique<DModSpisImpl>(env);
  for (size_t i = 0; i < set->tables.size(); ++i)
    set->tables[i]->setDirectory(set->tables[i]->dirFor(specs()[i].dir));
  return set;
}

}  // namespace kebank::tables
