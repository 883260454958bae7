/*
 * Checks the drawing layer on a console held in memory: colours, saved regions, frames with
 * shadows, message boxes, the title screen and the status clock. Text is read back as CP437 cells,
 * from the live screen or from snapshots taken while a key was awaited. SaveScreen links much of
 * it: a first argument of 0 saves a region and returns a handle, one more than the index in
 * SaveSlots, and passing that handle restores the region and frees the slot. All this state is
 * global, so a test resets it first and sets size, mode and clock afterwards.
 */
#include "ui/windows.h"

#include <gtest/gtest.h>

#include <functional>

#include "frame/program.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "ui/input.h"

namespace {

// Rows are searched one by one, so a text broken over two rows is not found. The match is byte by
// byte, which is why the text must be in CP437 like the cells.
bool SnapHasRow(const ScreenSnapshot& shot, std::string_view text) {
  for (int row = 1; row <= shot.rows; ++row)
    if (SnapText(shot, row, 1, shot.cols).find(text) != std::string::npos) return true;
  return false;
}

// A screen whose every cell differs from its neighbours in character and attribute.
void FillPattern() {
  // For example (1,1) holds 'I' in attribute 4, (1,2) 'J' in 7 and (2,1) 'P' in 5. As the
  // attribute changes with each column, a saved region gets a new run for each cell.
  for (int row = 1; row <= Console.rows; ++row)
    for (int col = 1; col <= Console.cols; ++col)
      ConsoleCell(row, col) = Cell{static_cast<uint8_t>('A' + (row * 7 + col) % 26),
                                   static_cast<uint8_t>((row + col * 3) % 128)};
}

}  // namespace

// CurrentColor holds the value last asked for and Console.color the one in effect; after -1 the
// two differ.
TEST(SetColor, KeepsCurrentColourAndSkipsNegativeAndUnchanged) {
  ResetProcessState();
  SetColor(30);
  EXPECT_EQ(CurrentColor, 30);
  EXPECT_EQ(Console.color, 30);
  SetColor(-1);  // "unchanged": the console keeps its colour
  EXPECT_EQ(CurrentColor, -1);
  EXPECT_EQ(Console.color, 30);
  Console.color = 5;  // the same attribute again does nothing
  SetColor(-1);
  EXPECT_EQ(Console.color, 5);
  // A real attribute after -1 has to reach the console, which still holds 5 at this point.
  SetColor(79);
  EXPECT_EQ(Console.color, 79);
}

TEST(SaveScreen, RestoreBringsBackCellsCursorAndColour) {
  ResetProcessState();
  FillPattern();
  std::vector<Cell> before = Console.cells;
  Locate(20, 7);
  SetColor(30);
  // The region is one row deeper and two columns wider than the frame drawn below (3 to 11, 5 to
  // 58), so it covers the shadow too. Cursor and colour are stored with it, and the cursor may
  // stand outside the region, as row 20 does.
  int handle = SaveScreen(0, 3, 5, 12, 60);
  EXPECT_EQ(handle, 1);
  EXPECT_EQ(Console.cells, before);  // saving changes nothing
  EXPECT_EQ(Console.cursorRow, 20);
  EXPECT_EQ(Console.cursorCol, 7);

  DrawFrame(3, 5, 11, 58, "Fenster", 79, true);
  PrintAt(6, 8, "Text darin", 15);
  // Cursor and colour are moved away first, or the checks below could not tell a restored value
  // from one that never changed.
  Locate(1, 1);
  SetColor(2);
  // With a handle given, the coordinates play no part, as the slot knows its own region.
  SaveScreen(handle, 0, 0, 0, 0);

  EXPECT_EQ(Console.cells, before);
  EXPECT_EQ(Console.cursorRow, 20);
  EXPECT_EQ(Console.cursorCol, 7);
  EXPECT_EQ(Console.color, 30);
  EXPECT_EQ(CurrentColor, 30);
  EXPECT_EQ(SaveSlots[0].top, 0);  // the slot is free again
  EXPECT_TRUE(SaveSlots[0].contents.empty());
}

TEST(SaveScreen, NestedRegionsRestoreInReverseOrder) {
  ResetProcessState();
  FillPattern();
  std::vector<Cell> before = Console.cells;
  int outer = SaveScreen(0, 2, 2, 20, 70);
  DrawFrame(2, 2, 19, 68, "", 23, true);
  std::vector<Cell> withOuter = Console.cells;
  // This region cuts across the right side of the outer window, whose shadow ends in column 70, so
  // it stores cells of that window. Restored after the outer one, it would put pieces of the
  // window back on the finished screen.
  int inner = SaveScreen(0, 8, 30, 15, 79);
  EXPECT_EQ(inner, 2);
  DrawFrame(8, 30, 14, 77, "Innen", 79, true);
  SaveScreen(inner, 0, 0, 0, 0);
  EXPECT_EQ(Console.cells, withOuter);
  SaveScreen(outer, 0, 0, 0, 0);
  EXPECT_EQ(Console.cells, before);
  // the lowest free slot is taken again
  EXPECT_EQ(SaveScreen(0, 1, 1, 1, 1), 1);
}

