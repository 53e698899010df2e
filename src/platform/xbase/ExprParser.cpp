// Recursive-descent parser of the xBase expression language. Precedence,
// lowest first: .OR., .AND., .NOT./!, comparisons and $, + -, * / %,
// unary minus, then literals, fields, function calls and parentheses.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/text/CodePage.h"
#include "platform/xbase/DayNumber.h"
#include "platform/xbase/DbfFile.h"
#include "platform/xbase/ExprLexer.h"
#include "platform/xbase/ExprNodes.h"
#include "platform/xbase/FieldRead.h"

namespace kebank::xbase {
namespace {

using expr::Tok;
using expr::Token;
using Node = Expression::Node;
using Op = Node::Op;
using NodePtr = std::unique_ptr<Node>;

const char* typeName(ValueType t) {
  switch (t) {
    case ValueType::Text: return "text";
    case ValueType::Number: return "number";
    case ValueType::Date: return "date";
    case ValueType::Logical: return "logical";
  }
  return "?";
}

struct FunctionInfo {
  const char* name;
  Op op;
  int minArgs, maxArgs;
};
constexpr FunctionInfo kFunctions[] = {
    {"RECNO", Op::RecNo, 0, 0},   {"DELETED", Op::Deleted, 0, 0}, {"UPPER", Op::Upper, 1, 1},
    {"LOWER", Op::Lower, 1, 1},   {"TRIM", Op::RTrim, 1, 1},      {"RTRIM", Op::RTrim, 1, 1},
    {"LTRIM", Op::LTrim, 1, 1},   {"ALLTRIM", Op::AllTrim, 1, 1}, {"SUBSTR", Op::Substr, 2, 3},
    {"LEFT", Op::Left, 2, 2},     {"RIGHT", Op::Right, 2, 2},     {"STR", Op::Str, 1, 3},
    {"VAL", Op::Val, 1, 1},       {"DTOS", Op::Dtos, 1, 1},       {"CTOD", Op::Ctod, 1, 1},
    {"DTOC", Op::Dtoc, 1, 1},     {"IIF", Op::Iif, 3, 3},         {"IF", Op::Iif, 3, 3},
    {"EMPTY", Op::Empty, 1, 1},   {"CHR", Op::Chr, 1, 1},         {"LEN", Op::Len, 1, 1},
    {"SPACE", Op::Space, 1, 1},
};

// The whole number a constant argument gives, as evaluation takes it.
bool constantInt(const Node& n, int& out) {
  // Only numeric literals qualify; a field, a call or even -3 (a Neg node over a literal) returns
  // false, which makes the width unknown.
  if (n.op != Op::Const || n.type != ValueType::Number) return false;
  const double v = n.constant.n;
  // Truncates toward zero and clamps to one billion either way: 2.7 gives 2, -2.7 gives -2, 5e9
  // gives 1000000000 and NaN gives 0.
  out = !std::isfinite(v) ? 0 : v > 1e9 ? 1000000000 : v < -1e9 ? -1000000000 : static_cast<int>(v);
  return true;
}

// Width of a function's text result when the declared widths of its text
// arguments and its constant numbers fix it (the rules evaluation follows);
// -1 otherwise. Arguments are in n.kids.
int fixedWidth(const Node& n) {
  const auto& k = n.kids;
  int a = 0;
  switch (n.op) {
    case Op::Upper: case Op::Lower: return k[0]->width;
    case Op::Dtos: case Op::Dtoc: return 8;
    case Op::Chr: return 1;
    // SPACE(5) gives 5, and a negative count gives 0.
    case Op::Space: return constantInt(*k[0], a) ? std::clamp(a, 0, 65535) : -1;
    case Op::Left: case Op::Right:
      // The count is clamped to the argument's width: for a 10-byte field, LEFT(F, 15) gives 10
      // and LEFT(F, -2) gives 0.
      return k[0]->width >= 0 && constantInt(*k[1], a) ? std::clamp(a, 0, k[0]->width) : -1;
    case Op::Substr: {
      const int len = k[0]->width;
      if (len < 0 || !constantInt(*k[1], a)) return -1;
      // The start is 0-based. A negative start counts back from the end, so for a width of 10,
      // SUBSTR(F, -3) starts at 7 and gives min(10, 3) = 3 bytes. SUBSTR(F, 3, 4) starts at 2 and
      // gives 4, and a start of 0 acts like 1.
      const int start = a < 0 ? std::max(0, len + a) : a > 0 ? a - 1 : 0;
      int count = len;
      if (k.size() > 2 && !constantInt(*k[2], count)) return -1;
      // A start past the end, such as SUBSTR(F, 11, 2) on width 10, or a count of zero or less
      // gives an empty result.
      if (start >= len || count <= 0) return 0;
      return std::min(count, len - start);
    }
    case Op::Str: {
      int w = -1;
      if (k.size() > 1) {
        if (!constantInt(*k[1], w)) return -1;
      } else if (k[0]->op == Op::Field) {
        w = static_cast<int>(k[0]->length);
      } else {
        return -1;  // 10 or 13 bytes, as the value has a fraction or not
      }
      // A given or field-derived width of zero or less means 10, and a width above 255 is cut to
      // 255: STR(x, 300) gives 255, and STR on an 8-byte numeric field gives 8.
      return w <= 0 ? 10 : std::min(w, 255);
    }
    case Op::Iif:
      // Both branches must have the same known width, since the result depends on the condition at
      // run time.
      return n.type == ValueType::Text && k[1]->width >= 0 && k[1]->width == k[2]->width ? k[1]->width : -1;
    default: return -1;
  }
}

// Nesting deeper than this is refused, so that neither parsing nor
// evaluation can run out of stack.
constexpr int kMaxNesting = 200;

// Consumes the token list from the front. Each parseX method handles one precedence level, and it
// builds and type-checks Nodes as it goes, so a mistyped operand fails here with the token's
// position rather than during evaluation. Widths and depths are filled in bottom-up as the nodes
// are made.
class Parser {
 public:
  // h_ is only a reference, so the header must outlive the parser; Expression::parse keeps both
  // within one call.
  Parser(std::vector<Token> toks, const DbfHeader& h, ParseOptions opt) : t_(std::move(toks)), h_(h), opt_(opt) {}

