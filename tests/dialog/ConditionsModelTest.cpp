// The conditions dialog's logic: loading, rules, confirmation and the
// selection expression, with the lookups in memory.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "DialogTestSupport.h"
#include "platform/os/Errors.h"
#include "platform/payroll/PayrollApi.h"
#include "tables/PayrollTables.h"

namespace kebank::dialog {
namespace {

using namespace testing;
using text::w;

// Runs loading, the layout of a job and activation, as the dialog is shown.
struct Shown {
  // Builds the model on the world's environment, message sink and lookup sources, then runs load,
  // the job's layout and activation in the order the dialog uses when it is shown. Job 0 is the
  // register layout, which shows the month, bank and sums groups; jobs 1 and 2 hide them.
  explicit Shown(DialogWorld& world, int job = 0)
      : model(world.env, world.ui, world.sources(), kStartDay) {
    model.load();
    model.applyLayout(layoutForJob(job));
    model.activate();
  }
  ConditionsModel model;
};

// With no firm settings on disk, confirming writes every key with its default and shows no
// message. sVidIspList is padded to eight characters: four letters and four spaces.
TEST(ConditionsModelConfirm, FirstRunStoresEveryKeyWithItsDefaultInWriteOrder) {
  DialogWorld world;
  Shown d(world, 0);
  d.model.confirm();

  EXPECT_TRUE(world.ui.shown().empty());
  const std::map<std::pair<std::string, std::string>, std::string> expected = {
      {{"Bank", "sNomPP"}, "1"},
      {{"Bank", "iDatePP"}, "45292"},
      {{"Bank", "sNomReestr"}, "1"},
      {{"Bank", "sFileNameBank"}, "CardBank.txt"},
      {{"BankZure", "sKodFirm"}, "1234"},
      {{"Bank", "sPathBank"}, world.env.sDirExe},
      {{"Bank", "iIspList"}, "1"},
      {{"Bank", "sVidIspList"}, w("АЛИМ    ")},
      {{"Main", "iFilSpis"}, "3"},
      {{"Main", "iLastMes"}, "1"},
      {{"Main", "iDateSost"}, "45292"},
      {{"Vedom", "iFilVidNY"}, "0"},
      {{"BankZure", "sBIK"}, "000000000"},
      {{"BankZure", "sOtdBank"}, "0000"},
      {{"BankZure", "sFilBank"}, "0000"},
      {{"Bank", "sVidVkl"}, ""},
      {{"BankZure", "sNameFil"}, w("Наименование филиала Сбербанка")},
      {{"BankZure", "iDateDog"}, "45292"},
      {{"BankZure", "sNomShet"}, "00000000000000000000"},
      {{"Vedom", "bPlatOrd"}, "1"},
      {{"Bank", "iFilBik"}, "0"},
      {{"Main", "sFilSpis"}, "1=1"},
      {{"Main", "bShop"}, "0"},
      {{"Vedom", "b1Half"}, "0"},
  };
  // rawValue compares the stored text byte for byte, so padding counts. firm() reads values back
  // trimmed.
  for (const auto& [sk, value] : expected)
    EXPECT_EQ(world.rawValue(sk.first, sk.second), value) << sk.first << "/" << sk.second;

  // The file holds exactly these keys, in the order of the writes.
  const std::vector<std::pair<std::string, std::string>> order = {
      {"Bank", "sNomPP"},        {"Bank", "iDatePP"},      {"Bank", "sNomReestr"},  {"Bank", "sFileNameBank"},
      {"Bank", "sPathBank"},     {"Bank", "iIspList"},     {"Bank", "sVidIspList"}, {"Bank", "sVidVkl"},
      {"Bank", "iFilBik"},       {"BankZure", "sKodFirm"}, {"BankZure", "sBIK"},    {"BankZure", "sOtdBank"},
      {"BankZure", "sFilBank"},  {"BankZure", "sNameFil"}, {"BankZure", "iDateDog"}, {"BankZure", "sNomShet"},
      {"Main", "iFilSpis"},      {"Main", "iLastMes"},     {"Main", "iDateSost"},   {"Main", "sFilSpis"},
      {"Main", "bShop"},         {"Vedom", "iFilVidNY"},   {"Vedom", "bPlatOrd"},   {"Vedom", "b1Half"},
  };
  // Keys are grouped by section, and each section sits where its first key was written. For
  // example, Bank opens with sNomPP, and BankZure follows because sKodFirm is written after
  // sFileNameBank. Later keys join the section they belong to, so sPathBank lands in Bank.
  EXPECT_EQ(keyOrder(world.firmIniBytes()), order);
}

// Job 1 hides most fields, so confirming stores them from what load read. iRaschMes2024=7 becomes
// iLastMes 7, the writ kind "PREM" is padded to eight characters, and item 0 of the selection
// becomes "INSERT = 1".
TEST(ConditionsModelConfirm, HiddenFieldsOfTheListJobsAreStoredFromWhatWasLoaded) {
  DialogWorld world;
  world.writeFirmIni(
      "[Main]\niRaschMes2024=7\niFilSpis=0\n[Vedom]\niFilVidNY=2\nb1Half=1\n"
      "[Bank]\nsNomReestr=R-15\nsNomPP=88\niFilBik=0\niIspList=3\nsVidIspList=PREM\n"
      "[BankZure]\nsKodFirm=7777\niDateDog=45000\n");
  Shown d(world, 1);
  d.model.confirm();
  EXPECT_EQ(world.firm("Main", "iLastMes"), "7");
  EXPECT_EQ(world.firm("Vedom", "iFilVidNY"), "2");
  EXPECT_EQ(world.firm("Vedom", "b1Half"), "0");  // "Несколько": never the first half
  EXPECT_EQ(world.firm("Bank", "sNomReestr"), "R-15");
  EXPECT_EQ(world.firm("Bank", "sNomPP"), "88");
  EXPECT_EQ(world.firm("Bank", "iIspList"), "3");
  EXPECT_EQ(world.rawValue("Bank", "sVidIspList"), "PREM    ");
  EXPECT_EQ(world.firm("BankZure", "sKodFirm"), "7777");
  EXPECT_EQ(world.firm("BankZure", "iDateDog"), "45000");
  EXPECT_EQ(world.firm("Main", "sFilSpis"), "INSERT = 1");
}

// --- the selection expression ----------------------------------------------

struct SelectionCase {
  // Used as the suffix of the parameterised test's name.
  const char* name;
  int item;                     // clicked after loading; -2: none clicked, stored -1 kept
  const char* storedShop;       // sShop before the run
  std::optional<uint32_t> pick; // employee picked in the one-employee lookup
  const char* filSpis;          // expected sFilSpis (raw)
  // Expected iFilSpis and bShop as firm() reads them back.
  const char* iFilSpis;
  const char* bShop;
  const char* sShop;            // expected raw sShop afterwards
};

class SelectionExpression : public ::testing::TestWithParam<SelectionCase> {};

// Each case starts from a stored selection item, optionally clicks another item, and optionally
// picks an employee. It then checks the four keys that confirm writes for the selection.
TEST_P(SelectionExpression, StoresTheExpressionOfTheChosenItem) {
  const SelectionCase& c = GetParam();
  DialogWorld world;
  std::string ini = "[Main]\n";
  // Storing 3 makes any clicked item a change. Storing -1 leaves nothing chosen for the -2 case.
  ini += c.item == -2 ? "iFilSpis=-1\n" : "iFilSpis=3\n";
  if (c.storedShop) ini += std::string("sShop=") + c.storedShop + "\n";
  world.writeFirmIni(ini);
  Shown d(world);
  if (c.item != -2) d.model.chooseSelection(c.item);
  // pickSpis runs only for a row whose recNo matches; an unknown number picks nothing.
  if (c.pick) {
    for (const LookupRow& r : world.spis.rows())
      if (r.recNo == *c.pick) d.model.pickSpis(r);
  }
  d.model.confirm();
  EXPECT_EQ(world.rawValue("Main", "sFilSpis"), c.filSpis);
  EXPECT_EQ(world.firm("Main", "iFilSpis"), c.iFilSpis);
  EXPECT_EQ(world.firm("Main", "bShop"), c.bShop);
  EXPECT_EQ(world.rawValue("Main", "sShop"), c.sShop);
  EXPECT_TRUE(world.ui.shown().empty());
}

// "<missing>" is the expected raw value when the file has no sShop. A department code is padded to
// eight characters: "03" is stored as "03      " and quoted in the expression. With no employee
// picked, item 2 takes the record current in this world, which is 5. With nothing chosen, iFilSpis
// stays -1 and the expression is "RECNO() = 1".
INSTANTIATE_TEST_SUITE_P(
    Items, SelectionExpression,
    ::testing::Values(
        SelectionCase{"Marked", 0, nullptr, std::nullopt, "INSERT = 1", "0", "0", "<missing>"},
        SelectionCase{"Department", 1, "03", std::nullopt, "SHOP = \"03      \"", "1", "1", "03      "},
        SelectionCase{"FirstRunDepartment", 1, nullptr, std::nullopt, "SHOP = \"        \"", "1", "1", "        "},
        SelectionCase{"UnknownDepartmentKeepsItsKey", 1, "ZZ", std::nullopt, "SHOP = \"ZZ      \"", "1", "1",
                      "ZZ      "},
        SelectionCase{"OneEmployee", 2, nullptr, 17u, "RECNO() = 17", "2", "0", "<missing>"},
        SelectionCase{"CallersEmployee", 2, nullptr, std::nullopt, "RECNO() = 5", "2", "0", "<missing>"},
        SelectionCase{"All", 3, nullptr, std::nullopt, "1=1", "3", "0", "<missing>"},
        SelectionCase{"NoneChosen", -2, nullptr, std::nullopt, "RECNO() = 1", "-1", "0", "<missing>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup row supplies both the shown text and the key. Only the key, padded to eight
// characters, reaches sShop and the expression.
TEST(ConditionsModelConfirm, DepartmentPickedInTheLookupIsStoredPadded) {
  DialogWorld world;
  Shown d(world);
  d.model.chooseSelection(1);
  d.model.pickShop(world.shop.rows()[2]);  // "3A"
  EXPECT_EQ(d.model.fields().shop.text, w("Цех 3А"));
  d.model.confirm();
  EXPECT_EQ(world.rawValue("Main", "sShop"), "3A      ");
  EXPECT_EQ(world.rawValue("Main", "sFilSpis"), "SHOP = \"3A      \"");
}

// Without a key, confirm shows one message and leaves sShop as it was, still unpadded. It still
// writes an expression with an empty code, and bShop stays 1.
TEST(ConditionsModelConfirm, DepartmentWithNoKeyAtAllTellsAndKeepsTheStoredCode) {
  DialogWorld world;
  world.writeFirmIni("[Main]\niFilSpis=1\nsShop=01\n");
  Shown d(world);
  d.model.fields().shop.key.reset();
  d.model.confirm();
  EXPECT_EQ(world.ui.texts(), std::vector<std::string>{w("Отдел не выбран")});
  EXPECT_EQ(world.rawValue("Main", "sShop"), "01");
  EXPECT_EQ(world.rawValue("Main", "sFilSpis"), "SHOP = \"\"");
  EXPECT_EQ(world.firm("Main", "bShop"), "1");
}

// Decodes the text that an expression of literals, CHR(n) and "+" stands for;
// nullopt when the expression holds anything else.
std::optional<std::string> decodeLiteralSum(const std::string& e) {
  // Parses terms and '+' alternately, with no spaces allowed. A term is a literal in double
  // quotes, single quotes or square brackets, or CHR(n). For example, `CHR(34)+"x"` becomes a
  // double quote followed by x.
  std::string out;
  size_t i = 0;
  bool expectTerm = true;
  while (i < e.size()) {
    if (!expectTerm) {
      if (e[i] != '+') return std::nullopt;
      ++i;
      expectTerm = true;
      continue;
    }
    const char open = e[i];
    // Only the three literal openers use close; for '[' the literal ends at ']'.
    const char close = open == '[' ? ']' : open;
    if (open == '"' || open == '\'' || open == '[') {
      const size_t end = e.find(close, i + 1);
      if (end == std::string::npos) return std::nullopt;
      out += e.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (e.compare(i, 4, "CHR(") == 0) {
      const size_t end = e.find(')', i);
      if (end == std::string::npos) return std::nullopt;
      // The number inside CHR( ) becomes one byte, so CHR(34) gives a double quote.
      out += static_cast<char>(std::stoi(e.substr(i + 4, end - i - 4)));
      i = end + 1;
    } else {
      return std::nullopt;
    }
    expectTerm = false;
  }
  // Ending while a term is expected means the text was empty or ended in '+'; both are rejected.
  return expectTerm ? std::nullopt : std::optional<std::string>(out);
}

// The expression picks the first delimiter the code does not contain: double quote, then single
// quote, then brackets. When the code holds all three, each double quote is cut out as its own
// CHR(34) term. For example, `""""']]]` becomes four CHR(34) terms plus "']]]".
TEST(ShopFilterExpression, NoDepartmentCodeChangesWhatTheExpressionDoes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"03      ", "SHOP = \"03      \""},
      {"A\"B     ", "SHOP = 'A\"B     '"},
      {"A\"B'C   ", "SHOP = [A\"B'C   ]"},
      {"\".OR.1=1", "SHOP = '\".OR.1=1'"},
      {"\"']+\"x ", "SHOP = CHR(34)+\"']+\"+CHR(34)+\"x \""},
      {"\"\"\"\"']]]", "SHOP = CHR(34)+CHR(34)+CHR(34)+CHR(34)+\"']]]\""},
  };
  for (const auto& [code, expected] : cases) {
    const std::string expr = shopFilterExpression(code);
    EXPECT_EQ(expr, expected) << code;
    // The prefix "SHOP = " is seven characters; the rest must decode back to the exact code.
    ASSERT_EQ(expr.rfind("SHOP = ", 0), 0u);
    EXPECT_EQ(decodeLiteralSum(expr.substr(7)), code) << expr;
    EXPECT_LE(expr.size(), 255u);
  }
}

// --- messages ----------------------------------------------------------------

TEST(ConditionsModelConfirm, KindShownWithoutACodeTellsAndKeepsBothKeys) {
  DialogWorld world;
  world.writeFirmIni("[Vedom]\niFilVidNY=1\nsVidNY=PREM\nsNameNY=Old\n");
  Shown d(world);
  d.model.pickVidNY(world.kinds.rows()[2]);  // a kind without a code
  d.model.confirm();
  EXPECT_EQ(world.ui.texts(), std::vector<std::string>{w("Вид не выбран")});
  EXPECT_EQ(world.ui.shown()[0].caption, kMessageCaption);
  EXPECT_EQ(world.rawValue("Vedom", "sVidNY"), "PREM");
  EXPECT_EQ(world.rawValue("Vedom", "sNameNY"), "Old");
  EXPECT_EQ(world.firm("Vedom", "iFilVidNY"), "1");
}

// Load resolves the stored code PREM to the kind's name in the lookup. Confirm stores the code
// padded to eight characters, together with that name.
TEST(ConditionsModelConfirm, OneKindOfSumsIsStoredPaddedWithItsName) {
  DialogWorld world;
  world.writeFirmIni("[Vedom]\niFilVidNY=1\nsVidNY=PREM\n");
  Shown d(world);
  EXPECT_EQ(d.model.fields().vidNYKind.text, w("Премия"));
  d.model.confirm();
  EXPECT_EQ(world.rawValue("Vedom", "sVidNY"), "PREM    ");
  EXPECT_EQ(world.rawValue("Vedom", "sNameNY"), w("Премия"));
}

// A stored code the lookup lacks shows no kind. Confirm then writes eight blanks and an empty name
// with no message. The writ kind, which is found, is still stored padded.
TEST(ConditionsModelConfirm, OneKindWithNoKindShownStoresBlanksAndNoName) {
  DialogWorld world;
  world.writeFirmIni("[Vedom]\niFilVidNY=1\nsVidNY=GONE\n[Bank]\nsVidIspList=PREM\n");
  Shown d(world);
  d.model.confirm();
  EXPECT_TRUE(world.ui.shown().empty());
  EXPECT_EQ(world.rawValue("Vedom", "sVidNY"), "        ");
  EXPECT_EQ(world.rawValue("Vedom", "sNameNY"), "");
  EXPECT_EQ(world.rawValue("Bank", "sVidIspList"), "PREM    ");
}

// In every job, a stored code the bank lookup does not hold loads as empty text. Confirm then
// shows one message and stores that message's own text as sBikMan; the batch run later treats this
// text as no bank chosen.
TEST(ConditionsModelConfirm, BankNotChosenIsToldOnceAndStoredAsItsText) {
  for (int job : {0, 1, 2}) {
    DialogWorld world;
    world.writeFirmIni("[Bank]\niFilBik=1\nsBikMan=999999999\n");
    Shown d(world, job);
    EXPECT_TRUE(d.model.fields().bik.text.empty());
    d.model.confirm();
    EXPECT_EQ(world.ui.texts(), std::vector<std::string>{w("Банк не выбран")}) << job;
    EXPECT_EQ(world.rawValue("Bank", "sBikMan"), w("Банк не выбран"));
    EXPECT_EQ(world.firm("Bank", "iFilBik"), "1");
  }
}

// The chosen row's key goes to sBikMan padded to nine characters. The five-character "04452" gains
// four spaces.
TEST(ConditionsModelConfirm, ChosenBankIsStoredAsItsCodePaddedToNine) {
  DialogWorld world;
  world.writeFirmIni("[Bank]\niFilBik=1\n");
  Shown d(world);
  d.model.pickBik(world.banks.rows()[1]);
  d.model.confirm();
  EXPECT_TRUE(world.ui.shown().empty());
  EXPECT_EQ(world.rawValue("Bank", "sBikMan"), "044525974");
  // Changing the lookup row in place changes what the next dialog, shown on the same world, picks.
  world.banks.rows()[0].key = "04452";  // a shorter code is padded
  Shown again(world);
  again.model.pickBik(world.banks.rows()[0]);
  again.model.confirm();
  EXPECT_EQ(world.rawValue("Bank", "sBikMan"), "04452    ");
}

// The default writ kind loads with its name shown. Clearing it on purpose stores eight blanks.
TEST(ConditionsModelConfirm, ClearedWritLookupStoresBlanks) {
  DialogWorld world;
  Shown d(world);
  EXPECT_EQ(d.model.fields().ispVid.text, w("Алименты"));
  d.model.clearWritKind();
  d.model.confirm();
  EXPECT_EQ(world.rawValue("Bank", "sVidIspList"), "        ");
}

TEST(ConditionsModelConfirm, SettingsInEveryFormTheParentLeavesAreConfirmedUnchanged) {
  // The same stored conditions with CR CR LF line ends, LF, or saved as
  // UTF-8: confirming stores what was read, never the defaults, and the
  // file keeps its line ends and encoding.
  struct Variant { const char* name; std::string eol; bool utf8; std::string bom; };
  // Only the last variant carries a byte-order mark; the others check that an empty prefix stays
  // empty.
  const Variant variants[] = {{"crlf", "\r\n", false, ""}, {"cr cr lf", "\r\r\n", false, ""}, {"lf", "\n", false, ""},
                              {"utf-8", "\r\n", true, ""}, {"utf-8 bom", "\r\n", true, "\xEF\xBB\xBF"}};
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    DialogWorld world;
    const std::string utf8 = "[Main]" + v.eol + "iRaschMes2024=5" + v.eol + "iLastMes=5" + v.eol + "iDateSost=45000" +
                             v.eol + "[Bank]" + v.eol + "sVidIspList=PREM    " + v.eol + "sNomReestr=Реестр 7" + v.eol +
                             "[BankZure]" + v.eol + "iDateDog=44900" + v.eol;
    // w gives the Windows-1251 form for the non-UTF-8 variants; the UTF-8 ones are written as the
    // source text.
    writeFile(world.firmIni, v.bom + (v.utf8 ? utf8 : w(utf8)));
    {
      Shown d(world);
      d.model.confirm();
    }
    EXPECT_EQ(world.firm("Main", "iLastMes"), "5");
    EXPECT_EQ(world.firm("Main", "iDateSost"), "45000");
    EXPECT_EQ(world.firm("BankZure", "iDateDog"), "44900");
    EXPECT_EQ(world.firm("Bank", "sVidIspList"), "PREM");  // stored padded, read trimmed
    EXPECT_EQ(world.firm("Bank", "sNomReestr"), w("Реестр 7"));
    const std::string bytes = world.firmIniBytes();
    EXPECT_EQ(bytes.substr(0, v.bom.size()), v.bom);
    EXPECT_NE(bytes.find(v.utf8 ? std::string("Реестр 7") : w("Реестр 7")), std::string::npos);
    // A key that was read keeps the variant's own line end after rewriting.
    EXPECT_NE(bytes.find("iDateDog=44900" + v.eol), std::string::npos);
    EXPECT_NE(bytes.find("bPlatOrd=1" + v.eol), std::string::npos);  // an added key takes the file's line end
  }
}

// With the kinds table empty, the stored code cannot be shown. Confirm must still keep it in its
// raw stored form.
TEST(ConditionsModelConfirm, WritKindTheLookupCannotFindKeepsItsStoredCode) {
  // A damaged kinds index finds nothing: confirming must not blank the
  // stored code for every later run.
  DialogWorld world;
  world.writeFirmIni("[Bank]\r\nsVidIspList=АЛИМ    \r\n");
  world.kinds.rows().clear();
  {
    Shown d(world);
    EXPECT_EQ(d.model.fields().ispVid.text, "");
    d.model.confirm();
  }
  EXPECT_EQ(world.rawValue("Bank", "sVidIspList"), w("АЛИМ    "));

  // Cleared on purpose, it is blanked; with nothing stored the default that
  // the table lacks is not written either.
  {
    // A second dialog on the same world: an explicit clear does blank the code.
    Shown d(world);
    d.model.clearWritKind();
    d.model.confirm();
  }
  EXPECT_EQ(world.rawValue("Bank", "sVidIspList"), "        ");
  // A fresh world has no stored code and a table without the default kind. The result is blanks
  // rather than the default code.
  DialogWorld fresh;
  fresh.kinds.rows().clear();
  Shown first(fresh);
  first.model.confirm();
  EXPECT_EQ(fresh.rawValue("Bank", "sVidIspList"), "        ");
}

// --- rules ---------------------------------------------------------------------

TEST(ConditionsModelRules, PeopleLookupsFollowTheChoiceAndLockWhenLeft) {
  // A lookup is enabled only when the selection changes to its item. Leaving a lookup locks it,
  // and choosing the same item again does not unlock it; switching to another item and back does.
  DialogWorld world;
  world.writeFirmIni("[Main]\niFilSpis=1\n");
  Shown d(world);
  const ConditionFields& f = d.model.fields();
  EXPECT_TRUE(f.shopEnabled);
  EXPECT_FALSE(f.spisEnabled);

  d.model.leaveDepartment();
  EXPECT_FALSE(f.shopEnabled);
  d.model.chooseSelection(1);  // already chosen: stays locked
  EXPECT_FALSE(f.shopEnabled);

  d.model.chooseSelection(2);
  EXPECT_FALSE(f.shopEnabled);
  EXPECT_TRUE(f.spisEnabled);
  d.model.leaveEmployee();
  EXPECT_FALSE(f.spisEnabled);
  d.model.chooseSelection(2);
  EXPECT_FALSE(f.spisEnabled);
  d.model.chooseSelection(1);
  EXPECT_TRUE(f.shopEnabled);
  EXPECT_FALSE(f.spisEnabled);
}

TEST(ConditionsModelRules, LoadingEnablesOnlyTheLookupOfTheStoredItem) {
  // Only stored item 1 enables the department lookup and only item 2 the employee lookup. Items 0,
  // 3 and -1 enable neither.
  const std::vector<std::tuple<std::string, bool, bool>> cases = {
      {"0", false, false}, {"1", true, false}, {"2", false, true}, {"3", false, false}, {"-1", false, false}};
  for (const auto& [stored, shop, spis] : cases) {
    DialogWorld world;
    world.writeFirmIni("[Main]\niFilSpis=" + stored + "\n");
    Shown d(world);
    EXPECT_EQ(d.model.fields().shopEnabled, shop) << stored;
    EXPECT_EQ(d.model.fields().spisEnabled, spis) << stored;
  }
}

// Sums item 0 enables the half field, item 1 the kind lookup, and item 2 neither. Account rule 1
// enables the bank lookup; rule 0 disables it.
TEST(ConditionsModelRules, SumsAndCardAccountEnableTheirFields) {
  DialogWorld world;
  Shown d(world);
  const ConditionFields& f = d.model.fields();
  EXPECT_TRUE(f.halfEnabled);  // "Расчёт" by default
  EXPECT_FALSE(f.vidNYKindEnabled);
  d.model.chooseSums(1);
  EXPECT_FALSE(f.halfEnabled);
  EXPECT_TRUE(f.vidNYKindEnabled);
  d.model.chooseSums(2);
  EXPECT_FALSE(f.halfEnabled);
  EXPECT_FALSE(f.vidNYKindEnabled);

  EXPECT_FALSE(f.bikEnabled);
  d.model.chooseAccountRule(1);
  EXPECT_TRUE(f.bikEnabled);
  d.model.chooseAccountRule(0);
  EXPECT_FALSE(f.bikEnabled);
}

// b1Half is 1 only for sums item 0 with exactly the full first-half line typed. A shorter
// lower-case text, or any other sums item, stores 0.
TEST(ConditionsModelRules, FirstHalfIsStoredOnlyWithTheCalculationAndItsOwnLine) {
  struct Case { int vidNY; const char* half; const char* expected; };
  const Case cases[] = {{0, "За 1-ю половину месяца", "1"}, {0, "За месяц", "0"},
                        {0, "за 1-ю половину", "0"},         {1, "За 1-ю половину месяца", "0"},
                        {2, "За 1-ю половину месяца", "0"}};
  for (const Case& c : cases) {
    DialogWorld world;
    Shown d(world);
    d.model.chooseSums(c.vidNY);
    d.model.typeHalf(w(c.half));
    d.model.confirm();
    EXPECT_EQ(world.firm("Vedom", "b1Half"), c.expected) << c.vidNY << " " << c.half;
  }
}

// --- loading -------------------------------------------------------------------

TEST(ConditionsModelLoad, StoredValuesOutOfRangeAndOddTexts) {
  // Out-of-range stored values are replaced on load. iFilSpis 7 becomes 3, iFilVidNY 9 becomes 2,
  // iIspList 7 becomes 0 and iFilBik 5 becomes 1. Zero and too-large dates become kStartDay. The
  // month comes from iRaschMes2024=5 as index 4. sFilBank keeps its first four characters, unknown
  // codes keep their key with empty text, and quotes around sKodFirm are dropped while inner
  // spaces stay.
  DialogWorld world;
  world.writeFirmIni(
      "[Main]\niFilSpis=7\niLastMes=11\niRaschMes2024=5\niDateSost=0\nsShop=ZZ\n"
      "[Vedom]\nb1Half=1\niFilVidNY=9\n"
      "[Bank]\niIspList=7\niDatePP=40000\niFilBik=5\nsVidIspList=NONE\n"
      "[BankZure]\nsFilBank=123456\niDateDog=99999999\nsKodFirm=\"  42  \"\n");
  Shown d(world);
  const ConditionFields& f = d.model.fields();
  EXPECT_EQ(f.filSpis, 3);
  EXPECT_EQ(f.mes, 4);
  EXPECT_EQ(f.mesText, w("Май"));
  EXPECT_EQ(f.half, 0);
  EXPECT_EQ(f.vidNY, 2);
  EXPECT_EQ(f.ispList, 0);
  EXPECT_EQ(f.filBik, 1);
  EXPECT_EQ(f.datePP, 40000);  // the stored payment-order date is read back
  EXPECT_EQ(f.dateSost, kStartDay);
  EXPECT_EQ(f.dateDog, kStartDay);
  EXPECT_EQ(f.filBank, "1234");
  EXPECT_EQ(f.kodFil, "1234");
  EXPECT_EQ(f.shop.key, "ZZ");
  EXPECT_EQ(f.shop.text, "");
  EXPECT_EQ(f.ispVid.text, "");
  EXPECT_EQ(f.kodFirm, "  42  ");
}

// Negative or zero stored values load as -1 and round-trip: ispList -1 is written back as 0, and
// filSpis -1 as -1.
TEST(ConditionsModelLoad, NoIncomeLineAndNoPeopleItem) {
  DialogWorld world;
  world.writeFirmIni("[Main]\niFilSpis=-4\niDateSost=44000\n[Bank]\niIspList=0\n[Vedom]\niFilVidNY=abc\n");
  Shown d(world);
  EXPECT_EQ(d.model.fields().filSpis, -1);
  EXPECT_EQ(d.model.fields().ispList, -1);
  EXPECT_EQ(d.model.fields().vidNY, 0);  // text where a number is expected: the default
  EXPECT_EQ(d.model.fields().dateSost, 44000);
  d.model.confirm();
  EXPECT_EQ(world.firm("Bank", "iIspList"), "0");
  EXPECT_EQ(world.firm("Main", "iFilSpis"), "-1");
}

// A namesake appended as record 30 and made current stays current after load. The spis text names
// that employee, not an earlier one with the same surname.
TEST(ConditionsModelLoad, CallersEmployeeStaysCurrentAmongNamesakes) {
  DialogWorld world;
  world.spis.rows().push_back(row(30, w("Петрова"), {w("Петрова"), w("Ольга"), "", "130"}));
  world.spis.moveTo(30);
  Shown d(world);
  EXPECT_EQ(d.model.fields().spis.text, w("Петрова О., таб. № 130"));
  EXPECT_EQ(world.spis.currentRecNo(), 30u);
}

// With the branch-code group shown, sFilBank is stored from kodFil ("3333"). With it hidden, it is
// stored from filBank cut to four characters: "444455" becomes "4444".
TEST(ConditionsModelLoad, BranchCodeComesFromTheBranchGroupOnlyWhenItIsShown) {
  DialogWorld world;
  world.writeFirmIni("[BankZure]\nsFilBank=0101\n");
  ConditionsModel m(world.env, world.ui, world.sources(), kStartDay);
  m.load();
  Layout l = layoutForJob(0);
  // layoutForJob(0) hides the branch-code group, so the flag is set by hand.
  l.showKodFil = true;
  m.applyLayout(l);
  m.activate();
  m.fields().filBank = "2222";
  m.fields().kodFil = "3333";
  m.confirm();
  EXPECT_EQ(world.firm("BankZure", "sFilBank"), "3333");

  Shown hidden(world);
  hidden.model.fields().filBank = "444455";
  hidden.model.fields().kodFil = "5555";
  hidden.model.confirm();
  EXPECT_EQ(world.firm("BankZure", "sFilBank"), "4444");
}

// The month of calculation is proposed and a typed month name is taken. A
// text that names no month of the list, or a stored month of calculation out
// of range, is refused with a word and nothing is written: the run must not
// go on for the month of an earlier one. Where the month is hidden (the
// lists), the month of the last run stays.
TEST(ConditionsModelMonth, TypedNamesAndMonthsOutOfRange) {
  // Case results: a typed name with spaces and lower case still gives 5. With only iRaschMes2023
  // present the proposal is month 1. A bad name, a blank text, or a stored 13 or 0 is refused, and
  // iLastMes keeps 9 or stays missing. Job 1 hides the month, so a stored 13 is ignored and 9
  // stays.
  struct Case { const char* ini; int job; const char* typed; const char* expected; const char* refusal; };
  const Case cases[] = {
      {"[Main]\niRaschMes2024=3\niLastMes=9\n", 0, nullptr, "3", nullptr},
      {"[Main]\niRaschMes2024=3\niLastMes=9\n", 0, " май ", "5", nullptr},
      {"[Main]\niRaschMes2023=6\niLastMes=2\n", 0, nullptr, "1", nullptr},
      {"[Main]\niRaschMes2024=3\niLastMes=9\n", 0, "Мартт", "9", "Месяц «Мартт» не найден в списке месяцев"},
      {"[Main]\niRaschMes2024=3\niLastMes=9\n", 0, "  ", "9", "Месяц не выбран"},
      {"[Main]\niRaschMes2024=13\niLastMes=9\n", 0, nullptr, "9", "Месяц расчёта 13 (ключ iRaschMes2024"},
      {"[Main]\niRaschMes2024=0\n", 0, nullptr, "<missing>", "Месяц расчёта 0 (ключ iRaschMes2024"},
      {"[Main]\niRaschMes2024=13\niLastMes=9\n", 1, nullptr, "9", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + (c.typed ? c.typed : "") + " job " + std::to_string(c.job));
    DialogWorld world;
    world.writeFirmIni(c.ini);
    const std::string before = world.firmIniBytes();
    Shown d(world, c.job);
    if (c.typed) d.model.typeMes(w(c.typed));
    // confirm returns true exactly when nothing was refused.
    EXPECT_EQ(d.model.confirm(), c.refusal == nullptr);
    EXPECT_EQ(world.firm("Main", "iLastMes"), c.expected);
    if (!c.refusal) continue;
    ASSERT_TRUE(d.model.refusal());
    EXPECT_EQ(d.model.refusal()->field, Refusal::Field::Month);
    // A refusal leaves the settings file byte for byte as before.
    EXPECT_EQ(world.firmIniBytes(), before);
    ASSERT_EQ(world.ui.texts().size(), 1u);
    // The single message must begin with the refusal text; rfind at position 0 tests for the
    // prefix.
    EXPECT_EQ(world.ui.texts()[0].rfind(w(c.refusal), 0), 0u) << text::cp1251ToUtf8(world.ui.texts()[0]);
  }
}

// Both sides are made canonical so that a temporary directory reached through a link still
// compares equal.
TEST(ConditionsModelConfirm, ProgramDirectoryBecomesCurrent) {
  DialogWorld world;
  fs::current_path(fs::temp_directory_path());
  Shown d(world);
  d.model.confirm();
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(world.root));
}

// Removing FIRMA makes the settings write fail, and confirm throws IoError.
TEST(ConditionsModelConfirm, SettingsThatCannotBeWrittenEndWithAnErrorNamingTheFile) {
  DialogWorld world;
  fs::remove_all(world.root / "FIRMA");
  Shown d(world);
  EXPECT_THROW(d.model.confirm(), IoError);
}

// --- the payroll library's choice of kinds -------------------------------------

struct CallLog {
  // One log shared by the fake table and the fake library, so the order of their calls can be
  // compared.
  std::vector<std::string> calls;
};

// open and close switch the memory lookup's availability, so active() follows it. Any use of
// cursor throws, so the test fails if the model reads the table through it.
class FakeKindsTable : public tables::Table {
 public:
  explicit FakeKindsTable(CallLog& log, MemoryLookupSource& src) : log_(log), src_(src) {}
  const std::string& fileName() const override { return name_; }
  std::string directory() const override { return {}; }
  void open() override {
    log_.calls.push_back("open");
    src_.setAvailable(true);
  }
  void close() override {
    log_.calls.push_back("close");
    src_.setAvailable(false);
  }
  bool active() const override { return src_.available(); }
  xbase::Cursor& cursor() override { throw std::logic_error("no cursor in this test"); }
  int fieldWidth(std::string_view) const override { return 0; }