TEST(SaveScreen, StoresAttributeRunsPerRow) {
  struct Case {
    const char* name;
    std::vector<uint8_t> attrs;  // of the cells of row 1, columns 1..n
    std::string expected;        // attribute, length, characters, ...
  };
  // The literals are split because a hex escape takes in all hex digits that follow, so \x01
  // written straight before a would become one number. The explicit length counts two bytes for
  // each run plus its characters: four runs of one cell give 12, one run of four cells gives 6.
  const std::vector<Case> cases = {
      {"alternating",
       {1, 2, 1, 2},
       std::string("\x01\x01"
                   "a"
                   "\x02\x01"
                   "b"
                   "\x01\x01"
                   "c"
                   "\x02\x01"
                   "d",
                   12)},
      {"uniform",
       {7, 7, 7, 7},
       std::string("\x07\x04"
                   "abcd",
                   6)},
      {"two runs",
       {7, 7, 30, 30},
       std::string("\x07\x02"
                   "ab"
                   "\x1e\x02"
                   "cd",
                   8)},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    for (size_t i = 0; i < c.attrs.size(); ++i)
      ConsoleCell(1, static_cast<int>(i) + 1) = Cell{static_cast<uint8_t>('a' + i), c.attrs[i]};
    int handle = SaveScreen(0, 1, 1, 1, static_cast<int>(c.attrs.size()));
    EXPECT_EQ(SaveSlots[static_cast<size_t>(handle - 1)].contents, c.expected) << c.name;
  }
  // A new row always starts a new run, even in the same attribute.
  ResetProcessState();
  // Two blank rows of three cells in attribute 7 take 5 bytes each, 10 in all; a single run over
  // both would take 8.
  int handle = SaveScreen(0, 1, 1, 2, 3);
  EXPECT_EQ(SaveSlots[static_cast<size_t>(handle - 1)].contents,
            std::string("\x07\x03   \x07\x03   ", 10));
}

TEST(SaveScreen, RowsWiderThanOneRunLengthSurvive) {
  // A run length is one byte: a uniform row of 300 cells must still come back whole.
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless, 25, 300);
  // Cut to one byte, 300 would become 44, so the row needs more than one run. The changing digits
  // help to show a piece that comes back in the wrong column.
  for (int col = 1; col <= 300; ++col)
    ConsoleCell(2, col) = Cell{static_cast<uint8_t>('0' + col % 10), 7};
  std::vector<Cell> before = Console.cells;
  int handle = SaveScreen(0, 1, 1, 3, 300);
  PrintAt(2, 1, std::string(300, '#'), 79);
  SaveScreen(handle, 0, 0, 0, 0);
  EXPECT_EQ(Console.cells, before);
}

TEST(SaveScreen, RegionPastTheScreenEdgesKeepsItsOnScreenPart) {
  // The program's own mode: a region reaching past the edges is cut to the
  // screen, as only cells on the screen can be read and written back.
  ResetProcessState();
  // The reset turns the strict check on, and under it this region would end the program.
  RegionCheck.strict = false;
  FillPattern();
  std::vector<Cell> before = Console.cells;
  int handle = SaveScreen(0, 0, -3, 27, 84);
  // Rows 0 to 27 become 1 to 25 and columns -3 to 84 become 1 to 80; the slot holds the cut
  // values.
  EXPECT_EQ(
      (std::array{SaveSlots[0].top, SaveSlots[0].left, SaveSlots[0].bottom, SaveSlots[0].right}),
      (std::array{1, 1, 25, 80}));
  PaintDesktop();
  SaveScreen(handle, 0, 0, 0, 0);
  EXPECT_EQ(Console.cells, before);
}

TEST(SaveScreen, EleventhRegionIsFatal) {
  ResetProcessState();
  // There are ten slots and the lowest free one is taken, so row i gets handle i. None is given
  // back, which leaves nothing for the next call.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(SaveScreen(0, i, 1, i, 10), i);
  // The program end arrives as an exception, so the test can read its exit code and message.
  try {
    SaveScreen(0, 11, 1, 11, 10);
    FAIL() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message, "FEHLER: Zu wenig Platz in SaveScreen.");
  }
}

