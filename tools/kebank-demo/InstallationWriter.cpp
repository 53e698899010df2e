/*
 * Turns a generated Installation into files on disk. writeInstallation creates the directory tree,
 * then writes each DBF table through writeTable, which runs a per-item fill lambda over a
 * RowBuilder and appends the raw record. RowBuilder converts text to code page 866 and formats
 * numbers to the layout's width. After the tables come the index files, built table by table from
 * demoIndexes, then the skins and the payroll library, each copied under a temporary name and
 * renamed into place. The three INI texts are built as CR LF lines and replaced atomically at the
 * very end, with MYORG.INI last.
 */
#include "InstallationWriter.h"

#include <algorithm>
#include <unordered_map>

#include "DemoLayouts.h"
#include "platform/os/Errors.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"
#include "platform/text/Calendar.h"
#include "platform/xbase/DayNumber.h"
#include "platform/xbase/DbfWriter.h"

namespace kebank::demo {
namespace fs = std::filesystem;
using text::w;

namespace {

// The relative firm directory, with a forward slash. yearDirectory and demoIndexes put it in front
// of every table and index path, and writeInstallation joins those paths with dir, so it must
// match the "FIRMA" directory built there.
constexpr const char* kFirmDir = "FIRMA/";

// Fills one record field by field name; values go into the record in the
// table's own form (text in code page 866, numbers right-aligned).
class RowBuilder {
 public:
  // Maps each field name to its column once, so the setters can look fields up by name. values_
  // starts with one empty string per column, and a field that no setter touches stays empty in
  // values().
  explicit RowBuilder(const layouts::Layout& layout) : layout_(layout), values_(layout.size()) {
    for (size_t i = 0; i < layout.size(); ++i) index_[layout[i].name] = i;
  }
  // Empties every value but keeps one slot per column, so a field that the next fill leaves unset
  // does not carry over the previous item's value.
  void clear() {
    for (auto& v : values_) v.clear();
  }
  // The caller gives Windows-1251 text; it is stored already converted to code page 866.
  void text(const char* field, const std::string& text1251) { at(field) = text::cp1251ToCp866(text1251); }
  // scale counts how many of value's digits are decimals. For example, the kopeck sums in NACH and
  // YDER pass scale 2, so 150000 stands for 1500.00. The column's width and decimals come from the
  // layout.
  void number(const char* field, int64_t value, int scale = 0) {
    const size_t i = pos(field);
    values_[i] = xbase::formatDbfNumber(value, scale, layout_[i].width, layout_[i].decimals);
  }
  // An empty optional leaves the field unset; otherwise the value goes through number with scale
  // 0.
  template <typename T>
  void number(const char* field, const std::optional<T>& value) {
    if (value) number(field, *value);
  }
  // Day number 0 means no date, so the field is left empty rather than formatted.
  void date(const char* field, int32_t day) {
    if (day != 0) at(field) = xbase::dtosFromDayNumber(day);
  }
  // A logical field is written as one character, 'T' or 'F'.
  void logical(const char* field, bool value) { at(field).assign(1, value ? 'T' : 'F'); }
  const std::vector<std::string>& values() const { return values_; }

