// Stripping blanks from a text's ends.
#include "platform/text/Trim.h"

#include <gtest/gtest.h>

namespace kebank::text {
namespace {

TEST(Trim, EachEndByTheBlanksGiven) {
  struct Case {
    std::string_view in, blanks, left, right, both;
  };
  const Case cases[] = {
      {"  a b  ", " ", "a b  ", "  a b", "a b"},
      {"", " ", "", "", ""},
      {"    ", " ", "", "", ""},
      {"\t a\t", " ", "\t a\t", "\t a\t", "\t a\t"},
      {"\t a\t", " \t", "a\t", "\t a", "a"},
      {std::string_view("12 \0\0", 5), std::string_view(" \0", 2), std::string_view("12 \0\0", 5), "12", "12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimLeft(c.in, c.blanks), c.left) << c.in;
    EXPECT_EQ(trimRight(c.in, c.blanks), c.right) << c.in;
    EXPECT_EQ(trimBoth(c.in, c.blanks), c.both) << c.in;
  }
  // With no blanks given, only spaces are stripped.
  EXPECT_EQ(trimBoth("  x  "), "x");  // a space unless told otherwise
}

}  // namespace
}  // namespace kebank::text