TEST(HeldRegion, NestsDeeperThanTheSlotsAndLeavesThemFree) {
  ResetProcessState();
  FillPattern();
  // Fourteen windows, one inside the other: each screen before a window opens.
  std::vector<std::vector<Cell>> screens;
  std::vector<HeldRegion> held;
  // Fourteen regions are more than the ten slots could carry. HoldSlot empties the slot that
  // SaveScreen has just filled, so the next odd step finds it free again.
  for (int i = 0; i < 14; ++i) {
    screens.push_back(Console.cells);
    if (i % 2 == 0) {
      held.push_back(HoldScreen(1 + i, 1 + i, 20, 60));
    } else {  // a region saved under a handle and then taken out of its slot
      held.push_back(HoldSlot(SaveScreen(0, 1 + i, 1 + i, 20, 60)));
    }
    DrawFrame(1 + i, 1 + i, 20, 60, "", static_cast<int>(16 + i), false);
  }
  for (const SaveSlot& slot : SaveSlots) EXPECT_EQ(slot.top, 0);
  // The innermost region goes first, because each one stores cells of the windows opened before
  // it.
  for (int i = 13; i >= 0; --i) {
    RestoreHeld(held[static_cast<size_t>(i)]);
    EXPECT_EQ(Console.cells, screens[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(held[static_cast<size_t>(i)].saved.top, 0) << i;
  }
  // Restoring what is no longer held changes nothing.
  FillPattern();
  const std::vector<Cell> now = Console.cells;
  // The first restore set saved.top to 0, which marks the region as no longer held; written a
  // second time, it would damage the new pattern.
  RestoreHeld(held[0]);
  EXPECT_EQ(Console.cells, now);
}

TEST(DrawFrame, TitleLineAndBorders) {
  ResetProcessState();
  DrawFrame(5, 10, 9, 40, "Test", 23, false);
  // The title part takes ten cells, columns 10 to 19, and the double line goes on from 20 up to
  // the corner in 40.
  EXPECT_EQ(ScreenText(5, 10, 10), "╒═╡ Test ╞"_cp);
  EXPECT_EQ(ScreenText(5, 20, 20), Repeat("═"_cp, 20));
  EXPECT_EQ(ScreenText(5, 40, 1), "╗"_cp);
  // The frame also clears its inside: 31 columns less the two borders leave 29 blanks.
  for (int row = 6; row <= 8; ++row)
    EXPECT_EQ(ScreenText(row, 10, 31), "│"_cp + Repeat(' ', 29) + "║"_cp) << row;
  EXPECT_EQ(ScreenText(9, 10, 31), "└"_cp + Repeat("─"_cp, 29) + "╜"_cp);
  for (int row = 5; row <= 9; ++row)
    for (int col = 10; col <= 40; ++col)
      EXPECT_EQ(ConsoleAttrAt(row, col), 23) << row << "," << col;
  EXPECT_EQ(ConsoleAttrAt(5, 41), 7);  // nothing beyond the frame without a shadow
  EXPECT_EQ(ConsoleAttrAt(10, 12), 7);
  // DrawFrame does not bring back the former colour, so a caller goes on in the frame's attribute
  // until it sets another.
  EXPECT_EQ(Console.color, 23);

  DrawFrame(12, 1, 14, 20, "", 79, false);
  EXPECT_EQ(ScreenText(12, 1, 20), "╒"_cp + Repeat("═"_cp, 18) + "╗"_cp);
}

TEST(DrawFrame, ShadowDimsTwoColumnsRightAndTheRowBelow) {
  ResetProcessState();
  // Puts visible characters below the frame, so that dimming can be told from overwriting.
  PrintAt(11, 1, std::string(80, 'x'), 7);
  DrawFrame(5, 10, 10, 40, "", 23, true);
  // The two columns right of the border, 41 and 42, are dimmed from one row below the top. The row
  // under the frame is dimmed from 10 + 2 = 12 to 40 + 2 = 42.
  for (int row = 6; row <= 10; ++row) {
    EXPECT_EQ(ConsoleAttrAt(row, 41), 8) << row;
    EXPECT_EQ(ConsoleAttrAt(row, 42), 8) << row;
    EXPECT_EQ(ConsoleAttrAt(row, 43), 7) << row;
  }
  EXPECT_EQ(ConsoleAttrAt(5, 41), 7);  // the top line casts none
  for (int col = 12; col <= 42; ++col) {
    EXPECT_EQ(ConsoleAttrAt(11, col), 8) << col;
    EXPECT_EQ(ConsoleCharAt(11, col), 'x') << col;  // the characters stay
  }
  EXPECT_EQ(ConsoleAttrAt(11, 11), 7);
  EXPECT_EQ(ConsoleAttrAt(11, 43), 7);
  // The shadow is drawn in attribute 8, yet the frame's own colour is the one left in effect.
  EXPECT_EQ(Console.color, 23);
}

TEST(DrawFrame, ShadowIsCutAtTheScreenEdges) {
  ResetProcessState();
  std::vector<Cell> before = Console.cells;
  DrawFrame(5, 50, 10, 80, "", 23, true);  // right border in the last column
  // Cells are stored row after row, so a shadow written to column 81 would land in column 1 of the
  // next row, the very cell looked at here.
  for (int row = 6; row <= 10; ++row) EXPECT_EQ(ConsoleAttrAt(row + 1, 1), 7) << row;
  for (int col = 52; col <= 80; ++col) EXPECT_EQ(ConsoleAttrAt(11, col), 8) << col;
  EXPECT_EQ(ConsoleAttrAt(12, 1), 7);  // no wrap into the next row
  // The rows above the frame must be untouched. The index into the stored cells holds for a width
  // of 80 only.
  for (int row = 1; row <= 4; ++row)
    for (int col = 1; col <= 80; ++col)
      EXPECT_EQ(ConsoleCell(row, col), before[static_cast<size_t>((row - 1) * 80 + col - 1)]);

  // Of the two shadow columns only 80 exists here, and the row below would be 26. The corner in
  // (25,79) must keep its character.
  DrawFrame(20, 70, 25, 79, "", 23, true);  // bottom in the last row: no row below
  EXPECT_EQ(ConsoleAttrAt(24, 80), 8);
  EXPECT_EQ(ConsoleCharAt(25, 79), static_cast<uint8_t>(0xBD));
  EXPECT_EQ(ConsoleAttrAt(1, 1), 7);
}

TEST(MessageBox, GeometryOfTwoLines) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  int row = 0, col = 0;
  // Bars separate the lines, so the leading one makes an empty first line. row and col return the
  // place of the first text row: one below the top border and two right of the left border.
  int handle = MessageBox("T", "|Zeile", row, col);
  // two lines, w = 6: top (25-2)/2 = 11, left (80-6-10)/2 = 32
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 34);
  EXPECT_EQ(ScreenText(11, 32, 9), "╒═╡ T ╞═╗"_cp);
  EXPECT_EQ(ScreenText(14, 32, 9), "└"_cp + Repeat("─"_cp, 7) + "╜"_cp);  // 4 rows, 9 columns
  EXPECT_EQ(ScreenText(12, 32, 9), "│"_cp + Repeat(' ', 7) + "║"_cp);
  EXPECT_EQ(ScreenText(13, 32, 9), "│ Zeile ║"_cp);
  EXPECT_EQ(ConsoleAttrAt(13, 34), 79);
  const SaveSlot& slot = SaveSlots[static_cast<size_t>(handle - 1)];
  // The frame covers rows 11 to 14 and columns 32 to 40; the saved region adds the shadow's one
  // row and two columns.
  EXPECT_EQ((std::array{slot.top, slot.left, slot.bottom, slot.right}),
            (std::array{11, 32, 15, 42}));
  EXPECT_TRUE(Console.plainText.empty());  // full screen: no plain lines
}

