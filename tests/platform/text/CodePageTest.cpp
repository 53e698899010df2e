// The code-page tables checked against the system's own converters (glibc
// iconv) for every byte, and the case rules against the Unicode case tables.
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwctype>
#include <optional>
#include <string>

using namespace kebank::text;

namespace {

// Converts with iconv; nullopt when the system converter has no counterpart.
std::optional<std::string> iconvConvert(const char* from, const char* to, const std::string& in) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string src = in;
  char out[16] = {};
  char* inPtr = src.data();
  size_t inLeft = src.size();
  char* outPtr = out;
  size_t outLeft = sizeof out;
  const size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  ::iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  return std::string(out, sizeof out - outLeft);
}

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

// The one code point of a UTF-8 text.
char32_t codePoint(const std::string& u8) {
  const auto c = [&](size_t i) { return static_cast<unsigned char>(u8[i]); };
  if (u8.size() == 1) return c(0);
  if (u8.size() == 2) return ((c(0) & 0x1F) << 6) | (c(1) & 0x3F);
  return ((c(0) & 0x0F) << 12) | ((c(1) & 0x3F) << 6) | (c(2) & 0x3F);
}

std::string utf8Of(char32_t u) {
  std::string out;
  if (u < 0x80) out += static_cast<char>(u);
  else if (u < 0x800) { out += static_cast<char>(0xC0 | (u >> 6)); out += static_cast<char>(0x80 | (u & 0x3F)); }
  else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

}  // namespace

TEST(CodePage, EveryByteDecodesAsTheSystemDecodesIt) {
  for (int b = 0; b < 256; ++b) {
    const auto sys1251 = iconvConvert("CP1251", "UTF-8", byte(b));
    if (sys1251) EXPECT_EQ(cp1251ToUtf8(byte(b)), *sys1251) << "1251 byte " << b;
    else EXPECT_EQ(cp1251ToUtf8(byte(b)), "\xEF\xBF\xBD") << "1251 byte " << b << " has no character";
    const auto sys866 = iconvConvert("CP866", "UTF-8", byte(b));
    ASSERT_TRUE(sys866.has_value()) << b;
    EXPECT_EQ(cp866ToUtf8(byte(b)), *sys866) << "866 byte " << b;
    // UTF-8 back to the code page gives the byte again.
    if (sys1251) {
      EXPECT_EQ(utf8ToCp1251(*sys1251), byte(b)) << b;
    }
    EXPECT_EQ(utf8ToCp866(*sys866), byte(b)) << b;
  }
}

TEST(CodePage, ConversionBetween1251And866MatchesTheSystemWhereACounterpartExists) {
  int direct1251 = 0, direct866 = 0;
  for (int b = 0; b < 256; ++b) {
    // 1251 -> 866
    if (const auto u8 = iconvConvert("CP1251", "UTF-8", byte(b))) {
      const auto sys = iconvConvert("UTF-8", "CP866", *u8);
      const unsigned char ours = cp1251ToCp866(static_cast<unsigned char>(b));
      if (sys) {
        EXPECT_EQ(ours, static_cast<unsigned char>((*sys)[0])) << "1251 byte " << b;
        ++direct1251;
      } else {
        // No counterpart: a look-alike or '?', always plain ASCII.
        EXPECT_LT(ours, 0x80) << "1251 byte " << b;
      }
    }
    // 866 -> 1251
    const auto u8 = iconvConvert("CP866", "UTF-8", byte(b));
    const auto sys = iconvConvert("UTF-8", "CP1251", *u8);
    const unsigned char ours = cp866ToCp1251(static_cast<unsigned char>(b));
    if (sys) {
      EXPECT_EQ(ours, static_cast<unsigned char>((*sys)[0])) << "866 byte " << b;
      ++direct866;
    } else {
      EXPECT_LT(ours, 0x80) << "866 byte " << b;
    }
  }
  // Every Russian letter, Ё/ё, the № sign and more have counterparts.
  EXPECT_GE(direct1251, 128 + 66 + 2);
  EXPECT_GE(direct866, 128 + 66 + 2);
  // Whole texts go the same way as single bytes.
  EXPECT_EQ(cp1251ToCp866(w("Ёжик №1")), utf8ToCp866("Ёжик №1"));
  EXPECT_EQ(cp866ToCp1251(utf8ToCp866("Щука")), w("Щука"));
}

TEST(CodePage, CaseRulesFollowUnicodeForEveryLetterOf1251) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  int letters = 0;
  for (int b = 0; b < 256; ++b) {
    const auto u8 = iconvConvert("CP1251", "UTF-8", byte(b));
    if (!u8) continue;
    const char32_t u = codePoint(*u8);
    const auto expectedByte = [&](char32_t mapped) {
      if (mapped == u) return static_cast<unsigned char>(b);
      const auto back = iconvConvert("UTF-8", "CP1251", utf8Of(mapped));
      return back ? static_cast<unsigned char>((*back)[0]) : static_cast<unsigned char>(b);
    };
    const unsigned char up = expectedByte(static_cast<char32_t>(std::towupper(static_cast<wint_t>(u))));
    const unsigned char low = expectedByte(static_cast<char32_t>(std::towlower(static_cast<wint_t>(u))));
    EXPECT_EQ(upper1251(static_cast<unsigned char>(b)), up) << "byte " << b;
    EXPECT_EQ(lower1251(static_cast<unsigned char>(b)), low) << "byte " << b;
    if (up != b || low != b) ++letters;
  }
  EXPECT_EQ(letters, 2 * 26 + 2 * 32 + 2 * 14 + 2);  // Latin, Russian, other Cyrillic pairs, Ё/ё
  EXPECT_EQ(cp1251ToUtf8(upper1251(w("пётр ivanov"))), "ПЁТР IVANOV");
  EXPECT_EQ(cp1251ToUtf8(lower1251(w("ПЁТР IVANOV"))), "пётр ivanov");
}

// What the module's text can carry: the first character of UTF-8 text that
// Windows-1251 lacks (or the first byte of a broken sequence) is found, and
// every other text converts there and back unchanged.
TEST(CodePage, FirstCharacterOutsideWindows1251) {
  const struct {
    std::string utf8;
    size_t outside;  // npos: carried whole
    bool valid;
  } cases[] = {
      {"", std::string::npos, true},
      {"/home/kelta/FIRMA/", std::string::npos, true},
      {"/дом/Ёлка «№1» — отчёт.pdf", std::string::npos, true},
      {"a\xE2\x82\xBD", 1, true},                  // the rouble sign
      {"Ё\xE6\x9D\xB1", 2, true},                   // a CJK character after a Cyrillic one
      {"ok\xF0\x9F\x98\x80", 2, true},              // outside the basic plane
      {"x\xD0", 1, false},                          // cut in the middle of a character
      {"\xC0\x80", 0, false},                       // an overlong form
      {w("Иванов"), 0, false},                      // Windows-1251 bytes are not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(firstOutsideCp1251(c.utf8), c.outside);
    EXPECT_EQ(isValidUtf8(c.utf8), c.valid);
    if (c.outside == std::string::npos) {
      EXPECT_EQ(cp1251ToUtf8(utf8ToCp1251(c.utf8)), c.utf8);
    } else {
      EXPECT_NE(cp1251ToUtf8(utf8ToCp1251(c.utf8)), c.utf8);
    }
  }
}
