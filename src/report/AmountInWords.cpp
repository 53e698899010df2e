// Spelling of numbers: three-digit groups from the left, each with hundreds,
// tens (or a teen) and units, followed by the group's name in the plural form
// its units digit asks for. The thousands group takes the feminine 1 and 2.
#include "report/AmountInWords.h"

#include <array>
#include <stdexcept>

#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"

namespace kebank::report {
namespace {

// Tables indexed by digit, each word carrying its trailing blank; unitsOther holds only 0 to 2,
// since 3 to 9 are read from unitsThousands, whose words for them are the same.
struct Words {
  std::array<std::string, 10> hundreds, tens, teens, unitsThousands, unitsOther;
  std::array<std::array<std::string, 3>, 9> triads;  // index k / 3 - 1, forms 1, 2, 5
  std::string zero;
};

// Built on the first call and kept for the process, with each literal converted once by text::w.
const Words& words() {
  static const Words w = [] {
    using text::w;
    Words r;
    const char* hundreds[] = {"", "сто ", "двести ", "триста ", "четыреста ", "пятьсот ",
                              "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};
    const char* tens[] = {"", "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ",
                          "шестьдесят ", "семьдесят ", "восемьдесят ", "девяносто "};
    const char* teens[] = {"десять ", "одиннадцать ", "двенадцать ", "тринадцать ",
                           "четырнадцать ", "пятнадцать ", "шестнадцать ", "семнадцать ",
                           "восемнадцать ", "девятнадцать "};
    const char* unitsThousands[] = {"", "одна ", "две ", "три ", "четыре ",
                                    "пять ", "шесть ", "семь ", "восемь ", "девять "};
    const char* unitsOther[] = {"", "один ", "два "};
    const char* triads[][3] = {
        {"тысяча ", "тысячи ", "тысяч "},
        {"миллион ", "миллиона ", "миллионов "},
        {"миллиард ", "миллиарда ", "миллиардов "},
        {"триллион ", "триллиона ", "триллионов "},
        {"квадриллион ", "квадриллиона ", "квадриллионов "},
        {"квинтиллион ", "квинтиллиона ", "квинтиллинов "},
        {"секстиллион ", "секстиллиона ", "секстиллионов "},
        {"септиллион ", "септиллиона ", "септиллионов "},
    };
    for (int i = 0; i < 10; ++i) {
      r.hundreds[i] = w(hundreds[i]);
      r.tens[i] = w(tens[i]);
      r.teens[i] = w(teens[i]);
      r.unitsThousands[i] = w(unitsThousands[i]);
      r.unitsOther[i] = i < 3 ? w(unitsOther[i]) : std::string();
    }
    for (int t = 0; t < 8; ++t)
      for (int f = 0; f < 3; ++f) r.triads[t][f] = w(triads[t][f]);
    r.zero = w("ноль ");
    return r;
  }();
  return w;
}

}  // namespace

std::string pluralForm(int digit, std::string_view form1, std::string_view form2, std::string_view form5) {
  if (digit == 1) return std::string(form1);
  if (digit >= 2 && digit <= 4) return std::string(form2);
  return std::string(form5);
}

std::string numberInWords(std::string_view digitsIn) {
  if (digitsIn.empty() || digitsIn.size() > 27)
    throw std::invalid_argument("numberInWords: expects 1 to 27 decimal digits");
  for (char c : digitsIn)
    if (c < '0' || c > '9') throw std::invalid_argument("numberInWords: expects decimal digits only");

  const Words& W = words();
  std::string digits(digitsIn);  // a teen rewrites the units digit after it
  const int n = static_cast<int>(digits.size());
  std::string out;
  // A group whose three digits are all zero gets no name: 1000000 gives "один миллион" without
  // "тысяч".
  int nonZero = 0;  // non-zero digits seen in the current group
  for (int p = 1; p <= n; ++p) {
    const int d = digits[p - 1] - '0';
    // Position of the digit within its group, counted from the right: for "1234", p=1 gives 4%3=1
    // (units of thousands), p=2 hundreds, p=3 tens and p=4 units.
    switch ((n - p + 1) % 3) {
      case 0:  // hundreds
        out += W.hundreds[d];
        if (d != 0) ++nonZero;
        break;
      case 2:  // tens
        if (d == 1) {
          // A tens digit always has a units digit after it; zeroing that digit makes the units
          // step add no word and pick the third form, so "12000" gives "двенадцать тысяч".
          out += W.teens[digits[p] - '0'];
          digits[p] = '0';
        } else {
          out += W.tens[d];
        }
        if (d != 0) ++nonZero;
        break;
      default: {  // units
        const int k = n - p;
        if (d != 0) ++nonZero;
        // The thousands group (k == 3) takes every unit from unitsThousands, which gives the
        // feminine 1 and 2; other groups take 0 to 2 from unitsOther.
        out += (d >= 3 || k == 3) ? W.unitsThousands[d] : W.unitsOther[d];
        // Only the last digit of a group past the first names the group, in the plural form its
        // units digit asks for.
        if (nonZero > 0 && k >= 3 && k % 3 == 0) {
          const auto& t = W.triads[k / 3 - 1];
          out += pluralForm(d, t[0], t[1], t[2]);
        }
        nonZero = 0;
        break;
      }
    }
  }
  // Drops the blank the last word carries; the output is empty only when every digit is zero, and
  // zero is set after the trim, so it keeps its blank.
  out = std::string(text::trimBoth(out));
  if (out.empty()) out = W.zero;
  out[0] = static_cast<char>(text::upper1251(static_cast<unsigned char>(out[0])));
  return out;
}

std::string amountInWords(int64_t money) {
  // The magnitude in unsigned arithmetic, so that INT64_MIN has one too.
  const uint64_t abs = money < 0 ? 0 - static_cast<uint64_t>(money) : static_cast<uint64_t>(money);
  // For 123456789, abs/10000 gives 12345 roubles and 6789/100 gives 67 kopecks; INT64_MIN gives 15
  // rouble digits, well inside the 27 that numberInWords accepts.
  const uint64_t roubles = abs / 10000;
  const unsigned kopecks = static_cast<unsigned>((abs % 10000) / 100);
  // trimRight removes the blank that "Ноль " keeps, so exactly one blank stands before the rouble
  // word.
  const std::string words(text::trimRight(numberInWords(std::to_string(roubles))));
  std::string kop = std::to_string(kopecks);
  // 5 kopecks becomes "05".
  if (kop.size() < 2) kop.insert(0, 1, '0');
  return words + " " + text::w("руб. ") + kop + text::w(" коп.");
}

}  // namespace kebank::report
