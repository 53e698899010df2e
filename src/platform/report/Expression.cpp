// Parser and evaluator of report expressions (grammar in Expression.h).
#include "platform/report/Expression.h"

#include <cctype>

#include "platform/report/ReportVariables.h"
#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"

namespace kebank::reportengine {

// Literal also covers TRUE and FALSE. Sum, If and Call come from a name followed by an argument
// list, and Field comes from a dotted name.
enum class NodeKind { Literal, Variable, LineNo, PageNo, TotalPages, Field, Sum, If, Call, Neg, Not, Binary };
enum class Op { Add, Sub, Mul, Div, Eq, Ne, Lt, Gt, Le, Ge, And, Or };

// The fields used depend on kind: literal for Literal, id for Variable, Field and Sum, op and two
// args for Binary, and one arg for Neg and Not. Sum, If and Call also set name, args and argTexts.
struct ExprNode {
  NodeKind kind = NodeKind::Literal;
  Op op = Op::Add;
  Value literal;
  int id = -1;            // variable, field or sum index
  std::string name;       // function name, upper case
  std::vector<std::unique_ptr<ExprNode>> args;
  // Each argument's source text, trimmed on the right, is handed to the user function together
  // with the parsed arguments.
  std::vector<std::string> argTexts;
};

// Variable names match regardless of Windows-1251 letter case, so "Sum" and "SUM" share one id. A
// new name is appended with the spelling first seen, and lookup is linear in the number of
// variables.
int SymbolTable::variableId(std::string_view name) {
  const std::string up = text::upper1251(name);
  for (size_t i = 0; i < variables.size(); ++i)
    if (text::upper1251(variables[i]) == up) return static_cast<int>(i);
  variables.emplace_back(name);
  return static_cast<int>(variables.size() - 1);
}

// Unlike variables, aliases and field names must match exactly, including case.
int SymbolTable::fieldId(const std::string& alias, const std::string& field) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].first == alias && fields[i].second == field) return static_cast<int>(i);
  fields.emplace_back(alias, field);
  return static_cast<int>(fields.size() - 1);
}

namespace {

// Bytes from 0x80 up count as letters, so Windows-1251 Cyrillic names are accepted without
// depending on a locale.
bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
// '#' may follow the first character, which lets LINE#, PAGE# and TOTALPAGES# be read as names.
bool isNameChar(unsigned char c) { return isNameStart(c) || std::isdigit(c) || c == '#'; }

// The parser is a recursive descent with one method per precedence level, lowest first: OR, AND,
// NOT, comparison, + and -, * and /, unary minus, then a primary. Binary levels loop, so operators
// of one level group to the left: a-b-c is (a-b)-c.
class Parser {
 public:
  Parser(std::string_view src, SymbolTable& sym) : s_(src), sym_(sym) {}

  std::unique_ptr<ExprNode> parseAll() {
    auto n = parseOr();
    skipBlanks();
    // Text left after a complete expression is an error; "1 2" fails at position 3, since
    // positions in messages count from 1.
    if (pos_ != s_.size()) fail("unexpected text");
    return n;
  }

 private:
  std::string_view s_;
  SymbolTable& sym_;
  size_t pos_ = 0;

