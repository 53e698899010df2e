/*
 * A tagged value with one kind: text, integer, boolean, money, date or null. Every kind but text
 * keeps its number in num_. Money is fixed point with four decimals (kScale), and asFixed brings
 * other kinds to that scale. asText and formatValue turn values into printed text.
 */
#include "platform/report/Value.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text/Calendar.h"
#include "platform/text/CodePage.h"

namespace kebank::reportengine {

namespace {
constexpr int64_t kScale = 10000;
}  // namespace

Value Value::text(std::string s) {
  Value v;
  v.kind_ = Kind::Text;
  v.text_ = std::move(s);
  return v;
}
Value Value::integer(int64_t n) {
  Value v;
  v.kind_ = Kind::Integer;
  v.num_ = n;
  return v;
}
Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Boolean;
  v.num_ = b ? 1 : 0;
  return v;
}
Value Value::money(int64_t m) {
  Value v;
  v.kind_ = Kind::Money;
  v.num_ = m;
  return v;
}
Value Value::date(int32_t d) {
  Value v;
  v.kind_ = Kind::Date;
  v.num_ = d;
  return v;
}

bool Value::isNumeric() const {
  return kind_ == Kind::Integer || kind_ == Kind::Boolean || kind_ == Kind::Money || kind_ == Kind::Date;
}

int64_t Value::asFixed() const {
  switch (kind_) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Date:
      // Integer 3 becomes 30000, i.e. 3.0000 in money scale.
      return num_ * kScale;
    case Kind::Money:
      return num_;
    case Kind::Text: {
      int64_t f = 0;
      // Text that parseFixed rejects counts as 0.
      return parseFixed(text_, f) ? f : 0;
    }
    case Kind::Null:
      break;
  }
  return 0;
}

bool Value::asBool() const {
  if (kind_ == Kind::Text) {
    const std::string u = text::upper1251(text_);
    // Case-insensitive, so "true" and "t" hold, while "yes" or "2" do not.
    return u == "TRUE" || u == "T" || u == "1";
  }
  return kind_ != Kind::Null && num_ != 0;
}

bool Value::isZero() const {
  if (kind_ == Kind::Null) return true;
  if (kind_ == Kind::Text) return text_.empty();
  return num_ == 0;
}

std::string Value::asText() const {
  switch (kind_) {
    case Kind::Text:
      return text_;
    case Kind::Integer:
      return std::to_string(num_);
    case Kind::Boolean:
      return num_ ? "True" : "False";
    case Kind::Date:
      return formatDateShort(static_cast<int32_t>(num_));
    case Kind::Money: {
      // Shortest plain decimal with "." (the process-wide decimal separator).
      const uint64_t a = num_ < 0 ? 0 - static_cast<uint64_t>(num_) : static_cast<uint64_t>(num_);
      std::string s = std::to_string(a / kScale);
      uint64_t f = a % kScale;
      if (f) {
        // Adding kScale pads the fraction to four digits. For -12500: a = 12500, so 1 and 2500;
        // "12500" gives "2500", trimmed to "25", and the result is "-1.25".
        std::string fs = std::to_string(f + kScale).substr(1);
        while (!fs.empty() && fs.back() == '0') fs.pop_back();
        s += "." + fs;
      }
      return num_ < 0 ? "-" + s : s;
    }
    case Kind::Null:
      break;
  }
  return {};
}

std::string formatDateShort(int32_t day) {
  const calendar::YearMonthDay ymd = calendar::fromDayNumber(day);
  char b[32];
  // The date prints as DD.MM.YYYY.
  std::snprintf(b, sizeof b, "%02d.%02d.%04d", ymd.day, ymd.month, ymd.year);
  return b;
}

std::string formatValue(const Value& v, FormatKind f, bool zeroBlank) {
  if (v.isNull()) return {};
  // Under zeroBlank, empty text and numeric zero both print as nothing.
  if (zeroBlank && v.isZero()) return {};
  switch (f) {
    case FormatKind::Money:
      if (v.kind() == Value::Kind::Text) {
        int64_t x = 0;
        // Text that parses as a number is formatted as money. Other text prints unchanged.
        return parseFixed(v.textValue(), x) ? formatMoney(x) : v.textValue();
      }
      return formatMoney(v.asFixed());
    case FormatKind::DateShort:
    case FormatKind::DateLong: {
      if (v.kind() == Value::Kind::Text) return v.textValue();
      // Money holds days times 10000 here, so it is scaled down to a day number. Integer and
      // boolean values are taken as day numbers as they stand.
      const int32_t day = static_cast<int32_t>(v.kind() == Value::Kind::Money ? v.rawNumber() / 10000 : v.rawNumber());
      return f == FormatKind::DateShort ? formatDateShort(day) : calendar::longDate(day);
    }
    case FormatKind::None:
      break;
  }
  return v.asText();
}

}  // namespace kebank::reportengine
