// Evaluation of parsed expressions, one record at a time.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/text/Calendar.h"
#include "platform/xbase/DayNumber.h"
#include "platform/xbase/ExprNodes.h"
#include "platform/xbase/FieldRead.h"

namespace kebank::xbase {

// Maps ASCII letters and the two byte ranges noted below to upper case; every other byte passes
// unchanged.
unsigned char upper866(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 0xA0 && c <= 0xAF) return static_cast<unsigned char>(c - 0x20);  // а..п
  if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x50);  // р..я
  return c;  // ё (0xF1) stays, as in the payroll engine's indexes
}

// The lower-case counterpart of upper866 over the matching ranges; other bytes pass unchanged.
unsigned char lower866(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  if (c >= 0x80 && c <= 0x8F) return static_cast<unsigned char>(c + 0x20);
  if (c >= 0x90 && c <= 0x9F) return static_cast<unsigned char>(c + 0x50);
  return c;  // Ё (0xF0) stays
}

// Compares the common prefix as unsigned bytes; when it matches, a shorter left side is less, but
// a longer left side counts as equal: "ABC" against "AB" gives 0, "AB" against "ABC" gives -1.
int compareExactOff(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  if (n) {
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c) return c < 0 ? -1 : 1;
  }
  return b.size() > a.size() ? -1 : 0;
}

