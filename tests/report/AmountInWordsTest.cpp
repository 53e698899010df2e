/*
 * Checks the Russian spelling of money amounts for printed documents. amountInWords takes an int64
 * in ten-thousandths of a rouble and spells the whole roubles, followed by two kopeck digits.
 * numberInWords spells a string of digits, and pluralForm picks a noun form by a digit. Results
 * come back in the cp1251 code page, so each one is converted to UTF-8 before it is compared with
 * the literals here.
 */
#include "report/AmountInWords.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "platform/text/CodePage.h"

using kebank::report::numberInWords;
using kebank::report::pluralForm;
using kebank::report::amountInWords;
using kebank::text::cp1251ToUtf8;

namespace {

struct Case {
  // Ten-thousandths means 1'0000 is one rouble; of the last four digits only the first two appear
  // as kopecks.
  int64_t money;  // ten-thousandths
  const char* words;
};

TEST(amountInWords, SpellsTheDocumentedAmounts) {
  // Traced rows: 12'3456 gives 12 roubles and 34 kopecks, with the 56 dropped rather than rounded
  // up, and 12'0099 gives 00 kopecks the same way. Negative amounts are spelled by their magnitude
  // with no sign, so -1 falls to zero. Thousands take the feminine forms for one and two.
  const Case cases[] = {
      {0, "Ноль руб. 00 коп."},
      {1'0000, "Один руб. 00 коп."},
      {2'0000, "Два руб. 00 коп."},
      {1000'0000, "Одна тысяча руб. 00 коп."},
      {2000'0000, "Две тысячи руб. 00 коп."},
      {5000'0000, "Пять тысяч руб. 00 коп."},
      {11000'0000, "Одиннадцать тысяч руб. 00 коп."},
      {21001'0000, "Двадцать одна тысяча один руб. 00 коп."},
      {1000000'0000, "Один миллион руб. 00 коп."},
      {2000000'0000, "Два миллиона руб. 00 коп."},
      {110'0500, "Сто десять руб. 05 коп."},
      {12'3456, "Двенадцать руб. 34 коп."},
      {-15'3000, "Пятнадцать руб. 30 коп."},
      {1234'5000, "Одна тысяча двести тридцать четыре руб. 50 коп."},
      {12'0099, "Двенадцать руб. 00 коп."},
      {-1, "Ноль руб. 00 коп."},
      {113'0000, "Сто тринадцать руб. 00 коп."},
      {1'000'000'001'0000, "Один миллиард один руб. 00 коп."},
      {215'000'000'0000, "Двести пятнадцать миллионов руб. 00 коп."},
  };
  // The amount is streamed into the failure message so that a failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(cp1251ToUtf8(amountInWords(c.money)), c.words) << c.money;
}

TEST(amountInWords, SpellsAmountsBeyondThirtyTwoBits) {
  // 2'147'483'648 is one past the int32 maximum, so this shows the rouble part is not narrowed to
  // 32 bits; 1200 ten-thousandths are 12 kopecks.
  EXPECT_EQ(cp1251ToUtf8(amountInWords(int64_t{2'147'483'648} * 10000 + 1200)),
            "Два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи "
            "шестьсот сорок восемь руб. 12 коп.");
  const char* maxWords =
      "Девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона "
      "шестьсот восемьдесят пять тысяч четыреста семьдесят семь руб. 58 коп.";
  // The int64 maximum is 922337203685477'5807 ten-thousandths: 922337203685477 roubles and 58
  // kopecks, with the trailing 07 dropped.
  EXPECT_EQ(cp1251ToUtf8(amountInWords(std::numeric_limits<int64_t>::max())), maxWords);
  // The most negative amount has no positive counterpart in int64; its magnitude is still spelled.
  EXPECT_EQ(cp1251ToUtf8(amountInWords(std::numeric_limits<int64_t>::min())), maxWords);
}

// Only zero is spelled with a trailing blank. Because the input is text, it reaches septillions,
// well beyond what int64 holds.
TEST(numberInWords, TrailingBlankOnlyForZero) {
  EXPECT_EQ(cp1251ToUtf8(numberInWords("10")), "Десять");
  EXPECT_EQ(cp1251ToUtf8(numberInWords("0")), "Ноль ");
  EXPECT_EQ(cp1251ToUtf8(numberInWords("1000000")), "Один миллион");
  EXPECT_EQ(cp1251ToUtf8(numberInWords("111111")), "Сто одиннадцать тысяч сто одиннадцать");
  EXPECT_EQ(cp1251ToUtf8(numberInWords("4000000000000000000000")), "Четыре секстиллиона");
  EXPECT_EQ(cp1251ToUtf8(numberInWords("5000000000000000000")), "Пять квинтиллинов");
  EXPECT_EQ(cp1251ToUtf8(numberInWords("1" + std::string(24, '0'))), "Один септиллион");
  EXPECT_EQ(cp1251ToUtf8(numberInWords("1" + std::string(26, '0'))), "Сто септиллионов");
}

TEST(numberInWords, RejectsWhatIsNotADigitText) {
  EXPECT_THROW(numberInWords(""), std::invalid_argument);
  EXPECT_THROW(numberInWords("12a"), std::invalid_argument);
  EXPECT_THROW(numberInWords("-5"), std::invalid_argument);
  EXPECT_THROW(numberInWords(std::string(28, '1')), std::invalid_argument);
}

TEST(pluralForm, PicksTheFormByDigit) {
  // The index is the digit: 1 takes the first form, 2 to 4 the second, and 0 and 5 to 9 the third.
  const char* expected[] = {"5", "1", "2", "2", "2", "5", "5", "5", "5", "5"};
  for (int d = 0; d < 10; ++d) EXPECT_EQ(pluralForm(d, "1", "2", "5"), expected[d]) << d;
}

}  // namespace
