/*
 * Tests the report expression layer: case-insensitive ReportVariables, expression parsing and
 * evaluation, splitting cell text into literals and expressions, and value formatting. Evaluator
 * keeps one SymbolTable that each parse adds to. eval then maps every symbol variable to a
 * ReportVariables slot, wires an EvalContext with field lookup, the user-function hook, the line
 * number and fresh sums, and evaluates. Most cases compare the result's text.
 */
#include "platform/report/Expression.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/report/ReportVariables.h"
#include "platform/text/Calendar.h"
#include "platform/text/CodePage.h"

namespace kebank::reportengine {
namespace {

using text::w;

// Evaluates one expression against variables, a field table and a line number.
struct Evaluator {
  // Shared across eval calls, so names from earlier parses stay listed and slots must be rebuilt
  // each time.
  SymbolTable symbols;
  ReportVariables vars;
  std::vector<size_t> slots;
  std::map<std::pair<std::string, std::string>, Value> fieldValues;
  // An unknown alias/field pair yields a null Value; the nested-bracket case relies on that.
  FieldProvider fields = [this](const std::string& a, const std::string& f) {
    auto it = fieldValues.find({a, f});
    return it == fieldValues.end() ? Value() : it->second;
  };
  std::vector<std::string> calls;
  // Records each call as NAME(arg|arg) from the arguments' source text. Only TWICE sets a result;
  // any other name leaves result as it was, which comes back null.
  UserFunctionHandler user = [this](const std::string& name, const FunctionArgs& args, Value& result) {
    std::string c = name + "(";
    for (size_t i = 0; i < args.size(); ++i) c += (i ? "|" : "") + args.text(i);
    calls.push_back(c + ")");
    // Doubles the fixed amount: [x] + 1 with x = 1'5000 gives 2'5000, doubled to 5'0000.
    if (name == "TWICE") result = Value::money(args.value(0).asFixed() * 2);
  };
  std::vector<Value> sums;