TEST(MessageBox, MoreThanFifteenLinesAreCut) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  std::string text;
  // Counting from 11 to 30 keeps each number at two digits, so all lines are three characters
  // long.
  for (int i = 1; i <= 20; ++i) text += (i > 1 ? "|L" : "L") + std::to_string(i + 10);
  int row = 0, col = 0;
  MessageBox("T", text, row, col);
  // 15 lines, w = 3 + 1: top (25-15)/2 = 5, left (80-4-10)/2 = 33
  EXPECT_EQ(row, 6);
  EXPECT_EQ(col, 35);
  EXPECT_EQ(ScreenText(6, 35, 3), "L11");
  EXPECT_EQ(ScreenText(20, 35, 7), "L25 ...");
  EXPECT_EQ(ScreenText(21, 33, 1), "└"_cp);  // the frame ends below line 15
  EXPECT_EQ(ScreenText(21, 39, 1), "╜"_cp);
}

TEST(MessageBox, PlainPhaseShowsTitleAndLinesAndStillSaves) {
  ResetProcessState();
  std::vector<Cell> before = Console.cells;
  int row = 0, col = 0;
  int handle = MessageBox("F", "|Eins|Zwei", row, col);
  // Before full screen the box is also written as plain lines: the title, the empty line made by
  // the leading bar, then the two texts. The cells are drawn all the same, so the handle still has
  // to be closed.
  EXPECT_EQ(Console.plainText, "F\n\nEins\nZwei\n");
  EXPECT_EQ(ScreenText(row + 1, col, 4), "Eins");
  SaveScreen(handle, 0, 0, 0, 0);
  EXPECT_EQ(Console.cells, before);
}

namespace {

// Where a message box stands: its frame and the saved region (with the
// shadow), read from the screen and its save slot.
struct BoxPlace {
  int top, left, bottom, right;   // the frame
  int saveBottom, saveRight;      // the saved region from (top, left)
  int textRow, textCol;           // what MessageBox reported
  std::vector<std::string> rows;  // the text rows, without the blank after them
};

BoxPlace OpenBox(std::string_view text) {
  BoxPlace box{};
  // The box is left open; the next reset frees its slot.
  int handle = MessageBox("T", text, box.textRow, box.textCol);
  const SaveSlot& slot = SaveSlots[static_cast<size_t>(handle - 1)];
  box.top = slot.top;
  box.left = slot.left;
  box.saveBottom = slot.bottom;
  box.saveRight = slot.right;
  // The frame is worked back from the saved region by taking off the shadow, one row and two
  // columns. This holds only if the region was not cut at the screen's edge.
  box.bottom = slot.bottom - 1;
  box.right = slot.right - 2;
  for (int row = box.top + 1; row < box.bottom; ++row) {
    // Reads from behind the border and its blank up to the column before the right border.
    // Trimming turns an empty line into "", but also hides blanks at the end of a text.
    std::string inner = ScreenText(row, box.left + 2, box.right - box.left - 2);
    box.rows.emplace_back(TrimRight(inner));
  }
  return box;
}

// n words of the given length, "aaaa bbbb cccc ...", one blank between.
std::string Words(int n, int length) {
  // The result has n * length + n - 1 characters: 7 words of 9 letters make 69, 15 make 149.
  // Letters repeat after 26 words.
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    out += std::string(static_cast<size_t>(length), static_cast<char>('a' + i % 26));
  }
  return out;
}

}  // namespace

