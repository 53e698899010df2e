// The three line layouts, the card account selection and the address and
// questionnaire texts, on a small installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "bankfile/AddressText.h"
#include "bankfile/BankLines.h"
#include "bankfile/BankSettings.h"
#include "bankfile/BankFile.h"
#include "bankfile/CardAccount.h"
#include "bankfile/DelimitedLoad.h"
#include "common/TextFiles.h"
#include "platform/text/CodePage.h"
#include "BankInstall.h"
#include "../common/TempDir.h"

namespace kebank::bankfile {
namespace {

using testing::BankInstall;
using testing::Row;
using text::w;

// Employees: 1 has everything, 2 has neither an extended record nor a
// questionnaire and a quote in the surname, 3 has questionnaire INDEX = 1.
std::vector<Row> employees() {
  return {
      {{"TAB_N", "000127"}, {"SHOP", "03"}, {"SURNAME", w("ИВАНОВ")}, {"NAME", w("ИВАН")}, {"PATRON", w("ИВАНОВИЧ")},
       {"PASP", "6501 123456"}, {"UNIC", "A1"}, {"MAN", "T"}, {"REZIDENT", "T"}, {"DAT_BORN", "19750305"},
       {"FACE_PI", "620000"}, {"KOD_REGION", "66"}, {"DISTRICT", w("Сысертский р-н")}, {"TOWN", w("Арамиль")},
       {"STREET", w("Ленина")}, {"HOUSE", "5"}, {"FLAT", "12"}},
      {{"TAB_N", "00127"}, {"SHOP", "3A"}, {"SURNAME", w("О\"БРАЙЕН")}, {"UNIC", "B2"}, {"MAN", "F"},
       {"REZIDENT", "F"}},
      {{"TAB_N", "7"}, {"SHOP", "30"}, {"SURNAME", w("ПЕТРОВА")}, {"NAME", w("АННА")}, {"PATRON", w("ЮРЬЕВНА")},
       {"UNIC", "C3"}, {"MAN", "F"}, {"REZIDENT", "T"}, {"KOD_REGION", "66"}, {"TOWN", w("Екатеринбург")}},
  };
}

std::vector<Row> extended() {
  return {{{"UNIC", "A1"}, {"BNK_CARD", "4000000000000002"}, {"BNK_SCHET", "40817810000000000001"},
           {"BIK_1", "046577001"}, {"BIK_2", "046577002"}, {"BIK_3", "046577002"}, {"CARD_2", "40817810000000000002"},
           {"CARD_3", "40817810000000000003"}},
          {{"UNIC", "C3"}, {"BNK_SCHET", "40817810000000000033"}, {"CARD_3", "40817810000000000333"},
           {"BIK_3", "046577003"}}};
}

std::vector<Row> questionnaires() {
  return {{{"UNIC", "A1"}, {"FT_ADRESS", w("г. Арамиль, ул. Мира, 1")}, {"INDEX", "0"}, {"PSP_DATE", "20050310"},
           {"MBD", w("ОВД, Сысертский р-н")}},
          {{"UNIC", "C3"}, {"FT_ADRESS", w("620000, Екатеринбург, Мира, 2")}, {"INDEX", "1"}, {"MBD", w("УФМС")}}};
}

class BankLines : public ::testing::Test {
 protected:
  BankLines() : b(employees(), extended(), questionnaires()) {
    b.payroll.regions["66"] = w("Свердловская обл");
    b.ctx.currentListSum = 77;
  }
  BankInstall b;
};

TEST_F(BankLines, RegisterLine) {
  b.payroll.inHand[1] = 152305000;
  b.payroll.writs[1] = 2507500;
  EXPECT_EQ(b.lineOf(kRegister, 1),
            w("\"40817810000000000001\",15230.50,\"ИВАНОВ ИВАН ИВАНОВИЧ\",\"6501 123456\",,1234,3,127,250.75\r\n"));
}

TEST_F(BankLines, RegisterLineWithoutAccountQuoteOrNumbers) {
  b.setting("Bank", "sKodFirm", "9999");  // only "BankZure" counts
  b.setting("BankZure", "sKodFirm", "0042");
  b.payroll.inHand[2] = 15000000;
  EXPECT_EQ(b.lineOf(kRegister, 2),
            w("\"Не указан № для БИК\",1500.00,\"О'БРАЙЕН  \",\"\",,0042,0,127,0.00\r\n"));
}

TEST_F(BankLines, TypedOrganisationCodeCannotShiftTheFields) {
  b.setting("BankZure", "sKodFirm", "12,34");
  b.payroll.inHand[1] = 10000;
  EXPECT_EQ(b.lineOf(kRegister, 1),
            w("\"40817810000000000001\",1.00,\"ИВАНОВ ИВАН ИВАНОВИЧ\",\"6501 123456\",,1234,3,127,0.00\r\n"));
}

TEST_F(BankLines, WritsSumAsksForTheHalfMonthPeriod) {
  b.employee(1);
  b.setting("Main", "iLastMes", "6");
  b.setting("Vedom", "b1Half", "1");
  b.payroll.calls.clear();
  SumYdIspList(b.ctx, BankSettings::read(*b.in.env));
  b.setting("Vedom", "b1Half", "0");
  b.payroll.current = 1;
  b.payroll.writs[1] = -5;
  EXPECT_EQ(SumYdIspList(b.ctx, BankSettings::read(*b.in.env)), 0);
  EXPECT_EQ(b.payroll.calls,
            (std::vector<std::string>{w("SumYder АЛИМ 11 11 77"), w("SumYder АЛИМ 12 12 77")}));
}

TEST_F(BankLines, CardAccountSelectionRules) {
  struct Case {
    uint32_t employee;
    const char* iFilBik;
    std::string sBikMan;
    std::string want;
  } cases[] = {
      {1, "0", "046577002", "40817810000000000001"},  // the rule is off
      {1, "1", "046577002", "40817810000000000002"},  // BIK_2 and BIK_3 match: the first wins
      {1, "1", "046577001", "40817810000000000001"},  // BIK_1 gives BNK_SCHET
      {1, "2", "046577002", "40817810000000000002"},  // any nonzero value is on
      {3, "1", "", "40817810000000000033"},           // empty BIC matches a blank BIK_1
      {3, "1", "046577003", "40817810000000000333"},
      {1, "1", w("Банк не выбран"), ""},
      {2, "1", "046577001", ""},  // no extended record
      {2, "0", "", ""},
  };
  for (const auto& c : cases) {
    b.employee(c.employee);
    b.setting("Bank", "iFilBik", c.iFilBik);
    b.setting("Bank", "sBikMan", c.sBikMan);
    if (!b.set->extSpisTable().active()) b.set->extSpisTable().open();
    const BankSettings stored = BankSettings::read(*b.in.env);
    EXPECT_EQ(GetCardDetails(b.ctx, stored.iFilBik, stored.sBikMan).account, c.want) << "employee " << c.employee << " iFilBik " << c.iFilBik;
    EXPECT_FALSE(b.set->extSpisTable().active());
  }
  b.employee(1);
  EXPECT_EQ(GetCardDetails(b.ctx, 0, "").card, "4000000000000002");
  EXPECT_EQ(GetCardDetails(b.ctx, 0, "").account, "40817810000000000001");
  b.employee(2);
  EXPECT_EQ(GetCardDetails(b.ctx, 0, "").card, "");
  EXPECT_FALSE(b.set->extSpisTable().active());
}

TEST_F(BankLines, OpeningLine) {
  b.setting("Firma", "sTelBuh", "2000000");
  const std::string adr = w("620000 Свердловская обл, Сысертский р-н, Арамиль, Ленина, д. 5, кв. 12");
  EXPECT_EQ(b.lineOf(kOpening, 1),
            w("\"ИВАНОВ ИВАН ИВАНОВИЧ\",\"М\",\"19750305\",\"") + adr + "\",\"\",1234,3,000127,\"\",," +
                w("\"сотрудник\",\"2000000\",T,\"") + adr + w("\",\"6501 123456\",\"20050310\",\"ОВД  Сысертский р-н\"\r\n"));
}

TEST_F(BankLines, OpeningLineWithoutQuestionnaire) {
  EXPECT_EQ(b.lineOf(kOpening, 2), w("\"О'БРАЙЕН  \",\"Ж\",\"\",\" \",\"\",1234,0,00127,\"\",,\"сотрудник\",\"\",F,\" \",\"\",\"\",\"\"\r\n"));
  EXPECT_EQ(GetAnkDate(b.ctx, b.set->ankTable(), "PSP_DATE"), 0);
  EXPECT_FALSE(b.set->ankTable().active());
}

TEST_F(BankLines, OpeningLineTakesTheActualAddressWhenIndexIsOne) {
  const std::string line = b.lineOf(kOpening, 3);
  EXPECT_NE(line.find(w(",T,\"620000  Екатеринбург  Мира  2\",")), std::string::npos) << text::cp1251ToUtf8(line);
  EXPECT_NE(line.find(w("\" Свердловская обл, Екатеринбург\"")), std::string::npos) << text::cp1251ToUtf8(line);
}

TEST_F(BankLines, ReissueLine) {
  EXPECT_EQ(b.lineOf(kReissue, 1), "\"4000000000000002\",90,5,\"40817810000000000001\",\r\n");
  EXPECT_EQ(b.lineOf(kReissue, 2), w("\"\",90,5,\"Не указан № для БИК\",\r\n"));
}

TEST(BankLineValues, NoValueCanBreakTheLine) {
  EXPECT_EQ(LineValue("a\"b,c", true, 40), "\"a'b,c\"");
  EXPECT_EQ(LineValue(std::string("x\ry\nz\x1A\0w", 8), true, 40), "\"x y z  w\"");
  EXPECT_EQ(LineValue("abcdef", true, 4), "\"abcd\"");
  EXPECT_EQ(LineValue("0042", false, 15), "0042");
  EXPECT_EQ(LineValue(std::string("  12,3\"4\r\n\x1A\0", 12), false, 15), "1234");
  const std::vector<xbase::FieldDef> two = {{"A", 'C', 5, 0}, {"B", 'N', 3, 0}};
  EXPECT_EQ(BankLineBuilder(two).text("x,y").bare("7").finish(true), "\"x,y\",7,\r\n");
  EXPECT_THROW(BankLineBuilder(two).text("x").finish(), std::logic_error);
  EXPECT_THROW(BankLineBuilder(two).text("x").bare("1").bare("2"), std::logic_error);
  EXPECT_EQ(DateText(0), "");
}

// What the guard tells of each value: characters cut past the width (blanks
// at the end are no loss) and characters replaced, by the guard itself or
// by the conversion to code page 866 that follows.
TEST(BankLineValues, TheGuardTellsWhatItCutAndReplaced) {
  const struct {
    std::string value;
    bool quoted;
    size_t width;
    size_t cut, replaced;
  } cases[] = {
      {kebank::text::w("Иванов Пётр"), true, 40, 0, 0},
      {"abcdef", true, 4, 2, 0},
      {"abcd      ", true, 4, 0, 0},
      {"a\"b,c", true, 40, 0, 1},
      {"12,34", false, 15, 0, 1},
      {std::string("x\ry\0z", 5), true, 40, 0, 2},
      {kebank::text::w("«Ромашка»"), true, 40, 0, 2},  // no guillemets in 866
      {kebank::text::w("№ 5"), true, 40, 0, 0},        // 866 has the numero sign
      {"ab\"cdef", true, 3, 4, 1},
  };
  for (const auto& c : cases) {
    FieldNote note;
    LineValue(c.value, c.quoted, c.width, &note);
    EXPECT_EQ(note.cut, c.cut) << c.value;
    EXPECT_EQ(note.replaced, c.replaced) << c.value;
  }
  const std::vector<xbase::FieldDef> two = {{"A", 'C', 3, 0}, {"B", 'N', 3, 0}};
  LineNotes notes;
  BankLineBuilder(two, &notes).text("wxyz").bare("7").finish();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_STREQ(notes[0].field, "A");
  EXPECT_EQ(notes[0].value, "wxyz");
  EXPECT_EQ(notes[0].cut, 1u);
  EXPECT_EQ(notes[1].cut, 0u);
}

// The Windows-1251 characters that the conversion to code page 866 turns
// into a quote, a comma, a line or file end or NUL: the delimited load would
// read them as such. Each of them, in every field of each job's layout,
// quoted or bare, first or inside the value, leaves every other field of
// the loaded record in its place and one line one record, and the guard's
// note counts it as replaced.
TEST(BankLineValues, CharactersThatBecomeDelimitersIn866CannotShiftTheFields) {
  std::string breaking;
  for (int c = 0; c < 256; ++c) {
    const char loaded = static_cast<char>(text::cp1251ToCp866(static_cast<unsigned char>(c)));
    if (std::string_view("\"\r\n\x1A,", 5).find(loaded) != std::string_view::npos || loaded == '\0')
      breaking += static_cast<char>(c);
  }
  // NUL, LF, CR, Ctrl+Z, '"', ',', and „ “ ” « » that 866 lacks.
  EXPECT_EQ(breaking, std::string("\0\n\r\x1A\",\x84\x93\x94\xAB\xBB", 11));

  kebank::test::TempDir dir;
  const std::vector<const std::vector<xbase::FieldDef>*> layouts = {&RegisterLayout(), &OpeningLayout(),
                                                                     &ReissueLayout()};
  for (const auto* layout : layouts) {
    // The value each field gets on an undamaged line.
    auto plain = [&](size_t i) -> std::string {
      switch ((*layout)[i].type) {
        case 'N': return std::to_string(i + 1);
        case 'D': return "20240131";
        case 'L': return "T";
        default: return "f" + std::to_string(i);
      }
    };
    auto line = [&](size_t changed, char ch, bool quoted, LineNotes* notes) {
      BankLineBuilder b(*layout, notes);
      for (size_t i = 0; i < layout->size(); ++i) {
        std::string v = plain(i);
        if (i == changed) v = ch + v.substr(0, 1) + ch + v.substr(1);  // first and inside
        const bool q = i == changed ? quoted : (*layout)[i].type != 'N' && (*layout)[i].type != 'L';
        if (q) b.text(v); else b.bare(v);
      }
      return b.finish();
    };
    struct Case {
      size_t field;
      char ch;
      bool quoted;
    };
    std::vector<Case> cases;
    std::string man = line(layout->size(), 'x', false, nullptr);  // the undamaged line first
    for (size_t f = 0; f < layout->size(); ++f)
      for (char ch : breaking)
        for (bool quoted : {true, false}) {
          LineNotes notes;
          man += line(f, ch, quoted, &notes);
          cases.push_back({f, ch, quoted});
          // Both characters are counted where the field is wide enough for
          // the value; a narrower one may cut the second before the guard
          // sees it. A comma inside quotes is text, and stays.
          const bool kept = quoted && text::cp1251ToCp866(static_cast<unsigned char>(ch)) == ',';
          for (size_t i = 0; i < notes.size(); ++i) {
            const bool wide = (*layout)[i].width >= plain(i).size() + 2;
            const auto what = [&] {
              return std::string((*layout)[f].name) + " char " + std::to_string(static_cast<unsigned char>(ch)) +
                     " field " + std::to_string(i);
            };
            if (i != f || kept) {
              EXPECT_EQ(notes[i].replaced, 0u) << what();
            } else if (wide) {
              EXPECT_EQ(notes[i].replaced, 2u) << what();
            } else {
              EXPECT_GE(notes[i].replaced, 1u) << what();
            }
          }
        }
    kebank::test::writeFile(dir / "man.txt", man);
    ConvertTextFile((dir / "man.txt").string(), (dir / "pdv.txt").string(), false);
    std::vector<std::vector<std::string>> records;
    forEachDelimitedLine((dir / "pdv.txt").string(),
                         [&](std::string_view l) { records.push_back(delimitedRecord(l, *layout)); });
    ASSERT_EQ(records.size(), cases.size() + 1) << (*layout)[0].name;
    for (size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      for (size_t i = 0; i < layout->size(); ++i) {
        if (i == c.field) continue;
        EXPECT_EQ(records[k + 1][i], records[0][i])
            << (*layout)[c.field].name << (c.quoted ? " quoted" : " bare") << " char "
            << int(static_cast<unsigned char>(c.ch)) << ": field " << (*layout)[i].name;
      }
    }
  }
}

// The address rules, one employee per case.
TEST(Address, JoinsThePartsByTheRegionRules) {
  struct Case {
    Row row;
    std::string want;
  } cases[] = {
      {{{"REZIDENT", "F"}}, ""},
      {{{"REZIDENT", "F"}, {"KOD_REGION", "01"}, {"TOWN", "T"}}, "R, T"},
      {{{"REZIDENT", "T"}, {"KOD_REGION", "01"}, {"DISTRICT", "D"}, {"TOWN", "T"}, {"STREET", "S"}, {"HOUSE", "5"},
        {"FLAT", "12"}},
       w("R, D, T, S, д. 5, кв. 12")},
      {{{"REZIDENT", "T"}, {"KOD_REGION", "78"}, {"DISTRICT", "SPB"}, {"TOWN", "T"}, {"PUNKT", "P"}, {"KOR", "2"}},
       w("SPB, P, корп. 2")},
      {{{"REZIDENT", "T"}, {"KOD_REGION", "78"}, {"DISTRICT", "SPB"}, {"PUNKT", "SPB"}}, "SPB"},
      {{{"REZIDENT", "T"}, {"KOD_REGION", "66"}, {"DISTRICT", "EKB"}, {"TOWN", "T"}}, "EKB, EKB, T"},
      {{{"REZIDENT", "T"}, {"KOD_REGION", "01"}, {"DISTRICT", "T"}, {"TOWN", "T"}, {"PUNKT", "T"}}, "R, T"},
      {{{"REZIDENT", "T"}, {"KOD_REGION", "99"}, {"HOUSE", "5"}}, "5"},
  };
  std::vector<Row> rows;
  for (const auto& c : cases) rows.push_back(c.row);
  BankInstall b(rows, {}, {});
  b.payroll.regions = {{"01", "R"}, {"78", "SPB"}, {"66", "EKB"}};
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    b.employee(i + 1);
    EXPECT_EQ(GetAdresMan(b.ctx), cases[i].want) << "case " << i + 1;
  }
}

}  // namespace
}  // namespace kebank::bankfile

