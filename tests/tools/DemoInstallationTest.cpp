// The demo installation: complete, deterministic, readable by the table
// engine with every index in key order, and holding the cases the bank
// module has to handle (valid account keys and card numbers included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "BankCodes.h"
#include "DemoTestSupport.h"
#include "platform/text/CodePage.h"

namespace kebank::demotest {
namespace {

using text::w;

// The payroll installation that most tests here read; made once per process.
class DemoInstallation : public ::testing::Test {
 protected:
  // The installation is built once for the suite and kept in static raw pointers;
  // TearDownTestSuite deletes inst_ before dir_ removes the scratch directory that holds its
  // files.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    inst_ = new demo::Installation(writeDemo(dir_->path(), 400, 2024));
  }
  static void TearDownTestSuite() {
    delete inst_;
    delete dir_;
  }
  static fs::path year() { return dir_->path() / "FIRMA/work/YEAR2024"; }
  static fs::path work() { return dir_->path() / "FIRMA/work"; }
  static ScratchDir* dir_;
  static demo::Installation* inst_;
};
ScratchDir* DemoInstallation::dir_ = nullptr;
demo::Installation* DemoInstallation::inst_ = nullptr;

// Opens the table read-only and returns the field names in header order, so the vector comparisons
// below check order as well as names.
std::vector<std::string> fieldNames(const fs::path& table) {
  auto c = xbase::Cursor::open(table.string(), xbase::OpenMode::ReadOnly);
  std::vector<std::string> names;
  for (const auto& f : c->fields()) names.push_back(f.name);
  return names;
}

TEST_F(DemoInstallation, TablesHaveThePayrollLayouts) {
  const std::vector<std::string> spis{
      "TAB_N", "SHOP", "SURNAME", "NAME", "PATRON", "KOD_DOC", "PSP_SERIES", "PSP_NUMBER", "PSP_DATE", "DAT_BORN",
      "KOD_STATE", "FACE_PI", "KOD_REGION", "DISTRICT", "TOWN", "PUNKT", "TYPE", "STREET", "HOUSE", "KOR", "FLAT",
      "L_MAIN", "DOP_ADRS", "DOP_PASP", "REZIDENT", "L_SVID", "INN", "INSERT", "SUMDOX", "NALOGYD", "VZISK_GNI",
      "CHILD", "LGOT", "PASP", "KOD_GNI", "NALOGYD_F", "SINGL_ROD", "DATA_IN", "DATA_OUT", "KAT_PF", "NOM_PF",
      "UNIC", "R_KOEF", "N_SPRAV", "CODE_DIS", "CODE_PUNKT", "NO_ESN", "SKID_ESN", "CODE_STREE", "L_KLADR", "MAN",
      "L_KL_STREE", "PENSONLY", "BLIST_MES", "BLIST_DAY", "BEZZP_MES", "BEZZP_DAY", "GRAJD", "AUTOVICH", "OLD_TERR",
      "OLD_RK", "INVAL", "SOVP_NDFL", "CHILD_INV", "OKATO", "KVAL_REZ", "HAND_DOLG", "DATE_REZ", "DATE_NEREZ",
      "ST_NERZ", "L_ST_NERZ", "CHILD1", "CHILD2", "CHILD3", "CHILD4", "LG_SPIS_PF", "TRAVM_DOG", "R_K"};
  EXPECT_EQ(fieldNames(year() / "SPIS.DBF"), spis);
  const std::vector<std::string> yder{"UNIC", "KOD_YDER", "SUMMA", "MES", "ISTOCH", "SURNAME", "DATE", "ID_USL_OPL",
                                      "ZN_STAVKA", "ZN_BASE", "ALG", "FICT", "ZN_BASE_M", "TABEL", "DATE_START",
                                      "DATE_END", "NOTE", "YD_NDFL", "YD_NDFL2", "UNI_KOD", "UNI_REC", "REL_REC",
                                      "KBK5", "KOD_NDFL"};
  EXPECT_EQ(fieldNames(year() / "YDER.DBF"), yder);
  // Only the number of FIRMA.DBF's fields is checked, not their names.
  EXPECT_EQ(fieldNames(work() / "FIRMA.DBF").size(), 37u);
  EXPECT_EQ(fieldNames(year() / "EXT_SPIS.DBF"),
            (std::vector<std::string>{"UNIC", "BNK_CARD", "BNK_SCHET", "BIK_1", "BIK_2", "BIK_3", "CARD_2", "CARD_3"}));
  EXPECT_EQ(fieldNames(dir_->path() / "FIRMA/ank/ANK.DBF"),
            (std::vector<std::string>{"UNIC", "EMAIL", "FT_ADRESS", "INDEX", "PSP_DATE", "MBD"}));
  EXPECT_EQ(fieldNames(work() / "SHOP.DBF"), (std::vector<std::string>{"KOD", "NAME"}));
  EXPECT_EQ(fieldNames(work() / "SPR_YDER.DBF"), (std::vector<std::string>{"KOD_YDER", "NAME", "VEDOM"}));
  EXPECT_EQ(fieldNames(dir_->path() / "kladr/BIK.DBF"),
            (std::vector<std::string>{"KOD", "NAME", "KOD_ZATR", "KOD_1C"}));
}

TEST_F(DemoInstallation, EveryTableHoldsLiveAndDeletedRecordsAndAFixedHeaderDate) {
  struct Expect {
    fs::path table;
    size_t records;
  };
  // Each table is paired with the record count the generator holds for it; readAllRecords returns
  // deleted records too, so the counts include them.
  const std::vector<Expect> tables{
      {year() / "SPIS.DBF", inst_->employees.size()},     {year() / "EXT_SPIS.DBF", inst_->extRecords.size()},
      {year() / "NACH.DBF", inst_->accruals.size()},      {year() / "YDER.DBF", inst_->deductions.size()},
      {work() / "SHOP.DBF", inst_->departments.size()},   {work() / "SPR_YDER.DBF", inst_->deductionKinds.size()},
      {dir_->path() / "FIRMA/ank/ANK.DBF", inst_->questionnaires.size()},
      {dir_->path() / "kladr/BIK.DBF", inst_->banks.size()}};
  for (const Expect& e : tables) {
    SCOPED_TRACE(e.table.string());
    const std::vector<RawRecord> records = readAllRecords(e.table);
    EXPECT_EQ(records.size(), e.records);
    const auto deleted = std::count_if(records.begin(), records.end(), [](const RawRecord& r) { return r.deleted; });
    EXPECT_GT(deleted, 0);
    // At least one deleted record and fewer than a quarter plus one: with 400 records, 1 to 100
    // may be deleted.
    EXPECT_LT(static_cast<size_t>(deleted), records.size() / 4 + 1);
    // Byte 0 is the dBASE version byte 0x03; bytes 1 to 3 are the update date as years since 1900,
    // month and day, so 0x7c is 124, that is 2024.
    const std::string bytes = readBytes(e.table);
    // Last update 2024-03-25, the payment day, whatever today is.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x7c\x03\x19", 4));
  }
  // FIRMA.DBF holds exactly one record and stays out of the deletion check above.
  EXPECT_EQ(readAllRecords(work() / "FIRMA.DBF").size(), 1u);
}

// Key of an index file computed from the stored bytes of its fields; the
// UPPER of code page 866 folds Cyrillic and Latin letters (ё with Ё).
struct KeyRule {
  // Field names whose stored bytes, padding included, are joined in this order to form the key.
  std::vector<std::string> fields;
  // When set, the joined key is folded with upper866 before it is compared.
  bool upper = false;
};

// Folds byte by byte over code-page 866 ranges: 0xA0-0xAF drop by 0x20 and 0xE0-0xEF by 0x50, so
// 0xA5 becomes 0x85 and 0xE0 becomes 0x90; bytes outside the listed ranges pass unchanged.
std::string upper866(std::string s) {
  for (char& ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c -= 32;
    else if (c >= 0xA0 && c <= 0xAF) c -= 0x20;
    else if (c >= 0xE0 && c <= 0xEF) c -= 0x50;
    else if (c == 0xF1) c = 0xF0;
    ch = static_cast<char>(c);
  }
  return s;
}

// Uses at(), so a rule naming a field the record lacks throws out_of_range rather than giving an
// empty key part.
std::string keyOf(const RawRecord& r, const KeyRule& rule) {
  std::string key;
  for (const std::string& f : rule.fields) key += r.fields.at(f);
  return rule.upper ? upper866(key) : key;
}

TEST_F(DemoInstallation, EveryIndexWalksTheLiveRecordsInKeyOrder) {
  const std::map<std::string, KeyRule> rules{
      {"spis_fio.ntx", {{"SURNAME", "NAME", "PATRON"}, true}},
      {"spis_otf.ntx", {{"SHOP", "TAB_N"}}},
      {"spis_uni.ntx", {{"UNIC"}}},
      {"ext_spis.ntx", {{"UNIC"}}},
      {"yder.ntx", {{"UNIC", "KOD_YDER"}}},
      {"ydmass.ntx", {{"KOD_YDER", "MES"}}},  // MES is N2: its bytes are STR(MES,2)
      {"yder_unic.ntx", {{"UNIC"}}},
      {"yder_kod.ntx", {{"KOD_YDER"}}},
      {"yder_dat.ntx", {{"DATE"}}},  // a date's bytes are its DTOS()
      {"yder_duk.ntx", {{"DATE", "UNIC", "KOD_YDER"}}},
      {"yder_dk.ntx", {{"DATE", "KOD_YDER"}}},
      {"yder_unic_fix.ntx", {{"UNIC", "MES"}}},
      {"yder_uhd.ntx", {{"UNIC", "MES", "DATE_END"}}},
      {"yder_hk.ntx", {{"MES", "KOD_YDER"}}},
      {"yder_uhk.ntx", {{"UNIC", "MES", "KOD_YDER"}}},
      {"yder_ud.ntx", {{"UNIC", "DATE"}}},
      {"SHOP.NTX", {{"KOD"}}},
      {"ank.ntx", {{"UNIC"}}},
  };
  // The spec count must equal the rule count, and rules.at() below throws for an index file
  // without a rule, so each generated index has one.
  const std::vector<demo::IndexSpec> specs = demo::demoIndexes(inst_->options);
  ASSERT_EQ(specs.size(), rules.size());
  std::map<std::string, std::vector<RawRecord>> tables;
  for (const demo::IndexSpec& spec : specs) {
    SCOPED_TRACE(spec.file);
    const KeyRule& rule = rules.at(fs::path(spec.file).filename().string());
    // Records are read once per table and cached, since several indexes share one table.
    if (!tables.count(spec.table)) tables[spec.table] = readAllRecords(dir_->path() / spec.table);
    const std::vector<RawRecord>& records = tables[spec.table];
    std::set<uint32_t> live;
    for (const RawRecord& r : records)
      if (!r.deleted) live.insert(r.recNo);

    auto c = xbase::Cursor::open((dir_->path() / spec.table).string(), xbase::OpenMode::ReadOnly);
    // Opening the index must not throw; setOrder(1) then makes the just opened index drive the
    // walk.
    ASSERT_NO_THROW(c->openIndex((dir_->path() / spec.file).string()));
    c->setOrder(1);
    std::set<uint32_t> visited;
    std::string previous;
    for (c->goTop(); !c->eof(); c->skip()) {
      // Finds the record by position recNo - 1, relying on readAllRecords keeping record n at
      // index n - 1.
      const std::string key = keyOf(records[c->recNo() - 1], rule);
      // std::string compares its bytes as unsigned char, which gives a byte-wise key order;
      // previous starts empty, so the first key always passes.
      EXPECT_LE(previous, key) << "record " << c->recNo();
      previous = key;
      EXPECT_TRUE(visited.insert(c->recNo()).second) << "record " << c->recNo() << " twice";
    }
    // Equal sets mean the walk skipped every deleted record and missed no live one.
    EXPECT_EQ(visited, live);
  }
}

#ifdef KEBANK_HAVE_DBF_TOOL
// The table inspector's own check of the index files, one of each kind of key.
#ifndef _WIN32  // POSIX file kinds, permissions and processes
TEST_F(DemoInstallation, IndexFilesPassTheInspectorsCheck) {
  // A sample covering the kinds of key: uppercased name fields, two character fields, a character
  // field with a numeric month, a date-led key, the shop code and the questionnaire code.
  const std::set<std::string> sample{"spis_fio.ntx", "spis_otf.ntx", "ydmass.ntx", "yder_duk.ntx", "SHOP.NTX",
                                     "ank.ntx"};
  for (const demo::IndexSpec& spec : demo::demoIndexes(inst_->options)) {
    if (!sample.count(fs::path(spec.file).filename().string())) continue;
    // Paths are wrapped in single quotes for the shell, and 2>&1 folds the tool's error output
    // into the text compared with "ok\n".
    const std::string cmd = std::string(KEBANK_BIN_DIR) + "/kebank-dbf verify '" +
                            (dir_->path() / spec.table).string() + "' '" + (dir_->path() / spec.file).string() +
                            "' 2>&1";
    std::FILE* out = ::popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, out) != nullptr) text += buf;
    const int status = ::pclose(out);
    EXPECT_EQ(text, "ok\n") << spec.file;
    // The tool must also exit normally with status 0; WIFEXITED keeps WEXITSTATUS from being read
    // for a process that did not exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << spec.file;
  }
}
#endif
#endif

