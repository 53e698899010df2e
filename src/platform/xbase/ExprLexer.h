// Tokens of the xBase expression language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kebank::xbase::expr {

enum class Tok {
  End, Ident, Number, String, True, False,
  And, Or, Not,                         // .AND. .OR. .NOT. and !
  Eq, ExactEq, Ne, Lt, Gt, Le, Ge,      // = == <> # != < > <= >=
  Plus, Minus, Star, Slash, Percent, Dollar,
  LParen, RParen, Comma,
};

struct Token {
  Tok kind = Tok::End;
  std::string text;   // identifier (upper case), literal bytes, number text
  size_t pos = 0;     // 1-based position in the expression
};

// Splits text into tokens; throws ExprError on an unknown character or an
// unclosed literal.
std::vector<Token> tokenize(std::string_view text);

}  // namespace kebank::xbase::expr