 private:
  // Throws KeBankError for a name the layout lacks, so a misspelt field name in a fill lambda
  // stops the write instead of silently losing the value.
  size_t pos(const char* field) const {
    auto it = index_.find(field);
    if (it == index_.end()) throw KeBankError(std::string("demo layout has no field ") + field);
    return it->second;
  }
  std::string& at(const char* field) { return values_[pos(field)]; }
  // Held by reference, so the Layout must outlive the builder; writeTable creates both within one
  // call.
  const layouts::Layout& layout_;
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::string> values_;
};

// The DBF header date comes from the payment day, not today's date, so the header depends only on
// the generated data.
xbase::HeaderDate headerDate(const Installation& inst) {
  const calendar::YearMonthDay d = calendar::fromDayNumber(inst.paymentDay);
  return {d.year, d.month, d.day};
}

// Writes a table: fill(row, item) for every item, deleted items marked.
template <typename Item, typename Fill>
void writeTable(const Installation& inst, const fs::path& path, const layouts::Layout& layout,
                const std::vector<Item>& items, Fill fill) {
  // Records are appended in the order of items. Deleted items are still written and then marked,
  // so every item keeps its record number.
  auto writer = xbase::DbfWriter::create(path.string(), layout, headerDate(inst));
  RowBuilder row(layout);
  for (const Item& item : items) {
    row.clear();
    fill(row, item);
    // appendRaw returns the new record's number, which setDeleted needs. Every Item type must
    // therefore have a bool member named deleted.
    const uint32_t rec = writer->appendRaw(row.values());
    if (item.deleted) writer->setDeleted(rec);
  }
  writer->close();
}

// Writes one SPIS record per employee. L_MAIN is always true, INVAL and PENSONLY are always false,
// and L_SVID is true exactly when the employee has an INN.
void writeSpis(const Installation& inst, const fs::path& path) {
  writeTable(inst, path, layouts::spis(), inst.employees, [](RowBuilder& r, const Employee& e) {
    r.text("TAB_N", e.tabN);
    r.text("SHOP", e.shop);
    r.text("SURNAME", e.surname);
    r.text("NAME", e.name);
    r.text("PATRON", e.patron);
    r.text("KOD_DOC", e.kodDoc);
    r.text("PSP_SERIES", e.pspSeries);
    r.number("PSP_NUMBER", e.pspNumber);
    r.date("PSP_DATE", e.pspDate);
    r.date("DAT_BORN", e.datBorn);
    r.number("KOD_STATE", e.kodState);
    r.number("FACE_PI", e.facePi);
    r.text("KOD_REGION", e.kodRegion);
    r.text("DISTRICT", e.district);
    r.text("TOWN", e.town);
    r.text("PUNKT", e.punkt);
    r.text("TYPE", e.type);
    r.text("STREET", e.street);
    r.text("HOUSE", e.house);
    r.text("KOR", e.kor);
    r.text("FLAT", e.flat);
    r.logical("L_MAIN", true);
    r.logical("REZIDENT", e.rezident);
    r.logical("L_SVID", !e.inn.empty());
    r.text("INN", e.inn);
    r.number("INSERT", e.insert);
    r.number("CHILD", e.child);
    r.text("PASP", e.pasp);
    r.date("DATA_IN", e.dataIn);
    r.date("DATA_OUT", e.dataOut);
    r.text("UNIC", e.unic);
    r.logical("MAN", e.man);
    r.text("GRAJD", e.grajd);
    r.logical("INVAL", false);
    r.logical("PENSONLY", false);
  });
}

void writeFirma(const Installation& inst, const fs::path& path) {
  // FIRMA.DBF holds a single record. One wraps the firm and adds the deleted flag that writeTable
  // reads, which is always false here.
  struct One {
    const Firm& f;
    bool deleted = false;
  };
  writeTable(inst, path, layouts::firma(), std::vector<One>{One{inst.firm}}, [](RowBuilder& r, const One& one) {
    const Firm& f = one.f;
    r.text("NAME", f.name);
    r.text("INN", f.inn);
    r.text("POST_IDX", f.postIdx);
    r.text("ADR", f.address);
    r.text("TELEFON", f.phone);
    r.text("SURNAME", f.headSurname);
    r.text("NAME2", f.headName);
    r.text("PATRON", f.headPatron);
    r.number("KOD_STATE", 643);
    r.number("FACE_PI", f.facePi);
    r.text("KOD_REGION", f.kodRegion);
    r.text("DISTRICT", f.district);
    r.text("TYPE", w("ул"));
    r.text("STREET", f.street);
    r.text("HOUSE", f.house);
    r.text("DOLJ", f.headPost);
    r.text("TOWN", f.town);
    r.text("KOD_GNI", f.kodGni);
    r.text("KOD_PRICH", f.kpp);
    r.text("REG_PF", f.regPf);
    // FIO_DIR joins the same three name parts written separately to SURNAME, NAME2 and PATRON,
    // with single spaces between them.
    r.text("FIO_DIR", f.headSurname + " " + f.headName + " " + f.headPatron);
    r.text("DOLJ_DIR", f.headPost);
    r.text("OKATO", f.okato);
    r.logical("L_KLADR", false);
    r.logical("L_KL_STREE", false);
  });
}

void createIndexes(const fs::path& dir, const DemoOptions& options) {
  std::string openTable;
  std::unique_ptr<xbase::Cursor> cursor;
  for (const IndexSpec& spec : demoIndexes(options)) {
    if (spec.table != openTable) {
      cursor = xbase::Cursor::open((dir / spec.table).string(), xbase::OpenMode::Exclusive);
      openTable = spec.table;
    }
    cursor->createIndex((dir / spec.file).string(), spec.key);
    cursor->closeIndexes();
  }
}

// Every line gets CR LF, the last one included, so the text ends with a line break; an empty
// string gives a blank line.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Pads with spaces up to width and never truncates, so a longer string comes back whole. For
// example, the four-letter АЛИМ padded to 8 gains four spaces.
std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Copies a file under a temporary name, then renames it into place.
void copyFileInto(const fs::path& source, const fs::path& target) {
  // The copy, the permission copy and the rename each run only while ec is still clear. On any
  // failure the temporary file is removed, a second error from that removal is ignored, and
  // IoError is thrown naming both paths, so the target is replaced only by a complete copy.
  std::error_code ec;
  const fs::path tmp = os::temporarySibling(target);
  fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(tmp, fs::status(source).permissions(), ec);
  if (!ec) fs::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw IoError(w("Не удалось скопировать файл ") + os::toModuleText(source) + w(" в ") + os::toModuleText(target));
  }
}

// A source that is empty or not a directory is skipped without error. Extensions are lowercased,
// so .ASZ and .asz both match, and the list is sorted so the copies happen in a fixed order.
void copySkins(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (from.empty() || !fs::is_directory(from, ec)) return;
  std::vector<fs::path> skins;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    std::string ext = entry.path().extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && ext == ".asz") skins.push_back(entry.path());
  }
  std::sort(skins.begin(), skins.end());
  for (const fs::path& skin : skins) copyFileInto(skin, to / skin.filename());
}

}  // namespace

