/*
 * Drives the button row and the scrolling pick list with prepared key presses and checks what they
 * return and what they leave on the screen. Keys are queued first, then the chooser runs until one
 * of them ends it, and the test compares the result, the variables passed by reference and the
 * console cells. Process state is global, so it is reset before each run and the keys are queued
 * after that. Positions count from 1 throughout: buttons, list entries, screen rows and columns.
 */
#include <gtest/gtest.h>

#include "frame/program.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

using namespace keys;

namespace {
// The list has to end with a key that ends the chooser, unless the caller queues one afterwards.
void Push(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) KeyPush(key);
}
}  // namespace

TEST(ChooseButton, Keys) {
  struct Case {
    const char* name;
    std::vector<std::string> buttons;
    int defaultButton;
    bool withPageFlag;
    std::vector<std::string> keys;
    // The number of the chosen button, its negative when a page key ended the choice, or the Esc
    // value given in the call.
    int expected;
    // Stays 0 unless a page key ended the choice; then 33 stands for Ctrl+PgDn and 99 for
    // Ctrl+PgUp, the same codes EditField returns.
    int pageFlag;
  };
  // The hot key of a label is its first character that is not blank, in either case: j for " Ja ".
  const std::vector<std::string> yesNo = {" Ja ", "Nein"};
  const std::vector<std::string> form = {" Abbruch ", " Korrigieren ", " Speichern "};
  // Two labels start with 2; the search runs from the left, so the key gives button 3.
  const std::vector<std::string> mailer = {"QRX", "XR5", "2.59", "2.60"};
  // In the first page-flag case the default is 2, Right moves to 3, and Ctrl+PgDn returns -3 with
  // the flag at 33. Without a flag the same keys are skipped and Enter returns the unchanged 2.
  const std::vector<Case> cases = {
      {"hot key n", yesNo, 1, false, {"n"}, 2, 0},
      {"hot key J in capitals", yesNo, 2, false, {"J"}, 1, 0},
      {"Esc gives the Esc value", yesNo, 1, false, {kEsc}, 7, 0},
      {"Enter the default", form, 2, false, {kEnter}, 2, 0},
      {"PgUp and PgDn end too", form, 3, false, {kLeft, kPgDn}, 2, 0},
      {"Right on the last goes to the first", yesNo, 2, false, {kRight, kEnter}, 1, 0},
      {"Down like Right", form, 2, false, {kDown, kEnter}, 3, 0},
      {"Left on the first goes to the last", form, 1, false, {kLeft, kEnter}, 3, 0},
      {"Up like Left", form, 2, false, {kUp, kPgUp}, 1, 0},
      {"Home and End", form, 2, false, {kHome, kEnter}, 1, 0},
      {"End", form, 1, false, {kEnd, kEnter}, 3, 0},
      {"first match wins", mailer, 1, false, {"2"}, 3, 0},
      {"hot key behind leading blanks", form, 1, false, {"s"}, 3, 0},
      {"other keys ignored", form, 1, false, {"x", kIns, "0<", kEnter}, 1, 0},
      {"Ctrl+PgDn with a page flag", form, 2, true, {kRight, kCtrlPgDn}, -3, 33},
      {"Ctrl+PgUp with a page flag", form, 2, true, {kCtrlPgUp}, -2, 99},
      {"Ctrl+PgDn without a page flag ignored",
       form,
       2,
       false,
       {kCtrlPgDn, kCtrlPgUp, kEnter},
       2,
       0},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    Push(c.keys);
    int flag = 0;
    // The 7 is the Esc value; it lies outside the button numbers so that Esc cannot be mistaken
    // for a choice. A null flag pointer switches the page keys off.
    int result = ChooseButton(c.buttons, 19, 35, 15, 23, c.defaultButton, 7,
                              c.withPageFlag ? &flag : nullptr);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(flag, c.pageFlag) << c.name;
    // Shows that the last key ended the choice and not an earlier one.
    EXPECT_TRUE(Keyboard.queue.empty()) << c.name;
  }
}

TEST(ChooseButton, DrawsTheChosenButtonSelectedAndKeepsTheGaps) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  // The # signs make the gap visible: drawing must touch only the labels, columns 23 to 26 and 29
  // to 32, and leave the two columns between them.
  PrintAt(20, 23, std::string(20, '#'), 79);
  Push({kRight, kEnter});
  // Starts on button 2, so Right wraps round to button 1.
  EXPECT_EQ(ChooseButton(YesNoLabels, 20, 23, 14, 79, 2, 2, nullptr), 1);
  // Snapshot 0 is the screen while the first key is awaited, so it still shows the default; the
  // live console below shows the state after Right.
  const ScreenSnapshot& first = Console.snapshots.at(0);
  auto cell = [](const ScreenSnapshot& s, int col) {
    // Cells are stored row by row from 0: row 20 begins at 19 * 80.
    return s.cells[static_cast<size_t>(19 * 80 + col - 1)];
  };
  EXPECT_EQ(cell(first, 23).attr, 79);  // " Ja " normal
  EXPECT_EQ(cell(first, 29).attr, 14);  // "Nein" chosen
  EXPECT_EQ(ScreenText(20, 23, 14), " Ja ##Nein####");
  EXPECT_EQ(ConsoleAttrAt(20, 23), 14);  // after Right " Ja " is chosen
  EXPECT_EQ(ConsoleAttrAt(20, 29), 79);
}

