/*
 * Tests the padding helpers and the text helpers through case tables whose results are compared
 * with the expected strings. Padding covers cutting and filling to a width, Iif and repeated
 * characters. The text helpers cover code-page conversion of single texts and of long texts,
 * character and substring replacement, and removal of a trailing separator.
 */
#include <gtest/gtest.h>

#include <climits>

#include "common/Padding.h"
#include "common/TextUtils.h"
#include "platform/text/CodePage.h"

using namespace kebank;
using text::w;

TEST(Padding, PaddingAndCutting) {
  struct Case { std::string got, expected; };
  const std::string long300(300, 'x');
  // PadR fills or cuts on the right and never returns more than 255 characters, so widths 300 and
  // 400 both give 255; PadL fills on the left but cuts on the right, keeping the start ("123" at
  // width 2 gives "12"), and has no 255 limit; zero or negative widths give an empty result.
  const Case cases[] = {
      {PadR("ab", 5, '0'), "ab000"},
      {PadR("abcdef", 3), "abc"},
      {PadR("abc", 3), "abc"},
      {PadR("ab", 0), ""},
      {PadR("ab", -2), ""},
      {PadR(long300, 300), std::string(255, 'x')},
      {PadR("a", 400), "a" + std::string(254, ' ')},
      {PadL("7", 2, '0'), "07"},
      {PadL("123", 2), "12"},
      {PadL("123", 3), "123"},
      {PadL("", 3, '*'), "***"},
      {PadL("a", 0), ""},
      {PadL(long300, 300), long300},
      {PadL("x", 300).size() == 300 ? "ok" : "short", "ok"},
      {Replicate('-', 3), "---"},
      {Replicate('-', 0), ""},
      {Replicate('-', -3), ""},
      {Space(2), "  "},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(Padding, IifChoosesACopy) {
  EXPECT_EQ(Iif(true, "T", "F"), "T");
  EXPECT_EQ(Iif(false, std::string("yes"), std::string("no")), "no");
  EXPECT_EQ(Iif(false, 1, 2), 2);
  // The explicit type argument makes both literals int64_t.
  EXPECT_EQ(Iif<int64_t>(true, -5, 7), -5);
}

TEST(TextUtils, CodePageConversionOfSingleTexts) {
  const std::string win = w("Иванов Ёж №5");
  const std::string dos = AnsiToOemStr(win);
  EXPECT_EQ(dos, text::utf8ToCp866("Иванов Ёж №5"));
  EXPECT_EQ(OemToAnsiStr(dos), win);
  EXPECT_EQ(AnsiToOemStr(""), "");
  // Conversion stops at the first NUL, so a leading NUL gives an empty result.
  EXPECT_EQ(AnsiToOemStr(std::string("ab\0cd", 5)), "ab");  // cut before the first NUL
  EXPECT_EQ(OemToAnsiStr(std::string("\0x", 2)), "");
}

TEST(TextUtils, AnsiToOemLongConvertsAtMost2100Characters) {
  std::string s;
  // The byte values cycle through the 32 values from 0xC0 upwards, so every character of the 2500
  // is one that the conversion changes.
  for (int i = 0; i < 2500; ++i) s += static_cast<char>(0xC0 + i % 32);  // А..Я
  const std::string out = AnsiToOemLong(s);
  ASSERT_EQ(out.size(), 2100u);
  EXPECT_EQ(out, AnsiToOemStr(s.substr(0, 2100)));
  const std::string s250 = s.substr(0, 250);
  EXPECT_EQ(AnsiToOemLong(s250), AnsiToOemStr(s250));
  // A NUL cuts only its own block of 100 characters.
  std::string withNul(300, 'a');
  withNul[150] = '\0';
  EXPECT_EQ(AnsiToOemLong(withNul), std::string(250, 'a'));
}

// ReplaceAll keeps replacing while a replacement forms a new occurrence ("abb" becomes "ab" and
// then "a"), yet a replacement that contains the searched text is applied only once per original
// occurrence, so "aa" becomes "aaaa" and the process ends.
TEST(TextUtils, Replacement) {
  EXPECT_EQ(ReplaceChar("a,b,,c", ',', ' '), "a b  c");
  EXPECT_EQ(ReplaceChar("", ',', ' '), "");
  struct Case { const char *text, *find, *repl, *expected; };
  const Case cases[] = {
      {"x,,y", ",", " ", "x  y"},
      {"x,y", ",", ",", "x,y"},          // find equal to replacement: unchanged
      {"abc", "", "z", "abc"},           // empty find occurs nowhere
      {"ab", "abc", "z", "ab"},          // text shorter than find
      {"abb", "ab", "a", "a"},           // a replacement forms a new occurrence: replaced too
      {"aaab", "ab", "b", "b"},
      {"a.b.c", ".", "", "abc"},
      {"a,b", ",", ",,", "a,,b"},        // replacement contains find: once per occurrence
      {"aa", "a", "aa", "aaaa"},
      {"xyz", "y", "-y-", "x-y-z"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.find, c.repl), c.expected) << c.text << " " << c.find;
}

TEST(TextUtils, Paths) {
  // Only one trailing separator is removed, whether it is a backslash or a slash; a text without
  // one is returned unchanged.
  EXPECT_EQ(DelLastSlash("C:\\BANK\\\\"), "C:\\BANK\\");
  EXPECT_EQ(DelLastSlash("/tmp/bank/"), "/tmp/bank");
  EXPECT_EQ(DelLastSlash("bank"), "bank");
  EXPECT_EQ(DelLastSlash(""), "");
}