  [[noreturn]] void fail(const char* what) const {
    throw ReportError("report expression \"" + std::string(s_) + "\": " + what + " at position " +
                      std::to_string(pos_ + 1));
  }
  void skipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
  }
  // tok is matched literally with no check of what follows, which suits operators but not
  // keywords.
  bool eat(std::string_view tok) {
    skipBlanks();
    if (s_.substr(pos_, tok.size()) == tok) {
      pos_ += tok.size();
      return true;
    }
    return false;
  }
  // A keyword (AND, OR, NOT) that is not the start of a longer name.
  bool eatWord(std::string_view word) {
    skipBlanks();
    // Source letters are upper-cased before comparing, so "and" and "And" are keywords as well;
    // word itself must be given in upper case.
    if (pos_ + word.size() > s_.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(s_[pos_ + i])) != word[i]) return false;
    // A name character right after the word rejects the match, so "ORDER" is not read as OR
    // followed by DER.
    if (pos_ + word.size() < s_.size() && isNameChar(static_cast<unsigned char>(s_[pos_ + word.size()])))
      return false;
    pos_ += word.size();
    return true;
  }

  static std::unique_ptr<ExprNode> binary(Op op, std::unique_ptr<ExprNode> a, std::unique_ptr<ExprNode> b) {
    auto n = std::make_unique<ExprNode>();
    n->kind = NodeKind::Binary;
    n->op = op;
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return n;
  }

  std::unique_ptr<ExprNode> parseOr() {
    auto a = parseAnd();
    while (eatWord("OR")) a = binary(Op::Or, std::move(a), parseAnd());
    return a;
  }
  std::unique_ptr<ExprNode> parseAnd() {
    auto a = parseNot();
    while (eatWord("AND")) a = binary(Op::And, std::move(a), parseNot());
    return a;
  }
  std::unique_ptr<ExprNode> parseNot() {
    if (eatWord("NOT")) {
      auto n = std::make_unique<ExprNode>();
      n->kind = NodeKind::Not;
      n->args.push_back(parseNot());
      return n;
    }
    return parseCompare();
  }
  std::unique_ptr<ExprNode> parseCompare() {
    auto a = parseSum();
    // Two-character operators are tried first, otherwise "<=" would be read as "<" followed by
    // "=". Only one comparison is taken per level, so a=b=c leaves "=c" unparsed, which is an
    // error.
    static const std::pair<std::string_view, Op> ops[] = {{"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
                                                          {"=", Op::Eq},  {"<", Op::Lt},  {">", Op::Gt}};
    for (const auto& [tok, op] : ops)
      if (eat(tok)) return binary(op, std::move(a), parseSum());
    return a;
  }
  std::unique_ptr<ExprNode> parseSum() {
    auto a = parseProduct();
    for (;;) {
      if (eat("+")) a = binary(Op::Add, std::move(a), parseProduct());
      else if (eat("-")) a = binary(Op::Sub, std::move(a), parseProduct());
      else return a;
    }
  }
  std::unique_ptr<ExprNode> parseProduct() {
    auto a = parseUnary();
    for (;;) {
      if (eat("*")) a = binary(Op::Mul, std::move(a), parseUnary());
      else if (eat("/")) a = binary(Op::Div, std::move(a), parseUnary());
      else return a;
    }
  }
  std::unique_ptr<ExprNode> parseUnary() {
    // Number literals carry no sign, so "-5" is Neg applied to 5. Unary minus binds tighter than *
    // and / and can repeat: "--2" is Neg(Neg(2)).
    if (eat("-")) {
      auto n = std::make_unique<ExprNode>();
      n->kind = NodeKind::Neg;
      n->args.push_back(parseUnary());
      return n;
    }
    return parsePrimary();
  }

  std::string quoted(char q) {
    // pos_ is at the opening quote; a doubled quote stands for one.
    std::string out;
    ++pos_;
    for (;;) {
      if (pos_ >= s_.size()) fail("unterminated quoted text");
      if (s_[pos_] == q) {
        // 'it''s' yields it's.
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == q) {
          out += q;
          pos_ += 2;
          continue;
        }
        ++pos_;
        return out;
      }
      out += s_[pos_++];
    }
  }

  std::string name() {
    skipBlanks();
    if (pos_ >= s_.size() || !isNameStart(static_cast<unsigned char>(s_[pos_]))) fail("name expected");
    const size_t b = pos_;
    while (pos_ < s_.size() && isNameChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    return std::string(s_.substr(b, pos_ - b));
  }

  std::unique_ptr<ExprNode> parsePrimary() {
    skipBlanks();
    if (pos_ >= s_.size()) fail("value expected");
    const char c = s_[pos_];
    auto n = std::make_unique<ExprNode>();
    // Round and square brackets both group, each closed by its own kind; the brackets produce no
    // node of their own.
    if (c == '(' || c == '[') {
      ++pos_;
      auto inner = parseOr();
      if (!eat(c == '(' ? ")" : "]")) fail(c == '(' ? "')' expected" : "']' expected");
      return inner;
    }
    if (c == '\'') {
      n->literal = Value::text(quoted('\''));
      return n;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      const size_t b = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      bool frac = false;
      // A dot counts as part of the number only when a digit follows it; otherwise it is left in
      // place, so "5." ends in an error.
      if (pos_ + 1 < s_.size() && s_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
        frac = true;
        ++pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      }
      int64_t fixed = 0;
      if (!parseFixed(std::string(s_.substr(b, pos_ - b)), fixed)) fail("number out of range");
      // parseFixed gives ten-thousandths. A literal with a fraction stays Money and one without
      // becomes Integer: "12" gives 120000 and then 12, while "1.5" gives Money 15000.
      n->literal = frac ? Value::money(fixed) : Value::integer(fixed / 10000);
      return n;
    }
    // Names joined by dots form a field reference; a double-quoted last segment allows any text as
    // the field name and ends the path.
    std::vector<std::string> path{name()};
    bool lastQuoted = false;
    while (eat(".")) {
      skipBlanks();
      if (pos_ < s_.size() && s_[pos_] == '"') {
        path.push_back(quoted('"'));
        lastQuoted = true;
        break;
      }
      path.push_back(name());
    }
    if (path.size() > 1 || lastQuoted) {
      n->kind = NodeKind::Field;
      // Only the last two segments are kept, as alias and field, so A.B.C refers to field C of
      // alias B.
      n->id = sym_.fieldId(path[path.size() - 2], path.back());
      return n;
    }
    // Function names and keywords are matched after Windows-1251 upper-casing.
    const std::string up = text::upper1251(path[0]);
    if (eat("(")) {
      std::vector<std::string> texts;
      if (!eat(")")) {
        do {
          skipBlanks();
          // b marks where the argument starts, so its source text can be stored beside the parsed
          // node.
          const size_t b = pos_;
          n->args.push_back(parseOr());
          texts.emplace_back(text::trimRight(s_.substr(b, pos_ - b)));
        } while (eat(","));
        if (!eat(")")) fail("')' expected");
      }
      n->argTexts = std::move(texts);
      n->name = up;
      if (up == "SUM") {
        if (n->args.size() != 1) fail("SUM takes one argument");
        n->kind = NodeKind::Sum;
        // Every SUM occurrence gets its own slot, even with an identical argument. The table holds
        // a raw pointer to the argument node, which this tree owns, so the pointer is valid only
        // while the tree lives.
        n->id = static_cast<int>(sym_.sums.size());
        sym_.sums.push_back(n->args[0].get());
      } else if (up == "IF") {
        if (n->args.size() != 3) fail("IF takes three arguments");
        n->kind = NodeKind::If;
      } else {
        // Any other function name becomes a Call, resolved only at evaluation time through the
        // user function.
        n->kind = NodeKind::Call;
      }
      return n;
    }
    if (up == "LINE#") {
      n->kind = NodeKind::LineNo;
    } else if (up == "PAGE#") {
      n->kind = NodeKind::PageNo;
    } else if (up == "TOTALPAGES#") {
      n->kind = NodeKind::TotalPages;
      ++sym_.totalPagesUses;
    } else if (up == "TRUE" || up == "FALSE") {
      n->literal = Value::boolean(up == "TRUE");
    } else {
      // Every other bare name is a variable, registered in the symbol table the first time it is
      // seen.
      n->kind = NodeKind::Variable;
      n->id = sym_.variableId(path[0]);
    }
    return n;
  }
};

