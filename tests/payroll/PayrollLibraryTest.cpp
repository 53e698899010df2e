// The stand-in payroll library through its ten C entry points, loaded from
// inside a generated installation as the module loads it. Expected amounts
// are worked out here from the tables' stored bytes, independently of the
// library's own reading.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "DemoTestSupport.h"
#include "platform/os/Library.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/payroll/KeDllAbi.h"
#include "platform/text/CodePage.h"

namespace kebank::demotest {
namespace {

using text::w;

// The stand-in library (libKe_dll.so, Ke_dll.dll) copied into an installation's program directory and bound.
class LoadedLibrary {
 public:
  // The library's file lies in libDir (the program directory by default).
  explicit LoadedLibrary(const fs::path& programDir, const fs::path& libDir = {}) {
    const std::string name = os::sharedLibraryFileName("Ke_dll");
    // With no libDir given, the library file is placed in the program directory itself; the file
    // name comes from sharedLibraryFileName, so it differs per platform.
    const fs::path lib = (libDir.empty() ? programDir : libDir) / name;
    // A copy already there is kept: Windows may still hold a file it loaded once.
    if (!fs::exists(lib)) fs::copy_file(fs::path(KEBANK_BIN_DIR) / name, lib);
    // as the module names its program directory
    os::setEnvironmentVariable("KEBANK_HOME", os::utf8Path(programDir));
    // load fills why on failure, and the constructor throws it, so a test never runs against a
    // missing library.
    std::string why;
    library_ = os::SharedLibrary::load(lib, why);
    if (!library_) throw std::runtime_error(why);
    // Each bind throws if its name is not exported, so once the constructor returns, all ten
    // pointer members below are non-null.
    bind(create, "KeltaDataModCreat");
    bind(destroy, "KeltaDataModDestroy");
    bind(spisGoTo, "SpisGoTo");
    bind(selectKodYder, "SelectKodYder");
    bind(makeList, "MakeListSumNY_OnHalf");
    bind(getList, "GetListSumNY");
    bind(sumInHand, "SumInHand");
    bind(sumYder, "SumYderHalfForKod");
    bind(regionName, "zRegionName");
    bind(callAskFile, "CallAskFile");
  }
  // The destructor body runs before the library_ member is destroyed, so the library is still
  // loaded when destroy is called.
  ~LoadedLibrary() {
    destroy();
  }
  // A copy would call destroy a second time from its own destructor.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // The half numbers follow the tests' scheme of 2*month-1 for a month's first half and 2*month
  // for the whole month, so March gives 5 and 6. list is a handle returned by getList.
  int64_t yder(const std::string& kod1251, int32_t h1, int32_t h2, int32_t list) {
    const KeShortString s = shortString(kod1251);
    return sumYder(&s, h1, h2, list);
  }
  std::string region(const std::string& code) {
    const KeShortString in = shortString(code);
    KeShortString out{};
    // If the library left the length untouched, 77 bytes would come back and the comparison would
    // fail.
    out.length = 77;  // stale contents must be replaced
    KeShortString* r = regionName(&in, &out);
    EXPECT_EQ(r, &out);
    return std::string(out.text, out.length);
  }
  // The length byte caps the copy at 255 bytes, and longer text is cut there. Bytes past the
  // length stay zero from the value-initialisation.
  static KeShortString shortString(const std::string& s) {
    KeShortString k{};
    k.length = static_cast<uint8_t>(std::min<size_t>(s.size(), 255));
    std::memcpy(k.text, s.data(), k.length);
    return k;
  }

  KeltaDataModCreat_t create = nullptr;
  KeltaDataModDestroy_t destroy = nullptr;
  SpisGoTo_t spisGoTo = nullptr;
  SelectKodYder_t selectKodYder = nullptr;
  MakeListSumNY_OnHalf_t makeList = nullptr;
  GetListSumNY_t getList = nullptr;
  SumInHand_t sumInHand = nullptr;
  SumYderHalfForKod_t sumYder = nullptr;
  zRegionName_t regionName = nullptr;
  CallAskFile_t callAskFile = nullptr;