  NodePtr parseAll() {
    NodePtr n = parseOr();
    // Anything left over, such as "A B", is refused instead of being silently ignored.
    if (peek().kind != Tok::End) fail(peek().pos, "unexpected text after the expression");
    return n;
  }

 private:
  std::vector<Token> t_;
  size_t i_ = 0;
  const DbfHeader& h_;
  ParseOptions opt_;
  // Counts the live recursion levels guarded by Nest. Only parseOr, parseNot and parseUnary take a
  // guard, so each parenthesis, function argument, ! or sign adds one level.
  int nesting_ = 0;

  // Counts one level of recursion (parentheses, unary operators, arguments).
  struct Nest {
    // The destructor still runs when a later parse step throws, so the count stays balanced while
    // the exception unwinds.
    explicit Nest(Parser& p) : p(p) {
      if (++p.nesting_ > kMaxNesting) fail(p.peek().pos, "expression nested too deeply");
    }
    ~Nest() { --p.nesting_; }
    Parser& p;
  };
  // A chain of binary operators builds a deep tree too: the tree's depth
  // bounds the recursion of evaluation.
  static void checkDepth(Node& n) {
    // A node is one level deeper than its deepest child. For example, the left-deep chain
    // 1+1+...+1 grows one level per operator, so the 200th + reaches 201 and is refused even
    // though nesting_ stays low.
    for (const auto& k : n.kids) n.depth = std::max(n.depth, k->depth + 1);
    if (n.depth > kMaxNesting) fail(n.pos, "expression nested too deeply");
  }

  const Token& peek() const { return t_[i_]; }
  // The cursor never moves past the last token, which tokenize always makes End, so peek stays
  // valid after the input is used up.
  const Token& take() { return t_[i_ < t_.size() - 1 ? i_++ : i_]; }
  bool accept(Tok k) {
    if (peek().kind != k) return false;
    take();
    return true;
  }
  [[noreturn]] static void fail(size_t pos, const std::string& what) { throw ExprError(pos, what); }

  static NodePtr make(Op op, ValueType type, size_t pos) {
    auto n = std::make_unique<Node>();
    n->op = op;
    n->type = type;
    n->pos = pos;
    return n;
  }
  // Reports the operand's own position along with the expected and actual type names.
  static void want(const Node& n, ValueType t, const char* what) {
    if (n.type != t)
      fail(n.pos, std::string(what) + " needs " + typeName(t) + ", not " + typeName(n.type));
  }

