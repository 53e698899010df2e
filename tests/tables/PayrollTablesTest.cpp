// The payroll table set: directories from the settings, the year directory,
// the index files each table opens, creates or requires, and the calculated
// fields of the second employee cursor.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>

#include "platform/os/Errors.h"
#include "platform/os/Path.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/XbaseError.h"
#include "tables/PayrollTables.h"
#include "TestInstall.h"

namespace kebank::tables {
namespace {

using testing::Installation;
namespace fs = std::filesystem;

// Creating the set changes the current directory; every test gets it back.
class TableSet : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = fs::current_path(); }
  void TearDown() override { fs::current_path(cwd_); }

  std::vector<uint32_t> walk(xbase::Cursor& c) {
    std::vector<uint32_t> r;
    for (c.goTop(); !c.eof(); c.skip(1)) r.push_back(c.recNo());
    return r;
  }
  static std::vector<uint32_t> expectedOrder(const std::string& name) {
    std::ifstream in(testing::fixturePath("expected/" + name));
    std::vector<uint32_t> r;
    for (uint32_t n; in >> n;) r.push_back(n);
    return r;
  }
  // The fixture employee tables in the year directory, with the index files named.
  static void employees(const Installation& in, std::initializer_list<const char*> ntx) {
    in.copyFixture("SPIS.DBF", in.yearDir());
    for (const char* n : ntx) in.copyFixture(n, in.yearDir());
  }

  fs::path cwd_;
};

TEST_F(TableSet, CreationWorksOutTheDirectoriesAndCreatesTheYearDirectory) {
  Installation in("FIRMA\\", "2010");
  fs::create_directories(in.firmDir("work"));
  in.env->sDirFirm = "stale\\";  // read again from MYORG.INI
  auto set = PayrollTables::create(*in.env);
  EXPECT_EQ(in.env->sDirFirm, "FIRMA\\");
  EXPECT_EQ(in.env->sDirYear, "FIRMA\\work\\YEAR2010\\");
  EXPECT_TRUE(fs::is_directory(in.yearDir()));
  EXPECT_EQ(fs::current_path(), fs::canonical(in.exe));
  EXPECT_EQ(in.env->shortDateFormat, "dd.mm.yy");
  const std::string exe = in.env->sDirExe;
  EXPECT_EQ(set->spisTable().directory(), exe + "FIRMA\\work\\YEAR2010\\");
  EXPECT_EQ(set->extSpisTable().directory(), exe + "FIRMA\\work\\YEAR2010\\");
  EXPECT_EQ(set->firmaTable().directory(), exe + "FIRMA\\work\\");
  EXPECT_EQ(set->sprYderTable().directory(), exe + "FIRMA\\work\\");
  EXPECT_EQ(set->ankTable().directory(), exe + "FIRMA\\ank\\");
  EXPECT_EQ(set->bikTable().directory(), exe + "kladr\\");
}

TEST_F(TableSet, Year1998UsesWorkDirectlyAndTouchesNothing) {
  Installation in("FIRMA\\", "1998");
  auto set = PayrollTables::create(*in.env);
  EXPECT_EQ(in.env->sDirYear, "work\\");
  EXPECT_EQ(set->spisTable().directory(), in.env->sDirExe + "work\\");
  EXPECT_FALSE(fs::exists(in.firmDir("work")));
  EXPECT_EQ(fs::current_path(), cwd_);
}

TEST_F(TableSet, EmptyFirmDirectoryPutsTheFirmTablesUnderTheProgram) {
  Installation in("", "2010");
  fs::create_directories(in.exe / "work");
  auto set = PayrollTables::create(*in.env);
  EXPECT_EQ(in.env->sDirYear, "work\\YEAR2010\\");
  EXPECT_TRUE(fs::is_directory(in.exe / "work" / "YEAR2010"));
  EXPECT_EQ(set->firmaTable().directory(), in.env->sDirExe + "work\\");
  EXPECT_EQ(set->ankTable().directory(), in.env->sDirExe + "ank\\");
}

TEST_F(TableSet, OnlyTheLastLevelOfTheYearDirectoryIsCreated) {
  Installation in("FIRMA\\", "2010");
  EXPECT_THROW(PayrollTables::create(*in.env), IoError);
  EXPECT_FALSE(fs::exists(in.firmDir("")));
}

TEST_F(TableSet, EmployeesWithoutIndexFilesOpenInFileOrderSkippingDeleted) {
  Installation in;
  employees(in, {});
  auto set = PayrollTables::create(*in.env);
  Table& spis = set->spisTable();
  spis.open();
  ASSERT_TRUE(spis.active());
  EXPECT_EQ(spis.cursor().orderCount(), 0);
  EXPECT_EQ(walk(spis.cursor()), expectedOrder("SPIS.live.txt"));
  EXPECT_FALSE(spis.cursor().seek("A1      "));
  EXPECT_EQ(spis.fieldWidth("UNIC"), 8);
  spis.close();
  EXPECT_FALSE(spis.active());
  EXPECT_EQ(spis.fieldWidth("UNIC"), 0);
}

