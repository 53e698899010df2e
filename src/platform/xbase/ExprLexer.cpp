/*
 * Turns expression text into a flat token list in one left-to-right pass. Whitespace is skipped,
 * and each quoted or bracketed literal, dot word, number, identifier or one- or two-character
 * operator becomes one Token carrying its 1-based start position. The list always ends with an End
 * token placed one past the text. Identifiers are upper-cased here so that field and function
 * names can be matched by plain comparison. An unknown character, a lone dot or an unclosed
 * literal throws ExprError with its position.
 */
#include "platform/xbase/ExprLexer.h"

#include "platform/xbase/Expression.h"

namespace kebank::xbase::expr {
namespace {

bool isIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ".AND." and friends, any letter case; returns the length matched or 0.
size_t dotWord(std::string_view s, size_t i, Tok& kind) {
  static const struct {
    const char* word;
    Tok kind;
  } kWords[] = {{".AND.", Tok::And}, {".OR.", Tok::Or}, {".NOT.", Tok::Not}, {".T.", Tok::True},
                {".F.", Tok::False}, {".Y.", Tok::True}, {".N.", Tok::False}};
  for (const auto& w : kWords) {
    const std::string_view word(w.word);
    // The remaining length is checked first so the byte comparison below never reads past the end;
    // every caller has i < s.size(), so the subtraction cannot wrap.
    if (s.size() - i < word.size()) continue;
    bool eq = true;
    // Only the input byte is upper-cased because the table words are already upper case, so ".t."
    // and ".T." both match.
    for (size_t k = 0; k < word.size() && eq; ++k) eq = upperAscii(s[i + k]) == word[k];
    if (eq) {
      kind = w.kind;
      return word.size();
    }
  }
  return 0;
}

}  // namespace

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t pos = i + 1;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    Token t;
    t.pos = pos;
    if (c == '"' || c == '\'' || c == '[') {
      // A literal ends at the next matching closer and there is no escape, so a text cannot hold
      // its own delimiter: 'it''s' lexes as two literals, "it" and "s".
      const char close = c == '[' ? ']' : static_cast<char>(c);
      const size_t end = s.find(close, i + 1);
      if (end == std::string_view::npos) throw ExprError(pos, "unclosed text literal");
      t.kind = Tok::String;
      t.text = std::string(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '.') {
      Tok kind;
      // Dot words are tried before decimals; ".5" matches none of them and falls through to the
      // number branch.
      if (const size_t n = dotWord(s, i, kind)) {
        t.kind = kind;
        i += n;
      } else if (i + 1 < s.size() && isDigit(static_cast<unsigned char>(s[i + 1]))) {
        size_t j = i + 1;
        while (j < s.size() && isDigit(static_cast<unsigned char>(s[j]))) ++j;
        t.kind = Tok::Number;
        // A leading-dot number gets a 0 in front, so ".25" is stored as the text "0.25".
        t.text = std::string("0").append(s.substr(i, j - i));
        i = j;
      } else {
        throw ExprError(pos, "unexpected '.'");
      }
    } else if (isDigit(c)) {
      size_t j = i;
      while (j < s.size() && isDigit(static_cast<unsigned char>(s[j]))) ++j;
      // A dot joins the number only when a digit follows it. So "1.AND." lexes as 1 and then
      // .AND., while "3." lexes as 3 and then throws on the lone dot.
      if (j < s.size() && s[j] == '.' && j + 1 < s.size() && isDigit(static_cast<unsigned char>(s[j + 1]))) {
        ++j;
        while (j < s.size() && isDigit(static_cast<unsigned char>(s[j]))) ++j;
      }
      t.kind = Tok::Number;
      t.text = std::string(s.substr(i, j - i));
      i = j;
    } else if (isIdentStart(c)) {
      size_t j = i;
      while (j < s.size() && (isIdentStart(static_cast<unsigned char>(s[j])) || isDigit(static_cast<unsigned char>(s[j]))))
        ++j;
      t.kind = Tok::Ident;
      for (size_t k = i; k < j; ++k) t.text.push_back(upperAscii(s[k]));
      i = j;
    } else {
      auto next = [&](char n) { return i + 1 < s.size() && s[i + 1] == n; };
      size_t len = 1;
      switch (c) {
        // A doubled == is the exact comparison; a single = is the ordinary one.
        case '=': t.kind = next('=') ? (len = 2, Tok::ExactEq) : Tok::Eq; break;
        case '<':
          if (next('>')) t.kind = Tok::Ne, len = 2;
          else if (next('=')) t.kind = Tok::Le, len = 2;
          else t.kind = Tok::Lt;
          break;
        case '>': t.kind = next('=') ? (len = 2, Tok::Ge) : Tok::Gt; break;
        // #, <> and != all give Ne, while a lone ! is the same Not as .NOT.
        case '#': t.kind = Tok::Ne; break;
        case '!': t.kind = next('=') ? (len = 2, Tok::Ne) : Tok::Not; break;
        case '+': t.kind = Tok::Plus; break;
        case '-': t.kind = Tok::Minus; break;
        case '*': t.kind = Tok::Star; break;
        case '/': t.kind = Tok::Slash; break;
        case '%': t.kind = Tok::Percent; break;
        case '$': t.kind = Tok::Dollar; break;
        case '(': t.kind = Tok::LParen; break;
        case ')': t.kind = Tok::RParen; break;
        case ',': t.kind = Tok::Comma; break;
        default: throw ExprError(pos, "unexpected character");
      }
      i += len;
    }
    out.push_back(std::move(t));
  }
  Token end;
  end.kind = Tok::End;
  // End sits one past the last character, so an error about the expression ending early points
  // just after the text.
  end.pos = s.size() + 1;
  out.push_back(end);
  return out;
}

}  // namespace kebank::xbase::expr
