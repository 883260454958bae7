/*
 * Feeds scripted key presses to MenuChoice and checks three things: the number it returns, what
 * MenuState remembers, and the screen snapshots the console records at its waits for a key. Drive
 * takes key lists that leave the menu waiting, Choose takes lists that make it return. Neither
 * resets anything, so calls made in turn continue from the position, the open lists and the screen
 * the last call left. FreshMenu starts over and has to run before the first keys of a case. The
 * small readers turn a snapshot into text, highlighted runs or slot numbers for the comparisons.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "frame/menu.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "ui/windows.h"

namespace {

using Keys = std::vector<std::string>;

// Held as std::string so that they mix with plain letters in a Keys list. One string is one key
// press, even when it has two characters, such as "0H" for Up.
const std::string kUp = keys::kUp, kDown = keys::kDown, kLeft = keys::kLeft, kRight = keys::kRight,
                  kHome = keys::kHome, kEnd = keys::kEnd, kPgUp = keys::kPgUp, kPgDn = keys::kPgDn,
                  kEnter = keys::kEnter, kEsc = keys::kEsc;

// A fresh program with the title screen drawn, a user logged in and at most
// one link, as the menu first meets it.
void FreshMenu(int32_t user = 1, int16_t linkCount = 0) {
  // The reset comes before the two settings, so the login and link count given here are what the
  // title screen and the menu meet.
  ResetProcessState();
  CurrentUser = user;
  Config.LinkCount = linkCount;
  TitleScreen();
}

// Pushes one key per string, in list order; a two-character string stays a single key.
void Queue(const Keys& keys) {
  for (const std::string& k : keys) KeyPush(k);
}

// Runs the menu on the keys; the menu must keep waiting for more.
void Drive(const Keys& keys) {
  // KeysExhausted is what a wait on an empty queue throws, so the throw proves that the menu used
  // every key and did not return. MenuState and the screen stay as they were at that wait. With an
  // empty list the menu only draws and stops at its first wait.
  Queue(keys);
  EXPECT_THROW(MenuChoice(), KeysExhausted);
}

// Runs the menu on the keys; it must return with all keys used.
int Choose(const Keys& keys) {
  // A menu that returns too early leaves keys in the queue and fails the check below; one that
  // does not return lets KeysExhausted escape, which fails the test too.
  Queue(keys);
  int choice = MenuChoice();
  EXPECT_TRUE(Keyboard.queue.empty());
  return choice;
}

// Counts back from the newest snapshot: 0 is the last wait, 1 the one before. At least fromEnd + 1
// snapshots must exist, or the unsigned subtraction wraps around. The result refers into the live
// list, so a picture needed after more keys has to be copied.
const ScreenSnapshot& Shot(int fromEnd = 0) {
  return Console.snapshots[Console.snapshots.size() - 1 - static_cast<size_t>(fromEnd)];
}

// Rows and columns count from 1, the cells lie row by row from index 0. On 80 columns, row 5,
// column 3 is index 4 * 80 + 2 = 322.
const Cell& CellOf(const ScreenSnapshot& s, int row, int col) {
  return s.cells[static_cast<size_t>((row - 1) * s.cols + (col - 1))];
}

// Stops at the right edge, so the text can be shorter than length. The characters are CP437 bytes,
// which is why expected texts with umlauts or frame signs go through _cp.
std::string TextOf(const ScreenSnapshot& s, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length && c <= s.cols; ++c)
    out += static_cast<char>(CellOf(s, row, c).ch);
  return out;
}

// A run of cells in the highlight colour.
struct Highlight {
  int row, col;
  std::string text;
  bool operator==(const Highlight&) const = default;
};

// Every run of highlighted cells from the bar down to the row above the bottom row.
std::vector<Highlight> HighlightsOf(const ScreenSnapshot& s) {
  std::vector<Highlight> out;
  // Starts at row 5, the menu bar, and leaves out the bottom row, which is checked separately
  // through BottomRow.
  for (int row = 5; row < s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      if (CellOf(s, row, col).attr != 15) continue;
      Highlight h{row, col, ""};
      // The inner loop moves col to the first cell after the run. The outer loop then skips that
      // cell, which loses nothing, as it is either not highlighted or past the edge.
      while (col <= s.cols && CellOf(s, row, col).attr == 15)
        h.text += static_cast<char>(CellOf(s, row, col++).ch);
      out.push_back(h);
    }
  }
  return out;
}

// The default of 22 is the width of a list entry, so "Ende" becomes 4 letters and 18 blanks. A
// longer label would be cut to the width.
std::string Padded(std::string_view label, size_t width = 22) {
  std::string s(label);
  s.resize(width, ' ');
  return s;
}

// The highlighted entry of the open list (rows below the bar), "" when none or several.
std::string HighlightedEntry(const ScreenSnapshot& s) {
  std::vector<Highlight> entries;
  for (const Highlight& h : HighlightsOf(s))
    if (h.row > 5) entries.push_back(h);
  // Two highlighted entries give "" as well, so a comparison with an entry name also fails when an
  // old highlight was not removed.
  return entries.size() == 1 ? entries[0].text : "";
}

// Columns of highlighted bar cells that start a slot label.
std::vector<int> HighlightedBarSlots(const ScreenSnapshot& s) {
  // Collects slot numbers from 0 to 6. The label of a slot starts 11 columns after the one before:
  // column 3 for slot 0, column 69 for slot 6. One cell per slot is enough to decide.
  std::vector<int> slots;
  for (int slot = 0; slot < 7; ++slot)
    if (CellOf(s, 5, 11 * slot + 3).attr == 15) slots.push_back(slot);
  return slots;
}

std::string BottomRow(const ScreenSnapshot& s) {
  return TextOf(s, s.rows, 1, s.cols);
}

// Adds the full stop and fills up to 80 columns, so callers pass the help text without its stop,
// and leftovers of a longer earlier text in the row make the comparison fail.
std::string HelpLine(std::string_view help) {
  return Padded(std::string(help) + ".", 80);
}

// The title field is columns 60 to 78 of row 3. Titles stand at its right end: "EINSTELLUNGEN" has
// 13 letters and so 6 blanks before it, "POINT EINSTELLUNGEN" fills all 19 columns.
std::string TitleField(const ScreenSnapshot& s) {
  return TextOf(s, 3, 60, 19);
}

}  // namespace

TEST(MenuBar, MovesWrapAroundBothEnds) {
  // The bar has seven slots and starts on slot 0. Right, Up, Up goes 1, 0, 6, and seven times
  // Right comes round to 0.
  struct {
    Keys keys;
    int slot;
  } cases[] = {
      {{kLeft}, 6},          // Left on slot 0
      {{kLeft, kRight}, 0},  // Right on slot 6
      {{kRight, kRight}, 2},
      {{kUp}, 6},  // Up on the bar moves like Left
      {{kRight, kUp, kUp}, 6},
      {Keys(7, kRight), 0},
  };
  for (const auto& c : cases) {
    FreshMenu();
    Drive(c.keys);
    EXPECT_EQ(MenuState.barSlot, c.slot);
    EXPECT_EQ(MenuState.dropPos, 0) << "moving on the bar opens nothing";
    EXPECT_EQ(HighlightedBarSlots(Shot()), std::vector<int>{c.slot});
    EXPECT_TRUE(HighlightedEntry(Shot()).empty());
  }
}

TEST(MenuBar, SlotZeroFollowsTheLogin) {
  // Both 0 and -1 count as nobody logged in, so slot 0 offers the login with number 2; a positive
  // user gets the logout with number 1.
  struct {
    int32_t user;
    std::string label;
    int number;
  } cases[] = {
      {0, std::string(" Anmelden "), 2},
      {-1, std::string(" Anmelden "), 2},
      {3, std::string(" Abmelden "), 1},
  };
  for (const auto& c : cases) {
    FreshMenu(c.user);
    EXPECT_EQ(Choose({kEnter}), c.number);
    EXPECT_EQ(TextOf(Shot(), 5, 3, 10), c.label);
    EXPECT_EQ(CellOf(Shot(), 5, 3).attr, 15);
    // The slot's hot key is the first letter of the shown label.
    FreshMenu(c.user);
    // Right leaves slot 0 first, so the letter has to bring the bar back before it chooses.
    EXPECT_EQ(Choose({kRight, "a"}), c.number);
  }
}

TEST(MenuBar, EscReturnsZeroAndEndeToo) {
  FreshMenu();
  EXPECT_EQ(Choose({kEsc}), 0);
  FreshMenu();
  EXPECT_EQ(Choose({"s", kEnd, kEnter}), 0);
  // The last snapshot is from the wait that Enter answered, so it still shows the entry that was
  // chosen.
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Ende"));
}

TEST(MenuBar, HotKeys) {
  // "m" moves to Mail and chooses it at once.
  FreshMenu();
  EXPECT_EQ(Choose({"m"}), 3);
  EXPECT_EQ(MenuState.barSlot, 1);

  // A slot with a drop-down is only opened by its letter, with the first entry selected, while
  // Mail above returns a number at once. The case of the letter does not matter.
  struct {
    std::string key;
    int slot;
    std::string title;
    std::string first;
  } opens[] = {
      {"c", 2, "EINSTELLUNGEN", "Point konfigurieren"},
      {"C", 2, "EINSTELLUNGEN", "Point konfigurieren"},
      {"p", 3, "ACTIONS", "Exportieren"},
      {"d", 4, "REQUEST", "Echomail Areas"},
      {"r", 4, "REQUEST", "Echomail Areas"},  // no "R" on the bar: "  Dateien " is taken
      {"e", 5, "EVENTS", "Event 1"},
      {"s", 6, std::string("SYSTEM-MENÜ"_cp), std::string("Kennung ändern"_cp)},
  };
  for (const auto& c : opens) {
    FreshMenu();
    Drive({c.key});
    EXPECT_EQ(MenuState.barSlot, c.slot) << c.key;
    EXPECT_EQ(MenuState.dropPos, 1) << c.key;
    // The padding counts bytes, which works for "SYSTEM-MENÜ" because CP437 has one byte per
    // character: 11 bytes, 8 blanks.
    EXPECT_EQ(TitleField(Shot()), std::string(19 - c.title.size(), ' ') + c.title) << c.key;
    EXPECT_EQ(HighlightedEntry(Shot()), Padded(c.first)) << c.key;
  }

  // Unknown letters and the two-character texts of cursor and function keys
  // leave the bar where it is ("0S" is Del, not the "S" of the System slot).
  for (std::string key : {"x", "0S", "0<", "5"}) {
    FreshMenu();
    // Starting from slot 1 instead of 0 makes a wrong jump in either direction visible.
    Drive({kRight, key});
    EXPECT_EQ(MenuState.barSlot, 1) << key;
    EXPECT_EQ(MenuState.dropPos, 0) << key;
    // On the bar an unknown key is not written to the top left corner, unlike in an open
    // drop-down, see UnknownKeyIsShownInTheCorner.
    EXPECT_NE(CellOf(Shot(), 1, 1).ch, static_cast<uint8_t>(key[0])) << key;
  }
}

TEST(MenuBar, HomeEndDoNothingPageKeysActLikeEnter) {
  FreshMenu();
  Drive({kRight, kHome, kEnd});
  EXPECT_EQ(MenuState.barSlot, 1);
  EXPECT_EQ(MenuState.dropPos, 0);

  FreshMenu();
  EXPECT_EQ(Choose({kRight, kPgUp}), 3);
  FreshMenu();
  EXPECT_EQ(Choose({kRight, kPgDn}), 3);
  FreshMenu();
  // On Config, which has a drop-down, acting like Enter means opening it, so the menu keeps
  // waiting and Drive is used instead of Choose.
  Drive({kRight, kRight, kPgDn});
  EXPECT_EQ(MenuState.dropPos, 1);
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Point konfigurieren"));
}

TEST(MenuBar, DownOpensOnlyWhereThereIsADropDown) {
  FreshMenu();
  // Slots 0 and 1 have no drop-down, so Down is ignored on both and only Right moves the bar.
  Drive({kDown, kRight, kDown});
  EXPECT_EQ(MenuState.barSlot, 1);
  EXPECT_EQ(MenuState.dropPos, 0);
  EXPECT_EQ(HighlightedBarSlots(Shot()), std::vector<int>{1});

  // Continues from slot 1: Right comes to Config, and there Down opens the list at entry 1.
  Drive({kRight, kDown});
  EXPECT_EQ(MenuState.dropPos, 1);
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Point konfigurieren"));
}

TEST(MenuScreen, BottomRowAndTitle) {
  FreshMenu();
  Drive({kRight});
  const ScreenSnapshot& bar = Shot();
  EXPECT_EQ(BottomRow(bar), HelpLine("Der Velko!-Editor: Lesen, Schreiben usw"));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(CellOf(bar, 25, col).attr, 23) << col;
  EXPECT_EQ(TitleField(bar), std::string(10, ' ') + std::string("HAUPTMENÜ"_cp));
  for (int col = 60; col <= 78; ++col) EXPECT_EQ(CellOf(bar, 3, col).attr, 5) << col;
  // The title field ends at column 78, so writing a title must not reach the frame sign in column
  // 80.
  EXPECT_EQ(CellOf(bar, 3, 80).ch, static_cast<uint8_t>("║"_cp.view()[0])) << "status frame kept";

  // From slot 1, Right reaches Config, the first Down opens it and the second selects entry 2,
  // whose help is shown. With a list open the bottom row has colour 79 instead of 23.
  Drive({kRight, kDown, kDown});
  const ScreenSnapshot& open = Shot();
  EXPECT_EQ(BottomRow(open), HelpLine("Areas erzeugen, löschen oder ändern"_cp));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(CellOf(open, 25, col).attr, 79) << col;
  EXPECT_EQ(TitleField(open), std::string(6, ' ') + "EINSTELLUNGEN");
}

TEST(MenuScreen, LongestHelpTextFitsTheBottomRow) {
  FreshMenu();
  // The list opens on entry 1, so seven times Down selects entry 8. Its help text has 69
  // characters with the full stop, which leaves 11 blanks in the row.
  Drive({"p", kDown, kDown, kDown, kDown, kDown, kDown, kDown});
  EXPECT_EQ(BottomRow(Shot()),
            HelpLine("Reimportierung nicht erkannter Echomail nach der Erstellung der Area"));
}

TEST(MenuScreen, DropDownFrameAndLabels) {
  FreshMenu();
  Drive({"c"});
  const ScreenSnapshot& s = Shot();
  // Frame from row 6, column 24 to row 17, column 49, its shadow beside and below.
  EXPECT_EQ(TextOf(s, 6, 24, 1), "╒"_cp);
  EXPECT_EQ(TextOf(s, 6, 49, 1), "╗"_cp);
  EXPECT_EQ(TextOf(s, 17, 24, 1), "└"_cp);
  EXPECT_EQ(TextOf(s, 17, 49, 1), "╜"_cp);
  EXPECT_EQ(CellOf(s, 6, 24).attr, 23);
  EXPECT_EQ(CellOf(s, 10, 50).attr, 8);
  EXPECT_EQ(CellOf(s, 18, 30).attr, 8);
  const char* labels[] = {"Point konfigurieren", "Areas konfigurieren", "Events konfigurieren",
                          "Adressen-Editor",     "Gruppen-Editor",      "Nodelist einbinden",
                          "Nodelist Browser",    "Area-Statistik",      "DOS Shell",
                          "Helpfile-Editor"};
  // Entry i stands in row 6 + i, so ten entries fill rows 7 to 16 inside the frame. The highlight
  // covers the 22 label columns from 26 on, but not the blank column 25 beside the frame.
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(TextOf(s, 6 + i, 26, 22), Padded(labels[i - 1])) << i;
    EXPECT_EQ(CellOf(s, 6 + i, 26).attr, i == 1 ? 15 : 23) << i;
    EXPECT_EQ(CellOf(s, 6 + i, 25).attr, 23) << i;
  }
}

TEST(MenuDropDown, UpWrapsDownStops) {
  FreshMenu();
  // Up on entry 1 wraps to entry 10, whereas Down on entry 10 stays there. The later calls go on
  // in the same open list, so Up then gives entry 9.
  Drive({"c", kUp});
  EXPECT_EQ(MenuState.dropPos, 10);
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Helpfile-Editor"));
  Drive({kDown});
  EXPECT_EQ(MenuState.dropPos, 10);
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Helpfile-Editor"));
  Drive({kUp});
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("DOS Shell"));
  Drive({kHome, kDown});
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Areas konfigurieren"));
}

TEST(MenuDropDown, HomeEndPageKeys) {
  // The Request list has seven entries. End and page down go straight to the last one, Home and
  // page up to the first, from wherever the selection is.
  struct {
    Keys keys;
    int pos;
  } cases[] = {
      {{kEnd}, 7},         {{kEnd, kHome}, 1},         {{kPgDn}, 7},
      {{kPgDn, kPgUp}, 1}, {{kDown, kDown, kPgUp}, 1},
  };
  for (const auto& c : cases) {
    FreshMenu();
    Keys keys = {"d"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Drive(keys);
    EXPECT_EQ(MenuState.dropPos, c.pos);
    EXPECT_EQ(MenuState.barSlot, 4) << "page keys inside a drop-down do not choose";
  }
}

TEST(MenuDropDown, ExactlyOneEntryHighlightedAtEveryKeyWait) {
  FreshMenu();
  Drive({"p", kDown, kDown, kUp, kEnd, kUp, kHome, kUp, "e", "r", kRight, kDown, kLeft, kLeft, kEsc,
         kRight});
  // Snapshots from the one before "p" to the last one: every wait in a
  // drop-down shows one highlighted entry and the bar entry of its slot;
  // every wait on the bar shows only the bar entry.
  size_t first = Console.snapshots.size() - 17;
  // Wait 0 is the bar before "p". Waits 1 to 14 have a list open, since Left and Right there open
  // the neighbour's list. Esc closes it for wait 15, and Right on the bar then opens nothing.
  const int dropped[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
  for (size_t i = 0; i < 17; ++i) {
    const ScreenSnapshot& s = Console.snapshots[first + i];
    std::vector<Highlight> hs = HighlightsOf(s);
    int onBar = 0, below = 0;
    // Picks the counter by row and raises it, so each run counts either for the bar or for the
    // list.
    for (const Highlight& h : hs) (h.row == 5 ? onBar : below) += 1;
    EXPECT_EQ(onBar, 1) << "wait " << i;
    EXPECT_EQ(below, dropped[i]) << "wait " << i;
    if (below == 1) {
      EXPECT_EQ(HighlightedEntry(s).size(), 22u) << "wait " << i;
    }
  }
}

TEST(MenuDropDown, LetterSearchAndTheRRule) {
  // The search starts after the selected entry, wraps at the end and ignores case. In Config, four
  // times "a" goes from entry 1 to 2, 4, 8 and back to 2. An entry that really starts with "R"
  // goes before the special rule, as in "Renumerieren".
  struct {
    std::string open;
    Keys keys;
    std::string expected;
  } cases[] = {
      {"p", {kDown, kDown, "e"}, "Exportieren"},  // from Crash-Pollen the search wraps
      {"p", {"r"}, "Renumerieren"},
      {"p", {"n"}, "Neuimport"},
      {"p", {"n", "n"}, "Nodediff einbinden"},
      {"p", {"n", "n", "n"}, "Neuimport"},
      {"p", {"x"}, "Exportieren"},     // nothing found: nothing moves
      {"c", {"r"}, "Gruppen-Editor"},  // no "R": entry 5
      {"c", {"a"}, "Areas konfigurieren"},
      {"c", {"a", "a", "a", "a"}, "Areas konfigurieren"},
      {"d", {"r"}, "File-Request (Listen)"},
      {"d", {"F", "F"}, "File-Request (NEUE)"},
      {"s", {"e"}, "Ende"},
      {"s", {kEnd, "k"}, std::string("Kennung ändern"_cp)},
      {"c", {"0H"}, "Helpfile-Editor"},  // Up stays Up, never a hot key
  };
  for (const auto& c : cases) {
    FreshMenu();
    Keys keys = {c.open};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Drive(keys);
    EXPECT_EQ(HighlightedEntry(Shot()), Padded(c.expected)) << c.open << " " << c.keys.back();
  }
}

TEST(MenuDropDown, EventsAreGeneratedAndStepWithE) {
  FreshMenu();
  Drive({"e"});
  // Every label here starts with "E", so each "E" moves one entry on. Twelve steps include the
  // wrap: step 9 shows entry 10, step 10 entry 1 and step 11 entry 2.
  for (int step = 0; step <= 11; ++step) {
    int i = step % 10 + 1;  // 1, 2, ... 10, 1, 2
    std::string n = " " + std::to_string(i);
    EXPECT_EQ(HighlightedEntry(Shot()), Padded("Event" + n)) << step;
    EXPECT_EQ(TextOf(Shot(), 6 + i, 45, 22), Padded("Event" + n)) << step;
    EXPECT_EQ(BottomRow(Shot()), HelpLine("Benutzerdefinierte Ereignis-Sequenz Nr" + n)) << step;
    EXPECT_EQ(MenuState.dropPos, i);
    Drive({"E"});
  }
  FreshMenu();
  // The numbers of this list are 100 plus the entry, so the last of the ten returns 110.
  EXPECT_EQ(Choose({"e", kEnd, kEnter}), 110);
  EXPECT_EQ(TextOf(Shot(), 16, 45, 22), Padded("Event 10"));
}

TEST(MenuDropDown, EscClosesAndTheDesktopComesBack) {
  FreshMenu();
  Drive({"c", kEsc});
  EXPECT_EQ(MenuState.dropPos, 0);
  EXPECT_EQ(MenuState.barSlot, 2);
  const ScreenSnapshot& s = Shot();
  // The area is the frame, columns 24 to 49 and rows 6 to 17, together with its shadow, two
  // columns to the right and one row below. All of it has to show the desktop pattern again.
  for (int row = 6; row <= 18; ++row)
    for (int col = 24; col <= 51; ++col) {
      EXPECT_EQ(CellOf(s, row, col).ch, 177) << row << "," << col;
      EXPECT_EQ(CellOf(s, row, col).attr, 7) << row << "," << col;
    }
  EXPECT_EQ(HighlightedBarSlots(s), std::vector<int>{2});
  EXPECT_EQ(CellOf(s, 25, 1).attr, 23);
}

TEST(MenuDropDown, LeftRightOpenTheNeighbour) {
  FreshMenu();
  // The Config list was on entry 2, yet the neighbour opens on entry 1: the position is not
  // carried over.
  Drive({"c", kDown, kRight});
  EXPECT_EQ(MenuState.barSlot, 3);
  EXPECT_EQ(MenuState.dropPos, 1);
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Exportieren"));
  EXPECT_EQ(HighlightedBarSlots(Shot()), std::vector<int>{3});
  EXPECT_EQ(CellOf(Shot(), 10, 26).ch, 177) << "EINSTELLUNGEN removed";

  // From the System drop-down, Right comes to slot 0, which has none.
  FreshMenu();
  Drive({"s", kRight});
  EXPECT_EQ(MenuState.barSlot, 0);
  EXPECT_EQ(MenuState.dropPos, 0);
  EXPECT_TRUE(HighlightedEntry(Shot()).empty());
  EXPECT_EQ(CellOf(Shot(), 25, 1).attr, 23);

  // From Config, Left comes to Mail: no drop-down, and nothing is chosen.
  FreshMenu();
  Drive({"c", kLeft});
  EXPECT_EQ(MenuState.barSlot, 1);
  EXPECT_EQ(MenuState.dropPos, 0);
}

TEST(MenuSubMenu, VariantFollowsTheLinkCount) {
  // Up to one link the first variant is shown, with more the second. Only the names and the number
  // of entry 2 change, 33 against 40; entry 1 keeps 32 under both names.
  struct {
    int16_t links;
    std::string first, second, sixHelp;
    int firstNumber, secondNumber;
  } cases[] = {
      {0, "Bossnode", "Point", "Alternativ-Adressen", 32, 33},
      {1, "Bossnode", "Point", "Alternativ-Adressen", 32, 33},
      {3, "Links", "Netze", "weitere Alternativ-Adressen", 32, 40},
  };
  for (const auto& c : cases) {
    FreshMenu(1, c.links);
    EXPECT_EQ(Choose({"c", kEnter, kEnter}), c.firstNumber);
    const ScreenSnapshot& s = Shot();
    EXPECT_EQ(TextOf(s, 10, 29, 22), Padded(c.first));
    EXPECT_EQ(TextOf(s, 11, 29, 22), Padded(c.second));
    EXPECT_EQ(TitleField(s), "POINT EINSTELLUNGEN");
    // Row 7 of the drop-down is not covered by the sub-menu, so this also proves that "Point
    // konfigurieren" lost its highlight while the sub-menu is open.
    EXPECT_EQ(HighlightedEntry(s), Padded(c.first));
    // The sub-menu frame stands three rows lower, two columns left of its labels.
    EXPECT_EQ(TextOf(s, 9, 27, 1), "╒"_cp);
    EXPECT_EQ(TextOf(s, 18, 52, 1), "╜"_cp);

    FreshMenu(1, c.links);
    EXPECT_EQ(Choose({"c", kEnter, kDown, kEnter}), c.secondNumber);
    FreshMenu(1, c.links);
    Drive({"c", kEnter, "a"});
    EXPECT_EQ(BottomRow(Shot()), HelpLine(c.sixHelp));
  }
}

TEST(MenuSubMenu, UpStopsDownStopsHotKeys) {
  FreshMenu();
  // Up on the first entry stays there, unlike in a drop-down, where it wraps to the last.
  Drive({"c", kEnter, kUp});
  EXPECT_EQ(MenuState.subPos, 1);
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Bossnode"));
  Drive({kEnd, kDown});
  EXPECT_EQ(MenuState.subPos, 8);
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Editor"));
  // From the last entry the letter search still wraps, although Down does not.
  Drive({"r"});
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Request"));
  Drive({kPgUp});
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Bossnode"));
  Drive({kPgDn});
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Editor"));
  EXPECT_EQ(MenuState.dropPos, 1) << "the drop-down keeps Point konfigurieren";
}

TEST(MenuSubMenu, EscRestoresTheDropDown) {
  FreshMenu();
  Drive({"c"});
  // A copy, because the keys below add snapshots to the list that Shot refers into.
  ScreenSnapshot before = Shot();
  Drive({kEnter, kDown, kEsc});
  const ScreenSnapshot& after = Shot();
  EXPECT_EQ(MenuState.subPos, 0);
  EXPECT_EQ(MenuState.subHandle, 0);
  // The drop-down is still open at this point, so even an open drop-down occupies none of these
  // slots; only the sub-menu did, and it has given its slot back.
  for (const SaveSlot& slot : SaveSlots) EXPECT_EQ(slot.top, 0);
  for (int row = 6; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(CellOf(after, row, col), CellOf(before, row, col)) << row << "," << col;
    }
  EXPECT_EQ(HighlightedEntry(after), Padded("Point konfigurieren"));
  Drive({kDown});
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Areas konfigurieren"));
}

TEST(MenuSubMenu, MovingTheBarGivesItUp) {
  FreshMenu();
  Drive({"c", kEnter, kDown});
  EXPECT_NE(MenuState.subHandle, 0);
  // Right works from inside the sub-menu as well: it drops the sub-menu with its saved area and
  // opens the list of the next slot.
  Drive({kRight});
  EXPECT_EQ(MenuState.subHandle, 0);
  EXPECT_EQ(MenuState.subPos, 0);
  for (const SaveSlot& slot : SaveSlots) EXPECT_EQ(slot.top, 0);
  EXPECT_EQ(MenuState.barSlot, 3);
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Exportieren"));
  EXPECT_EQ(CellOf(Shot(), 12, 30).ch, 177) << "sub-menu gone";
  // Back to Config: the drop-down opens anew, without the sub-menu.
  Drive({kLeft});
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Point konfigurieren"));
  EXPECT_EQ(TitleField(Shot()), std::string(6, ' ') + "EINSTELLUNGEN");
}

TEST(MenuMemory, PersistsBetweenCalls) {
  FreshMenu();
  EXPECT_EQ(Choose({"p", kEnter}), 41);
  // No keys: the menu draws itself from MenuState and stops at once, which shows what the call
  // before left behind.
  Drive({});
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Exportieren"));
  EXPECT_EQ(TitleField(Shot()), std::string(12, ' ') + "ACTIONS");
  EXPECT_EQ(BottomRow(Shot()), HelpLine("Geschriebene Nachrichten zum Versenden vorbereiten"));
  EXPECT_EQ(MenuState.barSlot, 3);
  EXPECT_EQ(MenuState.dropPos, 1);
  EXPECT_EQ(Choose({kDown, kEnter}), 42);

  // The sub-menu comes back too, and Ende after "Nein" to the end question.
  FreshMenu();
  EXPECT_EQ(Choose({"c", kEnter, kDown, kDown, kEnter}), 34);
  EXPECT_EQ(Choose({kDown, kEnter}), 35);
  // The first Esc closes the sub-menu and the second the drop-down. A third one would return 0
  // from the bar before "s" is read.
  EXPECT_EQ(Choose({kEsc, kEsc, "s", kEnd, kEnter}), 0);
  EXPECT_EQ(Choose({kEnter}), 0);
  // The selection is still on Ende, entry 5, so one Up gives entry 4 with number 94.
  EXPECT_EQ(Choose({kUp, kEnter}), 94);
}

TEST(MenuKeys, UnknownKeyIsShownInTheCorner) {
  FreshMenu();
  // In an open drop-down a key without meaning is written to row 1, column 1, a control character
  // such as Tab included, and the selection stays where it was.
  Drive({"c", "!"});
  EXPECT_EQ(CellOf(Shot(), 1, 1).ch, '!');
  EXPECT_EQ(MenuState.dropPos, 1);
  Drive({"\t"});
  EXPECT_EQ(CellOf(Shot(), 1, 1).ch, '\t');
  EXPECT_EQ(HighlightedEntry(Shot()), Padded("Point konfigurieren"));
}

TEST(MenuTables, EveryEntryIsReachableWithItsNumber) {
  struct {
    std::string open;  // bar hot key
    std::vector<int> numbers;
  } menus[] = {
      {"c", {-1, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
      {"p", {41, 42, 43, 44, 45, 46, 47, 48, 49, 50}},
      {"d", {61, 62, 63, 64, 65, 66, 67}},
      {"e", {101, 102, 103, 104, 105, 106, 107, 108, 109, 110}},
      {"s", {91, 92, 93, 94, 0}},
  };
  for (const auto& m : menus) {
    for (size_t i = 0; i < m.numbers.size(); ++i) {
      // The test is for less than 0, since 0 is a real result: the number of Ende.
      if (m.numbers[i] < 0) continue;  // opens the sub-menu
      // Each entry needs a fresh start, because the menu would otherwise open at the entry chosen
      // before and the count of Down keys would be wrong.
      FreshMenu();
      Keys keys = {m.open};
      keys.insert(keys.end(), i, kDown);
      keys.push_back(kEnter);
      EXPECT_EQ(Choose(keys), m.numbers[i]) << m.open << " entry " << i + 1;
    }
  }
  // One and two links are the values on either side of the change between the two sub-menu
  // variants.
  struct {
    int16_t links;
    std::vector<int> numbers;
  } subs[] = {
      {1, {32, 33, 34, 35, 36, 37, 38, 39}},
      {2, {32, 40, 34, 35, 36, 37, 38, 39}},
  };
  for (const auto& s : subs) {
    for (size_t i = 0; i < s.numbers.size(); ++i) {
      FreshMenu(1, s.links);
      Keys keys = {"c", kEnter};
      keys.insert(keys.end(), i, kDown);
      keys.push_back(kEnter);
      EXPECT_EQ(Choose(keys), s.numbers[i]) << s.links << " links, entry " << i + 1;
    }
  }
  FreshMenu();
  EXPECT_EQ(Choose({kRight, kEnter}), 3);
  FreshMenu(0);
  EXPECT_EQ(Choose({kEnter}), 2);
  FreshMenu(5);
  EXPECT_EQ(Choose({kEnter}), 1);
}