 private:
  template <typename F>
  void bind(F& f, const char* name) {
    // entry returns an untyped address, and it is cast to the exact function-pointer type declared
    // for that entry.
    f = reinterpret_cast<F>(library_->entry(name));
    if (f == nullptr) throw std::runtime_error(std::string("missing entry point ") + name);
  }
  std::unique_ptr<os::SharedLibrary> library_;
};

// What the tables say, read from their stored bytes.
struct Entry {
  // Converted from the tables' CP866 so that it compares equal to the Windows-1251 kinds the tests
  // pass to the library.
  std::string kod;  // Windows-1251, trailing blanks cut
  int64_t kopecks;
  int month;
  // For accruals this is HALF equal to "1". For deductions it is a DATE_END day from 1 to 15.
  bool firstHalf;
};

struct Ledger {
  // Keyed by the trimmed UNIC of each table row, so one employee's rows from both tables meet
  // under the same key.
  std::map<std::string, std::vector<Entry>> accruals, deductions;  // by UNIC

  explicit Ledger(const fs::path& yearDir) {
    for (const RawRecord& r : readAllRecords(yearDir / "NACH.DBF")) {
      // Deleted rows are left out, so they add nothing to any sum.
      if (r.deleted) continue;
      accruals[r.trimmed("UNIC")].push_back({text::cp866ToCp1251(r.trimmed("KOD_NACH")), kopecks(r.fields.at("SUMMA")),
                                             std::stoi(r.fields.at("MES")), r.trimmed("HALF") == "1"});
    }
    for (const RawRecord& r : readAllRecords(yearDir / "YDER.DBF")) {
      if (r.deleted) continue;
      const std::string end = r.trimmed("DATE_END");
      // DATE_END is read as dBASE's YYYYMMDD text, and substr(6) is the day: "20240312" gives 12,
      // which falls in the first half. Any other length gives 0, which counts as the second half.
      const int day = end.size() == 8 ? std::stoi(end.substr(6)) : 0;
      deductions[r.trimmed("UNIC")].push_back({text::cp866ToCp1251(r.trimmed("KOD_YDER")),
                                               kopecks(r.fields.at("SUMMA")), std::stoi(r.fields.at("MES")),
                                               day >= 1 && day <= 15});
    }
  }
  // The whole month takes every entry of that month, while the first half takes only the flagged
  // ones. A first-half total is therefore a subset of the month's total.
  static bool inPeriod(const Entry& e, int month, bool firstHalf) {
    return e.month == month && (!firstHalf || e.firstHalf);
  }
  // Ten-thousandths of a rouble.
  int64_t inHand(const std::string& unic, int month, bool firstHalf) const {
    int64_t total = 0;
    if (auto it = accruals.find(unic); it != accruals.end())
      for (const Entry& e : it->second)
        if (inPeriod(e, month, firstHalf)) total += e.kopecks;
    // The net is kept in kopecks and scaled by 100. Accruals of 50000 and deductions of 12000 give
    // 38000*100 = 3800000. The result can be negative.
    return (total - ofKind(unic, "", month, firstHalf)) * 100;
  }
  // Deductions of one kind (all kinds with an empty kod), in kopecks.
  int64_t ofKind(const std::string& unic, const std::string& kod, int month, bool firstHalf) const {
    int64_t total = 0;
    if (auto it = deductions.find(unic); it != deductions.end())
      for (const Entry& e : it->second)
        if (inPeriod(e, month, firstHalf) && (kod.empty() || e.kod == kod)) total += e.kopecks;
    return total;
  }
};

// One installation, its ledger, its record list and one loaded library are shared by all tests of
// this fixture. Tests therefore run against library state left by earlier ones.
class PayrollLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    inst_ = new demo::Installation(writeDemo(dir_->path(), 150, 77));
    ledger_ = new Ledger(dir_->path() / "FIRMA/work/YEAR2024");
    spis_ = new std::vector<RawRecord>(readAllRecords(dir_->path() / "FIRMA/work/YEAR2024/SPIS.DBF"));
    // The library is loaded only after the generated files exist, and it is deleted first in
    // teardown.
    lib_ = new LoadedLibrary(dir_->path());
  }
  static void TearDownTestSuite() {
    // Teardown deletes in the reverse order of creation.
    delete lib_;
    delete spis_;
    delete ledger_;
    delete inst_;
    delete dir_;
  }
  static ScratchDir* dir_;
  static demo::Installation* inst_;
  static Ledger* ledger_;
  static std::vector<RawRecord>* spis_;
  static LoadedLibrary* lib_;
};
ScratchDir* PayrollLibrary::dir_ = nullptr;
demo::Installation* PayrollLibrary::inst_ = nullptr;
Ledger* PayrollLibrary::ledger_ = nullptr;
std::vector<RawRecord>* PayrollLibrary::spis_ = nullptr;
LoadedLibrary* PayrollLibrary::lib_ = nullptr;