  // The children are attached before checkDepth so that the new node's depth includes them.
  NodePtr binary(Op op, ValueType type, size_t pos, NodePtr a, NodePtr b) {
    auto n = make(op, type, pos);
    n->kids.push_back(std::move(a));
    n->kids.push_back(std::move(b));
    checkDepth(*n);
    return n;
  }

  NodePtr parseOr() {
    Nest guard(*this);
    NodePtr a = parseAnd();
    while (peek().kind == Tok::Or) {
      const size_t pos = take().pos;
      NodePtr b = parseAnd();
      // Both sides are checked after parsing, so an error in the right operand's own syntax is
      // reported first.
      want(*a, ValueType::Logical, ".OR.");
      want(*b, ValueType::Logical, ".OR.");
      a = binary(Op::Or, ValueType::Logical, pos, std::move(a), std::move(b));
    }
    return a;
  }
  // parseAnd takes no Nest guard: it is always reached through parseOr or parseNot, which hold
  // one.
  NodePtr parseAnd() {
    NodePtr a = parseNot();
    while (peek().kind == Tok::And) {
      const size_t pos = take().pos;
      NodePtr b = parseNot();
      want(*a, ValueType::Logical, ".AND.");
      want(*b, ValueType::Logical, ".AND.");
      a = binary(Op::And, ValueType::Logical, pos, std::move(a), std::move(b));
    }
    return a;
  }
  NodePtr parseNot() {
    Nest guard(*this);
    if (peek().kind == Tok::Not) {
      const size_t pos = take().pos;
      // A repeated ! recurses here, one guarded level each, so "!!!X" nests three Not nodes.
      NodePtr a = parseNot();
      want(*a, ValueType::Logical, ".NOT.");
      auto n = make(Op::Not, ValueType::Logical, pos);
      n->kids.push_back(std::move(a));
      checkDepth(*n);
      return n;
    }
    return parseRel();
  }
  NodePtr parseRel() {
    NodePtr a = parseAdd();
    while (true) {
      Op op;
      switch (peek().kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::ExactEq: op = Op::ExactEq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Ge: op = Op::Ge; break;
        case Tok::Dollar: op = Op::Contains; break;
        default: return a;
      }
      // Comparisons chain to the left, so in A = B = C the logical A = B is compared with C, which
      // fails unless C is logical too.
      const size_t pos = take().pos;
      NodePtr b = parseAdd();
      if (op == Op::Contains) {
        want(*a, ValueType::Text, "$");
        want(*b, ValueType::Text, "$");
      } else if (a->type != b->type) {
        fail(pos, std::string("cannot compare ") + typeName(a->type) + " with " + typeName(b->type));
      }
      a = binary(op, ValueType::Logical, pos, std::move(a), std::move(b));
    }
  }
  NodePtr parseAdd() {
    NodePtr a = parseMul();
    while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
      const bool plus = take().kind == Tok::Plus;
      // take() has just moved past the operator, which is never End, so i_ - 1 is the operator's
      // own token.
      const size_t pos = t_[i_ - 1].pos;
      NodePtr b = parseMul();
      ValueType type;
      const ValueType x = a->type, y = b->type;
      // Text minus text is also typed as text. A date plus or minus a number stays a date, while a
      // date minus a date gives a number of days.
      if (x == ValueType::Text && y == ValueType::Text) type = ValueType::Text;
      else if (x == ValueType::Number && y == ValueType::Number) type = ValueType::Number;
      else if (x == ValueType::Date && y == ValueType::Number) type = ValueType::Date;
      else if (plus && x == ValueType::Number && y == ValueType::Date) type = ValueType::Date;
      else if (!plus && x == ValueType::Date && y == ValueType::Date) type = ValueType::Number;
      else fail(pos, std::string("cannot ") + (plus ? "add " : "subtract ") + typeName(y) + (plus ? " to " : " from ") + typeName(x));
      // A text sum's width is the sum of both widths when both are known, e.g. 10 + 5 gives 15. It
      // is set after binary() because make() leaves the default of -1.
      const int w = (type == ValueType::Text && a->width >= 0 && b->width >= 0) ? a->width + b->width : -1;
      a = binary(plus ? Op::Add : Op::Sub, type, pos, std::move(a), std::move(b));
      a->width = w;
    }
    return a;
  }
  NodePtr parseMul() {
    NodePtr a = parseUnary();
    while (peek().kind == Tok::Star || peek().kind == Tok::Slash || peek().kind == Tok::Percent) {
      const Tok k = take().kind;
      const size_t pos = t_[i_ - 1].pos;
      NodePtr b = parseUnary();
      want(*a, ValueType::Number, "arithmetic");
      want(*b, ValueType::Number, "arithmetic");
      a = binary(k == Tok::Star ? Op::Mul : k == Tok::Slash ? Op::Div : Op::Mod, ValueType::Number, pos, std::move(a),
                 std::move(b));
    }
    return a;
  }
  NodePtr parseUnary() {
    Nest guard(*this);
    if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
      const bool minus = take().kind == Tok::Minus;
      const size_t pos = t_[i_ - 1].pos;
      NodePtr a = parseUnary();
      want(*a, ValueType::Number, "sign");
      // A unary plus only checks the type and adds no node, so +X is the operand itself.
      if (!minus) return a;
      auto n = make(Op::Neg, ValueType::Number, pos);
      n->kids.push_back(std::move(a));
      checkDepth(*n);
      return n;
    }
    return parsePrimary();
  }
  NodePtr parsePrimary() {
    const Token& tk = peek();
    const size_t pos = tk.pos;
    switch (tk.kind) {
      case Tok::Number: {
        auto n = make(Op::Const, ValueType::Number, pos);
        n->constant.type = ValueType::Number;
        n->constant.n = parseNumber(tk.text);
        take();
        return n;
      }
      case Tok::String: {
        auto n = make(Op::Const, ValueType::Text, pos);
        n->constant.type = ValueType::Text;
        // Literal bytes are converted when the option is set, and the width is then taken from the
        // converted text.
        n->constant.s = opt_.literalsFrom1251 ? text::cp1251ToCp866(tk.text) : tk.text;
        n->width = static_cast<int>(n->constant.s.size());
        take();
        return n;
      }
      case Tok::True: case Tok::False: {
        auto n = make(Op::Const, ValueType::Logical, pos);
        n->constant.type = ValueType::Logical;
        n->constant.b = tk.kind == Tok::True;
        take();
        return n;
      }
      case Tok::LParen: {
        take();
        NodePtr n = parseOr();
        // parseOr here starts a fresh precedence chain, so a parenthesis resets precedence and
        // adds one guarded level.
        if (!accept(Tok::RParen)) fail(peek().pos, "')' expected");
        return n;
      }
      case Tok::Ident: {
        const std::string name = tk.text;
        take();
        // An identifier followed by '(' is always a function call; otherwise it must name a field
        // of the table.
        if (peek().kind == Tok::LParen) return parseCall(name, pos);
        const int idx = h_.fieldIndex(name);
        if (idx < 0) fail(pos, "unknown field " + name);
        const FieldLayout& f = h_.layout[static_cast<size_t>(idx)];
        ValueType type = ValueType::Text;
        switch (f.def.type) {
          case 'C': type = ValueType::Text; break;
          case 'N': case 'F': type = ValueType::Number; break;
          case 'D': type = ValueType::Date; break;
          case 'L': type = ValueType::Logical; break;
          // fail() never returns, so type is always set when the node is built.
          default: fail(pos, "field " + name + " has a type the engine cannot read");
        }
        auto n = make(Op::Field, type, pos);
        n->offset = f.offset;
        n->length = f.length;
        // An F field is stored as N so that evaluation only meets one numeric field code.
        n->fieldType = f.def.type == 'F' ? 'N' : f.def.type;
        n->decimals = f.def.decimals;
        if (type == ValueType::Text) n->width = static_cast<int>(f.length);
        return n;
      }
      case Tok::End: fail(pos, "expression ends too early");
      default: fail(pos, "operand expected");
    }
  }