// For example, year 2024 gives FIRMA/work/YEAR2024/.
std::string yearDirectory(const DemoOptions& options) {
  return std::string(kFirmDir) + "work/YEAR" + std::to_string(options.year) + "/";
}

// Entries for the same table are kept next to each other, which createIndexes relies on to open
// each table only once. Each key is an xBase expression given to createIndex as it stands.
std::vector<IndexSpec> demoIndexes(const DemoOptions& options) {
  const std::string y = yearDirectory(options);
  const std::string work = std::string(kFirmDir) + "work/";
  const std::string ank = std::string(kFirmDir) + "ank/";
  return {
      {y + "SPIS.DBF", y + "spis_fio.ntx", "UPPER(SURNAME+NAME+PATRON)"},
      {y + "SPIS.DBF", y + "spis_otf.ntx", "SHOP+TAB_N"},
      {y + "SPIS.DBF", y + "spis_uni.ntx", "UNIC"},
      {y + "EXT_SPIS.DBF", y + "ext_spis.ntx", "UNIC"},
      {y + "YDER.DBF", y + "yder.ntx", "UNIC+KOD_YDER"},
      {y + "YDER.DBF", y + "ydmass.ntx", "KOD_YDER+STR(MES,2)"},
      {y + "YDER.DBF", y + "yder_unic.ntx", "UNIC"},
      {y + "YDER.DBF", y + "yder_kod.ntx", "KOD_YDER"},
      {y + "YDER.DBF", y + "yder_dat.ntx", "DTOS(DATE)"},
      {y + "YDER.DBF", y + "yder_duk.ntx", "DTOS(DATE)+UNIC+KOD_YDER"},
      {y + "YDER.DBF", y + "yder_dk.ntx", "DTOS(DATE)+KOD_YDER"},
      {y + "YDER.DBF", y + "yder_unic_fix.ntx", "UNIC+STR(MES,2)"},
      {y + "YDER.DBF", y + "yder_uhd.ntx", "UNIC+STR(MES,2)+DTOS(DATE_END)"},
      {y + "YDER.DBF", y + "yder_hk.ntx", "STR(MES,2)+KOD_YDER"},
      {y + "YDER.DBF", y + "yder_uhk.ntx", "UNIC+STR(MES,2)+KOD_YDER"},
      {y + "YDER.DBF", y + "yder_ud.ntx", "UNIC+DTOS(DATE)"},
      {work + "SHOP.DBF", work + "SHOP.NTX", "KOD"},
      {ank + "ANK.DBF", ank + "ank.ntx", "UNIC"},
  };
}