// Every live employee is checked for February and March, each as a first half and as a whole
// month, which is four checks per employee.
TEST_F(PayrollLibrary, AmountsOfEveryEmployeeForMonthsAndHalves) {
  LoadedLibrary& lib = *lib_;
  lib.create();
  const std::string advance = w("АВАНС"), writ = w("АЛИМ");
  int negative = 0, writsFirstHalf = 0, writsWholeMonth = 0, checked = 0;
  for (const RawRecord& r : *spis_) {
    if (r.deleted) continue;
    const std::string unic = r.trimmed("UNIC");
    lib.spisGoTo(static_cast<int32_t>(r.recNo));
    for (int month : {2, 3}) {
      for (bool firstHalf : {false, true}) {
        SCOPED_TRACE("record " + std::to_string(r.recNo) + " month " + std::to_string(month) +
                     (firstHalf ? " first half" : " whole month"));
        // The list must be made after spisGoTo. Its handle is then fetched with getList and passed
        // to yder.
        lib.makeList(month, month, firstHalf ? 1 : 0, 0);
        const int32_t list = lib.getList();
        const int64_t expected = ledger_->inHand(unic, month, firstHalf);
        EXPECT_EQ(lib.sumInHand(""), expected);
        EXPECT_EQ(lib.sumInHand(advance.c_str()), ledger_->ofKind(unic, advance, month, firstHalf) * 100);
        // For March, the first half is 5 and the whole month is 6.
        const int32_t half = firstHalf ? 2 * month - 1 : 2 * month;
        const int64_t writs = ledger_->ofKind(unic, writ, month, firstHalf) * 100;
        // The module passes the kind blank-padded to eight characters.
        EXPECT_EQ(lib.yder(writ + "    ", half, half, list), writs);
        // Each bool adds 0 or 1 to its counter.
        negative += expected < 0;
        (firstHalf ? writsFirstHalf : writsWholeMonth) += writs > 0;
        ++checked;
      }
    }
  }
  // Over 400 checks at four per employee requires more than 100 live records.
  EXPECT_GT(checked, 400);
  // The data must exercise what is checked.
  EXPECT_GT(negative, 0);
  EXPECT_GT(writsFirstHalf, 0);
  // A first-half writ also lies inside its whole month, so whole-month hits cannot be fewer than
  // first-half hits.
  EXPECT_GT(writsWholeMonth, writsFirstHalf - 1);
}

TEST_F(PayrollLibrary, HalfMonthRangesAndListsBelongToTheirEmployee) {
  LoadedLibrary& lib = *lib_;
  const std::string writ = w("АЛИМ");
  // An employee with a writ in March, in both halves.
  const RawRecord* withWrit = nullptr;
  for (const RawRecord& r : *spis_)
    if (!r.deleted && ledger_->ofKind(r.trimmed("UNIC"), writ, 3, true) > 0) withWrit = &r;
  ASSERT_NE(withWrit, nullptr);
  const std::string unic = withWrit->trimmed("UNIC");
  lib.spisGoTo(static_cast<int32_t>(withWrit->recNo));
  lib.makeList(3, 3, 0, 0);
  const int32_t list = lib.getList();
  const int64_t firstHalf = ledger_->ofKind(unic, writ, 3, true) * 100;
  const int64_t whole = ledger_->ofKind(unic, writ, 3, false) * 100;
  // This holds only if the employee also has a writ in the second half of March.
  EXPECT_LT(firstHalf, whole);
  EXPECT_EQ(lib.yder(writ, 5, 5, list), firstHalf);
  EXPECT_EQ(lib.yder(writ, 6, 6, list), whole);
  // The range 5 to 6 covers the first half and the whole month, which together give the whole
  // month's sum.
  EXPECT_EQ(lib.yder(writ, 5, 6, list), whole);
  EXPECT_EQ(lib.yder(writ, 1, 4, list), 0);  // January and February are outside the list's month
  // An unknown kind, an all-blank kind, handle 0 and a handle never issued all give 0.
  EXPECT_EQ(lib.yder(w("НЕТТАКОГО"), 6, 6, list), 0);
  EXPECT_EQ(lib.yder("        ", 6, 6, list), 0);
  EXPECT_EQ(lib.yder(writ, 6, 6, 0), 0);
  EXPECT_EQ(lib.yder(writ, 6, 6, list + 1000), 0);

  // A list made for another employee keeps answering for the one it was made for.
  for (const RawRecord& r : *spis_) {
    if (r.deleted || r.recNo == withWrit->recNo) continue;
    lib.spisGoTo(static_cast<int32_t>(r.recNo));
    EXPECT_EQ(lib.yder(writ, 6, 6, list), whole);
    break;
  }
  // A new list gets a new handle.
  lib.makeList(3, 3, 0, 0);
  // The handle differs from the earlier one even though the list was made for the same employee
  // and period.
  EXPECT_NE(lib.getList(), list);
}