  Value eval(const std::string& src, int64_t line = 0) {
    Expression e = Expression::parse(src, symbols);
    // Slot i must match the i-th name in symbols.variables, so the list is rebuilt in that order.
    slots.clear();
    for (const auto& n : symbols.variables) slots.push_back(vars.slot(n));
    EvalContext ctx;
    ctx.vars = &vars;
    ctx.varSlots = &slots;
    ctx.symbols = &symbols;
    ctx.fields = &fields;
    ctx.userFunction = &user;
    ctx.line = line;
    // One money zero per SUM in the table, so no total carries over between evaluations.
    sums.assign(symbols.sums.size(), Value::money(0));
    ctx.sums = &sums;
    return e.evaluate(ctx);
  }
  std::string text(const std::string& src, int64_t line = 0) { return eval(src, line).asText(); }
};

TEST(ReportVariables, NamesIgnoreCaseAndKeepTheLastValue) {
  ReportVariables v;
  v.setText("N_REESTR", "17");
  EXPECT_EQ(v.get("N_Reestr").asText(), "17");
  v.setInteger("n_reestr", 18);
  EXPECT_EQ(v.get("N_REESTR").kind(), Value::Kind::Integer);
  // The later setInteger under another case replaces the text value, kind included.
  EXPECT_EQ(v.get("N_REESTR").rawNumber(), 18);
  // Cyrillic names compare without case too.
  v.setText(w("Сумма"), "x");
  EXPECT_EQ(v.get(w("СУММА")).asText(), "x");
  EXPECT_FALSE(v.contains("Missing"));
  EXPECT_TRUE(v.get("Missing").isNull());
}

TEST(Expression, VariablesFieldsAndLineNumber) {
  Evaluator ev;
  // Money is fixed point with four decimals: 1234'5000 is 1234.50.
  ev.vars.setMoney("InHand", 1234'5000);
  ev.vars.setText("FamIO", w("Иванов И. И."));
  ev.fieldValues[{"ApTSpis", "TAB_N"}] = Value::text("00042");
  EXPECT_EQ(ev.eval("INHAND").asFixed(), 1234'5000);
  EXPECT_EQ(ev.text("[famio]"), w("Иванов И. И."));
  EXPECT_EQ(ev.text("DModSpis.ApTSpis.\"TAB_N\""), "00042");
  // LINE# reads ctx.line, with or without brackets and in any case.
  EXPECT_EQ(ev.text("[LINE#]", 7), "7");
  EXPECT_EQ(ev.text("line#", 3), "3");
  EXPECT_TRUE(ev.eval("NeverSet").isNull());
}

TEST(Expression, ArithmeticComparisonsAndText) {
  Evaluator ev;
  ev.vars.setInteger("RecCount", 5);
  ev.vars.setMoney("A", 10'5000);
  struct Case {
    const char* src;
    std::string expected;
  } cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"A * 2", "21"},
      {"A - 0.25", "10.25"},
      {"7 / 2", "3.5"},
      {"-A + 1", "-9.5"},
      {"'ab' + 'c'", "abc"},
      {"'it''s'", "it's"},
      {"[RecCount] - [LINE#] <= 0", "False"},
      {"[RecCount]- [LINE#] <= 5", "True"},
      {"A > 10", "True"},
      {"'10' = 10", "True"},
      {"'abc' <> 'abd'", "True"},
      {"'b' > 'a'", "True"},
      {"1 = 1 and not (2 < 1)", "True"},
      {"1 = 2 or 3 >= 4", "False"},
  };
  for (const auto& c : cases) EXPECT_EQ(ev.text(c.src, 3), c.expected) << c.src;
}

TEST(Expression, IfEvaluatesOnlyTheChosenBranch) {
  Evaluator ev;
  ev.fieldValues[{"ApTSpis", "MAN"}] = Value::boolean(true);
  EXPECT_EQ(ev.text(w("IF([DModSpis.ApTSpis.\"MAN\"], 'М', Other(1))")), w("М"));
  // No recorded call shows that Other(1), in the branch not taken, never reached the handler.
  EXPECT_TRUE(ev.calls.empty());
  ev.fieldValues[{"ApTSpis", "MAN"}] = Value::boolean(false);
  EXPECT_EQ(ev.text("if([DModSpis.ApTSpis.\"MAN\"], 'M', 'F')"), "F");
  // Nested brackets compare a field with a number; a missing field counts as empty.
  EXPECT_EQ(ev.text("[[DModSpis.ApTAnk.\"INDEX\"]<>1]"), "True");
  ev.fieldValues[{"ApTAnk", "INDEX"}] = Value::integer(1);
  EXPECT_EQ(ev.text("[[DModSpis.ApTAnk.\"INDEX\"]<>1]"), "False");
}

TEST(Expression, UserFunctionsGetTheUpperCasedNameAndTheirArguments) {
  Evaluator ev;
  ev.vars.setMoney("X", 1'5000);
  EXPECT_EQ(ev.eval("Twice([x] + 1)").asFixed(), 5'0000);
  EXPECT_TRUE(ev.eval("Unknown_Fn(15, 'a')").isNull());  // left untouched: no value
  ASSERT_EQ(ev.calls.size(), 2u);
  EXPECT_EQ(ev.calls[0], "TWICE([x] + 1)");
  EXPECT_EQ(ev.calls[1], "UNKNOWN_FN(15|'a')");
}

TEST(Expression, ErrorsNameTheText) {
  Evaluator ev;
  // Each message must contain the offending source text.
  for (const char* bad : {"1 +", "IF(1, 2)", "SUM()", "'open", "(1", "[1", "a b", "1 $ 2"}) {
    try {
      ev.eval(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const ReportError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ev.eval("1 / 0"), ReportError);
  EXPECT_THROW(parseCellText("total [SUM(x)", ev.symbols), ReportError);
}

TEST(CellText, SplitsLiteralsAndNestedExpressions) {
  SymbolTable sym;
  // Literal, expression, literal, expression. The one SUM is listed once; its argument's InHand
  // and the later A are the two variables.
  const auto parts = parseCellText(w("от \"    \" [Sum_Propis([SUM(InHand)])] и [A]"), sym);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].literal, w("от \"    \" "));
  EXPECT_FALSE(parts[1].expr.empty());
  EXPECT_EQ(parts[2].literal, w(" и "));
  EXPECT_EQ(sym.sums.size(), 1u);
  EXPECT_EQ(sym.variables.size(), 2u);  // InHand, A
}

TEST(Formats, MoneyDatesAndZeroBlank) {
  struct Case {
    Value v;
    FormatKind f;
    bool zeroBlank;
    std::string expected;
  } cases[] = {
      {Value::money(1234'5000), FormatKind::Money, false, "1 234,50"},
      {Value::money(1234567'8949), FormatKind::Money, false, "1 234 567,89"},
      {Value::money(50), FormatKind::Money, false, "0,01"},
      {Value::money(-15'3000), FormatKind::Money, false, "-15,30"},
      {Value::money(-40), FormatKind::Money, false, "0,00"},
      {Value::integer(5), FormatKind::Money, false, "5,00"},
      {Value::money(0), FormatKind::Money, false, "0,00"},
      {Value::money(0), FormatKind::Money, true, ""},
      {Value::date(calendar::dayNumber(2012, 2, 29)), FormatKind::DateShort, false, "29.02.2012"},
      {Value::date(0), FormatKind::DateShort, true, ""},
      {Value::date(0), FormatKind::DateShort, false, "30.12.1899"},
      {Value::integer(calendar::dayNumber(2026, 12, 13)), FormatKind::DateLong, false, w("13 декабря 2026 г.")},
      {Value::integer(calendar::dayNumber(2010, 1, 1)), FormatKind::DateShort, false, "01.01.2010"},
      {Value::text(""), FormatKind::None, true, ""},
      {Value(), FormatKind::Money, false, ""},
      {Value::money(12'5000), FormatKind::None, false, "12.5"},
      {Value::boolean(true), FormatKind::None, false, "True"},
  };
  // The expected text serves as the failure message.
  for (const auto& c : cases) EXPECT_EQ(formatValue(c.v, c.f, c.zeroBlank), c.expected) << c.expected;
}

}  // namespace
}  // namespace kebank::reportengine