// Both operands are in ten-thousandths, so the product is rescaled in 128 bits before the range
// check: 2.5*3 is 25000*30000/10000 = 75000.
__int128 mulFixed(int64_t a, int64_t b) { return static_cast<__int128>(a) * b / 10000; }

int64_t clampToInt64(__int128 v, const char* what) {
  if (v > INT64_MAX || v < INT64_MIN) throw ReportError(std::string("report expression: overflow in ") + what);
  return static_cast<int64_t>(v);
}

// Compare as numbers when both sides can be numbers, else as texts.
int compareValues(const Value& a, const Value& b) {
  int64_t x = 0, y = 0;
  // Numbers and null give their asFixed value; text counts as a number only when parseFixed
  // accepts it.
  auto numeric = [](const Value& v, int64_t& out) {
    if (v.isNumeric() || v.isNull()) {
      out = v.asFixed();
      return true;
    }
    return parseFixed(v.textValue(), out);
  };
  // Two texts always compare as texts, so '10' < '9'. A text against a number compares numerically
  // when the text parses, so '10' > 9 because 100000 > 90000.
  const bool bothText = a.kind() == Value::Kind::Text && b.kind() == Value::Kind::Text;
  if (!bothText && numeric(a, x) && numeric(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
  // Comparison uses the bytes of asText, with no locale and no case folding.
  const std::string s = a.asText(), t = b.asText();
  return s < t ? -1 : (s > t ? 1 : 0);
}

Value arithmetic(Op op, const Value& a, const Value& b) {
  using K = Value::Kind;
  // + with any text operand concatenates the asText forms of both sides.
  if (op == Op::Add && (a.kind() == K::Text || b.kind() == K::Text)) return Value::text(a.asText() + b.asText());
  // The result stays Integer only when both sides are Integer, Boolean or null; otherwise it is
  // Money, except for the Date case below.
  const bool ints = (a.kind() == K::Integer || a.kind() == K::Boolean || a.isNull()) &&
                    (b.kind() == K::Integer || b.kind() == K::Boolean || b.isNull());
  const int64_t x = a.asFixed(), y = b.asFixed();
  switch (op) {
    case Op::Add:
    case Op::Sub: {
      const __int128 r = op == Op::Add ? static_cast<__int128>(x) + y : static_cast<__int128>(x) - y;
      const int64_t v = clampToInt64(r, "a sum");
      // Integer results are scaled back from ten-thousandths: 3+4 is 30000+40000 = 70000, giving
      // 7.
      if (ints) return Value::integer(v / 10000);
      // A Date plus or minus an Integer or null stays a Date, with v/10000 as its value.
      if (a.kind() == K::Date && (b.kind() == K::Integer || b.isNull())) return Value::date(static_cast<int32_t>(v / 10000));
      return Value::money(v);
    }
    case Op::Mul: {
      const int64_t v = clampToInt64(mulFixed(x, y), "a product");
      return ints ? Value::integer(v / 10000) : Value::money(v);
    }
    case Op::Div:
      if (y == 0) throw ReportError("report expression: division by zero");
      // Division always yields Money, even for two integers, and truncates toward zero: 7/2 is
      // 70000*10000/20000 = 35000, which is 3.5.
      return Value::money(clampToInt64(static_cast<__int128>(x) * 10000 / y, "a quotient"));
    default:
      break;
  }
  return {};
}

}  // namespace

// Arguments are evaluated only when the user function asks for them, in the caller's context.
Value FunctionArgs::value(size_t i) const { return evaluateNode(*nodes_[i], ctx_); }

Value evaluateNode(const ExprNode& n, const EvalContext& ctx) {
  switch (n.kind) {
    case NodeKind::Literal:
      return n.literal;
    case NodeKind::Variable:
      // Without variables or the slot map a variable reads as null; varSlots maps the parse-time
      // id to a position in vars.
      if (!ctx.vars || !ctx.varSlots) return {};
      return ctx.vars->at((*ctx.varSlots)[n.id]);
    case NodeKind::LineNo:
      return Value::integer(ctx.line);
    case NodeKind::PageNo:
      return Value::integer(ctx.page);
    case NodeKind::TotalPages:
      return Value::integer(ctx.totalPages);
    case NodeKind::Field:
      // fields is a callable taking alias and field name; if any part of the context is missing,
      // the field reads as null.
      if (!ctx.fields || !*ctx.fields || !ctx.symbols) return {};
      return (*ctx.fields)(ctx.symbols->fields[n.id].first, ctx.symbols->fields[n.id].second);
    case NodeKind::Sum:
      // Sums come from the caller, indexed by the id given at parse time; a slot the context lacks
      // reads as Money 0.
      if (!ctx.sums || n.id >= static_cast<int>(ctx.sums->size())) return Value::money(0);
      return (*ctx.sums)[n.id];
    case NodeKind::If:
      // Only the chosen branch is evaluated.
      return evaluateNode(*n.args[0], ctx).asBool() ? evaluateNode(*n.args[1], ctx) : evaluateNode(*n.args[2], ctx);
    case NodeKind::Call: {
      Value result;
      // Without a user function, result stays a default Value.
      if (ctx.userFunction && *ctx.userFunction) (*ctx.userFunction)(n.name, FunctionArgs(n.args, n.argTexts, ctx), result);
      return result;
    }
    case NodeKind::Neg: {
      const Value v = evaluateNode(*n.args[0], ctx);
      // Negation keeps an Integer as Integer; every other kind becomes Money from its asFixed
      // value.
      if (v.kind() == Value::Kind::Integer) return Value::integer(-v.rawNumber());
      return Value::money(-v.asFixed());
    }
    case NodeKind::Not:
      return Value::boolean(!evaluateNode(*n.args[0], ctx).asBool());
    case NodeKind::Binary: {
      // AND and OR short-circuit: the right side is not evaluated when the left side already
      // decides the result.
      if (n.op == Op::And)
        return Value::boolean(evaluateNode(*n.args[0], ctx).asBool() && evaluateNode(*n.args[1], ctx).asBool());
      if (n.op == Op::Or)
        return Value::boolean(evaluateNode(*n.args[0], ctx).asBool() || evaluateNode(*n.args[1], ctx).asBool());
      const Value a = evaluateNode(*n.args[0], ctx);
      const Value b = evaluateNode(*n.args[1], ctx);
      switch (n.op) {
        case Op::Eq: return Value::boolean(compareValues(a, b) == 0);
        case Op::Ne: return Value::boolean(compareValues(a, b) != 0);
        case Op::Lt: return Value::boolean(compareValues(a, b) < 0);
        case Op::Gt: return Value::boolean(compareValues(a, b) > 0);
        case Op::Le: return Value::boolean(compareValues(a, b) <= 0);
        case Op::Ge: return Value::boolean(compareValues(a, b) >= 0);
        default: return arithmetic(n.op, a, b);
      }
    }
  }
  return {};
}

Expression::Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

Expression Expression::parse(std::string_view src, SymbolTable& symbols) {
  Expression e;
  e.root_ = Parser(src, symbols).parseAll();
  return e;
}

// An Expression without a tree, such as a default-constructed one, evaluates to a default Value.
Value Expression::evaluate(const EvalContext& ctx) const { return root_ ? evaluateNode(*root_, ctx) : Value(); }

// Cell text is split into literal runs and bracketed expressions, kept in order: "Total [a+b] rub"
// gives "Total ", the expression a+b, then " rub".
std::vector<CellTextPart> parseCellText(std::string_view text, SymbolTable& symbols) {
  std::vector<CellTextPart> parts;
  std::string literal;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal += text[i++];
      continue;
    }
    // Find the matching ']' past nested brackets and quoted texts.
    size_t j = i + 1;
    int depth = 1;
    char quote = 0;
    // Quotes inside the brackets hide [ and ] from the depth count; the loop stops one past the
    // closing ']'.
    for (; j < text.size() && depth > 0; ++j) {
      const char c = text[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      }
    }
    // An unclosed bracket, nested ones included, throws with the whole text in the message.
    if (depth != 0) throw ReportError("report text \"" + std::string(text) + "\": '[' without ']'");
    // Pending literal text is flushed before each expression to keep parts in order, and empty
    // literals are never stored.
    if (!literal.empty()) {
      parts.push_back({std::move(literal), {}});
      literal.clear();
    }
    CellTextPart p;
    // j is one past the closing ']', so j-i-2 is the length between the brackets: "[x]" at i=0
    // ends with j=3 and yields "x".
    p.expr = Expression::parse(text.substr(i + 1, j - i - 2), symbols);
    parts.push_back(std::move(p));
    i = j;
  }
  if (!literal.empty()) parts.push_back({std::move(literal), {}});
  return parts;
}

}  // namespace kebank::reportengine