 private:
  CallLog& log_;
  MemoryLookupSource& src_;
  std::string name_ = "SPR_YDER.DBF";
};

// Only creation and kind selection are logged. Selection notes whether the kinds table was open
// and renames row 1, so the test can see that the lookups re-read afterwards; the other entry
// points do nothing and return zero.
class FakePayroll : public payroll::PayrollApi {
 public:
  FakePayroll(CallLog& log, MemoryLookupSource& kinds) : log_(log), kinds_(kinds) {}
  void keltaDataModCreat() override { log_.calls.push_back("KeltaDataModCreat"); }
  void keltaDataModDestroy() override {}
  void spisGoTo(int32_t) override {}
  void selectKodYder() override {
    log_.calls.push_back(std::string("SelectKodYder") + (kinds_.available() ? " (table open)" : ""));
    kinds_.rows()[1].columns[0] = w("Премия годовая");  // the library renamed a kind
  }
  void makeListSumNYOnHalf(int32_t, int32_t, bool, int32_t) override {}
  int32_t getListSumNY() override { return 0; }
  payroll::Money sumInHand(const std::string&) override { return 0; }
  payroll::Money sumYderHalfForKod(const std::string&, int32_t, int32_t, int32_t) override { return 0; }
  std::string zRegionName(const std::string&) override { return {}; }
  void callAskFile(const std::string&) override {}