// Points the program at the firm directory; the doubled backslash is only C++ escaping for a
// single one.
std::string myOrgText() { return joinLines({"[Firma]", "sDirFirm=FIRMA\\"}); }

// OtchGod is stored as an offset from 1998. For example, year 2024 writes 26, and the accepted
// years 1999 to 2098 give 1 to 100.
std::string programSettingsText(const Installation& inst) {
  return joinLines({
      "[Main]",
      "OtchGod=" + std::to_string(inst.options.year - 1998),
      "",
      "[Skin]",
      "bFirstGamma=1",
      "iGamma=2",
  });
}

// Expects at least one bank, since the first entry in inst.banks supplies both BIC settings. The
// day settings are day numbers, so iDateDog lies 400 days before the payment day. sPathBank is the
// absolute bank directory ending in '/', so this text depends on where dir lies.
std::string firmSettingsText(const Installation& inst, const fs::path& dir) {
  const DemoOptions& o = inst.options;
  const std::string day = std::to_string(inst.paymentDay);
  const std::string bankDir = os::toModuleText(fs::absolute(dir) / "bank") + "/";
  const std::string& salaryBic = inst.banks.front().bic;
  return joinLines({
      "[Main]",
      "iRaschMes" + std::to_string(o.year) + "=" + std::to_string(o.month),
      "iLastMes=" + std::to_string(o.month),
      "iStartMes=1",
      "iFilSpis=3",
      "sFilSpis=1=1",
      "bShop=0",
      "sShop=",
      "iDateSost=" + day,
      "bFRView=0",
      "",
      "[Vedom]",
      "iFilVidNY=0",
      "sVidNY=",
      "b1Half=0",
      "bPlatOrd=1",
      "",
      "[Bank]",
      "sNomReestr=1",
      "sNomPP=1",
      "iDatePP=" + day,
      "sFileNameBank=CardBank.txt",
      "sPathBank=" + bankDir,
      "iIspList=1",
      "sVidIspList=" + padded(w("АЛИМ"), 8),
      "sVidVkl=",
      "sBikMan=" + salaryBic,
      "iFilBik=0",
      "",
      "[BankZure]",
      "sKodFirm=5042",
      "sOtdBank=0038",
      "sFilBank=1234",
      "sBIK=" + salaryBic,
      "sNameFil=" + w("Среднерусский банк ПАО Сбербанк"),
      "iDateDog=" + std::to_string(inst.paymentDay - 400),
      "sNomShet=" + inst.firm.account,
      "",
      "[Firma]",
      "sSurnameRuk=" + inst.firm.headSurname,
      "sNameRuk=" + inst.firm.headName,
      "sPatronRuk=" + inst.firm.headPatron,
      "sTelBuh=(495) 921-23-45",
      "sKodOGRN=" + inst.firm.ogrn,
  });
}