// --- PickList -----------------------------------------------------------------

namespace {

// Padded to 12, the width of kBlank, so that each screen row can be compared whole.
std::vector<std::string> Entries(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(FixedText("Eintrag " + std::to_string(i), 12));
  return out;
}

// Dots instead of blanks, so that a filler row differs from a row that was never drawn.
const std::string kBlank = Repeat('.', 12);

}  // namespace

TEST(PickList, ShortListShowsBlankRowsAndStopsAtTheEnds) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  std::vector<std::string> entries = Entries(3);
  std::string exitSet = "\x1b";
  int top = 1, current = 3;
  Push({kDown, kEsc});
  // Three entries in five rows: Down on the last entry does nothing, and the two remaining rows
  // get the filler text in the normal colour.
  EXPECT_EQ(PickList(11, 39, entries, kBlank, 5, exitSet, top, current, 1), 3);
  EXPECT_EQ(exitSet, "\x1b");
  EXPECT_EQ(top, 1);
  EXPECT_EQ(current, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ScreenText(11 + i, 39, 12), entries[static_cast<size_t>(i)]);
  EXPECT_EQ(ScreenText(14, 39, 12), kBlank);
  EXPECT_EQ(ScreenText(15, 39, 12), kBlank);
  EXPECT_EQ(ConsoleAttrAt(13, 39), 15);
  EXPECT_EQ(ConsoleAttrAt(11, 39), 23);
  EXPECT_EQ(ConsoleAttrAt(15, 39), 23);
}

// With n entries and four rows, PgDn moves top and current by the same amount but stops once the
// last entry is visible: from 5/6 it moves by 2 to 7/8, not by 4. End instead keeps the row of the
// bar, so 1/2 becomes 9/10 and two filler rows follow the last entry. When the end or the start is
// already visible, the page keys only move the bar there.
TEST(PickList, MovingAndScrolling) {
  struct Case {
    const char* name;
    int n, top, current;
    std::vector<std::string> keys;
    int expectedTop, expectedCurrent;
  };
  // ten entries, four rows
  const std::vector<Case> cases = {
      {"Down inside", 10, 1, 2, {kDown}, 1, 3},
      {"Down on the last row scrolls", 10, 1, 4, {kDown}, 2, 5},
      {"Down on the last entry", 10, 7, 10, {kDown}, 7, 10},
      {"Up inside", 10, 3, 5, {kUp}, 3, 4},
      {"Up on the first row scrolls", 10, 3, 3, {kUp}, 2, 2},
      {"Up on the first entry", 10, 1, 1, {kUp}, 1, 1},
      {"Home with the first visible", 10, 1, 3, {kHome}, 1, 1},
      {"Home from below", 10, 5, 6, {kHome}, 1, 1},
      {"End keeps the screen row", 10, 1, 2, {kEnd}, 9, 10},
      {"End with the last visible", 10, 7, 8, {kEnd}, 7, 10},
      {"PgDn a page", 10, 1, 2, {kPgDn}, 5, 6},
      {"PgDn the rest", 10, 5, 6, {kPgDn}, 7, 8},
      {"PgDn with the last visible", 10, 7, 8, {kPgDn}, 7, 10},
      {"PgUp a page", 10, 7, 9, {kPgUp}, 3, 5},
      {"PgUp to the start", 10, 3, 4, {kPgUp}, 1, 2},
      {"PgUp at the start acts as Home", 10, 1, 3, {kPgUp}, 1, 1},
      {"End then Home", 10, 1, 1, {kEnd, kHome}, 1, 1},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    std::vector<std::string> entries = Entries(c.n);
    std::string exitSet = "\r";
    int top = c.top, current = c.current;
    Push(c.keys);
    // Enter is the sole member of the exit set, so the list ends only after the keys of the case.
    KeyPush(kEnter);
    EXPECT_EQ(PickList(11, 39, entries, kBlank, 4, exitSet, top, current, 1), c.expectedCurrent)
        << c.name;
    EXPECT_EQ(top, c.expectedTop) << c.name;
    EXPECT_EQ(current, c.expectedCurrent) << c.name;
    // what the rows show matches top and current
    for (int i = 0; i < 4; ++i) {
      // Top can be 9 after End; entries 11 and 12 do not exist and their rows must show the
      // filler.
      int entry = top + i;
      EXPECT_EQ(ScreenText(11 + i, 39, 12),
                entry <= c.n ? entries[static_cast<size_t>(entry - 1)] : kBlank)
          << c.name << i;
      EXPECT_EQ(ConsoleAttrAt(11 + i, 39), entry == current ? 15 : 23) << c.name << i;
    }
  }
}