 private:
  CallLog& log_;
  MemoryLookupSource& kinds_;
};

// The table must be closed before the library is created and selects kinds, and reopened
// afterwards. Both lookups whose stored code is PREM then show the renamed kind.
TEST(ConditionsModelKinds, LibraryChoosesKindsWithTheTableClosedAndTheLookupsShowItsChanges) {
  DialogWorld world;
  world.writeFirmIni("[Vedom]\niFilVidNY=1\nsVidNY=PREM\n[Bank]\nsVidIspList=PREM\n");
  Shown d(world);
  CallLog log;
  FakeKindsTable table(log, world.kinds);
  FakePayroll payroll(log, world.kinds);
  d.model.chooseKindsInLibrary(payroll, table);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"close", "KeltaDataModCreat", "SelectKodYder", "open"}));
  EXPECT_EQ(d.model.fields().vidNYKind.text, w("Премия годовая"));
  EXPECT_EQ(d.model.fields().ispVid.text, w("Премия годовая"));
}

// Job 0 shows every register group and the lists hide them. kodFirm and pathBank are shown in all
// three jobs, while fileName, sbB and kodFil are hidden in all three.
TEST(LayoutForJob, TheRegisterShowsEverythingItUsesTheListsOnlyPeopleAndPath) {
  DialogWorld world;
  for (int job : {0, 1, 2}) {
    Shown d(world, job);
    const Visibility& v = d.model.visibility();
    const bool reg = job == 0;
    EXPECT_EQ(v.reestr, reg);
    EXPECT_EQ(v.pPor, reg);
    EXPECT_EQ(v.mes, reg);
    EXPECT_EQ(v.half, reg);
    EXPECT_EQ(v.bik, reg);
    EXPECT_EQ(v.bikLookup, reg);
    EXPECT_EQ(v.sums, reg);
    EXPECT_EQ(v.vidNYLookup, reg);
    EXPECT_EQ(v.viewGroupYd, reg);
    EXPECT_EQ(v.inform, reg);
    EXPECT_TRUE(v.kodFirm);
    EXPECT_TRUE(v.pathBank);
    EXPECT_FALSE(v.fileName);
    EXPECT_FALSE(v.sbB);
    EXPECT_FALSE(v.kodFil);
  }
}

// The month and half groups follow showSums and the bank group follows showMesBik. Setting one
// flag and clearing the other swaps which groups are visible.
TEST(LayoutForJob, WhereTwoFlagsSetAGroupTheLaterDecides) {
  DialogWorld world;
  ConditionsModel m(world.env, world.ui, world.sources(), kStartDay);
  Layout l;
  l.showMesBik = true;
  l.showSums = false;
  m.applyLayout(l);
  EXPECT_FALSE(m.visibility().mes);
  EXPECT_FALSE(m.visibility().half);
  EXPECT_TRUE(m.visibility().bik);
  l.showMesBik = false;
  l.showSums = true;
  m.applyLayout(l);
  EXPECT_TRUE(m.visibility().mes);
  EXPECT_TRUE(m.visibility().half);
  EXPECT_FALSE(m.visibility().bik);
}

}  // namespace
}  // namespace kebank::dialog