  NodePtr parseCall(const std::string& name, size_t pos) {
    const FunctionInfo* fn = nullptr;
    // Each name appears once in kFunctions, so at most one entry matches. TRIM and IF are other
    // spellings of RTRIM and IIF.
    for (const auto& f : kFunctions)
      if (name == f.name) fn = &f;
    if (!fn) fail(pos, "unknown function " + name);
    take();  // '('
    std::vector<NodePtr> args;
    if (peek().kind != Tok::RParen) {
      do {
        args.push_back(parseOr());
      } while (accept(Tok::Comma));
    }
    if (!accept(Tok::RParen)) fail(peek().pos, "')' expected");
    // The count is checked before any argument is type-checked below, so every index used there
    // exists.
    if (static_cast<int>(args.size()) < fn->minArgs || static_cast<int>(args.size()) > fn->maxArgs)
      fail(pos, "wrong number of arguments to " + name);
    // The result is text unless the case below sets another type. EMPTY accepts any argument type,
    // while STR checks every argument it receives.
    auto n = make(fn->op, ValueType::Text, pos);
    auto arg = [&](size_t k, ValueType t) { want(*args[k], t, fn->name); };
    switch (fn->op) {
      case Op::RecNo: n->type = ValueType::Number; break;
      case Op::Deleted: n->type = ValueType::Logical; break;
      case Op::Upper: case Op::Lower: arg(0, ValueType::Text); break;
      case Op::RTrim: case Op::LTrim: case Op::AllTrim: arg(0, ValueType::Text); break;
      case Op::Substr:
        arg(0, ValueType::Text);
        arg(1, ValueType::Number);
        if (args.size() > 2) arg(2, ValueType::Number);
        break;
      case Op::Left: case Op::Right:
        arg(0, ValueType::Text);
        arg(1, ValueType::Number);
        break;
      case Op::Str:
        for (size_t k = 0; k < args.size(); ++k) arg(k, ValueType::Number);
        break;
      case Op::Val: arg(0, ValueType::Text); n->type = ValueType::Number; break;
      case Op::Dtos: arg(0, ValueType::Date); break;
      case Op::Dtoc: arg(0, ValueType::Date); break;
      case Op::Ctod: arg(0, ValueType::Text); n->type = ValueType::Date; break;
      case Op::Iif:
        arg(0, ValueType::Logical);
        // The result takes the branches' common type, so IIF can yield any type.
        if (args[1]->type != args[2]->type) fail(pos, "IIF branches differ in type");
        n->type = args[1]->type;
        break;
      case Op::Empty: n->type = ValueType::Logical; break;
      case Op::Chr: arg(0, ValueType::Number); break;
      case Op::Len: arg(0, ValueType::Text); n->type = ValueType::Number; break;
      case Op::Space: arg(0, ValueType::Number); break;
      default: break;
    }
    // The arguments must be in n->kids before fixedWidth and checkDepth, which both read them.
    n->kids = std::move(args);
    n->width = fixedWidth(*n);
    checkDepth(*n);
    return n;
  }
};

}  // namespace

