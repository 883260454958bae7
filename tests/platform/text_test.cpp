// The trimming family of the text helpers: each cuts what its name says.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Trim, EachCutsWhatItsNameSays) {
  using namespace std::string_literals;
  struct Case {
    int id;
    std::string text;
    std::string right, left, fieldFill;
  };
  const Case cases[] = {
      {1, "", "", "", ""},
      {2, "  ab  ", "  ab", "ab  ", "  ab"},
      {3, "ab\0\0"s, "ab\0\0"s, "ab\0\0"s, "ab"},  // zero bytes are no blanks but fill a field
      {4, "ab \0 \0"s, "ab \0 \0"s, "ab \0 \0"s, "ab"},     // blanks and zero bytes mixed
      {5, "\0ab"s, "\0ab"s, "\0ab"s, "\0ab"s},              // only the end is fill
      {6, "a b", "a b", "a b", "a b"},                      // blanks inside stay
      {7, "\t ab \t", "\t ab \t", "\t ab \t", "\t ab \t"},  // only code 32 is a blank
      {8, "    ", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimRight(c.text), c.right) << "case " << c.id;
    EXPECT_EQ(TrimLeft(c.text), c.left) << "case " << c.id;
    EXPECT_EQ(TrimFieldFill(c.text), c.fieldFill) << "case " << c.id;
  }
}

}  // namespace