// The control key rule of the Bank of Russia, written out here on its own.
bool accountMatchesBic(const std::string& account, const std::string& bic) {
  // The last three BIC digits are put before the 20 account digits, giving 23, weighted 7, 1, 3 in
  // turn; the account fits when the sum ends in 0, and any other length gives false.
  if (account.size() != 20 || bic.size() != 9) return false;
  const std::string digits = bic.substr(6) + account;
  const int weights[3] = {7, 1, 3};
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * weights[i % 3];
  return sum % 10 == 0;
}

// Doubles every second digit counting from the right, taking 9 off doubles above 9: "79927398713"
// sums 3+2+7+7+9+6+7+4+9+9+7 = 70, so it passes.
bool luhnValid(const std::string& number) {
  int sum = 0;
  for (size_t i = 0; i < number.size(); ++i) {
    int d = number[number.size() - 1 - i] - '0';
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
}

TEST(BankCodes, KeysAndCheckDigitsFollowTheRules) {
  for (const std::string bic : {"044525225", "044030653", "049205805", "040000001", "045999999"}) {
    // The account is fitted to each BIC by WithControlKey, then checked by the local rule and by
    // the module's own AccountKeyValid.
    const std::string account = demo::WithControlKey(bic, "40817810012345678901");
    EXPECT_TRUE(accountMatchesBic(account, bic)) << bic;
    EXPECT_TRUE(demo::AccountKeyValid(bic, account));
    std::string wrong = account;
    // Only the last digit changes, wrapping 9 to 0; it is the 23rd digit with weight 1, so the sum
    // moves by 1 or -9 and can no longer end in 0.
    wrong[19] = wrong[19] == '9' ? '0' : static_cast<char>(wrong[19] + 1);
    EXPECT_FALSE(demo::AccountKeyValid(bic, wrong));
  }
  // LuhnDigit returns the digit to append: "7992739871" followed by '3' is the number traced in
  // luhnValid.
  EXPECT_EQ(demo::LuhnDigit("411111111111111"), '1');
  EXPECT_EQ(demo::LuhnDigit("7992739871"), '3');
  // INN 12: the two check digits of a published valid number.
  EXPECT_EQ(demo::personalInn("5001007322"), "500100732259");
}

TEST_F(DemoInstallation, AccountsMatchTheirBanksAndCardsPassLuhn) {
  // The first generated bank serves as the salary bank, and the firm's own account is checked
  // against it at the end.
  const std::string salaryBic = inst_->banks.front().bic;
  int accounts = 0, cards = 0;
  for (const RawRecord& r : readAllRecords(year() / "EXT_SPIS.DBF")) {
    SCOPED_TRACE("EXT_SPIS record " + std::to_string(r.recNo));
    const std::string bik1 = r.trimmed("BIK_1");
    // An account without a BIC of its own is held at the salary bank.
    EXPECT_TRUE(accountMatchesBic(r.trimmed("BNK_SCHET"), bik1.empty() ? salaryBic : bik1));
    // Every record is counted, deleted ones included, so more than 300 is a bound over the whole
    // table.
    ++accounts;
    if (!r.trimmed("BIK_2").empty()) {
      EXPECT_TRUE(accountMatchesBic(r.trimmed("CARD_2"), r.trimmed("BIK_2")));
    }
    if (!r.trimmed("BIK_3").empty()) {
      EXPECT_TRUE(accountMatchesBic(r.trimmed("CARD_3"), r.trimmed("BIK_3")));
    }
    const std::string card = r.trimmed("BNK_CARD");
    if (!card.empty()) {
      // A non-empty card number must be 16 characters long and pass luhnValid.
      EXPECT_EQ(card.size(), 16u);
      EXPECT_TRUE(luhnValid(card)) << card;
      ++cards;
    }
  }
  EXPECT_GT(accounts, 300);
  EXPECT_GT(cards, 300);
  EXPECT_TRUE(accountMatchesBic(inst_->firm.account, salaryBic));
}

TEST_F(DemoInstallation, ContentCoversTheCasesTheModuleMustHandle) {
  // Converts stored 866 bytes to UTF-8 so that they compare with the UTF-8 literals in this file.
  auto u = [](const std::string& cp866) { return text::cp866ToUtf8(cp866); };
  const std::vector<RawRecord> spis = readAllRecords(year() / "SPIS.DBF");
  std::set<std::string> shops, liveUnics;
  std::map<std::string, int> surnames;
  int emptyPatron = 0, leadingZeroTabN = 0, marked = 0, hiredLater = 0, moscowDistrict = 0, spbDistrict = 0,
      districtIsTown = 0, regionAsDistrictElsewhere = 0;
  for (const RawRecord& r : spis) {
    SCOPED_TRACE("SPIS record " + std::to_string(r.recNo));
    const std::string patron = u(r.trimmed("PATRON"));
    const bool man = r.trimmed("MAN") == "T";
    if (patron.empty()) {
      ++emptyPatron;
    } else {
      // The MAN flag must agree with the patronymic ending in either case; an empty patronymic is
      // only counted.
      const bool malePatron = patron.ends_with("ич") || patron.ends_with("ИЧ");
      EXPECT_EQ(man, malePatron) << patron;
    }
    shops.insert(u(r.trimmed("SHOP")));
    // Surnames are folded with upper866 before conversion, so one surname in different cases
    // counts once; more than ten surnames must repeat.
    ++surnames[u(upper866(r.trimmed("SURNAME")))];
    if (r.trimmed("TAB_N").starts_with("0")) ++leadingZeroTabN;
    if (r.trimmed("INSERT") == "1") ++marked;
    // DATA_IN is stored as yyyymmdd, so string order is date order: this counts hires after 31
    // March 2024.
    if (r.trimmed("DATA_IN") > "20240331") ++hiredLater;
    const std::string region = r.trimmed("KOD_REGION"), district = u(r.trimmed("DISTRICT"));
    if (region == "77" && district == "Москва") ++moscowDistrict;
    if (region == "78" && district == "Санкт-Петербург") ++spbDistrict;
    if (!district.empty() && district == u(r.trimmed("TOWN"))) ++districtIsTown;
    if (region == "66" && district == "Свердловская область") ++regionAsDistrictElsewhere;
    // UNIC must be unique among live records; deleted ones are left out of the check.
    if (!r.deleted) {
      EXPECT_TRUE(liveUnics.insert(r.trimmed("UNIC")).second) << "UNIC repeated";
    }
  }
  // Shop codes that differ by a leading zero, by digit order, by a Latin letter or by a Cyrillic
  // one must all be present.
  for (const char* code : {"3", "03", "30", "3A", "Б2"}) EXPECT_TRUE(shops.count(code)) << code;
  EXPECT_GT(std::count_if(surnames.begin(), surnames.end(), [](const auto& s) { return s.second > 1; }), 10);
  EXPECT_GT(emptyPatron, 0);
  EXPECT_GT(leadingZeroTabN, 0);
  EXPECT_GT(marked, 0);
  EXPECT_GT(hiredLater, 0);
  EXPECT_GT(moscowDistrict, 0);
  EXPECT_GT(spbDistrict, 0);
  EXPECT_GT(districtIsTown, 0);
  EXPECT_GT(regionAsDistrictElsewhere, 0);

  std::set<std::string> withExt;
  int second = 0, third = 0;
  for (const RawRecord& r : readAllRecords(year() / "EXT_SPIS.DBF")) {
    if (r.deleted) continue;
    withExt.insert(r.trimmed("UNIC"));
    second += !r.trimmed("BIK_2").empty();
    third += !r.trimmed("BIK_3").empty();
  }
  EXPECT_GT(second, 0);
  EXPECT_GT(third, 0);
  // At least one live employee must have no live EXT_SPIS record.
  EXPECT_GT(std::count_if(liveUnics.begin(), liveUnics.end(), [&](const std::string& x) { return !withExt.count(x); }), 0)
      << "some employees have no extended record";

  int commaAddresses = 0, indexOne = 0, commaPlaces = 0;
  for (const RawRecord& r : readAllRecords(dir_->path() / "FIRMA/ank/ANK.DBF")) {
    // Each comparison adds 0 or 1 to its counter.
    commaAddresses += r.trimmed("FT_ADRESS").find(',') != std::string::npos;
    indexOne += r.trimmed("INDEX") == "1";
    commaPlaces += r.trimmed("MBD").find(',') != std::string::npos;
  }
  EXPECT_GT(commaAddresses, 0);
  EXPECT_GT(indexOne, 0);
  EXPECT_GT(commaPlaces, 0);
}

TEST_F(DemoInstallation, SettingsFilesPointTheModuleAtTheFirm) {
  // The whole file is compared byte for byte, CRLF line ends and the trailing backslash included.
  EXPECT_EQ(readBytes(dir_->path() / "MYORG.INI"), "[Firma]\r\nsDirFirm=FIRMA\\\r\n");
  const std::string program = readBytes(dir_->path() / "KELTA.INI");
  EXPECT_NE(program.find("[Main]\r\nOtchGod=26\r\n"), std::string::npos);
  const std::string firm = readBytes(dir_->path() / "FIRMA/KELTA.INI");
  // Each line is sought with CRLF on both sides so that only a whole line matches: "iLastMes=3"
  // would not match "iLastMes=30".
  for (const std::string line : {"iRaschMes2024=3", "iLastMes=3", "iFilSpis=3", "sFilSpis=1=1", "b1Half=0",
                                 "iFilVidNY=0", "sKodFirm=5042", "bFRView=0", "iStartMes=1"})
    EXPECT_NE(firm.find("\r\n" + line + "\r\n"), std::string::npos) << line;
  // Windows-1251 text, as the payroll product writes it.
  EXPECT_NE(firm.find("\r\nsVidIspList=" + w("АЛИМ")), std::string::npos);
  EXPECT_NE(firm.find("\r\nsNameRuk=" + w("Иван") + "\r\n"), std::string::npos);
  const size_t at = firm.find("\r\nsPathBank=");
  ASSERT_NE(at, std::string::npos);
  // "\r\nsPathBank=" is 12 characters, so the value starts at at + 12 and runs to the next CRLF,
  // sought from at + 2 to pass the one before the key; at 100 with that CRLF at 130 gives 18
  // characters.
  const std::string bankDir = firm.substr(at + 12, firm.find("\r\n", at + 2) - at - 12);
  EXPECT_TRUE(fs::is_directory(bankDir)) << bankDir;
  // equivalent compares the files themselves, so any spelling of the path passes as long as the
  // bank directory sits directly under the scratch directory's bank.
  EXPECT_TRUE(fs::equivalent(fs::path(bankDir).parent_path(), dir_->path() / "bank")) << bankDir;
}

TEST(DemoDeterminism, SameSeedSameBytesOtherSeedOtherData) {
  ScratchDir dir;
  // The same arguments are run twice; the first run's files are removed in between, so every byte
  // compared comes from the second run.
  writeDemo(dir.path(), 60, 11);
  const auto first = allFiles(dir.path());
  fs::remove_all(dir.path());
  writeDemo(dir.path(), 60, 11);
  const auto again = allFiles(dir.path());
  ASSERT_EQ(first.size(), again.size());
  // again.at() throws when a file of the first run is missing from the second.
  for (const auto& [name, bytes] : first) EXPECT_TRUE(again.at(name) == bytes) << name << " differs";
  // Index files are written by default, so they take part in the byte comparison.
  EXPECT_TRUE(first.count("FIRMA/work/YEAR2024/spis_fio.ntx"));

  ScratchDir other;
  writeDemo(other.path(), 60, 12);
  // Only SPIS.DBF is required to differ under another seed.
  EXPECT_NE(readBytes(other.path() / "FIRMA/work/YEAR2024/SPIS.DBF"), first.at("FIRMA/work/YEAR2024/SPIS.DBF"));
}

TEST(DemoSkins, OnlySkinFilesAreCopied) {
  ScratchDir skins, dir;
  // The two skins differ in the case of their extension, and a text file sits beside them; only
  // the .asz files are expected in Skins.
  writeBytes(skins.path() / "Gamma2.asz", "skin two");
  writeBytes(skins.path() / "Gamma5.ASZ", "skin five");
  writeBytes(skins.path() / "notes.txt", "not a skin");
  demo::DemoOptions o;
  o.employees = 5;
  demo::WriteOptions wo;
  wo.skinsSource = skins.path();
  // Indexes are not written, since only the Skins directory matters here.
  wo.withIndexes = false;
  demo::writeInstallation(demo::generateInstallation(o), dir.path(), wo);
  EXPECT_EQ(readBytes(dir.path() / "Skins/Gamma2.asz"), "skin two");
  EXPECT_EQ(readBytes(dir.path() / "Skins/Gamma5.ASZ"), "skin five");
  EXPECT_FALSE(fs::exists(dir.path() / "Skins/notes.txt"));
  // Exactly two entries, so nothing else lands in Skins.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "Skins"), fs::directory_iterator()), 2);
}

#ifndef _WIN32  // runs the program through the POSIX shell
int runDemo(const std::string& args) {
  // The program's output is discarded; only its exit status counts.
  const std::string cmd = std::string(KEBANK_BIN_DIR) + "/kebank-demo " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  // Returns -1 when the command did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoCommand, NeverWritesOverAnInstallationUnlessForced) {
  ScratchDir dir;
  const std::string target = (dir.path() / "inst").string();
  ASSERT_EQ(runDemo(target + " --employees 20 --seed 5"), 0);
  const std::string spis = readBytes(dir.path() / "inst/FIRMA/work/YEAR2024/SPIS.DBF");
  // The stand-in payroll library goes into the program directory, where it finds the firm.
  EXPECT_TRUE(readBytes(dir.path() / "inst/libKe_dll.so") == readBytes(fs::path(KEBANK_BIN_DIR) / "libKe_dll.so"));
  // Exit code 1 means the target already holds an installation; SPIS.DBF must stay byte for byte
  // as it was.
  EXPECT_EQ(runDemo(target + " --employees 30 --seed 6"), 1);
  EXPECT_EQ(readBytes(dir.path() / "inst/FIRMA/work/YEAR2024/SPIS.DBF"), spis);
  // --force lets the same command write over it with the new seed's data.
  EXPECT_EQ(runDemo(target + " --employees 30 --seed 6 --force"), 0);
  EXPECT_NE(readBytes(dir.path() / "inst/FIRMA/work/YEAR2024/SPIS.DBF"), spis);

  // Exit code 2 for bad arguments: a missing target, a month above 12, a non-numeric count and an
  // unknown option.
  for (const std::string& bad : std::vector<std::string>{"--employees 10", target + " --month 13",
                                                        target + " --employees x", target + " --bogus"})
    EXPECT_EQ(runDemo(bad), 2) << bad;
}
#endif

}  // namespace
}  // namespace kebank::demotest