Expression::~Expression() = default;

// Tokenizing runs first, so a lexer error throws before the parser exists; either way the caller
// gets ExprError. The source text is kept next to the tree.
std::unique_ptr<Expression> Expression::parse(std::string_view text, const DbfHeader& table, ParseOptions opt) {
  Parser p(expr::tokenize(text), table, opt);
  std::unique_ptr<Expression> e(new Expression);
  e->text_ = std::string(text);
  e->root_ = p.parseAll();
  return e;
}

ValueType Expression::type() const { return root_->type; }

// A known key width: 8 for a date and 1 for a logical. A text root's width may still be -1, and a
// number always gives -1.
int Expression::keyWidth() const {
  switch (root_->type) {
    case ValueType::Text: return root_->width;
    case ValueType::Date: return 8;
    case ValueType::Logical: return 1;
    case ValueType::Number: return -1;
  }
  return -1;
}

void Expression::eval(const EvalContext& ctx, Value& out) const { root_->eval(ctx, out); }

// A root that is not logical gives false without any evaluation.
bool Expression::evalLogical(const EvalContext& ctx) const {
  return root_->type == ValueType::Logical && root_->logical(ctx);
}

void Expression::evalKey(const EvalContext& ctx, std::string& out) const {
  switch (root_->type) {
    case ValueType::Text: {
      // The view may point into scratch, so scratch must stay alive until assign has copied the
      // bytes.
      std::string scratch;
      const std::string_view v = root_->textView(ctx, scratch);
      out.assign(v);
      return;
    }
    case ValueType::Date: out = dtosFromDayNumber(root_->date(ctx)); return;
    case ValueType::Logical: out.assign(1, root_->logical(ctx) ? 'T' : 'F'); return;
    case ValueType::Number: {
      Value v;
      root_->eval(ctx, v);
      // std::to_string prints six decimal places, so 12.5 becomes "12.500000".
      out = std::to_string(v.n);
      return;
    }
  }
}

}  // namespace kebank::xbase
