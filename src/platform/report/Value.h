// The values that report expressions and report variables hold: text
// (Windows-1251), integer, boolean, money (int64 ten-thousandths of a rouble)
// and date (whole days from 30 Dec 1899). No floating point: quotients and
// fractional literals are money-like fixed point with four decimals.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text/MoneyText.h"

namespace kebank::reportengine {

class Value {
 public:
  enum class Kind { Null, Text, Integer, Boolean, Money, Date };

  Value() = default;
  static Value text(std::string s);
  static Value integer(int64_t v);
  static Value boolean(bool v);
  static Value money(int64_t tenThousandths);
  static Value date(int32_t dayNumber);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isNumeric() const;  // integer, boolean, money or date

  const std::string& textValue() const { return text_; }  // empty unless Text
  int64_t rawNumber() const { return num_; }               // as stored, by kind

  // Conversions used by operators and formats.
  // Fixed point with four decimals: integer 5 -> 50000, money as is, date as
  // its day number * 10000, boolean 1/0, text parsed ("12,5" or "12.5"), null 0.
  int64_t asFixed() const;
  bool asBool() const;       // numbers: non-zero; text: "True", "T" or "1" (any case)
  std::string asText() const;  // unformatted display text (see formatPlain)
  bool isZero() const;       // zero number, empty text or null

 private:
  Kind kind_ = Kind::Null;
  int64_t num_ = 0;
  std::string text_;
};

// Parses a decimal text ("-1 234,56", "12.5") into four-decimal fixed point.
// Returns false when the text is not a number.
using text::parseFixed;

// Display formats of a cell value.
// DateLong: the Russian long date, "13 декабря 2026 г." (calendar::longDate).
enum class FormatKind { None, Money, DateShort, DateLong };

// Money: two decimals rounded half away from zero, "," as decimal separator,
// thousands grouped by a blank ("1 234,50", "-0,05").
using text::formatMoney;
// "dd.mm.yyyy" of a day number.
std::string formatDateShort(int32_t day);
// A value as the cell shows it under a format; zeroBlank turns a zero (or
// empty date) into an empty text.
std::string formatValue(const Value& v, FormatKind f, bool zeroBlank);

}  // namespace kebank::reportengine
