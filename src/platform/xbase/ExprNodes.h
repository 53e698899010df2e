// The parsed form of an expression: one node per operator, function,
// field or literal. The parser checks every operand's type, so evaluation
// never meets a mismatch.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/Expression.h"

namespace kebank::xbase {

struct Expression::Node {
  enum class Op {
    Const, Field, RecNo, Deleted,
    Not, And, Or, Neg,
    Eq, ExactEq, Ne, Lt, Gt, Le, Ge, Contains,
    Add, Sub, Mul, Div, Mod,
    Upper, Lower, RTrim, LTrim, AllTrim, Substr, Left, Right, Str, Val, Dtos, Ctod, Dtoc,
    Iif, Empty, Chr, Len, Space,
  };
  Op op = Op::Const;
  ValueType type = ValueType::Logical;
  size_t pos = 0;
  std::vector<std::unique_ptr<Node>> kids;
  Value constant;          // Const
  uint32_t offset = 0;     // Field: place in the record
  uint32_t length = 0;
  char fieldType = 'C';
  int decimals = 0;        // Field (N), Str default
  int width = -1;          // text width when known without evaluating; -1 otherwise
  int depth = 1;           // levels of the tree below and including this node

  void eval(const EvalContext& ctx, Value& out) const;
  // Text result without copying where possible (fields, literals).
  std::string_view textView(const EvalContext& ctx, std::string& scratch) const;
  double number(const EvalContext& ctx) const;
  int32_t date(const EvalContext& ctx) const;
  bool logical(const EvalContext& ctx) const;
};

// SET EXACT OFF comparison of texts: < 0, 0, > 0. Only as many bytes as b
// has are compared; an a shorter than b (and equal so far) comes first.
int compareExactOff(std::string_view a, std::string_view b);

}  // namespace kebank::xbase