TEST_F(PayrollLibrary, NoEmployeeGivesZero) {
  LoadedLibrary& lib = *lib_;
  // A deleted record is nobody, even though its code has sums.
  const RawRecord* deleted = nullptr;
  for (const RawRecord& r : *spis_)
    if (r.deleted && ledger_->inHand(r.trimmed("UNIC"), 3, false) != 0) deleted = &r;
  ASSERT_NE(deleted, nullptr);
  // The values are zero, a negative number, a number beyond every record, and a deleted record
  // whose code has sums in the ledger.
  for (int32_t rec : {0, -3, static_cast<int32_t>(spis_->size()) + 1, static_cast<int32_t>(deleted->recNo)}) {
    SCOPED_TRACE(rec);
    lib.spisGoTo(rec);
    lib.makeList(3, 3, 0, 0);
    const int32_t list = lib.getList();
    EXPECT_EQ(lib.sumInHand(""), 0);
    EXPECT_EQ(lib.sumInHand(w("АВАНС").c_str()), 0);
    EXPECT_EQ(lib.yder(w("НДФЛ"), 6, 6, list), 0);
  }
}

TEST_F(PayrollLibrary, RegionNamesByCode) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"77", "Москва"}, {"78", "Санкт-Петербург"}, {"01", "Республика Адыгея"}, {"66", "Свердловская область"},
      {"86", "Ханты-Мансийский автономный округ - Югра"}, {"92", "Севастополь"}, {"5", "Республика Дагестан"},
      {"00", ""}, {"81", ""}, {"", ""}, {"7A", ""}, {"777", ""}};
  // In the cases, a one-digit code reads as though it had a leading zero. Unknown codes, empty
  // text, non-digits and three digits all give an empty name.
  for (const auto& [code, name] : cases) EXPECT_EQ(lib_->region(code), w(name)) << code;
}

