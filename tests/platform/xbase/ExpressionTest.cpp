// The expression language: filters as the fixture engine applied them, the
// operators and functions on a record of known values, and parse errors.
#include <gtest/gtest.h>

#include "platform/text/CodePage.h"
#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/Expression.h"
#include "TestData.h"

namespace kebank::xbase {
namespace {
using namespace testing;

// Same loop as in the file-order walk, but here the filter and the active index decide which
// records skip visits and in what order.
std::vector<uint32_t> walkFiltered(Cursor& c) {
  std::vector<uint32_t> v;
  for (c.goTop(); !c.eof(); c.skip()) v.push_back(c.recNo());
  return v;
}

TEST(Filter, VisitsWhatTheFixtureEngineVisited) {
  auto c = Cursor::open(fixture("SPIS.DBF"));
  c->openIndex(fixture("spis_fio.ntx"));
  // Order 1 is the index just opened, so the walk runs in that index's key order, which is the
  // order the expected lists are in.
  c->setOrder(1);
  for (const auto& line : readLines(expected("filters.txt"))) {
    const auto f = splitTabs(line);
    ASSERT_EQ(f.size(), 3u);
    SCOPED_TRACE(f[2]);
    const auto want = readNumbers(expected("filter-" + f[0] + ".txt"));
    // As stored (866 bytes), translation off.
    c->setTranslate(false);
    // Column 1 holds the filter's stored 866 bytes in hex; column 2 holds the same filter as UTF-8
    // text, converted to Windows-1251 below.
    c->setFilter(fromHex(f[1]));
    EXPECT_EQ(walkFiltered(*c), want);
    EXPECT_EQ(c->count(), want.size());
    // The same filter written in Windows-1251 with translation on.
    c->setTranslate(true);
    c->setFilter(text::utf8ToCp1251(f[2]));
    EXPECT_EQ(walkFiltered(*c), want);
  }
  // An empty filter removes filtering, so count gives every live record reached through the index.
  c->setFilter("");
  EXPECT_EQ(c->count(), 2918u);
}

TEST(Filter, CountKeepsThePosition) {
  auto c = Cursor::open(fixture("SPIS.DBF"));
  c->setFilter("INSERT = 1");
  c->goTo(2);
  // count walks the records, yet the position must come back to record 2 afterwards.
  EXPECT_EQ(c->count(), readNumbers(expected("filter-2.txt")).size());
  EXPECT_EQ(c->recNo(), 2u);
}

TEST(Filter, FaultsNameTheirPosition) {
  auto c = Cursor::open(fixture("SPIS.DBF"));
  c->setFilter("INSERT = 1");
  // Positions count characters from 1. "SHOP = " fails at 8, one past its last character; "SHOP =
  // 1" fails at 6, the operator between a text field and a number.
  struct Case {
    const char* expr;
    const char* startsWith;
  } cases[] = {
      {"SHOP = ", "Invalid Query Expression at position 8"},
      {"NOSUCH = 1", "Invalid Query Expression at position 1: unknown field NOSUCH"},
      {"SHOP = 1", "Invalid Query Expression at position 6"},
      {"INSERT", "Invalid Query Expression at position 1: the expression is not logical"},
      {"SHOP", "Invalid Query Expression at position 1: the expression is not logical"},
      {"(1=1", "Invalid Query Expression at position 5"},
      {"SHOP = \"3", "Invalid Query Expression at position 8"},
      {"UPPER(1) = \"A\"", "Invalid Query Expression at position 7"},
      {"NOFUNC(SHOP)", "Invalid Query Expression at position 1: unknown function NOFUNC"},
      {"1 = 1 1", "Invalid Query Expression at position 7"},
      {"SUBSTR(SHOP) = \"1\"", "Invalid Query Expression at position 1"},
      {"SHOP = \"1\" .AND. 5", "Invalid Query Expression at position 18"},
      {"SHOP ^ 2", "Invalid Query Expression at position 6"},
  };
  for (const auto& k : cases) {
    try {
      c->setFilter(k.expr);
      ADD_FAILURE() << k.expr << " was accepted";
    } catch (const XbaseError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(k.startsWith, 0), 0u) << k.expr << " -> " << e.what();
    }
  }
  // Every refusal above left the filter set before the loop in place.
  EXPECT_EQ(c->filter(), "INSERT = 1");  // a refused filter leaves the old one
}

TEST(Filter, NestingIsBounded) {
  auto c = Cursor::open(fixture("SHOP.DBF"));
  auto nested = [](int n) { return std::string(static_cast<size_t>(n), '(') + "1=1" + std::string(static_cast<size_t>(n), ')'); };
  auto chain = [](int n) {
    std::string s = "1";
    for (int i = 0; i < n; ++i) s += "+1";
    return s + " > 0";
  };
  // 50 levels of brackets and a chain of 150 additions are within the bound.
  EXPECT_NO_THROW(c->setFilter(nested(50)));
  EXPECT_NO_THROW(c->setFilter(chain(150)));
  // Both accepted filters are true for every record, so count gives all 17 live records of SHOP.
  EXPECT_EQ(c->count(), 17u);
  // 5000 brackets, 5000 chained additions and 5000 leading '!' are each refused with the depth
  // message instead of being parsed.
  for (const std::string& deep : {nested(5000), chain(5000), std::string(5000, '!') + ".T."}) {
    try {
      c->setFilter(deep);
      ADD_FAILURE() << "accepted";
    } catch (const XbaseError& e) {
      EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
  }
}

// The fixture table has a single record: T is "Abc" padded to 10, N is 12.5, D is day 45352, L is
// true, E is left blank, and Y holds four 866 letters.
class ExpressionOnARecord : public ::testing::Test {
 protected:
  void SetUp() override {
    auto w = DbfWriter::create(dir.file("E.DBF"), {{"T", 'C', 10, 0},
                                                   {"N", 'N', 8, 2},
                                                   {"D", 'D', 8, 0},
                                                   {"L", 'L', 1, 0},
                                                   {"E", 'C', 5, 0},
                                                   {"Y", 'C', 4, 0}});
    w->appendBlank();
    w->setText(0, "Abc");
    w->setScaled(1, 125, 1);
    w->setDate(2, 45352);  // 01.03.2024
    w->setLogical(3, true);
    w->setText(5, text::utf8ToCp866("ёжик"));
    w->close();
    cursor = Cursor::open(dir.file("E.DBF"));
    cursor->goTo(1);
  }
  // With only one record, a count of 1 means the expression is true for it and 0 means false.
  bool holds(const std::string& expr) {
    cursor->setFilter(expr);
    return cursor->count() == 1;
  }
  TempDir dir;
  std::unique_ptr<Cursor> cursor;
};

TEST_F(ExpressionOnARecord, OperatorsAndFunctions) {
  const char* trueOnes[] = {
      // Text comparison, SET EXACT OFF.
      "T = \"Ab\"", "T = \"\"", "T = 'Abc'", "T = [Abc       ]", "T >= \"Ab\"", "T <= \"Ab\"",
      "\"Ab\" < T", "T # \"X\"", "T != \"X\"", "T <> \"B\"", "TRIM(T) == \"Abc\"", "\"b\" $ T",
      "T + \"x\" = \"Abc       x\"", "T - \"x\" = \"Abcx\"",
      // Numbers.
      "N = 12.5", "N > 12", "N * 2 = 25", "N / 5 = 2.5", "-N < 0", "N % 5 = 2.5", "1 + 2 * 3 = 7", "(1 + 2) * 3 = 9",
      "VAL(\"12.5\") = N", "RECNO() = 1", "LEN(T) = 10", "N / 0 = 0",
      // Dates.
      "D = CTOD(\"01.03.2024\")", "D = CTOD(\"01.03.24\") + 365 * 100 + 25", "DTOS(D) = \"20240301\"",
      "DTOC(D) = \"01.03.24\"", "D + 1 > D", "D - CTOD(\"29.02.2024\") = 1", "EMPTY(CTOD(\"\"))",
      "EMPTY(CTOD(\"31.02.2024\"))",
      // Logical values.
      "L", "L .AND. .T.", ".F. .OR. L", ".NOT. .NOT. L", "!(!L)", "L = .T.", ".not. DELETED()",
      // Functions.
      "EMPTY(E)", ".NOT. EMPTY(T)", "UPPER(T) == \"ABC       \"", "LOWER(TRIM(T)) == \"abc\"",
      "SUBSTR(T, 2, 2) == \"bc\"", "SUBSTR(T, 2) == \"bc       \"", "SUBSTR(TRIM(T), -1) == \"c\"",
      "LEFT(T, 2) == \"Ab\"", "RIGHT(ALLTRIM(T), 1) == \"c\"", "LTRIM(\"  x\") == \"x\"", "RTRIM(\"x  \") == \"x\"",
      "STR(N) == \"   12.50\"", "STR(N, 5) == \"   13\"", "STR(N, 6, 1) == \"  12.5\"", "STR(-2.5, 3) == \" -3\"",
      "STR(123456, 3) == \"***\"", "IIF(L, \"y\", \"n\") = \"y\"", "IIF(.F., 1, 2) = 2", "CHR(65) == \"A\"",
      "SPACE(2) == \"  \"",
      // Code page 866 letter case: ё keeps its case, as in the payroll engine's indexes.
      "UPPER(CHR(160)) == CHR(128)", "UPPER(CHR(239)) == CHR(159)", "UPPER(CHR(241)) == CHR(241)",
      "LOWER(CHR(240)) == CHR(240)", "UPPER(Y) == CHR(241) + CHR(134) + CHR(136) + CHR(138)",
  };
  for (const char* e : trueOnes) EXPECT_TRUE(holds(e)) << e;
  // An empty left operand of $ is not found in T, and "==" against the untrimmed T fails.
  const char* falseOnes[] = {
      "T = \"Abc       x\"", "T == \"Abc\"", "T <> \"Ab\"", "T > \"Ab\"", "T < \"Ab\"", "\"Ab\" = T", "\"x\" $ T",
      "N < 12", "\"\" $ T", "!L", "L .AND. .F.", "EMPTY(T)", "DELETED()", "EMPTY(D)", "IIF(L, .F., .T.)",
  };
  for (const char* e : falseOnes) EXPECT_FALSE(holds(e)) << e;
}

// Each case below parses its leading number and stops at the first character outside it; "1.2.3"
// stops at the second point.
TEST_F(ExpressionOnARecord, ValReadsOnlyWhatXbaseReads) {
  // Leading blanks, a sign, digits and one point, up to the first other
  // character; an exponent, "inf" or "nan" is no number.
  const char* trueOnes[] = {
      "VAL(\"1e5\") = 1",     "VAL(\"1E+5\") = 1",      "VAL(\"inf\") = 0",      "VAL(\"-INF\") = 0",
      "VAL(\"nan\") = 0",     "VAL(\"infinity\") = 0",  "VAL(\"  -12.5x\") = -12.5", "VAL(\"+3\") = 3",
      "VAL(\"1.2.3\") = 1.2", "VAL(\"\") = 0",           "VAL(\"- 5\") = 0",      "VAL(\".5\") = 0.5",
      "VAL(\"0x1F\") = 0",    "VAL(\"12 34\") = 12",    "VAL(\"2.5e-1\") = 2.5", "VAL(\"1e999\") = 1",
  };
  for (const char* e : trueOnes) EXPECT_TRUE(holds(e)) << e;
}

}  // namespace
}  // namespace kebank::xbase