void writeInstallation(const Installation& inst, const fs::path& dir, const WriteOptions& options) {
  const DemoOptions& o = inst.options;
  const fs::path firm = dir / "FIRMA";
  const fs::path work = firm / "work";
  const fs::path year = dir / yearDirectory(o);
  // Creating the year directory also makes FIRMA and FIRMA/work, which the later tables need; a
  // directory that already exists is not an error.
  for (const fs::path& d : {year, firm / "ank", dir / "kladr", dir / "bank", dir / "Skins"}) {
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec) throw IoError(w("Не удалось создать каталог ") + os::toModuleText(d));
  }

  writeSpis(inst, year / "SPIS.DBF");
  writeTable(inst, year / "EXT_SPIS.DBF", layouts::extSpis(), inst.extRecords, [](RowBuilder& r, const ExtRecord& x) {
    r.text("UNIC", x.unic);
    r.text("BNK_CARD", x.bnkCard);
    r.text("BNK_SCHET", x.bnkSchet);
    r.text("BIK_1", x.bik1);
    r.text("BIK_2", x.bik2);
    r.text("BIK_3", x.bik3);
    r.text("CARD_2", x.card2);
    r.text("CARD_3", x.card3);
  });
  writeTable(inst, year / "NACH.DBF", layouts::nach(), inst.accruals, [](RowBuilder& r, const Accrual& a) {
    r.text("UNIC", a.unic);
    r.text("KOD_NACH", a.kod);
    // Kopeck sums are written with scale 2; for example, 150000 kopecks become 1500.00.
    r.number("SUMMA", a.kopecks, 2);
    r.number("MES", a.month);
    r.number("HALF", a.half);
  });
  writeTable(inst, year / "YDER.DBF", layouts::yder(), inst.deductions, [](RowBuilder& r, const Deduction& d) {
    r.text("UNIC", d.unic);
    r.text("KOD_YDER", d.kod);
    r.number("SUMMA", d.kopecks, 2);
    r.number("MES", d.month);
    r.text("ISTOCH", "1");
    r.text("SURNAME", d.surname);
    r.date("DATE", d.date);
    r.logical("ALG", false);
    r.logical("FICT", false);
    r.date("DATE_START", d.dateStart);
    r.date("DATE_END", d.dateEnd);
    r.text("NOTE", d.note);
    r.logical("KBK5", false);
  });
  writeFirma(inst, work / "FIRMA.DBF");
  writeTable(inst, work / "SHOP.DBF", layouts::shop(), inst.departments, [](RowBuilder& r, const Department& d) {
    r.text("KOD", d.kod);
    r.text("NAME", d.name);
  });
  writeTable(inst, work / "SPR_YDER.DBF", layouts::sprYder(), inst.deductionKinds,
             [](RowBuilder& r, const DeductionKind& k) {
               r.text("KOD_YDER", k.kod);
               r.text("NAME", k.name);
               r.logical("VEDOM", k.vedom);
             });
  writeTable(inst, firm / "ank" / "ANK.DBF", layouts::ank(), inst.questionnaires,
             [](RowBuilder& r, const Questionnaire& q) {
               r.text("UNIC", q.unic);
               r.text("EMAIL", q.email);
               r.text("FT_ADRESS", q.ftAdress);
               r.number("INDEX", q.index);
               r.date("PSP_DATE", q.pspDate);
               r.text("MBD", q.mbd);
             });
  writeTable(inst, dir / "kladr" / "BIK.DBF", layouts::bik(), inst.banks, [](RowBuilder& r, const Bank& b) {
    r.text("KOD", b.bic);
    r.text("NAME", b.name);
    r.text("KOD_ZATR", b.kodZatr);
    r.text("KOD_1C", b.kod1c);
  });
  // Indexes are built only after every table has been closed by writeTable, since createIndexes
  // opens the tables in exclusive mode.
  if (options.withIndexes) createIndexes(dir, o);

  copySkins(options.skinsSource, dir / "Skins");
  // The library keeps its file name and is placed directly in dir.
  if (!options.payrollLibrary.empty())
    copyFileInto(options.payrollLibrary, dir / options.payrollLibrary.filename());
  // The settings files come last and each one is replaced atomically. MYORG.INI is the final
  // write, so its presence means every earlier step succeeded.
  os::replaceFileAtomically(firm / "KELTA.INI", firmSettingsText(inst, dir));
  os::replaceFileAtomically(dir / "KELTA.INI", programSettingsText(inst));
  os::replaceFileAtomically(dir / "MYORG.INI", myOrgText());
}

}  // namespace kebank::demo