namespace kebank::bankfile {
namespace {

// The lookups reopen the extended table for every employee; a table changed
// on disk between two lookups is seen as it is now.
#ifndef _WIN32  // a table replaced under an open cursor: Windows keeps an open file's name
TEST(CardAccountLookup, SeesTheExtendedTableAsItIsOnDisk) {
  BankInstall b({{{"UNIC", "A1"}}}, {{{"UNIC", "A1"}, {"BNK_SCHET", "40817810000000000001"}}}, {});
  b.employee(1);
  EXPECT_EQ(GetCardDetails(b.ctx, 0, "").account, "40817810000000000001");
  EXPECT_EQ(GetCardDetails(b.ctx, 0, "").account, "40817810000000000001");
  const auto dbf = b.in.yearDir() / "EXT_SPIS.DBF";
  testing::writeTable(dbf, testing::extSpisFields(),
                      {{{"UNIC", "Z9"}}, {{"UNIC", "A1"}, {"BNK_SCHET", "40817810000000000099"}}});
  BankInstall::index(dbf, b.in.yearDir() / "ext_spis.ntx");
  EXPECT_EQ(GetCardDetails(b.ctx, 0, "").account, "40817810000000000099");
  std::filesystem::remove(b.in.yearDir() / "ext_spis.ntx");
  EXPECT_EQ(GetCardDetails(b.ctx, 0, "").account, "40817810000000000099");  // through an index in memory
  EXPECT_FALSE(b.set->extSpisTable().active());
}

// Without ext_spis.ntx and ank.ntx every employee gets the accounts, the
// card and the questionnaire fields the index files give, and the user is
// told once per missing file, however many lookups follow.
TEST(CardAccountLookup, MissingLookupIndexesGiveTheSameAnswers) {
  auto answers = [](BankInstall& b) {
    b.payroll.regions["66"] = w("Свердловская обл");
    std::vector<std::string> r;
    for (int pass = 0; pass < 2; ++pass)
      for (uint32_t e = 1; e <= 3; ++e) {
        b.employee(e);
        for (int rule : {0, 1}) {
          const CardDetails d = GetCardDetails(b.ctx, rule, "046577002");
          r.insert(r.end(), {d.card, d.account, d.bic});
        }
        const BankSettings s = BankSettings::read(*b.in.env);
        r.push_back(LineForOpen(b.ctx, s));
        const CardDetails stored = GetCardDetails(b.ctx, s.iFilBik, s.sBikMan);
        r.push_back(ReissueLine(stored.card, stored.account));
        r.push_back(GetAnkStr(b.ctx, b.set->ankTable(), "FT_ADRESS"));
      }
    return r;
  };
  std::vector<std::string> want;
  {
    BankInstall indexed(employees(), extended(), questionnaires());
    want = answers(indexed);
    EXPECT_TRUE(indexed.ui.shown().empty());
  }
  EXPECT_NE(std::count(want.begin(), want.end(), "40817810000000000001"), 0);
  BankInstall bare(employees(), extended(), questionnaires(), {}, false);
  EXPECT_EQ(answers(bare), want);
  std::vector<std::string> warned;
  for (const auto& s : bare.ui.shown()) {
    EXPECT_EQ(s.type, ui::MsgType::Warning);
    warned.push_back(s.text);
  }
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_NE(warned[0].find("ext_spis.ntx"), std::string::npos);
  EXPECT_NE(warned[1].find("ank.ntx"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(bare.in.yearDir() / "ext_spis.ntx"));
  EXPECT_FALSE(std::filesystem::exists(bare.in.firmDir("ank") / "ank.ntx"));
}

// Within a walk over the employees the extended table's files are looked at
// once; a table changed between two walks is read again, and one changed
// while a walk uses it ends the walk with the module's message instead of
// mixing two versions of the file.
TEST(CardAccountLookup, AWalkSeesTheTableAsItWasAtItsStartOrStops) {
  BankInstall b({{{"UNIC", "A1"}}, {{"UNIC", "B2"}}, {{"UNIC", "C3"}}},
                {{{"UNIC", "A1"}, {"BNK_SCHET", "1"}}, {{"UNIC", "B2"}, {"BNK_SCHET", "2"}},
                 {{"UNIC", "C3"}, {"BNK_SCHET", "3"}}},
                {});
  // New versions of the table and its index, made beforehand and put in
  // place by renaming, as another program would.
  auto version = [&](const char* suffix) {
    const auto dir = b.in.exe / (std::string("v") + suffix);
    testing::writeTable(dir / "EXT_SPIS.DBF", testing::extSpisFields(),
                        {{{"UNIC", "A1"}, {"BNK_SCHET", std::string("1") + suffix}},
                         {{"UNIC", "B2"}, {"BNK_SCHET", std::string("2") + suffix}},
                         {{"UNIC", "C3"}, {"BNK_SCHET", std::string("3") + suffix}}});
    BankInstall::index(dir / "EXT_SPIS.DBF", dir / "ext_spis.ntx");
    return dir;
  };
  const auto v0 = version("0"), v5 = version("5");
  auto rewrite = [&](const std::filesystem::path& dir) {
    for (const char* f : {"EXT_SPIS.DBF", "ext_spis.ntx"}) std::filesystem::rename(dir / f, b.in.yearDir() / f);
  };
  auto walk = [&](const std::function<void(int)>& during) {
    std::vector<std::string> accounts;
    xbase::Cursor& c = b.spis();
    for (c.goTop(); !c.eof(); c.skip(1)) {
      accounts.push_back(GetCardDetails(b.ctx, 0, "").account);
      during(static_cast<int>(accounts.size()));
    }
    return accounts;
  };
  EXPECT_EQ(walk([](int) {}), (std::vector<std::string>{"1", "2", "3"}));
  rewrite(v0);
  EXPECT_EQ(walk([](int) {}), (std::vector<std::string>{"10", "20", "30"}));
  try {
    walk([&](int n) {
      if (n == 1) rewrite(v5);
    });
    ADD_FAILURE() << "a table changed during the walk went unnoticed";
  } catch (const xbase::XbaseError& e) {
    EXPECT_NE(std::string(e.what()).find(w("изменён другой программой")), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("EXT_SPIS.DBF"), std::string::npos) << e.what();
  }
  // The next walk starts from the files as they are now.
  EXPECT_EQ(walk([](int) {}), (std::vector<std::string>{"15", "25", "35"}));
}

// The employee table stays open all run: another file put under its name
// is not what the open table reads, so the walk stops instead of going on
// with the file that is no longer there.
TEST(CardAccountLookup, AnEmployeeTableReplacedUnderTheOpenOneStopsTheWalk) {
  BankInstall b({{{"UNIC", "A1"}}, {{"UNIC", "B2"}}}, {{{"UNIC", "A1"}, {"BNK_SCHET", "1"}}}, {});
  auto walk = [&] {
    int n = 0;
    xbase::Cursor& c = b.spis();
    for (c.goTop(); !c.eof(); c.skip(1)) ++n;
    return n;
  };
  EXPECT_EQ(walk(), 2);
  const auto dir = b.in.exe / "v1";
  testing::writeTable(dir / "SPIS.DBF", testing::spisFields(), {{{"UNIC", "A1"}}, {{"UNIC", "B2"}}, {{"UNIC", "C3"}}});
  std::filesystem::rename(dir / "SPIS.DBF", b.in.yearDir() / "SPIS.DBF");
  for (int i = 0; i < 2; ++i) {
    try {
      walk();
      ADD_FAILURE() << "a walk over a replaced employee table went on";
    } catch (const xbase::XbaseError& e) {
      EXPECT_NE(std::string(e.what()).find(w("изменён другой программой")), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("SPIS.DBF"), std::string::npos) << e.what();
    }
  }
}
#endif

}  // namespace
}  // namespace kebank::bankfile