TEST(MessageBox, LongLinesWrapAtBlanksInsideTheScreen) {
  struct Case {
    const char* name;
    int rows, cols;
    std::string text;
    std::vector<std::string> shown;  // the text rows of the box
    int top, left;                   // of the frame
  };
  const std::string sentence =
      "Die 3 Nachrichten, die schon in einem Paket stehen, wurden nicht erneut exportiert.";
  // A row holds the screen width less 6, for two borders, a blank beside each and two shadow
  // columns: 74 of 80, 126 of 132. At 132, twelve words (119) and " mmmmmm" (7) fill a row
  // exactly, so zz moves down. The wrapped sentence has four rows with its empty ones, hence top
  // (25 - 4) / 2 = 10.
  const std::vector<Case> cases = {
      // 82 characters: the widest box at 80 columns holds 74 per row.
      {"a sentence at 80x25",
       25,
       80,
       "|" + sentence + "|",
       {"", "Die 3 Nachrichten, die schon in einem Paket stehen, wurden nicht erneut",
        "exportiert.", ""},
       10,
       1},
      {"the same sentence fits at 132x50",
       50,
       132,
       "|" + sentence + "|",
       {"", sentence, ""},
       23,
       19},
      // 15 words of 9 letters: 149 characters, 7 words (69) to a row at 80.
      {"three rows of words",
       25,
       80,
       Words(15, 9),
       {Words(7, 9), Words(14, 9).substr(70), Words(15, 9).substr(140)},
       11,
       1},
      {"a word longer than a row is cut at the row's end",
       25,
       80,
       std::string(100, 'x'),
       {std::string(74, 'x'), std::string(26, 'x')},
       11,
       1},
      {"a short word and a long one",
       25,
       80,
       "ab " + std::string(80, 'y'),
       {"ab", std::string(74, 'y'), std::string(6, 'y')},
       11,
       1},
      {"blanks at the break are dropped",
       25,
       80,
       std::string(70, 'k') + "      " + "ende",
       {std::string(70, 'k'), "ende"},
       11,
       1},
      {"the widest row at 132 columns",
       50,
       132,
       Words(12, 9) + " mmmmmm zz",
       {Words(12, 9) + " mmmmmm", "zz"},
       24,
       1},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    ConsoleStart(DisplayKind::Headless, c.rows, c.cols);
    ConsoleEnterFullScreen();
    BoxPlace box = OpenBox(c.text);
    EXPECT_EQ(box.rows, c.shown) << c.name;
    EXPECT_EQ(box.top, c.top) << c.name;
    EXPECT_EQ(box.left, c.left) << c.name;
    EXPECT_EQ(box.textRow, box.top + 1) << c.name;
    EXPECT_EQ(box.textCol, box.left + 2) << c.name;
    // Frame and shadow on the screen; the frame is as wide as the longest row needs.
    EXPECT_LE(box.saveRight, c.cols) << c.name;
    EXPECT_LE(box.saveBottom, c.rows) << c.name;
    size_t longest = 0;
    // The longest row after wrapping counts, not the source line, so a sentence broken in two gets
    // a narrower box.
    for (const std::string& row : c.shown) longest = std::max(longest, row.size());
    // Two borders and two blanks add four columns to the text, which makes 3 in the difference
    // between first and last column.
    EXPECT_EQ(box.right - box.left, static_cast<int>(longest) + 3) << c.name;
    EXPECT_EQ(ConsoleCharAt(box.top, box.left), 0xD5) << c.name;      // ╒
    EXPECT_EQ(ConsoleCharAt(box.bottom, box.right), 0xBD) << c.name;  // ╜
    EXPECT_EQ(ConsoleAttrAt(box.textRow + 1, box.textCol), 79) << c.name;
  }
}

TEST(MessageBox, BoxesThatFitKeepTheirPlaceAndTheWidestFillsTheScreen) {
  struct Case {
    const char* name;
    int rows, cols;
    size_t length;    // of the one line of text
    int top, left;    // of the frame
    int shadowRight;  // last column of the saved region
  };
  // The saved region ends at left + length + 5: 32 + 5 + 5 = 42 for the short line, 1 + 74 + 5 =
  // 80 for the widest. At 70 characters the formula for left gives -1 / 2, which is 0 in integer
  // division, so column 1 is used instead.
  const std::vector<Case> cases = {
      // top (rows - 1) / 2, left (cols - length - 11) / 2 while that is at least 1
      {"short at 80x25", 25, 80, 5, 12, 32, 42},
      {"short at 132x50", 50, 132, 5, 24, 58, 68},
      {"67 characters still centred at 80", 25, 80, 67, 12, 1, 73},
      {"60 characters at 80", 25, 80, 60, 12, 4, 69},
      {"119 characters still centred at 132", 50, 132, 119, 24, 1, 125},
      // wider: moved to column 1; the widest fills the screen, shadow included
      {"70 characters moved to column 1", 25, 80, 70, 12, 1, 76},
      {"74 characters: the widest box at 80", 25, 80, 74, 12, 1, 80},
      {"126 characters: the widest box at 132", 50, 132, 126, 24, 1, 132},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    ConsoleStart(DisplayKind::Headless, c.rows, c.cols);
    ConsoleEnterFullScreen();
    std::string line = std::string(c.length - 1, 'w') + "!";
    BoxPlace box = OpenBox(line);
    EXPECT_EQ(box.rows, std::vector<std::string>{line}) << c.name;
    EXPECT_EQ(box.top, c.top) << c.name;
    EXPECT_EQ(box.left, c.left) << c.name;
    EXPECT_EQ(box.right, c.left + static_cast<int>(c.length) + 3) << c.name;
    EXPECT_EQ(box.saveRight, c.shadowRight) << c.name;
  }
}

