// The reference-screen harness itself: terminal colours read back as PC
// attributes in a real tmux, the reference file read as it was written, and
// the comparison that leaves only the clock's digits free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/screens.h"
#include "e2e/tmux.h"
#include "kit/companion.h"

namespace {

// A screen of `rows` rows of the text, every cell in attribute 0x17.
CellScreen Screen(const std::vector<std::string>& rows) {
  CellScreen s;
  s.rows = static_cast<int>(rows.size());
  for (const std::string& text : rows) {
    std::vector<TerminalCell> row;
    for (size_t i = 0; i < text.size();) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : 3;
      row.push_back(TerminalCell{text.substr(i, len), 0x17});
      i += len;
    }
    s.cols = static_cast<int>(row.size());
    s.cells.push_back(row);
  }
  return s;
}

}  // namespace

// Each SGR sequence the terminal may hold for a cell, and the PC attribute
// it stands for (tmux-256color: setaf/setab 0-7 in ANSI order, 8-15 bright).
TEST(ScreenHarnessE2E, TerminalColoursMapBackToPcAttributes) {
  struct Case {
    const char* sgr;
    int attr;  // -1: no PC attribute gives these colours
  };
  const Case cases[] = {
      {"0", 0x07},        // the terminal's default colours: light grey on black
      {"30;47", 0x70},    // black on light grey (the title row)
      {"32;40", 0x02},    // green on black (the status frame)
      {"97;41", 0x4F},    // bright white on red (message boxes)
      {"93;44", 0x1E},    // yellow on blue
      {"37;44", 0x17},    // light grey on blue (menus and forms)
      {"5;97;44", 0x9F},  // blinking bright white on blue
      {"36;45", 0x53},    // cyan on magenta: both swapped from the ANSI order
      {"33", 0x06},       // brown
      {"94", 0x09},       // light blue
      {"1;31", 0x0C},     // bold red as light red
      {"90", 0x08},       // dark grey (shadows)
      {"38;5;13", 0x0D},  // a 256-colour number below 16 is that colour
      {"101", -1},        // a bright background
      {"38;5;200", -1},   // a colour of the cube
  };
  std::string script = "printf '";
  for (const Case& c : cases) script += "\\033[" + std::string(c.sgr) + "mX\\033[0m\\n";
  script += "'";
  const std::string dir = MakeTempDir("screens-harness");
  TmuxSession s = StartTmux(dir, script, 20, 20);
  CellScreen screen;
  ASSERT_TRUE(WaitSettled(
      s, [](const CellScreen& sc) { return ScreenShows(sc, "VELKO-EXIT=0"); }, screen))
      << "the script did not run";
  StopTmux(s);
  ASSERT_EQ(screen.rows, 20);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string("SGR ") + cases[i].sgr);
    const TerminalCell& cell = screen.cells[i][0];
    EXPECT_EQ(cell.glyph, "X");
    const std::string where = std::to_string(i + 1) + ":1";
    bool unmapped = false;
    for (const std::string& u : screen.unmapped) unmapped |= u.rfind(where + " ", 0) == 0;
    if (cases[i].attr < 0) {
      EXPECT_TRUE(unmapped);
    } else {
      EXPECT_FALSE(unmapped);
      EXPECT_EQ(cell.attr, cases[i].attr);
    }
    // The blank behind it is back in the default colours.
    EXPECT_EQ(screen.cells[i][1].attr, 0x07);
  }
}

TEST(ScreenHarnessE2E, ReferenceFileReadsBackAsWritten) {
  ReferenceScreen ref;
  ref.screen = Screen({"╒═ Netmail ═╗  ", "│ 12:34:56 x║  ", "└─────────╜  ░▒"});
  ref.screen.cells[1][3].attr = 0x4F;
  ref.screen.cells[2][13].attr = 0x80;
  ref.clocks = {{2, 3}, {1, 9}};
  const std::string text = FormatReference(ref, {"a comment", "keys: Enter"});
  ReferenceScreen back;
  std::string why;
  ASSERT_TRUE(ParseReference(text, back, why)) << why << "\n" << text;
  EXPECT_EQ(back.screen.cells, ref.screen.cells);
  EXPECT_EQ(back.screen.cols, 15);
  EXPECT_EQ(back.screen.rows, 3);
  EXPECT_EQ(back.clocks, ref.clocks);

  // Damaged files are named as such, not read as a screen.
  struct Broken {
    std::string from, to;
  };
  const Broken damage[] = {
      {"size 15x3", "size 15"},
      {"clock 2 3, 1 9", "clock"},
      {"│ 12:34:56 x║  |", "│ 12:34:56 x║|"},  // a row without its trailing blanks
      {"attributes", "attrs"},
      {"8017|", "801|"},
  };
  for (const Broken& d : damage) {
    SCOPED_TRACE(d.from);
    std::string bad = text;
    const size_t at = bad.find(d.from);
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, d.from.size(), d.to);
    EXPECT_FALSE(ParseReference(bad, back, why));
    EXPECT_FALSE(why.empty());
  }
}

// Only the digits at a clock place are free; every other glyph and every
// attribute must be equal, and the diff names the row.
TEST(ScreenHarnessE2E, OnlyClockDigitsAreFree) {
  ReferenceScreen want;
  want.screen = Screen({"Nachricht #0002 ", "╡  11:54:01╞════", "x ║:54:30├──── y"});
  want.clocks = {{2, 4}, {3, 2}};
  struct Case {
    const char* what;
    int row, col;  // from 0
    std::string glyph;
    int attr;
    bool same;
  };
  const Case cases[] = {
      {"another time", 1, 3, "2", 0x17, true},
      {"another second", 1, 10, "9", 0x17, true},
      {"a clock digit that is no digit", 1, 4, "x", 0x17, false},
      {"a colon of the clock", 1, 5, ".", 0x17, false},
      {"the clock's colour", 1, 6, "5", 0x4F, false},
      {"a digit beside the clock", 0, 14, "3", 0x17, false},
      {"the bracket", 1, 0, "┤", 0x17, false},
      {"the covered hour of the left clock", 2, 2, "1", 0x17, false},
      {"the minutes of the left clock", 2, 4, "0", 0x17, true},
      {"a blank's colour", 0, 15, " ", 0x07, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CellScreen got = want.screen;
    got.cells[static_cast<size_t>(c.row)][static_cast<size_t>(c.col)] =
        TerminalCell{c.glyph, c.attr};
    std::string diff;
    EXPECT_EQ(MatchesReference(want, got, diff), c.same) << diff;
    if (!c.same) {
      EXPECT_NE(diff.find("row " + std::to_string(c.row + 1)), std::string::npos) << diff;
    }
  }
  CellScreen smaller = Screen({"Nachricht #0002 "});
  std::string diff;
  EXPECT_FALSE(MatchesReference(want, smaller, diff));
  EXPECT_NE(diff.find("size"), std::string::npos);
}