// The exit set is input and output: on return it holds only the character of the key that ended
// the list. It has to be filled again before another call. Alt+E answers to E, Ins to 0 and Del to
// the comma.
TEST(PickList, ExitKeysReplaceTheExitSet) {
  struct Case {
    std::string key;
    std::string exitSet;
    std::string expected;  // the exit set on return
  };
  const std::vector<Case> cases = {
      {kEnter, "\rE0,\x1b", "\r"}, {kAltE, "\rE0,\x1b", "E"},   {kIns, "\rE0,\x1b", "0"},
      {kDel, "\rE0,\x1b", ","},    {kEsc, "\rE0,\x1b", "\x1b"},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    std::vector<std::string> entries = Entries(5);
    std::string exitSet = c.exitSet;
    int top = 1, current = 2;
    KeyPush(c.key);
    EXPECT_EQ(PickList(11, 39, entries, kBlank, 4, exitSet, top, current, 1), 2);
    EXPECT_EQ(exitSet, c.expected);
  }
  // keys outside the set are ignored
  ResetProcessState();
  std::vector<std::string> entries = Entries(5);
  std::string exitSet = "\x1b";
  int top = 1, current = 2;
  // A plain letter is ignored too, because the set has neither ! nor @ to switch on the letter
  // search.
  Push({kEnter, kAltE, kIns, kDel, "a", kEsc});
  EXPECT_EQ(PickList(11, 39, entries, kBlank, 4, exitSet, top, current, 1), 2);
  EXPECT_EQ(exitSet, "\x1b");
  EXPECT_TRUE(Keyboard.queue.empty());
}

// With ! in the set, an exact match selects the entry and ends the list. With @ the bar moves to a
// match or, failing that, to the next entry that sorts after the key, and the list goes on. Given
// both, the exact match comes first. The search starts behind the current entry and wraps round to
// the start.
TEST(PickList, LetterSearch) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::string exitSet;
    int top, current;
    std::string key;
    int expectedTop, expectedCurrent;
    std::string expectedExitSet;
    int letterColumn;
  };
  // From "cesar" the key d goes on to "emil"; from "emil" the key b finds nothing behind it, wraps
  // and stops at "cesar"; z sorts behind all three and leaves the bar where it is.
  const std::vector<std::string> ace = {"alpha", "cesar", "emil"};
  // Entries off the screen keep the distance between bar and top row: from 1/2 the key i gives
  // 8/9. From 7/10 the key b would need top -1, so top becomes 1.
  const std::vector<std::string> ten = {"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8", "i9", "k0"};
  const std::vector<Case> cases = {
      {"@: next sorting after the key", ace, "@\x1b", 1, 2, "d", 1, 3, "\x1b", 1},
      {"@: wraps to the first earlier", ace, "@\x1b", 1, 3, "b", 1, 2, "\x1b", 1},
      {"@: exact match in capitals", ace, "@\x1b", 1, 1, "E", 1, 3, "\x1b", 1},
      {"@: nothing sorts after", ace, "@\x1b", 1, 2, "z", 1, 2, "\x1b", 1},
      {"@: search starts after current",
       {"anna", "axel", "berta"},
       "@\x1b",
       1,
       1,
       "a",
       1,
       2,
       "\x1b",
       1},
      {"@: wraps to match from the start",
       {"anna", "axel", "berta"},
       "@\x1b",
       1,
       2,
       "a",
       1,
       1,
       "\x1b",
       1},
      {"!: a match returns", ace, "!\x1b", 1, 1, "c", 1, 2, "!", 1},
      {"!: no match stays", ace, "!\x1b", 1, 1, "d", 1, 1, "\x1b", 1},
      {"!@: no match moves on", ace, "!@\x1b", 1, 1, "d", 1, 3, "\x1b", 1},
      {"no search without ! or @", ace, "\x1b", 1, 1, "c", 1, 1, "\x1b", 1},
      {"letter column 2", ten, "@\x1b", 1, 1, "7", 7, 7, "\x1b", 2},
      {"off screen: keeps the row offset", ten, "@\x1b", 1, 2, "i", 8, 9, "\x1b", 1},
      {"off screen upwards: top at least 1", ten, "@\x1b", 7, 10, "b", 1, 2, "\x1b", 1},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    std::string exitSet = c.exitSet;
    int top = c.top, current = c.current;
    KeyPush(c.key);
    // Only a search that does not end the list itself needs Esc to end it.
    if (c.expectedExitSet == "\x1b") KeyPush(kEsc);
    EXPECT_EQ(PickList(11, 39, c.entries, "     ", 4, exitSet, top, current, c.letterColumn),
              c.expectedCurrent)
        << c.name;
    EXPECT_EQ(exitSet, c.expectedExitSet) << c.name;
    EXPECT_EQ(top, c.expectedTop) << c.name;
    EXPECT_EQ(current, c.expectedCurrent) << c.name;
    if (c.expectedExitSet != "!") {  // a choice by letter returns without redrawing
      EXPECT_EQ(ConsoleAttrAt(11 + current - top, 39), 15) << c.name;
    }
  }
}