TEST(MessageBox, RowsBeyondTheScreenHeightAreCut) {
  // 15 lines of 150 characters wrap into 45 rows; 80x25 holds 22.
  ResetProcessState();
  ConsoleEnterFullScreen();
  std::string text;
  // Each line breaks into rows of 7, 7 and 1 words. Of the 25 screen rows two go to the borders
  // and one to the shadow, which leaves 22 for text.
  for (int i = 0; i < 15; ++i) text += (i > 0 ? "|" : "") + Words(15, 9);
  BoxPlace box = OpenBox(text);
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.bottom, 24);
  EXPECT_EQ(box.saveBottom, 25);
  // Has to stop the test on failure, because rows[21] below would read past the end of a shorter
  // vector.
  ASSERT_EQ(box.rows.size(), 22u);
  EXPECT_EQ(box.rows[0], Words(7, 9));
  EXPECT_EQ(box.rows[21], Words(7, 9) + " ...");  // row 1 of line 8
  EXPECT_EQ(box.right - box.left, 69 + 4 + 3);    // the mark inside the frame
}

TEST(RegionCheck, StrictStopsAtARegionOffTheScreenAndTheProgramClips) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::string message;  // under the strict check; "" none
  };
  const std::string screen = " (Bildschirm 25 x 80).";
  // Rows and columns are passed as finished text, so a case can state a range that runs backwards,
  // such as "75 bis 4".
  auto line = [&](const char* routine, const char* rows, const char* cols) {
    return std::string("FEHLER: ") + routine + " außerhalb des Bildschirms: Zeilen "_cp + rows +
           ", Spalten " + cols + screen;
  };
  // The end of a printed text is worked out with wrapping: ten characters from column 75 fill 75
  // to 80 and four cells of row 4, hence "3 bis 4" and "75 bis 4". An empty text in column 0 ends
  // at 0 - 1 = -1. The clock's 12 cells from 75 end in 86, and an edit field of width 20 from 70
  // ends in 89.
  const std::vector<Case> cases = {
      {"SaveScreen above the first row", [] { SaveScreen(0, 0, 1, 5, 10); },
       line("SaveScreen", "0 bis 5", "1 bis 10")},
      {"SaveScreen right of the last column", [] { SaveScreen(0, 3, 70, 5, 81); },
       line("SaveScreen", "3 bis 5", "70 bis 81")},
      {"DrawFrame below the last row", [] { DrawFrame(20, 60, 26, 79, "", 23, true); },
       line("DrawFrame", "20 bis 26", "60 bis 79")},
      {"DrawFrame left of the first column", [] { DrawFrame(5, -2, 9, 20, "X", 79, false); },
       line("DrawFrame", "5 bis 9", "-2 bis 20")},
      {"PrintAt past the right edge", [] { PrintAt(3, 75, "0123456789", 7); },
       line("PrintAt", "3 bis 4", "75 bis 4")},
      {"PrintAt below the screen", [] { PrintAt(26, 1, "x", 7); },
       line("PrintAt", "26 bis 26", "1 bis 1")},
      {"PrintAt in column 0", [] { PrintAt(5, 0, "", 7); }, line("PrintAt", "5 bis 5", "0 bis -1")},
      {"ChooseButton past the right edge",
       [] {
         // The key is needed for the run without the strict check, where the buttons are drawn and
         // wait for an answer.
         KeyPush(keys::kEnter);
         ChooseButton(YesNoLabels, 5, 75, 14, 79, 1, 2, nullptr);
       },
       line("ChooseButton", "5 bis 5", "75 bis 84")},
      {"PickList below the screen",
       [] {
         // Esc is queued and also listed in exits, so the list ends when it is drawn in the second
         // run. Two entries and the borders take four rows, 23 to 26.
         KeyPush(keys::kEsc);
         std::string exits = "\x1b";
         int top = 1, current = 1;
         PickList(23, 10, {"eins", "zwei"}, "    ", 4, exits, top, current, 1);
       },
       line("PickList", "23 bis 26", "10 bis 13")},
      {"EditField wider than the row",
       [] {
         KeyPush(keys::kEnter);
         std::string text = "abc";
         EditField(12, 70, text, 15, 20, 20, "C", 1, false);
       },
       line("EditField", "12 bis 12", "70 bis 89")},
      {"ShowClock past the right edge",
       [] {
         StatusClock.row = 4;
         StatusClock.col = 75;
         ShowClock();
       },
       line("ShowClock", "4 bis 4", "75 bis 86")},
      {"restoring a region the screen lost",
       [] {
         // The region is valid when it is saved, and its slot outlives the second ConsoleStart.
         // Only the restore finds rows 40 to 45 beyond the smaller screen.
         ConsoleStart(DisplayKind::Headless, 50, 132);
         int handle = SaveScreen(0, 40, 100, 45, 120);
         ConsoleStart(DisplayKind::Headless, 25, 80);
         SaveScreen(handle, 0, 0, 0, 0);
       },
       line("SaveScreen (Wiederherstellen)", "40 bis 45", "100 bis 120")},
      // Inside the screen nothing stops: whole rows from column 1, the last column.
      {"regions on the screen",
       [] {
         SaveScreen(0, 1, 1, 25, 80);
         // This frame ends in the last row and column, so its shadow lies wholly off the screen.
         // The check looks at the frame alone; the shadow is just cut.
         DrawFrame(20, 70, 25, 80, "", 23, true);
         // 800 characters from column 1 run over ten rows, 14 to 23, so wrapping as such is
         // allowed.
         PrintAt(14, 1, Repeat("▒"_cp, 800), 7);
         PrintAt(25, 71, "0123456789", 7);
         KeyPush(keys::kEnter);
         ChooseButton(YesNoLabels, 5, 71, 14, 79, 1, 2, nullptr);
       },
       ""},
  };
  for (const Case& c : cases) {
    // Each case runs twice, strict and not, with a reset before each run, since the first may stop
    // halfway and leave keys, slots or another screen size behind.
    ResetProcessState();
    ASSERT_TRUE(RegionCheck.strict) << "a reset gives the strict check";
    // EndOf runs the routine and returns the program end it met; code -1 stands for a run that
    // came to its normal end.
    ProgramEnd end = EndOf(c.draw);
    if (c.message.empty()) {
      EXPECT_EQ(end.code, -1) << c.name << ": " << end.message;
    } else {
      EXPECT_EQ(end.code, 1) << c.name;
      EXPECT_EQ(end.message, c.message) << c.name;
    }
    // The program's own mode draws what lies on the screen and goes on.
    ResetProcessState();
    RegionCheck.strict = false;
    end = EndOf(c.draw);
    EXPECT_EQ(end.code, -1) << c.name << ": " << end.message;
  }
}

