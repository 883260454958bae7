// Decimal values of texts and the output templates of lists and logs.
#include "fido/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

// Blanks, then one sign, then digits are read; anything else ends the number, and no digits give
// 0. A sign must stand directly before its digits, so "- 5" is 0. Values too long for the type
// stop at 10^18 on either side.
TEST(DecimalValue, ReadsUpToTheFirstCharacterThatIsNoPartOfANumber) {
  struct Case {
    int id;
    std::string text;
    long long want;
  };
  const Case cases[] = {
      {1, "", 0},
      {2, "abc", 0},
      {3, "12", 12},
      {4, "  12", 12},
      {5, "-5", -5},
      {6, "+7", 7},
      {7, "12ab", 12},
      {8, "0240/5", 240},
      {9, "1 2", 1},
      {10, "-", 0},
      {11, "- 5", 0},
      {12, "32767", 32767},
      {13, "-32768", -32768},
      {14, "4294967296", 4294967296LL},
      {15, "99999999999999999999999", 1000000000000000000LL},  // no overflow
      {16, "-99999999999999999999999", -1000000000000000000LL},
      {17, "7.9", 7},
      {18, "\t3", 0},  // only blanks are skipped
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalValue(c.text), c.want) << "case " << c.id;
}

// "&" takes the whole text, "!" its first character, and a backslash pair a field as wide as both
// backslashes and the blanks between, padded or cut. A run of "#" sets a number to the right and
// grows rather than cutting digits: 12345 in "####" stays 12345.
TEST(FormatTemplate, TemplatesOfTheScreensAndLogs) {
  // In code page 437 the bar is a single byte, so it takes one column in the expected rows.
  const std::string bar = "│"_cp;
  struct Case {
    int id;
    std::string pattern;
    std::vector<TemplateValue> values;
    std::string want;
  };
  // Padded to 32 characters beforehand: in case 7 "&" must keep the trailing blanks.
  const std::string boss = FixedText("Boss", 32);
  const std::string desc = "Deutsche Fido-Konferenz";
  // Case 14 has a value whose magnitude does not fit a long long, so simply negating it would
  // overflow. Case 23 has a value but no field for it: the template must come out once and not be
  // repeated forever.
  const std::vector<Case> cases = {
      // message list row
      {1,
       "\\    \\#### " + bar + " & " + bar + " & " + bar + " & ",
       {"*B", 17LL, "Hans", "Erna", "Hallo"},
       "*B    " + std::string("  17 ") + bar + " Hans " + bar + " Erna " + bar + " Hallo "},
      {2, "\\    \\####", {"12345678", 12345LL}, "12345612345"},  // cut text, wide number
      // area chooser line
      {3,
       "! \\" + std::string(33, ' ') + "\\ " + bar + " \\   \\",
       {"*", desc, "   12"},
       "* " + FixedText(desc, 35) + " " + bar + "    12"},
      {4, "! \\  \\", {"", "ab"}, "  ab  "},  // "!" of an empty text is a blank
      {5, "!", {"Txyz"}, "T"},
      // line counter
      {6, "╞══╡Z:#####/#####╞"_cp, {1LL, 480LL}, "╞══╡Z:    1/  480╞"_cp},
      // routing log line
      {7,
       "\\     \\:\\     \\/\\     \\.\\     \\ -> &",
       {" 2", " 240", " *", " *", boss},
       " 2     : 240   / *     . *      -> " + boss},
      {8, "########", {123LL}, "     123"},
      {9, "####", {-5LL}, "  -5"},
      {10, "####", {-32768LL}, "-32768"},
      {11, "###", {999LL}, "999"},
      {12, "###", {1000LL}, "1000"},
      {13, "#", {0LL}, "0"},
      {14, "#####", {LLONG_MIN}, "-9223372036854775808"},
      {15, "no fields", {}, "no fields"},
      {16, "a\\b", {}, "a\\b"},                       // a backslash without its partner
      {17, "\\\\", {"xyz"}, "xy"},                    // two backslashes: a field of two
      {18, "x=& y=&!", {"1"}, "x=1 y="},              // stops before a field without value
      {19, "[##]", {1LL, 2LL, 3LL}, "[ 1][ 2][ 3]"},  // more values: the template again
      {20, "\\   \\", {42LL}, "42   "},               // a number in a text field
      {21, "####", {"ab"}, "  ab"},                   // a text in a number field
      {22, "&", {""}, ""},
      {23, "no fields", {"x"}, "no fields"},
  };
  for (const Case& c : cases) {
    std::string got;
    // A braced list has its length fixed in the source, while the rows hold vectors, so each
    // number of values in the table needs its own call.
    switch (c.values.size()) {
      case 0:
        got = FormatTemplate(c.pattern, {});
        break;
      case 1:
        got = FormatTemplate(c.pattern, {c.values[0]});
        break;
      case 2:
        got = FormatTemplate(c.pattern, {c.values[0], c.values[1]});
        break;
      case 3:
        got = FormatTemplate(c.pattern, {c.values[0], c.values[1], c.values[2]});
        break;
      case 5:
        got = FormatTemplate(c.pattern,
                             {c.values[0], c.values[1], c.values[2], c.values[3], c.values[4]});
        break;
      // A row with another number of values, such as four, ends the test here until it gets its
      // own case.
      default:
        FAIL() << "case " << c.id;
    }
    EXPECT_EQ(got, c.want) << "case " << c.id;
  }
}

// The values go in directly, without a TemplateValue being named: an int16_t, a std::string, a
// literal and a code page text. The two blanks before "ok" are the template's and the text's own.
TEST(FormatTemplate, TakesNumbersOfEveryIntegerTypeAndTexts) {
  int16_t node = 5853;
  std::string name = "Boss";
  EXPECT_EQ(FormatTemplate("#####|& & &", {node, name, "lit", " ok"_cp}), " 5853|Boss lit  ok");
}

// A number gets a blank or its minus sign in front and a blank behind.
TEST(NumberText, ReachableThroughTheFormattingHeader) {
  EXPECT_EQ(NumberText(80), " 80 ");
  EXPECT_EQ(NumberText(-3), "-3 ");
}

}  // namespace