TEST_F(TableSet, EmployeesFollowTheFirstIndexFileThatExists) {
  {
    Installation in;
    employees(in, {"spis_fio.ntx", "spis_otf.ntx", "spis_uni.ntx"});
    auto set = PayrollTables::create(*in.env);
    set->spisTable().open();
    EXPECT_EQ(set->spisTable().cursor().orderCount(), 3);
    EXPECT_EQ(walk(set->spisTable().cursor()), expectedOrder("spis_fio.ntx.order.txt"));
  }
  {
    Installation in;
    employees(in, {"spis_otf.ntx", "spis_uni.ntx"});
    auto set = PayrollTables::create(*in.env);
    set->spisTable().open();
    EXPECT_EQ(set->spisTable().cursor().orderCount(), 2);
    EXPECT_EQ(walk(set->spisTable().cursor()), expectedOrder("spis_otf.ntx.order.txt"));
  }
}

TEST_F(TableSet, MissingTableNamesTheFile) {
  Installation in;
  fs::create_directories(in.firmDir("work"));
  auto set = PayrollTables::create(*in.env);
  try {
    set->firmaTable().open();
    FAIL() << "opened a missing table";
  } catch (const xbase::XbaseError& e) {
    // Named as the system names it: the settings' "FIRMA\\work\\" with the
    // system's separators.
    EXPECT_EQ(std::string(e.what()), "Table does not exist.\rFile or directory does not exist.\rFile: " +
                                         os::toModuleText((in.firmDir("work") / "FIRMA.DBF").make_preferred()));
  }
  EXPECT_FALSE(set->firmaTable().active());
}

TEST_F(TableSet, RequiredIndexFilesFailTheOpenNamingTheLowerCasedIndex) {
  Installation in;
  fs::create_directories(in.yearDir());
  testing::writeTable(in.yearDir() / "YDER.DBF", {{"UNIC", 'C', 8, 0}, {"KOD_YDER", 'C', 8, 0}}, {{{"UNIC", "1"}}});
  testing::writeTable(in.firmDir("work") / "SHTAT_R.DBF", {{"KOD", 'C', 8, 0}}, {});
  auto set = PayrollTables::create(*in.env);
  try {
    set->table(TableId::Yder).open();
    FAIL() << "opened YDER.DBF without its index files";
  } catch (const xbase::XbaseError& e) {
#ifdef _WIN32
    // The lower-cased path names the file on Windows as it stands.
    std::string shown = in.env->sDirExe + "firma\\work\\year2010\\yder.ntx";
    for (auto& c : shown)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      else if (c == '/') c = '\\';
#else
    // The index's name is lower-cased; its directories are named as they
    // stand on the disk.
    const std::string shown = os::toModuleText((in.yearDir() / "yder.ntx").make_preferred());
#endif
    EXPECT_EQ(std::string(e.what()), "Index file does not exist.\rFile: " + shown);
  }
  EXPECT_FALSE(set->table(TableId::Yder).active());
  EXPECT_THROW(set->table(TableId::Shtat).open(), xbase::XbaseError);
}

TEST_F(TableSet, DeductionKindIndexFilesAreCreatedOnceThenOpened) {
  Installation in;
  in.copyFixture("SPR_YDER.DBF", in.firmDir("work"));
  auto set = PayrollTables::create(*in.env);
  Table& t = set->sprYderTable();
  t.open();
  EXPECT_EQ(t.cursor().orderCount(), 3);
  EXPECT_EQ(walk(t.cursor()), expectedOrder("spr_yder.ntx.order.txt"));
  const auto stamp = fs::last_write_time(in.firmDir("work") / "spr_yder_kod.ntx");
  t.close();
  t.open();
  EXPECT_EQ(t.cursor().orderCount(), 3);
  EXPECT_EQ(fs::last_write_time(in.firmDir("work") / "spr_yder_kod.ntx"), stamp);
  t.cursor().setOrder(3);
  EXPECT_EQ(walk(t.cursor()), expectedOrder("spr_yder_kod.ntx.order.txt"));
}

TEST_F(TableSet, BankCodeIndexIsCreatedWhenMissing) {
  Installation in;
  in.copyFixture("BIK.DBF", in.exe / "kladr");
  fs::create_directories(in.firmDir("work"));
  auto set = PayrollTables::create(*in.env);
  set->bikTable().open();
  EXPECT_TRUE(fs::exists(in.exe / "kladr" / "BIK.NTX"));
  EXPECT_EQ(set->bikTable().cursor().order(), 1);
  EXPECT_EQ(walk(set->bikTable().cursor()), expectedOrder("BIK.NTX.order.txt"));
}

// An index file that cannot be created: a directory stands under its name.
TEST_F(TableSet, IndexFilesThatCannotBeCreated) {
  Installation in;
  in.copyFixture("BIK.DBF", in.exe / "kladr");
  fs::create_directories(in.exe / "kladr" / "BIK.NTX");
  in.copyFixture("SPR_YDER.DBF", in.firmDir("work"));
  fs::create_directories(in.firmDir("work") / "yder_ved.ntx");
  auto set = PayrollTables::create(*in.env);
  set->bikTable().open();  // stays open, in file order
  EXPECT_EQ(set->bikTable().cursor().orderCount(), 0);
  EXPECT_EQ(walk(set->bikTable().cursor()), expectedOrder("BIK.live.txt"));
  EXPECT_THROW(set->sprYderTable().open(), xbase::XbaseError);
  EXPECT_FALSE(set->sprYderTable().active());
}