TEST(Notices, WaitForAnyKeyAndClose) {
  struct Case {
    const char* name;
    void (*show)();
    const char* title;
    std::string line;  // a text line the box shows
  };
  const std::vector<Case> cases = {
      {"not supported", NoticeNotSupported, "A C H T U N G",
       "Diese Funktion wird von Velko! noch nicht unterstützt."_cp},
      {"no user", NoticeNoUser, "A C H T U N G", Repeat(' ', 20) + "Ohne Benutzerkennung"},
      {"base locked", NoticeBaseLocked, "A C H T U N G",
       Repeat(' ', 15) + "anderen Benutzer blockiert."},
      {"warning", [] { WarningBox("Platte voll"); }, "W A R N U N G",
       "  Weiter mit beliebiger Taste ..."},
  };
  for (const Case& c : cases) {
    for (const std::string key : {"x", "0H"}) {  // extended keys are taken too
      ResetProcessState();
      ConsoleEnterFullScreen();
      FillPattern();
      std::vector<Cell> before = Console.cells;
      KeyPush(key);
      c.show();
      EXPECT_TRUE(Keyboard.queue.empty()) << c.name;
      // One snapshot means one wait, so the first key already closes the notice.
      ASSERT_EQ(Console.snapshots.size(), 1u) << c.name;
      EXPECT_TRUE(SnapHasRow(Console.snapshots[0], c.title)) << c.name;
      EXPECT_TRUE(SnapHasRow(Console.snapshots[0], c.line)) << c.name;
      EXPECT_EQ(Console.cells, before) << c.name;
      EXPECT_EQ(SaveSlots[0].top, 0) << c.name;
    }
    ResetProcessState();
    // With no key queued the wait throws KeysExhausted; a notice that closed by itself would
    // simply return.
    EXPECT_THROW(c.show(), KeysExhausted) << c.name;  // it does wait for a key
  }
}

TEST(TitleScreen, LayoutClockAndTick) {
  ResetProcessState();
  ClockSet(2024, 5, 17, 9, 3, 7);
  static int userLines = 0;
  // The static can be counted up without a capture, but it keeps its value if the test runs again
  // in the same process, so it is set back here.
  userLines = 0;
  UserLineHook = [] { ++userLines; };
  TitleScreen();
  EXPECT_TRUE(Console.fullScreen);
  EXPECT_EQ(ScreenRow(1), FixedText(" \x04 Velko v0.07", 80));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(ConsoleAttrAt(1, col), 112);
  EXPECT_EQ(ScreenRow(2), "╔"_cp + Repeat("═"_cp, 78) + "╗"_cp);
  EXPECT_EQ(ScreenRow(3), "║"_cp + Repeat(' ', 78) + "║"_cp);
  // Row 4 is made of the corner with 62 line cells, the clock in columns 64 to 75, four more line
  // cells and the corner in 80.
  EXPECT_EQ(ScreenText(4, 1, 63), "╚"_cp + Repeat("═"_cp, 62));
  EXPECT_EQ(ScreenText(4, 64, 12), "╡  09:03:07╞"_cp);
  EXPECT_EQ(ScreenText(4, 76, 5), Repeat("═"_cp, 4) + "╝"_cp);
  EXPECT_EQ(ConsoleAttrAt(3, 40), 2);
  const char* labels[] = {" Anmelden ", "   Mail   ", "  Config  ", "   Poll   ",
                          "  Dateien ", "  Events  ", "  System  "};
  EXPECT_EQ(ScreenText(5, 1, 2), Repeat("█"_cp, 2));
  // Label k fills ten cells from column 11 * k + 3, followed by one solid cell. The last label
  // stands in 69 to 78 and its solid cell in 79, so column 80 needs one more.
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(ScreenText(5, 11 * k + 3, 10), labels[k]) << k;
    EXPECT_EQ(ScreenText(5, 11 * k + 13, 1), "█"_cp) << k;
  }
  EXPECT_EQ(ScreenText(5, 80, 1), "█"_cp);
  EXPECT_EQ(ConsoleAttrAt(5, 80), 23);
  for (int row = 6; row <= 24; ++row) {
    EXPECT_EQ(ScreenRow(row), Repeat("▒"_cp, 80)) << row;
    EXPECT_EQ(ConsoleAttrAt(row, 80), 7) << row;
  }
  EXPECT_EQ(ScreenRow(25), Repeat(' ', 80));
  EXPECT_EQ(ConsoleAttrAt(25, 1), 23);
  EXPECT_EQ(userLines, 1);
  // The place is stored for the ticks, which redraw the clock through this record.
  EXPECT_EQ(StatusClock.row, 4);
  EXPECT_EQ(StatusClock.col, 64);
  EXPECT_TRUE(Clock.tickStarted);
}

