#include "reader/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frame/program.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "ui/windows.h"

namespace {

constexpr int kRow = 5;              // the row the line tests print into
constexpr uint8_t kMarkAttr = 0x70;  // cells not printed keep this attribute ...
constexpr uint8_t kMarkChar = '#';   // ... and this character

// A headless full-screen console whose rows kRow and kRow + 1 are filled with
// '#' in black on grey, so that every cell the printer touches shows.
void StartScreen() {
  ResetProcessState();
  ConsoleEnterFullScreen();
  for (int row = kRow; row <= kRow + 1; ++row)
    for (int col = 1; col <= Console.cols; ++col)
      ConsoleCell(row, col) = Cell{kMarkChar, kMarkAttr};
}

void PrintAtRow(std::string_view line, int col = 1) {
  Locate(kRow, col);
  PrintTextLine(line);
}

// Attributes of n cells as letters: '.' base text, 'B' *...*, 'I' /.../,
// 'U' _..._, 'C' control text, '?' anything else; own or quoted colours.
std::string AttrMask(int row, int col, size_t n, bool quoted) {
  std::string mask;
  for (size_t i = 0; i < n; ++i) {
    int a = ConsoleAttrAt(row, col + static_cast<int>(i));
    char c = '?';
    if (a == 30)
      c = 'C';
    else if (!quoted)
      c = a == 7 ? '.' : a == 15 ? 'B' : a == 14 ? 'I' : a == 13 ? 'U' : '?';
    else
      c = a == 11 ? '.' : a == 7 ? 'B' : a == 6 ? 'I' : a == 5 ? 'U' : '?';
    mask += c;
  }
  return mask;
}

std::string Ctl(std::string_view s) {  // '^' stands for the control byte 0x01
  std::string out(s);
  for (char& c : out)
    if (c == '^') c = '\x01';
  return out;
}

}  // namespace

TEST(VisibleLength, CountsWithoutControlByteAndLineEnd) {
  struct Case {
    std::string text;
    int expected;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"abc", 3},
      {Ctl("^"), 0},
      {Ctl("^AREA:X\r\n"), 6},
      {Ctl("^AREA:X"), 6},
      {"abc\r", 3},
      {"abc\n", 3},
      {"abc\r\n", 3},
      {"abc\n\r", 4},  // only CR LF counts as a two-byte end
      {"ab\rc", 4},    // a CR inside the text is a byte like any other
      {"\r", 0},
      {"\n", 0},
      {"\r\n", 0},
      {Ctl("^\r"), 0},
      {Ctl("^\r\n"), 0},
      {std::string(300, 'x') + "\r", 300},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleLength(c.text), c.expected) << c.text;
}

