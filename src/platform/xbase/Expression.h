// The xBase expression language of filters and index keys, parsed once into
// a tree and evaluated per record.
//
// Values are text (bytes in the table's code page), numbers (double, as in
// xBase; amounts of money never pass through this language), dates (day
// numbers, 0 = empty) and logical values. Text comparison follows SET EXACT
// OFF: `a = b` compares only as many bytes as b has (an empty b matches
// everything), `==` wants identical bytes. Bytes compare as unsigned values.
//
// CHR(n) gives the byte n as stored in the table (never translated), so a
// caller can write any byte without quoting problems.
//
// UPPER and LOWER follow the DOS 866 rules of the payroll product's engine:
// Latin a-z and Cyrillic а-я change case, ё (0xF1) and Ё (0xF0) stay as they
// are, so keys we build sort as the product's own indexes do. An index built
// by another engine may follow that engine's rule: evaluated with keepCase,
// an expression gives the text its keys were made of, before any rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/Errors.h"

namespace kebank::xbase {

struct DbfHeader;

enum class ValueType : uint8_t { Text, Number, Date, Logical };

struct Value {
  ValueType type = ValueType::Logical;
  bool b = false;
  double n = 0;
  int32_t d = 0;
  std::string s;
};

// The record an expression is evaluated on.
struct EvalContext {
  const char* record = nullptr;  // recordLength bytes, deletion flag first
  uint32_t recNo = 0;
  bool keepCase = false;         // UPPER and LOWER give their text as it is
};

// A fault found while parsing: what and where (1-based character position).
struct ExprError : KeBankError {
  ExprError(size_t position, const std::string& what) : KeBankError(what), position(position) {}
  size_t position;
};

struct ParseOptions {
  // Text literals are Windows-1251 and are turned into code page 866 (the
  // table's) when parsed: the cursor translates what it reads.
  bool literalsFrom1251 = false;
};

class Expression {
 public:
  // Parses text against the table's fields. Throws ExprError.
  static std::unique_ptr<Expression> parse(std::string_view text, const DbfHeader& table, ParseOptions opt = {});
  ~Expression();

  ValueType type() const;
  // Bytes of a text result when the fields' declared widths fix it for every
  // record (fields, literals and the functions of fixed width over them);
  // -1 when it depends on the data (TRIM) or the type is not text. A date
  // key is 8 bytes, a logical key 1.
  int keyWidth() const;
  const std::string& text() const { return text_; }
  // UPPER or LOWER is applied somewhere: the value depends on a case rule.
  bool changesCase() const;
  // The value is one UPPER over text that no other case function touches,
  // so that any case rule gives it by mapping the bytes of that text.
  bool upperOfWhole() const;
  void eval(const EvalContext& ctx, Value& out) const;
  bool evalLogical(const EvalContext& ctx) const;  // false unless logical and true
  // The value as an index key: text as is, a date as "yyyymmdd", a logical
  // value as "T"/"F".
  void evalKey(const EvalContext& ctx, std::string& out) const;

  struct Node;

 private:
  Expression() = default;
  std::string text_;
  std::unique_ptr<Node> root_;
};

// Case rules of code page 866 as the payroll engine applies them.
unsigned char upper866(unsigned char c);
unsigned char lower866(unsigned char c);

}  // namespace kebank::xbase