// A damaged table whose index files the open has to create is told as the
// table (its own message), never as a missing index, nor read in file order.
TEST_F(TableSet, DamagedTableWhoseIndexesAreCreatedIsToldAsTheTable) {
  Installation in;
  in.copyFixture("SPR_YDER.DBF", in.firmDir("work"));
  in.copyFixture("BIK.DBF", in.exe / "kladr");
  for (const fs::path& table : {in.firmDir("work") / "SPR_YDER.DBF", in.exe / "kladr" / "BIK.DBF"}) {
    std::string bytes = testing::readFile(table);
    const size_t headerLength = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8;
    const size_t recordLength = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
    bytes[headerLength + recordLength] = 'X';  // record 2 without its deletion flag
    testing::writeFile(table, bytes);
  }
  auto set = PayrollTables::create(*in.env);
  for (Table* t : {&set->sprYderTable(), &set->bikTable()}) {
    SCOPED_TRACE(t->fileName());
    try {
      t->open();
      ADD_FAILURE() << "opened";
    } catch (const xbase::DamagedTableError& e) {
      EXPECT_NE(std::string(e.what()).find(t->fileName() + text::w(" повреждена")), std::string::npos) << e.what();
    }
    EXPECT_FALSE(t->active());
  }
}

TEST_F(TableSet, DeletedRecordsAreNeverFound) {
  Installation in;
  testing::writeTable(in.firmDir("ank") / "ANK.DBF", testing::ankFields(),
                      {{{"UNIC", "A1"}, {"EMAIL", "a1@example.org"}}, {{"UNIC", "B2"}, {"EMAIL", "gone@example.org"}}},
                      {false, true});
  fs::create_directories(in.yearDir());
  auto set = PayrollTables::create(*in.env);
  {
    auto c = xbase::Cursor::open((in.firmDir("ank") / "ANK.DBF").string());
    c->createIndex((in.firmDir("ank") / "ank.ntx").string(), "UNIC");
  }
  set->ankTable().open();
  xbase::Cursor& a = set->ankTable().cursor();
  EXPECT_TRUE(a.seek("A1      "));
  EXPECT_FALSE(a.seek("B2      "));
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{1}));
}

// A lookup table without its index file is read through an index built in
// memory by the key the lookups seek with: every live record is found by
// its code as through the file, the directory gets no file, and the set
// says so once. A table whose key the set does not know stays as it was,
// without an order; an index file that appears later is opened again.
TEST_F(TableSet, LookupTablesWithoutTheirIndexFileGetOneInMemory) {
  Installation in;
  in.copyFixture("EXT_SPIS.DBF", in.yearDir());
  in.copyFixture("SHOP.DBF", in.firmDir("work"));
  auto set = PayrollTables::create(*in.env);
  Table& ext = set->extSpisTable();
  ext.open();
  ASSERT_EQ(ext.cursor().orderCount(), 1);
  EXPECT_TRUE(ext.cursor().indexInfo(1).inMemory);
  std::vector<std::pair<std::string, uint32_t>> live;  // code, record
  {
    auto c = xbase::Cursor::open((in.yearDir() / "EXT_SPIS.DBF").string());
    for (c->goTop(); !c->eof(); c->skip(1)) live.emplace_back(c->fieldRaw("UNIC"), c->recNo());
  }
  ASSERT_GT(live.size(), 100u);
  for (const auto& [code, rec] : live) {
    ASSERT_TRUE(ext.cursor().seek(code)) << code;
    EXPECT_EQ(ext.cursor().fieldRaw("UNIC"), code);
  }
  const std::vector<std::string> warnings = set->takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("ext_spis.ntx"), std::string::npos);
  EXPECT_NE(warnings[0].find("EXT_SPIS.DBF"), std::string::npos);
  // Opened again, the table keeps its cursor and the index built for it:
  // built once, not per lookup.
  const xbase::Cursor* built = &ext.cursor();
  ext.close();
  ext.open();
  EXPECT_EQ(&ext.cursor(), built);
  EXPECT_TRUE(ext.cursor().seek(live.front().first));
  EXPECT_TRUE(set->takeWarnings().empty());
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(in.yearDir())) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"EXT_SPIS.DBF"});

  set->shopTable().open();
  EXPECT_EQ(set->shopTable().cursor().orderCount(), 0);
  EXPECT_FALSE(set->shopTable().cursor().seek("3"));
  EXPECT_TRUE(set->takeWarnings().empty());

  in.copyFixture("ext_spis.ntx", in.yearDir());
  ext.close();
  ext.open();
  ASSERT_EQ(ext.cursor().orderCount(), 1);
  EXPECT_FALSE(ext.cursor().indexInfo(1).inMemory);
}

}  // namespace
}  // namespace kebank::tables