TEST(WordCut, CutsAtLastBlankOrHardBeforeTheEdge) {
  const std::string a79(79, 'a'), a80(80, 'a'), a85(85, 'a');
  struct Case {
    std::string text;
    int width;
    std::string head, rest;
  } cases[] = {
      {a85, 80, std::string(78, 'a'), std::string(7, 'a')},  // no blank: width - 2
      {a80, 80, std::string(78, 'a'), "aa"},
      {a79, 80, a79, ""},                                  // visible length width - 1: whole
      {a79 + "\r\n", 80, a79 + "\r\n", ""},                // the line end does not count
      {a79 + " bbbbbbbbbb", 80, a79 + " ", "bbbbbbbbbb"},  // blank at position width
      {a80 + " bbb", 80, std::string(78, 'a'), "aa bbb"},  // blank at width + 1 is too far
      {"one two three four", 10, "one two ", "three four"},
      {"one two three four", 18, "one two three ", "four"},  // length == width: cut
      {" " + std::string(20, 'x'), 5, " ", std::string(20, 'x')},
      {Ctl("^") + a80, 80, Ctl("^") + std::string(77, 'a'), "aaa"},
      {"short", 80, "short", ""},
      {"", 80, "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::string head = WordCut(text, c.width);
    EXPECT_EQ(head, c.head) << c.text << " / " << c.width;
    EXPECT_EQ(text, c.rest) << c.text << " / " << c.width;
  }
}

TEST(WordCut, AlwaysTakesAtLeastOneByteOnNarrowWidths) {
  // width - 2 is no length at all for widths up to 2; a cut must still advance.
  for (int width : {-3, 0, 1, 2, 3}) {
    for (std::string text : {std::string("ab"), std::string(50, 'x'), std::string("abc def")}) {
      const size_t before = text.size();
      std::string head = WordCut(text, width);
      EXPECT_FALSE(head.empty()) << width << " " << head;
      EXPECT_EQ(head.size() + text.size(), before);
    }
  }
}

TEST(QuotePrefix, ChainOfMarksNearTheStart) {
  struct Case {
    std::string line, expected;
  } cases[] = {
      {" MS> text", " MS>"},        {"MS>> text", "MS>>"},      {"a > b", "a >"},
      {"Hallo, sagte er > ok", ""}, {Ctl("^AREA:X"), Ctl("^")}, {Ctl("^ MS> x"), Ctl("^")},
      {"123456> x", "123456>"},                                 // first mark in the 7th byte
      {"1234567> x", ""},                                       // 8th byte: not a quote
      {"> a > b", "> a >"},         {">      >x", ">      >"},  // next mark 7 bytes on: chained
      {">       >x", ">"},                                      // 8 bytes on: the chain ends
      {">>>>>>>>>>", ">>>>>>>>>>"}, {"no quote at all", ""},    {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuotePrefix(c.line), c.expected) << c.line;
}

TEST(EffectiveQuotePrefix, PrefixLeavingTooFewColumnsCountsAsNone) {
  const std::string longChain(100, '>');
  struct Case {
    std::string paragraph;
    int width;
    std::string expected;
  } cases[] = {
      {" MS> " + std::string(200, 'x'), 80, " MS>"},
      {std::string(60, '>') + " text", 80, std::string(60, '>')},  // leaves 20: kept
      {std::string(61, '>') + " text", 80, ""},                    // leaves 19: none
      {longChain + "\r\n", 80, ""},
      {longChain, 200, std::string(80, '>')},  // only the first 80 bytes are looked at
      {Ctl("^AREA:X"), 80, Ctl("^")},
      {"plain", 80, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EffectiveQuotePrefix(c.paragraph, c.width), c.expected) << c.paragraph;
}

TEST(EffectiveQuotePrefix, CuttingAParagraphOfQuoteMarksEnds) {
  // How the display lines of a paragraph are cut: the first piece at the
  // screen width, the following ones at the width less the prefix. With a
  // prefix as long as the line this never ended; now every piece fits its
  // row with the prefix and the paragraph is used up.
  for (const std::string& paragraph :
       {std::string(400, '>') + "\r\n", std::string(79, '>') + " " + std::string(300, 'x'),
        "> > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > > " +
            std::string(100, 'y')}) {
    const int width = 80;
    std::string prefix = EffectiveQuotePrefix(paragraph, width);
    std::string rest = paragraph;
    size_t pieces = 0;
    std::string head = WordCut(rest, width);
    ASSERT_LE(VisibleLength(head), width);
    while (!rest.empty() && pieces <= paragraph.size()) {
      ++pieces;
      head = WordCut(rest, width - static_cast<int>(prefix.size()));
      EXPECT_LE(prefix.size() + static_cast<size_t>(VisibleLength(head)),
                static_cast<size_t>(width));
    }
    EXPECT_TRUE(rest.empty()) << paragraph;
    EXPECT_LE(pieces, paragraph.size());
  }
}

TEST(IsDelimiter, ExactlyTheListedCodes) {
  const std::vector<std::pair<int, int>> ranges = {{32, 37}, {40, 44},   {46, 47},   {58, 63},
                                                   {91, 96}, {123, 126}, {168, 223}, {239, 255}};
  std::set<int> delimiters;
  for (auto [from, to] : ranges)
    for (int c = from; c <= to; ++c) delimiters.insert(c);
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(IsDelimiter(static_cast<uint8_t>(c)), delimiters.count(c) == 1) << c;
  // The ones most easily got wrong: inside words and the German letters.
  for (char c : std::string("&'-aZ09\t")) EXPECT_FALSE(IsDelimiter(static_cast<uint8_t>(c))) << c;
  for (char c : std::string("äöüÄÖÜß"_cp)) EXPECT_FALSE(IsDelimiter(static_cast<uint8_t>(c)));
}

TEST(PrintTextLine, EmphasisMarksAndColours) {
  struct Case {
    std::string line;
    bool quoted;       // colours of a quoted line
    std::string mask;  // attribute of each printed cell
  } cases[] = {
      {" *fett* ", false, ".BBBBBB."},
      {"*x*", false, "BBB"},  // at the start the byte before counts as a blank
      {"/kursiv/", false, "IIIIIIII"},
      {"_unter_", false, "UUUUUUU"},
      {"(*a*),", false, ".BBB.."},
      {"a*b*c", false, "....."},
      {"*zwei Worte*", false, "............"},
      {"*" + std::string(19, 'w') + "*", false, std::string(21, 'B')},  // 20 apart
      {"*" + std::string(20, 'w') + "*", false, std::string(22, '.')},  // 21 apart
      {"*Grün*"_cp, false, "......"},
      {"lone * star", false, "..........."},
      {"**", false, ".."},
      {"*a*-", false, "...."},  // '-' is no delimiter after the mark
      {"&*a*", false, "...."},  // '&' is none before it
      {"*a*'", false, "...."},
      {"*a/b*", false, "....."},  // only letters and digits between the marks
      {"*a* /b/ _c_", false, "BBB.III.UUU"},
      {"*a**", false, "BBBB"},  // a lone mark keeps the colour in effect
      {"*1a2*.", false, "BBBBB."},
      {" MS> *fett* /k/ _u_ text", true, ".....BBBBBB.III.UUU....."},
      {"> plain", true, "......."},
      {"1234567> x", false, ".........."},  // '>' only in the 8th byte: own text
  };
  for (const Case& c : cases) {
    StartScreen();
    PrintAtRow(c.line);
    EXPECT_EQ(ScreenText(kRow, 1, static_cast<int>(c.line.size())), c.line);
    EXPECT_EQ(AttrMask(kRow, 1, c.line.size(), c.quoted), c.mask) << c.line;
    // Nothing beyond the line is touched.
    int after = static_cast<int>(c.line.size()) + 1;
    EXPECT_EQ(ConsoleCharAt(kRow, after), kMarkChar) << c.line;
    EXPECT_EQ(ConsoleAttrAt(kRow, after), kMarkAttr) << c.line;
    EXPECT_EQ(Console.cursorCol, after);
  }
}

TEST(PrintTextLine, ControlSegments) {
  // '^' is the byte 0x01: an opening one is not shown, a closing one is.
  struct Case {
    std::string line, shown, mask;
  } cases[] = {
      {"a^b^c", "ab^c", ".CC."},
      {"^x^*", "x^*", "CCC"},  // the lone mark right after keeps the control colour
      {"^x^ *y*", "x^ *y*", "CC.BBB"},
  };
  for (const Case& c : cases) {
    StartScreen();
    PrintAtRow(Ctl(c.line));
    EXPECT_EQ(ScreenText(kRow, 1, static_cast<int>(c.shown.size())), Ctl(c.shown)) << c.line;
    EXPECT_EQ(AttrMask(kRow, 1, c.shown.size(), false), c.mask) << c.line;
    EXPECT_EQ(ConsoleCharAt(kRow, static_cast<int>(c.shown.size()) + 1), kMarkChar) << c.line;
  }
}

TEST(PrintTextLine, UnclosedControlLineFillsToTheLastColumn) {
  struct Case {
    std::string line;
    int col;           // where the line starts
    std::string lead;  // text before the control byte (own colour)
  } cases[] = {
      {"^AREA:X", 1, ""},
      {"^SEEN-BY: 1/2 3/4 *x*", 1, ""},  // no emphasis in control text
      {"abc^PATH: 2:240/1", 1, "abc"},
      {"^MSGID: 2:240/5 1a2b3c4d", 40, ""},
      {"^" + std::string(79, 'k'), 1, ""},  // the text reaches the last column itself
      {"^", 1, ""},
  };
  for (const Case& c : cases) {
    StartScreen();
    std::string line = Ctl(c.line);
    PrintAtRow(line, c.col);
    const int ctlStart = c.col + static_cast<int>(c.lead.size());
    const std::string text = line.substr(c.lead.size() + 1);
    EXPECT_EQ(ScreenText(kRow, c.col, static_cast<int>(c.lead.size())), c.lead);
    EXPECT_EQ(AttrMask(kRow, c.col, c.lead.size(), false), std::string(c.lead.size(), '.'));
    const int width = Console.cols - ctlStart + 1;
    std::string expected = text + std::string(static_cast<size_t>(width) - text.size(), ' ');
    EXPECT_EQ(ScreenText(kRow, ctlStart, width), expected) << c.line;
    EXPECT_EQ(AttrMask(kRow, ctlStart, static_cast<size_t>(width), false),
              std::string(static_cast<size_t>(width), 'C'))
        << c.line;
    if (c.col > 1) {
      EXPECT_EQ(ConsoleCharAt(kRow, c.col - 1), kMarkChar);
    }
    // The next row stays as it was: the fill never wraps or scrolls.
    EXPECT_EQ(ScreenRow(kRow + 1), std::string(80, '#')) << c.line;
    EXPECT_EQ(Console.cursorRow, kRow);
  }
}

TEST(PrintTextLine, MailBytesReachTheScreenOnlyAsGlyphs) {
  StartScreen();
  std::string line = "a";
  line += '\x1b';
  line += "[2J";
  line += '\a';
  line += '\0';
  line += '\x1a';
  line += '\x7f';
  line +=
      "\x9b"
      "b";  // 0x9B: the 8-bit control sequence introducer of some terminals
  const int bells = Console.bells;
  PrintAtRow(line);
  EXPECT_EQ(ScreenText(kRow, 1, static_cast<int>(line.size())), line);
  EXPECT_EQ(Console.cursorRow, kRow);
  EXPECT_EQ(Console.cursorCol, static_cast<int>(line.size()) + 1);
  EXPECT_EQ(Console.bells, bells);  // BEL is a glyph, not a bell
  EXPECT_EQ(Console.plainText, "");
  EXPECT_EQ(ConsoleCharAt(kRow, static_cast<int>(line.size()) + 1), kMarkChar);
}

TEST(PrintTextLine, TabShowsAsOneBlank) {
  StartScreen();
  PrintAtRow("a\tb\t*x*");
  EXPECT_EQ(ScreenText(kRow, 1, 7), "a b *x*");
  EXPECT_EQ(AttrMask(kRow, 1, 7, false), "....BBB");  // the blank before the mark counts
  EXPECT_EQ(ConsoleCharAt(kRow, 8), kMarkChar);
}

TEST(SafeText, TabBecomesBlankOtherBytesStay) {
  std::string bytes = "Von\tMir";
  bytes += '\r';
  bytes += '\x1b';
  bytes += '\0';
  std::string expected = "Von Mir";
  expected += '\r';
  expected += '\x1b';
  expected += '\0';
  EXPECT_EQ(SafeText(bytes), expected);
  EXPECT_EQ(SafeText("\t\t"), "  ");
  EXPECT_EQ(SafeText(""), "");
}

TEST(PrintTextLine, LineEndsInsideALineAreDroppedWithoutTouchingTheTextRows) {
  struct Case {
    std::string line, shown;
    int warnings;
    std::string last;
  } cases[] = {
      {"ab\ncd", "abcd", 1, "WARNUNG: Zeilenvorschob innerhalb einer Zeile !"_cp},
      {"a\nb\nc", "abc", 2, "WARNUNG: Zeilenvorschob innerhalb einer Zeile !"_cp},
      {"abc\r", "abc", 1, "WARNUNG: Ungültiger Zeilenumbruch."_cp},
      {"abc\r\r", "abc", 2, "WARNUNG: Ungültiger Zeilenumbruch."_cp},
      {"abc\r\n", "abc", 2, "WARNUNG: Ungültiger Zeilenumbruch."_cp},
      {"plain", "plain", 0, ""},
  };
  for (const Case& c : cases) {
    StartScreen();
    const int bells = Console.bells;
    PrintAtRow(c.line);
    EXPECT_EQ(ScreenText(kRow, 1, static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(ConsoleCharAt(kRow, static_cast<int>(c.shown.size()) + 1), kMarkChar) << c.line;
    EXPECT_EQ(ScreenRow(kRow + 1), std::string(80, '#')) << c.line;
    for (int row = 1; row <= Console.rows; ++row)
      EXPECT_EQ(ScreenRow(row).find("WARNUNG"), std::string::npos) << c.line << " row " << row;
    EXPECT_EQ(TextWarnings.count, c.warnings) << c.line;
    EXPECT_EQ(TextWarnings.last, c.last) << c.line;
    EXPECT_EQ(Console.bells - bells, c.warnings) << c.line;
    EXPECT_EQ(Console.plainText, "");
  }
}

TEST(PrintTextLine, PlainPhaseShowsTheWarningAsALineOfItsOwn) {
  ResetProcessState();
  PrintTextLine("ab\ncd");
  EXPECT_EQ(Console.plainText, "WARNUNG: Zeilenvorschob innerhalb einer Zeile !\n"_cp);
  ResetProcessState();
  EXPECT_EQ(TextWarnings.count, 0);
  EXPECT_EQ(TextWarnings.last, "");
}

TEST(ParagraphEnd, CarriageReturnLineFeedOrLoneLineFeed) {
  constexpr size_t npos = std::string_view::npos;
  struct Case {
    std::string body;
    size_t start, expected;
  } cases[] = {
      // the LF right after the CR belongs to the paragraph
      {"ab\r\ncd\r", 0, 4},
      // a lone LF ends the paragraph as a CR does
      {"ab\ncd\r", 0, 3},
      // LF then CR: two paragraph ends
      {"ab\n\rcd", 0, 3},
      {"ab\n\rcd", 3, 4},
      {"ab\rcd\r", 0, 3},
      {"ab\rcd\r\n", 3, 7},
      {"ab\r", 0, 3},
      {"abc", 0, npos},
      {"ab\rcd", 3, npos},
      {"", 0, npos},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParagraphEnd(c.body, c.start), c.expected) << c.body << " @" << c.start;
}
