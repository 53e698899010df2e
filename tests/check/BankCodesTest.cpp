// The account control key and the Luhn rule on numbers shaped like real ones.
// The valid numbers are the published worked examples of the Bank of Russia
// key procedure, and numbers whose check digit was worked out by hand (the
// 7-1-3 sum, or the Luhn doubling) apart from the code under test.
#include <gtest/gtest.h>

#include <string>

#include "check/BankCodes.h"

namespace kebank::check {
namespace {

struct AccountCase {
  const char* bic;
  const char* account;
  bool valid;
  const char* why;
};

TEST(AccountKey, PublishedAndHandWorkedNumbers) {
  const AccountCase cases[] = {
      {"049805746", "40602810700000000025", true, "published example: a client account at a credit institution"},
      {"049805000", "30101810800000000746", true, "published example: an account at a settlement centre (RKC)"},
      {"044525225", "40817810038000123456", true, "card account, key 0"},
      {"044525974", "40817810500012345678", true, "card account, key 5"},
      {"045004641", "40817810244050012345", true, "card account, key 2"},
      {"044030653", "40817810055031234567", true, "card account"},
      {"046577000", "40817810700000000017", true, "settlement centre: 0 and the BIC's 5th-6th digits"},
      {"049805746", "40602810800000000025", false, "key digit one off"},
      {"049805746", "40602810700000000026", false, "last digit changed"},
      {"049805746", "04602810700000000025", false, "two digits swapped"},
      {"044525225", "40817810538000123456", false, "key of another bank"},
      {"049805000", "30101810000000000746", false, "settlement centre keyed by the last three digits"},
      {"049805746", "4060281070000000002", false, "19 digits"},
      {"049805746", "406028107000000000250", false, "21 digits"},
      {"049805746", "4060281070000000002A", false, "a letter"},
      {"049805746", "", false, "empty"},
      {"04980574", "40602810700000000025", false, "BIC of 8 digits"},
      {"04980574X", "40602810700000000025", false, "BIC with a letter"},
  };
  for (const AccountCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(AccountKeyValid(c.bic, c.account), c.valid) << c.bic << " " << c.account;
  }
}

TEST(AccountKey, WithControlKeyMakesTheHandWorkedKey) {
  EXPECT_EQ(WithControlKey("049805746", "40602810X00000000025"), "40602810X00000000025") << "not digits: unchanged";
  EXPECT_EQ(WithControlKey("049805746", "40602810000000000025"), "40602810700000000025");
  EXPECT_EQ(WithControlKey("049805000", "30101810000000000746"), "30101810800000000746");
  EXPECT_TRUE(IsSettlementCentreBic("049805000"));
  EXPECT_FALSE(IsSettlementCentreBic("044525225"));
}

TEST(CardNumber, LuhnAndLength) {
  const struct {
    const char* card;
    bool valid;
  } cases[] = {
      {"4111111111111111", true},      // a well-known test number
      {"5555555555554444", true},      // a well-known test number
      {"2202201234567895", true},      // 16 digits, check digit worked by hand
      {"4276012345678902", true},
      {"55369138123456789", true},     // 17 digits
      {"2200701234567890125", true},   // 19 digits
      {"4111111111111112", false},     // check digit off by one
      {"4111111111111121", false},     // two digits swapped
      {"2200701234567890126", false},
      {"378282246310005", false},      // passes Luhn, but 15 digits
      {"22007012345678901259", false}, // 20 digits
      {"4111 1111 1111 1111", false},  // blanks are not digits
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CardNumberValid(c.card), c.valid) << c.card;
  EXPECT_EQ(LuhnDigit("7992739871"), '3');  // the rule's textbook example
}

}  // namespace
}  // namespace kebank::check