TEST(ShowClock, DrawsTwelveCellsAndLeavesCursorAndColour) {
  struct Case {
    const char* name;
    int row;
    bool alarm;
    int hour, minute;
    std::string cells;  // what row 4 shows from column 64 ("" = unchanged)
    int bells;
  };
  // Row 0 switches the clock off. The alarm is set to 12:34 and the seconds do not count: 12:34:56
  // rings once, while 12:33:56 shows the note sign and stays silent.
  const std::vector<Case> cases = {
      {"off", 0, false, 12, 34, "", 0},
      {"plain", 4, false, 12, 34, "╡  12:34:56╞"_cp, 0},
      {"alarm set", 4, true, 12, 33, "╡♫ 12:33:56╞"_cp, 0},
      {"alarm due", 4, true, 12, 34, "╡♫ 12:34:56╞"_cp, 1},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    ClockSet(2024, 1, 2, c.hour, c.minute, 56);
    StatusClock = StatusClockRecord{c.row, 64, 2, 0xB5, 0xC6, c.alarm, "12:34"};
    std::vector<Cell> before = Console.cells;
    // Cursor and colour get values the clock does not use itself, so a change it left behind would
    // be seen.
    SetColor(30);
    Locate(10, 20);
    ShowClock();
    EXPECT_EQ(Console.cursorRow, 10) << c.name;
    EXPECT_EQ(Console.cursorCol, 20) << c.name;
    EXPECT_EQ(Console.color, 30) << c.name;
    EXPECT_EQ(CurrentColor, 30) << c.name;
    EXPECT_EQ(Console.bells, c.bells) << c.name;
    if (c.cells.empty()) {
      EXPECT_EQ(Console.cells, before) << c.name;
    } else {
      EXPECT_EQ(ScreenText(4, 64, 12), c.cells) << c.name;
      EXPECT_EQ(ConsoleAttrAt(4, 64), 2) << c.name;
      EXPECT_EQ(ConsoleAttrAt(4, 75), 2) << c.name;
      EXPECT_EQ(ConsoleAttrAt(4, 76), 7) << c.name;
    }
  }
}

TEST(ShowClock, TickKeepsAPendingWrapAndTheColourBetweenTwoPrints) {
  ResetProcessState();
  ClockSet(2024, 1, 2, 8, 0, 0);
  TickEnable();  // the handler is installed with the hooks
  StatusClock.row = 4;
  StatusClock.col = 64;
  TickStart();
  SetColor(23);
  PrintAt(25, 1, std::string(80, '-'));  // last column written: wrap pending
  // Moves the test clock on by one second, which makes a tick due; it is handled once the program
  // waits for a key.
  ClockAdvance(1000);
  KeyPush("x");
  GetKey();  // the tick runs inside the wait
  EXPECT_EQ(ScreenText(4, 64, 12), "╡  08:00:01╞"_cp);
  // Drawing the clock moves the cursor to row 4 and back. If the pending wrap were lost on the
  // way, the next print would not go on where the full row left off.
  EXPECT_TRUE(Console.pendingWrap);
  EXPECT_EQ(Console.cursorRow, 25);
  EXPECT_EQ(Console.color, 23);
}

TEST(PaintDesktop, FillsRowsSixToTheRowAboveTheLast) {
  ResetProcessState();
  // A size other than 25 x 80 shows that the bounds follow the screen: rows 6 to 29 are filled,
  // the first five and the last stay free.
  ConsoleStart(DisplayKind::Headless, 30, 100);
  PaintDesktop();
  EXPECT_EQ(ScreenRow(5), Repeat(' ', 100));
  EXPECT_EQ(ScreenRow(6), Repeat("▒"_cp, 100));
  EXPECT_EQ(ScreenRow(29), Repeat("▒"_cp, 100));
  EXPECT_EQ(ScreenRow(30), Repeat(' ', 100));
  EXPECT_EQ(ConsoleAttrAt(29, 100), 7);
}