namespace {

using Op = Expression::Node::Op;


// STR(): right-aligned, rounded half away from zero, '*' when it does not fit.
std::string formatStr(double v, int width, int dec) {
  // Width falls back to 10 when not positive and is capped at 255; decimals are held to 0..15.
  if (width <= 0) width = 10;
  if (width > 255) width = 255;
  if (dec < 0) dec = 0;
  if (dec > 15) dec = 15;
  if (!std::isfinite(v)) return std::string(static_cast<size_t>(width), '*');
  // Rounds the scaled magnitude, so halves go away from zero for both signs: -2.5 with no decimals
  // becomes "-3".
  const double scaled = std::round(std::fabs(v) * std::pow(10.0, dec));
  // From 1e18 on the value is shown as stars rather than converted to uint64.
  if (scaled >= 1e18) return std::string(static_cast<size_t>(width), '*');
  uint64_t m = static_cast<uint64_t>(scaled);
  std::string digits = std::to_string(m);
  if (dec > 0) {
    if (static_cast<int>(digits.size()) <= dec) digits.insert(0, static_cast<size_t>(dec + 1) - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(dec), 1, '.');
  }
  // A value that rounds to zero gets no minus sign.
  if (v < 0 && m != 0) digits.insert(0, 1, '-');
  if (static_cast<int>(digits.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

// CTOD in the German format: "dd.mm.yyyy" or "dd.mm.yy" (years 19yy).
int32_t ctod(std::string_view s) {
  // Skips leading blanks, then reads up to three digit runs of at most 4 digits; one character of
  // any kind ends a run, blanks before a run are skipped, and any other stray character gives 0.
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  for (; i < s.size() && k < 3; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (digits[k] >= 4) return 0;
      parts[k] = parts[k] * 10 + (c - '0');
      ++digits[k];
    } else if (digits[k] > 0) {
      ++k;
    } else if (c != ' ') {
      return 0;
    }
  }
  // Needs a third part with digits, e.g. "05.03." gives 0.
  if (k < 2 || digits[2] == 0) return 0;
  int year = parts[2];
  // One- or two-digit years become 19yy: "05.03.24" is 5 March 1924, "05.03.2024" is 2024.
  if (digits[2] <= 2) year += 1900;
  if (!calendar::isValidDate(year, parts[1], parts[0])) return 0;
  return calendar::dayNumber(year, parts[1], parts[0]);
}

std::string dtoc(int32_t day) {
  if (day == 0) return "  .  .  ";
  const calendar::YearMonthDay c = calendar::fromDayNumber(day);
  char buf[16];
  // Two-digit year kept in 00..99 even for negative years.
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", c.day, c.month, ((c.year % 100) + 100) % 100);
  return buf;
}

// NaN and infinities give 0 and magnitudes are capped at 1e9, so the int conversion is always
// defined; fractions are cut toward zero.
int toInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<int>(v);
}

}  // namespace

// Text fields and constants are viewed in place without copying; anything else is evaluated and
// its text moved into scratch, which must outlive the returned view.
std::string_view Expression::Node::textView(const EvalContext& ctx, std::string& scratch) const {
  if (op == Op::Field && fieldType == 'C') return std::string_view(ctx.record + offset, length);
  if (op == Op::Const) return constant.s;
  Value v;
  eval(ctx, v);
  scratch = std::move(v.s);
  return scratch;
}

double Expression::Node::number(const EvalContext& ctx) const {
  // Field bytes are parsed straight from the record; other nodes go through eval.
  if (op == Op::Field) return parseNumber(std::string_view(ctx.record + offset, length));
  if (op == Op::Const) return constant.n;
  Value v;
  eval(ctx, v);
  return v.n;
}

int32_t Expression::Node::date(const EvalContext& ctx) const {
  // Field bytes are read as yyyymmdd text; other nodes go through eval.
  if (op == Op::Field) return dayNumberFromDtos(std::string_view(ctx.record + offset, length));
  Value v;
  eval(ctx, v);
  return v.d;
}

bool Expression::Node::logical(const EvalContext& ctx) const {
  switch (op) {
    case Op::Const: return constant.b;
    case Op::Field: return parseLogical(std::string_view(ctx.record + offset, length));
    case Op::Not: return !kids[0]->logical(ctx);
    case Op::And: return kids[0]->logical(ctx) && kids[1]->logical(ctx);
    case Op::Or: return kids[0]->logical(ctx) || kids[1]->logical(ctx);
    // Reads the current record's flag byte; with no record it counts as not deleted.
    case Op::Deleted: return ctx.record && ctx.record[0] == '*';
    case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
      int c = 0;
      const Node& a = *kids[0];
      const Node& b = *kids[1];
      // The left operand's type decides how both sides are read and compared.
      switch (a.type) {
        case ValueType::Text: {
          std::string s1, s2;
          const std::string_view x = a.textView(ctx, s1), y = b.textView(ctx, s2);
          // == demands equal length and bytes; the other operators use compareExactOff's prefix
          // rule, so "ABC" = "AB" is true but "ABC" == "AB" is false.
          if (op == Op::ExactEq) return x == y;
          c = compareExactOff(x, y);
          break;
        }
        case ValueType::Number: {
          const double x = a.number(ctx), y = b.number(ctx);
          c = x < y ? -1 : x > y ? 1 : 0;
          break;
        }
        case ValueType::Date: {
          const int32_t x = a.date(ctx), y = b.date(ctx);
          c = x < y ? -1 : x > y ? 1 : 0;
          break;
        }
        case ValueType::Logical: {
          // Orders false before true.
          const int x = a.logical(ctx), y = b.logical(ctx);
          c = x - y;
          break;
        }
      }
      switch (op) {
        case Op::Eq: case Op::ExactEq: return c == 0;
        case Op::Ne: return c != 0;
        case Op::Lt: return c < 0;
        case Op::Gt: return c > 0;
        case Op::Le: return c <= 0;
        default: return c >= 0;
      }
    }
    case Op::Contains: {
      std::string s1, s2;
      const std::string_view x = kids[0]->textView(ctx, s1), y = kids[1]->textView(ctx, s2);
      return !x.empty() && y.find(x) != std::string_view::npos;  // "" $ y is false in xBase
    }
    case Op::Empty: {
      const Node& a = *kids[0];
      switch (a.type) {
        case ValueType::Text: {
          std::string s;
          // Text counts as empty when nothing is left after text::trimRight.
          return text::trimRight(a.textView(ctx, s)).empty();
        }
        case ValueType::Number: return a.number(ctx) == 0;
        case ValueType::Date: return a.date(ctx) == 0;
        case ValueType::Logical: return !a.logical(ctx);
      }
      return false;
    }
    // Only the chosen branch is evaluated.
    case Op::Iif: return kids[0]->logical(ctx) ? kids[1]->logical(ctx) : kids[2]->logical(ctx);
    default: {
      Value v;
      eval(ctx, v);
      return v.b;
    }
  }
}

