/*
 * Checks how message text finds its character set and reaches code page 437. A set named in a
 * control line is read first, a UTF-8 check on the bytes covers text without one, and a conversion
 * then maps the text to code page 437. The tests are tables of cases that share no state, so they
 * can run in any order.
 */
#include "reader/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

// None means that no control line names a set, while Unknown means that a line names one with no
// enum value of its own, as KOI8-R does here.
TEST(Charset, TheControlLineNamesTheSet) {
  struct Case {
    std::string text;
    Charset expected;
  };
  // The literals are split after \x01 because a hex escape takes in each hex digit that follows:
  // the C of CHRS would join it and give 0x1C. The M of MSGID is no hex digit, so that literal
  // needs no split.
  const Case cases[] = {
      {"Text ohne Steuerzeile\r", Charset::None},
      {"\x01MSGID: 2:240/5 1\r", Charset::None},
      {"\x01"
       "CHRS: UTF-8 4\r",
       Charset::Utf8},
      {"\x01"
       "chrs: utf8 4\r",
       Charset::Utf8},
      {"\x01"
       "CHRS: LATIN-1 2\r",
       Charset::Latin1},
      {"\x01"
       "CHARSET: ISO-8859-1\r",
       Charset::Latin1},
      {"\x01"
       "CHRS: ISO_8859-1 2\r",
       Charset::Latin1},
      {"\x01"
       "CHRS: CP850 2\r",
       Charset::Cp850},
      {"\x01"
       "CHRS: CP866 2\r",
       Charset::Cp866},
      {"\x01"
       "CHRS: IBMPC 2\r",
       Charset::Cp437},
      {"\x01"
       "CHRS: CP437 2\r",
       Charset::Cp437},
      {"\x01"
       "CHRS: KOI8-R 2\r",
       Charset::Unknown},
      {"\x01MSGID: x\r\x01"
       "CHRS: CP850 2\rText",
       Charset::Cp850},
      // Only a control line counts, not the words in the text.
      {"CHRS: UTF-8 4\r", Charset::None},
  };
  for (const Case& c : cases) EXPECT_EQ(NamedCharset(c.text), c.expected) << c.text;
}

// Plain ASCII is valid UTF-8 but expects false, as it gives no evidence for the set. The flag
// forgives only a sequence broken off at the end.
TEST(Charset, Utf8IsRecognisedOnlyWhenWholeAndWithMultiByteSequences) {
  struct Case {
    std::string text;
    bool cutAllowed;
    bool expected;
  };
  const Case cases[] = {
      {"nur ASCII", false, false},
      {"Gr\xc3\xbc\xc3\x9f"
       "e",
       false, true},
      {"Gr\x81\xe1"
       "e",
       false, false},                       // code page 437 umlauts
      {"\xc3\xa4 und \xe4", false, false},  // one Latin-1 byte spoils it
      {"\xc0\xaf", false, false},           // overlong form
      {"\xed\xa0\x80", false, false},       // surrogate
      {"\xe2\x82\xac Euro", false, true},   // three bytes
      {"\xf0\x9f\x98\x80", false, true},    // four bytes
      {"\xc3\xa4 cut \xc3", true, true},    // cut by the window
      {"\xc3\xa4 cut \xc3", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LooksLikeUtf8(c.text, c.cutAllowed), c.expected) << Cp437ToUtf8(c.text);
}

TEST(Charset, ConvertsEverySetToCodePage437) {
  struct Case {
    Charset charset;
    std::string text;
    std::string expected;  // UTF-8 view of the code page 437 result
  };
  // A character without a code page 437 form becomes one question mark, however many bytes it had:
  // the three bytes of the euro sign give a single one. Unknown is converted like Cp437.
  const Case cases[] = {
      {Charset::Utf8,
       "Gr\xc3\xbc\xc3\x9f"
       "e \xc3\x84\xc3\x96\xc3\x9c",
       "Grüße ÄÖÜ"},
      {Charset::Utf8, "\xe2\x82\xac \xc2\xbd", "? ½"},  // no euro sign in code page 437
      {Charset::Utf8,
       "a\xff"
       "b",
       "a?b"},                              // a stray byte
      {Charset::Utf8, "ab\xe2\x82", "ab"},  // a sequence cut at the end is dropped
      {Charset::Latin1,
       "Gr\xfc\xdf"
       "e \xc4\xd6\xdc \xe9\xa7",
       "Grüße ÄÖÜ é§"},
      {Charset::Latin1, "\xae", "?"},  // (R) has no code page 437 form
      {Charset::Cp850, "\x81\x84\x94\xe1\x9b\xb8", "üäöß??"},
      {Charset::Cp850, "\xc9\xcd\xbb", "╔═╗"},
      {Charset::Cp866, "\xb0\xc4\xdb\x80\xf8", "░─█?°"},
      {Charset::Cp437, "\x81\xe1", "üß"},
      {Charset::Unknown, "\x81\xe1", "üß"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(ToCp437(c.text, c.charset)), c.expected);
}

// Both named texts end in c3 a4, a whole UTF-8 sequence, so the byte check alone would choose
// Utf8.
TEST(Charset, TheTextCharsetPrefersTheNamedSet) {
  EXPECT_EQ(TextCharset("\x01"
                        "CHRS: LATIN-1 2\r\xc3\xa4",
                        false),
            Charset::Latin1);
  EXPECT_EQ(TextCharset("\x01"
                        "CHRS: IBMPC 2\r\xc3\xa4",
                        false),
            Charset::Cp437);
  EXPECT_EQ(TextCharset("\xc3\xa4", false), Charset::Utf8);
  // 0x84 is a continuation byte with no lead byte, so the UTF-8 check fails and Cp437 is the
  // fallback.
  EXPECT_EQ(TextCharset("\x84", false), Charset::Cp437);
}

}  // namespace