TEST_F(PayrollLibrary, WindowCallsOnlyWriteTheJournal) {
  const fs::path journal = dir_->path() / "Ke_dll.log";
  // The journal is removed first, so exactly two lines are expected, one for each call.
  fs::remove(journal);
  lib_->selectKodYder();
  const std::string path = w("/srv/БАНК/5042M2503.DBF");
  const KeShortString s = LoadedLibrary::shortString(path);
  lib_->callAskFile(&s);
  const std::string log = readBytes(journal);
  EXPECT_NE(log.find("SelectKodYder"), std::string::npos);
  // The Cyrillic path comes back in the journal byte for byte, and the line ends with CR LF.
  EXPECT_NE(log.find("CallAskFile: " + path + "\r\n"), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST_F(PayrollLibrary, CreatingAgainKeepsAndDestroyingReleases) {
  LoadedLibrary& lib = *lib_;
  const RawRecord* someone = nullptr;
  for (const RawRecord& r : *spis_)
    if (!r.deleted && ledger_->inHand(r.trimmed("UNIC"), 3, false) > 0) someone = &r;
  ASSERT_NE(someone, nullptr);
  const int64_t expected = ledger_->inHand(someone->trimmed("UNIC"), 3, false);
  lib.create();
  lib.spisGoTo(static_cast<int32_t>(someone->recNo));
  lib.makeList(3, 3, 0, 0);
  // A second create keeps the current employee and list.
  lib.create();  // the conditions dialog creates it again before choosing kinds
  EXPECT_EQ(lib.sumInHand(""), expected);
  lib.destroy();
  // After destroy, no list is left, and getList gives 0.
  EXPECT_EQ(lib.getList(), 0);
  lib.create();
  lib.spisGoTo(static_cast<int32_t>(someone->recNo));
  lib.makeList(3, 3, 0, 0);
  EXPECT_EQ(lib.sumInHand(""), expected);
}

// Installations of their own for the cases that change files.
TEST(PayrollLibraryAlone, BeforeAnyListTheStoredMonthAndHalfCount) {
  ScratchDir dir;
  writeDemo(dir.path(), 80, 5);
  // The conditions stored: February, first half.
  std::string ini = readBytes(dir.path() / "FIRMA/KELTA.INI");
  // The lengths 10 and 8 are the lengths of the replaced texts.
  ini.replace(ini.find("iLastMes=3"), 10, "iLastMes=2");
  ini.replace(ini.find("b1Half=0"), 8, "b1Half=1");
  writeBytes(dir.path() / "FIRMA/KELTA.INI", ini);
  const Ledger ledger(dir.path() / "FIRMA/work/YEAR2024");
  const auto spis = readAllRecords(dir.path() / "FIRMA/work/YEAR2024/SPIS.DBF");
  const RawRecord* someone = nullptr;
  for (const RawRecord& r : spis) {
    const std::string u = r.trimmed("UNIC");
    // The two amounts must differ, so the two expectations below cannot both pass on the same sum.
    if (!r.deleted && ledger.inHand(u, 2, true) > 0 && ledger.inHand(u, 2, true) != ledger.inHand(u, 3, false))
      someone = &r;
  }
  ASSERT_NE(someone, nullptr);
  LoadedLibrary lib(dir.path());
  lib.create();
  lib.spisGoTo(static_cast<int32_t>(someone->recNo));
  // Before any list has been made, the period comes from the INI file: February, first half.
  EXPECT_EQ(lib.sumInHand(""), ledger.inHand(someone->trimmed("UNIC"), 2, true));
  // After a list, its period counts.
  lib.makeList(3, 3, 0, 0);
  EXPECT_EQ(lib.sumInHand(""), ledger.inHand(someone->trimmed("UNIC"), 3, false));
}

TEST(PayrollLibraryAlone, MissingDeductionsPayNothingAndSaySo) {
  ScratchDir dir;
  writeDemo(dir.path(), 40, 9);
  // Every employee's deductions are now missing, while accruals remain.
  fs::remove(dir.path() / "FIRMA/work/YEAR2024/YDER.DBF");
  const auto spis = readAllRecords(dir.path() / "FIRMA/work/YEAR2024/SPIS.DBF");
  LoadedLibrary lib(dir.path());
  lib.create();
  for (const RawRecord& r : spis) {
    if (r.deleted) continue;
    lib.spisGoTo(static_cast<int32_t>(r.recNo));
    lib.makeList(3, 3, 0, 0);
    // Accruals without their deductions would be an overpayment.
    EXPECT_EQ(lib.sumInHand(""), 0) << "record " << r.recNo;
  }
  const std::string log = readBytes(dir.path() / "Ke_dll.log");
  // The failure is written to the journal rather than hidden behind a sum of 0.
  EXPECT_NE(log.find("SumInHand: Table does not exist. File or directory does not exist."), std::string::npos) << log;
  EXPECT_NE(log.find("YDER.DBF"), std::string::npos);
}

// A library file outside the installation (beside the module's executable)
// serves the installation it is told of, or the current directory; its own
// directory holds no tables and is never taken for the installation.
TEST(PayrollLibraryAlone, ServesTheInstallationNamedNotItsOwnDirectory) {
  // elsewhere holds only the library file and no tables.
  ScratchDir dir, elsewhere;
  writeDemo(dir.path(), 40, 3);
  const Ledger ledger(dir.path() / "FIRMA/work/YEAR2024");
  const auto spis = readAllRecords(dir.path() / "FIRMA/work/YEAR2024/SPIS.DBF");
  const RawRecord* someone = nullptr;
  for (const RawRecord& r : spis)
    if (!r.deleted && ledger.inHand(r.trimmed("UNIC"), 3, false) > 0) someone = &r;
  ASSERT_NE(someone, nullptr);
  const int64_t expected = ledger.inHand(someone->trimmed("UNIC"), 3, false);
  {
    // The library lies in elsewhere, while KEBANK_HOME names dir.
    LoadedLibrary lib(dir.path(), elsewhere.path());
    lib.create();
    lib.spisGoTo(static_cast<int32_t>(someone->recNo));
    lib.makeList(3, 3, 0, 0);
    EXPECT_EQ(lib.sumInHand(""), expected);
  }
  const fs::path cwd = fs::current_path();
  // The variable is set to an empty value, so only the current directory can lead the library to
  // the tables.
  os::setEnvironmentVariable("KEBANK_HOME", "");  // empty: not set
  // The current directory becomes the installation.
  fs::current_path(dir.path());
  {
    LoadedLibrary lib(elsewhere.path(), elsewhere.path());
    // The constructor has just set KEBANK_HOME to elsewhere, so it is emptied again before create.
    os::setEnvironmentVariable("KEBANK_HOME", "");  // empty: not set
    lib.create();
    lib.spisGoTo(static_cast<int32_t>(someone->recNo));
    lib.makeList(3, 3, 0, 0);
    EXPECT_EQ(lib.sumInHand(""), expected);
  }
  // The process's working directory is restored for the tests that follow.
  fs::current_path(cwd);
}

}  // namespace
}  // namespace kebank::demotest