void Expression::Node::eval(const EvalContext& ctx, Value& out) const {
  out.type = type;
  if (type == ValueType::Logical && op != Op::Iif) {
    out.b = logical(ctx);
    return;
  }
  switch (op) {
    case Op::Const: out = constant; return;
    case Op::Field:
      switch (fieldType) {
        case 'C': out.s.assign(ctx.record + offset, length); return;
        case 'N': out.n = number(ctx); return;
        case 'D': out.d = date(ctx); return;
        default: out.b = logical(ctx); return;
      }
    case Op::RecNo: out.n = ctx.recNo; return;
    case Op::Neg: out.n = -kids[0]->number(ctx); return;
    case Op::Add: case Op::Sub: {
      const Node& a = *kids[0];
      const Node& b = *kids[1];
      if (type == ValueType::Text) {
        std::string s1, s2;
        const std::string_view x = a.textView(ctx, s1), y = b.textView(ctx, s2);
        if (op == Op::Add) {
          out.s.assign(x);
          out.s.append(y);
        } else {  // trailing blanks of the left text move to the end
          const std::string_view xt = text::trimRight(x);
          out.s.assign(xt);
          out.s.append(y);
          // Example: "AB  " - "CD" gives "ABCD  ".
          out.s.append(x.size() - xt.size(), ' ');
        }
        return;
      }
      if (type == ValueType::Date) {
        // An empty date stays empty; a result outside the calendar is empty too.
        double day = 0;
        if (a.type == ValueType::Date) {
          const int32_t d = a.date(ctx);
          const double n = b.number(ctx);
          // Covers date + n, date - n and n + date; an empty date operand keeps the result empty.
          day = d == 0 ? 0 : d + (op == Op::Add ? n : -n);
        } else {
          const int32_t d = b.date(ctx);
          day = d == 0 ? 0 : d + a.number(ctx);
        }
        out.d = (std::isfinite(day) && day > -693593 && day < 2958466) ? static_cast<int32_t>(day) : 0;
        return;
      }
      if (a.type == ValueType::Date) {  // date - date
        // A number-typed subtraction with a date on the left is the difference in days.
        out.n = a.date(ctx) - b.date(ctx);
        return;
      }
      out.n = op == Op::Add ? a.number(ctx) + b.number(ctx) : a.number(ctx) - b.number(ctx);
      return;
    }
    case Op::Mul: out.n = kids[0]->number(ctx) * kids[1]->number(ctx); return;
    case Op::Div: {
      const double y = kids[1]->number(ctx);
      // Division by zero yields 0 rather than infinity or NaN.
      out.n = y == 0 ? 0 : kids[0]->number(ctx) / y;
      return;
    }
    case Op::Mod: {
      const double y = kids[1]->number(ctx);
      // A zero divisor yields 0 as with division.
      out.n = y == 0 ? 0 : std::fmod(kids[0]->number(ctx), y);
      return;
    }
    case Op::Upper: case Op::Lower: {
      std::string s;
      const std::string_view x = kids[0]->textView(ctx, s);
      // With keepCase set, UPPER and LOWER return their text unchanged.
      if (ctx.keepCase) {
        out.s.assign(x);
        return;
      }
      out.s.resize(x.size());
      for (size_t i = 0; i < x.size(); ++i) {
        const auto c = static_cast<unsigned char>(x[i]);
        out.s[i] = static_cast<char>(op == Op::Upper ? upper866(c) : lower866(c));
      }
      return;
    }
    case Op::RTrim: case Op::LTrim: case Op::AllTrim: {
      std::string s;
      std::string_view x = kids[0]->textView(ctx, s);
      if (op != Op::LTrim) x = text::trimRight(x);
      if (op != Op::RTrim) x = text::trimLeft(x);
      out.s.assign(x);
      return;
    }
    case Op::Substr: {
      std::string s;
      const std::string_view x = kids[0]->textView(ctx, s);
      const int len = static_cast<int>(x.size());
      int start = toInt(kids[1]->number(ctx));
      // Starts 0 and 1 both mean the first character; a negative start counts back from the end:
      // -2 on "ABCDE" starts at "D".
      if (start < 0) start = std::max(0, len + start);  // counted from the end
      else if (start > 0) --start;
      int count = kids.size() > 2 ? toInt(kids[2]->number(ctx)) : len;
      // A start past the end or a count that is not positive gives empty text.
      if (start >= len || count <= 0) {
        out.s.clear();
        return;
      }
      count = std::min(count, len - start);
      out.s.assign(x.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
      return;
    }
    case Op::Left: case Op::Right: {
      std::string s;
      const std::string_view x = kids[0]->textView(ctx, s);
      // The count is held to 0..length, so LEFT of "AB" by 5 is "AB" and a negative count gives
      // empty text.
      const int n = std::clamp(toInt(kids[1]->number(ctx)), 0, static_cast<int>(x.size()));
      out.s.assign(op == Op::Left ? x.substr(0, static_cast<size_t>(n)) : x.substr(x.size() - static_cast<size_t>(n)));
      return;
    }
    case Op::Str: {
      const Node& a = *kids[0];
      const double v = a.number(ctx);
      int w = 10, dec = 0;
      // Explicit arguments win; a bare field uses its own length and decimals; any other value
      // uses width 10, or 13 with 2 decimals when it has a fraction.
      if (kids.size() > 1) {
        w = toInt(kids[1]->number(ctx));
        dec = kids.size() > 2 ? toInt(kids[2]->number(ctx)) : 0;
      } else if (a.op == Op::Field) {
        w = static_cast<int>(a.length);
        dec = a.decimals;
      } else if (v != std::floor(v)) {
        dec = 2;
        w = 10 + 3;
      }
      out.s = formatStr(v, w, dec);
      return;
    }
    case Op::Val: {
      std::string s;
      out.n = parseNumber(kids[0]->textView(ctx, s));
      return;
    }
    case Op::Dtos: out.s = dtosFromDayNumber(kids[0]->date(ctx)); return;
    case Op::Dtoc: out.s = dtoc(kids[0]->date(ctx)); return;
    case Op::Ctod: {
      std::string s;
      out.d = ctod(kids[0]->textView(ctx, s));
      return;
    }
    case Op::Iif: {
      // Only the chosen branch is evaluated, and the result is given this node's type afterwards.
      kids[kids[0]->logical(ctx) ? 1 : 2]->eval(ctx, out);
      out.type = type;
      return;
    }
    case Op::Chr: {
      const int c = toInt(kids[0]->number(ctx));
      // The code is taken modulo 256 into 0..255, so -1 gives byte 255.
      out.s.assign(1, static_cast<char>(static_cast<unsigned char>(((c % 256) + 256) % 256)));
      return;
    }
    case Op::Len: {
      std::string s;
      out.n = static_cast<double>(kids[0]->textView(ctx, s).size());
      return;
    }
    // The count is held to 0..65535.
    case Op::Space: out.s.assign(static_cast<size_t>(std::clamp(toInt(kids[0]->number(ctx)), 0, 65535)), ' '); return;
    default: out.b = logical(ctx); return;
  }
}

namespace {
// True when UPPER or LOWER appears anywhere in the tree.
bool appliesCase(const Expression::Node& n) {
  if (n.op == Op::Upper || n.op == Op::Lower) return true;
  return std::any_of(n.kids.begin(), n.kids.end(), [](const auto& k) { return appliesCase(*k); });
}
}  // namespace

bool Expression::changesCase() const { return appliesCase(*root_); }

// True only when the root is UPPER and no further case change appears inside its argument.
bool Expression::upperOfWhole() const { return root_->op == Op::Upper && !appliesCase(*root_->kids[0]); }

}  // namespace kebank::xbase
