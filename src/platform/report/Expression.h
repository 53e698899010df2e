// Report expressions: the text inside [ ] in a cell, and the conditions of a
// template's rules. Parsed once per template into a tree; evaluated per row.
//
//   expr     := or
//   or       := and { OR and }          and := not { AND not }
//   not      := NOT not | compare       compare := sum [ (= <> < > <= >=) sum ]
//   sum      := product { (+ | -) product }
//   product  := unary { (* | /) unary } unary := - unary | primary
//   primary  := number | 'text' | [ expr ] | ( expr ) | LINE# | PAGE# | TOTALPAGES#
//             | name [ ( expr { , expr } ) ]          variable or function
//             | name . name . "FIELD"                  table field
//
// LINE# is the running number of the printed data row, PAGE# the number of
// the page being laid out and TOTALPAGES# the number of pages of the whole
// report (known only at its end: the engine lays out cells that use it last).
// Names, keywords and function names compare without letter case. SUM(e)
// totals e over the master data rows; IF(c, a, b) evaluates only the branch
// chosen. Other function names go to the user-function handler, which gets
// the upper-cased name and the arguments (as text and evaluable); a name the
// handler leaves alone gives a null value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/Errors.h"
#include "platform/report/Value.h"

namespace kebank::reportengine {

class ReportVariables;

// A template that cannot be read or an expression that cannot be parsed or
// evaluated. The message is Windows-1251 and names the place.
struct ReportError : KeBankError {
  using KeBankError::KeBankError;
};

// Table fields: (table component as written, e.g. "ApTSpis"; field name) ->
// value. Give texts in Windows-1251, dates as Value::date (an empty date as
// day 0, which a zero-blank format prints empty), logicals as booleans and
// numbers as integers or money, so that formats and comparisons apply.
using FieldProvider = std::function<Value(const std::string& alias, const std::string& field)>;

struct ExprNode;
struct EvalContext;

// Arguments of a user function: their source text and their value on demand.
class FunctionArgs {
 public:
  FunctionArgs(const std::vector<std::unique_ptr<ExprNode>>& nodes, const std::vector<std::string>& texts,
               const EvalContext& ctx)
      : nodes_(nodes), texts_(texts), ctx_(ctx) {}
  size_t size() const { return nodes_.size(); }
  const std::string& text(size_t i) const { return texts_[i]; }
  Value value(size_t i) const;

 private:
  const std::vector<std::unique_ptr<ExprNode>>& nodes_;
  const std::vector<std::string>& texts_;
  const EvalContext& ctx_;
};

// name is upper-cased. Set result to give the function a value; leave it
// untouched to keep the engine's own meaning (a null value).
using UserFunctionHandler = std::function<void(const std::string& name, const FunctionArgs& args, Value& result)>;

// Names an expression set refers to, collected while parsing, so that one
// prepare binds them once.
struct SymbolTable {
  std::vector<std::string> variables;                      // as first written
  std::vector<std::pair<std::string, std::string>> fields;  // alias, field
  std::vector<const ExprNode*> sums;                        // argument of each SUM
  int totalPagesUses = 0;                                    // TOTALPAGES# seen so far
  int variableId(std::string_view name);
  int fieldId(const std::string& alias, const std::string& field);
};

// What an evaluation sees: bound variable slots, fields, the running line
// number and the SUM totals.
struct EvalContext {
  const ReportVariables* vars = nullptr;
  const std::vector<size_t>* varSlots = nullptr;  // SymbolTable::variables -> ReportVariables slot
  const SymbolTable* symbols = nullptr;
  const FieldProvider* fields = nullptr;
  const UserFunctionHandler* userFunction = nullptr;
  int64_t line = 0;
  int64_t page = 0, totalPages = 0;
  const std::vector<Value>* sums = nullptr;  // by SymbolTable::sums index
};

class Expression {
 public:
  Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  ~Expression();

  // Parses src; throws ReportError naming the text and the position.
  static Expression parse(std::string_view src, SymbolTable& symbols);
  bool empty() const { return !root_; }
  Value evaluate(const EvalContext& ctx) const;
  const ExprNode* root() const { return root_.get(); }

 private:
  std::unique_ptr<ExprNode> root_;
};

// Cell text: literal pieces and [expressions] in their order.
struct CellTextPart {
  std::string literal;   // used when expr is empty
  Expression expr;
};
std::vector<CellTextPart> parseCellText(std::string_view text, SymbolTable& symbols);

Value evaluateNode(const ExprNode& n, const EvalContext& ctx);

}  // namespace kebank::reportengine
