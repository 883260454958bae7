/*
 * Runs the one-line text editor with prepared key presses, first as a plain field and then as an
 * address field backed by a small fake address table. Each test resets the process state, queues
 * the keys and calls EditField, which edits the text in place and returns a code for the way it
 * ended. The console gives the rest: it takes a snapshot whenever a key is awaited, so snapshot n
 * shows the field after n keys, while the live screen shows what remains after the return. The
 * address tests replace the program's hooks after the reset and also check what the hooks were
 * asked.
 */
#include <gtest/gtest.h>

#include "frame/program.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

using namespace keys;

namespace {

// Each string is one key press: a single character, or two for keys such as F2 ("0<").
void Push(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) KeyPush(key);
}

}  // namespace

TEST(EditField, KeyByKey) {
  struct Case {
    const char* name;
    // Built with an explicit length in the case with code 0, because a plain literal would end at
    // the zero byte.
    std::string text;
    // width is the visible part and maxLength the limit of the text; a longer text scrolls inside
    // the field.
    int width, maxLength;
    // Each character admits one way out, and keys without theirs are ignored: 8 Up, 2 Down, 9
    // PgUp, 3 PgDn, E Esc, C Enter, U Ctrl+PgUp, D Ctrl+PgDn.
    std::string exitSet;
    int type;
    bool insert;
    std::vector<std::string> keys;
    std::string expectedText;
    // The digit of the exit set for Up, Down, PgUp and PgDn, 13 for Enter, 27 for Esc, 33 and 99
    // for Ctrl+PgDn and Ctrl+PgUp. 0 means that no key ended the field but the cursor reaching the
    // maximal length.
    int expectedResult;
  };
  // Ctrl+E and Ctrl+X act as Up and Down; Ctrl+Y deletes from the cursor to the end of the text.
  const std::string ctrlE = "\x05", ctrlX = "\x18", ctrlY = "\x19";
  // Fullness is judged by the cursor, not the text: X inserted at the start of a full "abcde"
  // drops the e and editing goes on, while a third Right in "abc" of length 3 ends the field. The
  // editing keys case runs abcdef, acdef after Backspace, adef after Del, ad after Ctrl+Y with the
  // cursor on the e, and Zad after Home and Z.
  const std::vector<Case> cases = {
      {"full field ends without exit key",
       "",
       5,
       5,
       "8293EC",
       1,
       true,
       {"a", "b", "c", "d", "e"},
       "abcde",
       0},
      {"Ctrl+PgDn not in the form set",
       "",
       5,
       10,
       "8293EC",
       1,
       true,
       {"x", kCtrlPgDn, kCtrlPgUp, kEnter},
       "x",
       13},
      {"only Esc in set E",
       "",
       5,
       10,
       "E",
       1,
       true,
       {kEnter, "x", kUp, kDown, kPgDn, kEsc},
       "x",
       27},
      {"Up", "ab", 5, 10, "8293EC", 1, true, {kUp}, "ab", 8},
      {"Ctrl+E", "ab", 5, 10, "8293EC", 1, true, {ctrlE}, "ab", 8},
      {"Down", "ab", 5, 10, "8293EC", 1, true, {kDown}, "ab", 2},
      {"Ctrl+X", "ab", 5, 10, "8293EC", 1, true, {ctrlX}, "ab", 2},
      {"PgDn", "ab", 5, 10, "8293EC", 1, true, {kPgDn}, "ab", 3},
      {"PgUp", "ab", 5, 10, "8293EC", 1, true, {kPgUp}, "ab", 9},
      {"Ctrl+PgDn with D", "ab", 5, 10, "8293ECUD", 1, true, {kCtrlPgDn}, "ab", 33},
      {"Ctrl+PgUp with U", "ab", 5, 10, "8293ECUD", 1, true, {kCtrlPgUp}, "ab", 99},
      {"overwrite at the end appends", "ab", 5, 10, "C", 1, false, {kEnd, "c", kEnter}, "abc", 13},
      {"overwrite replaces", "abc", 5, 10, "C", 1, false, {kRight, "X", kEnter}, "aXc", 13},
      {"insert into a full text drops the last",
       "abcde",
       5,
       5,
       "C",
       1,
       true,
       {"X", kEnter},
       "Xabcd",
       13},
      {"insert in the middle", "ac", 5, 10, "C", 1, true, {kRight, "b", kEnter}, "abc", 13},
      {"type 13 capitals",
       "",
       8,
       8,
       "C",
       13,
       true,
       {"a", "1", "-", "z", "\x84", kEnter},
       "A1-Z\x8E",
       13},
      {"other types keep small letters", "", 8, 8, "C", 10, true, {"a", kEnter}, "a", 13},
      {"trailing blanks and code 0 removed",
       std::string("ab   \0", 6),
       8,
       10,
       "C",
       1,
       true,
       {kEnter},
       "ab",
       13},
      {"editing keys",
       "abcdef",
       10,
       10,
       "C",
       1,
       true,
       {kRight, kRight, kBackspace, kDel, kEnd, kLeft, kLeft, ctrlY, kHome, "Z", kEnter},
       "Zad",
       13},
      {"Backspace and Left at the start do nothing",
       "ab",
       5,
       10,
       "C",
       1,
       true,
       {kBackspace, kLeft, "x", kEnter},
       "xab",
       13},
      {"Right stops at the end of the text",
       "ab",
       5,
       10,
       "C",
       1,
       true,
       {kRight, kRight, kRight, "c", kEnter},
       "abc",
       13},
      {"Right onto the maximal length ends",
       "abc",
       5,
       3,
       "C",
       1,
       true,
       {kRight, kRight, kRight},
       "abc",
       0},
      {"End ignores trailing blanks", "ab   ", 8, 10, "C", 1, true, {kEnd, "c", kEnter}, "abc", 13},
      {"Delete at the end does nothing", "ab", 5, 10, "C", 1, true, {kEnd, kDel, kEnter}, "ab", 13},
      {"Insert toggles the mode",
       "abc",
       5,
       10,
       "C",
       1,
       true,
       {kIns, "X", kIns, "Y", kEnter},
       "XYbc",
       13},
      {"control characters ignored", "ab", 5, 10, "C", 1, true, {"\x01", "\x1a", kEnter}, "ab", 13},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    // InsertMode is global and the Ins key changes it, so each case sets it itself, after the
    // reset.
    InsertMode = c.insert;
    Push(c.keys);
    std::string text = c.text;
    int result = EditField(10, 20, text, 15, c.width, c.maxLength, c.exitSet, c.type, false);
    EXPECT_EQ(text, c.expectedText) << c.name;
    EXPECT_EQ(result, c.expectedResult) << c.name;
    EXPECT_TRUE(Keyboard.queue.empty()) << c.name;
    // Whatever was scrolled during editing, the field is left showing the start of the text,
    // padded to its width.
    EXPECT_EQ(ScreenText(10, 20, c.width), FixedText(c.expectedText, static_cast<size_t>(c.width)))
        << c.name;
    EXPECT_FALSE(Console.cursorVisible) << c.name;
  }
}

TEST(EditField, EndScrollsALongTextAndTheCursorStaysInTheField) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  Push({kEnd, kHome, kEnter});
  std::string text = "abcdefghij";
  // Ten characters in five columns: End puts the cursor behind the text at 10 and shifts the view
  // by 5, so the cursor stands in column 35, one right of the field. Home takes both back.
  EditField(5, 30, text, 15, 5, 20, "C", 1, false);
  // Fatal because the checks below index the three snapshots, one for each key awaited.
  ASSERT_EQ(Console.snapshots.size(), 3u);
  EXPECT_EQ(SnapText(Console.snapshots[0], 5, 30, 5), "abcde");
  EXPECT_EQ(Console.snapshots[0].cursorCol, 30);
  EXPECT_TRUE(Console.snapshots[0].cursorVisible);
  EXPECT_EQ(SnapText(Console.snapshots[1], 5, 30, 5), "fghij");  // offset 5, cursor 10
  EXPECT_EQ(Console.snapshots[1].cursorCol, 35);
  EXPECT_EQ(SnapText(Console.snapshots[2], 5, 30, 5), "abcde");
  EXPECT_EQ(Console.snapshots[2].cursorCol, 30);
  EXPECT_EQ(ScreenText(5, 35, 1), " ");  // nothing drawn beyond the width
}

TEST(EditField, TypingPastTheWidthScrollsOneStep) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  Push({"a", "b", "c", "d", kEnter});
  std::string text;
  // The width of 3 is passed long before the maximal length of 10, so typing scrolls instead of
  // ending the field.
  EditField(5, 30, text, 15, 3, 10, "C", 1, false);
  // after "abc" the cursor stands right of the field; after "d" the text scrolls one step
  EXPECT_EQ(SnapText(Console.snapshots[3], 5, 30, 3), "abc");
  EXPECT_EQ(Console.snapshots[3].cursorCol, 33);
  EXPECT_EQ(SnapText(Console.snapshots[4], 5, 30, 3), "bcd");
  EXPECT_EQ(Console.snapshots[4].cursorCol, 33);
  EXPECT_EQ(ScreenText(5, 30, 3), "abc");  // shown from the start at the end
}

TEST(EditField, MaskedFieldShowsAsterisks) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  Push({"x", kEnter});
  std::string text = "abcde";
  // Type 13 turns the x into a capital, and the insert mode in force after the reset puts it
  // before the text. The mask hides only the display; the text itself comes back readable.
  EditField(7, 10, text, 15, 8, 8, "C", 13, true);
  EXPECT_EQ(SnapText(Console.snapshots[0], 7, 10, 8), "*****   ");
  EXPECT_EQ(SnapText(Console.snapshots[1], 7, 10, 8), "******  ");
  EXPECT_EQ(ScreenText(7, 10, 8), "******  ");
  EXPECT_EQ(text, "Xabcde");
}

TEST(EditField, InsertKeyChangesTheCursorShape) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  Push({kIns, kEnter});
  std::string text;
  EditField(7, 10, text, 15, 8, 8, "C", 1, false);
  EXPECT_FALSE(InsertMode);
  EXPECT_EQ(Console.cursorScanLine, 2);
  // SetCursor's argument decides whether the cursor shows, while InsertMode decides its shape,
  // even for a hidden cursor.
  SetCursor(1);
  EXPECT_TRUE(Console.cursorVisible);
  InsertMode = true;
  SetCursor(0);
  EXPECT_EQ(Console.cursorScanLine, 8);
  EXPECT_FALSE(Console.cursorVisible);
}

// A two-character key that the field does not know is shown at the top of the screen with a bell.
// F8 is known: it rings in type 8 and does nothing in types 1 and 13. In each case the text stays
// and the field goes on to Enter.
TEST(EditField, UnknownTwoCharacterKeysAndF8) {
  struct Case {
    const char* name;
    int type;
    std::string key;
    int bells;
    std::string row1;  // row 1 from column 39
  };
  const std::vector<Case> cases = {
      {"F2 shown and bell", 1, "0<", 1, "0<"},     {"Alt+E shown and bell", 1, kAltE, 1, kAltE},
      {"F8 in type 8 rings", 8, kF8, 1, "  "},     {"F8 elsewhere ignored", 1, kF8, 0, "  "},
      {"F8 in type 13 ignored", 13, kF8, 0, "  "},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    Push({c.key, kEnter});
    std::string text = "ab";
    EXPECT_EQ(EditField(10, 20, text, 15, 5, 10, "C", c.type, false), 13) << c.name;
    EXPECT_EQ(text, "ab") << c.name;
    EXPECT_EQ(Console.bells, c.bells) << c.name;
    EXPECT_EQ(ScreenText(1, 39, 2), c.row1) << c.name;
  }
}

// A fatal end is an exception here, so its exit code and message can be checked without ending the
// test program.
TEST(EditField, TypeZeroIsFatal) {
  ResetProcessState();
  std::string text = "x";
  try {
    EditField(1, 1, text, 15, 5, 5, "C", 0, false);
    FAIL() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message, "FEHLER: Unbekannter Edit-parameter.");
  }
}

// --- the address field, with a fake link and AKA table ---------------------

namespace {

// Ids are positions counted from 1, and 0 means no record. An id therefore sits at index id - 1.
struct FakeTables {
  std::vector<std::string> links = {"2:240/5", "2:240/6"};  // LinkId 1, 2
  std::vector<std::string> akas = {"2:240/5.7"};            // AkaId 1
  // Used up from the front; once it is empty, the list answers -1 for nothing picked.
  std::vector<int> picks;                                   // what the list returns, in turn
  // Each call's link flag and the id the list was to start on.
  std::vector<std::pair<bool, int>> chooseCalls;
  std::vector<std::string> newAkas;
};
FakeTables fake;

// Has to run after ResetProcessState, and picks or extra AKAs have to be set after it, since it
// starts with a new FakeTables. The hooks need no captures because they work on the global.
void InstallFakes() {
  fake = FakeTables{};
  AddressHooks.addressText = [](bool link, int id) -> std::string {
    // A text appears for id 0 as well, so a display of record 0 can be told from an empty field.
    if (id == 0) return "<default>";
    const auto& table = link ? fake.links : fake.akas;
    return id <= static_cast<int>(table.size()) ? table[static_cast<size_t>(id - 1)] : "?";
  };
  // Only the whole text counts as a match: "1:2/3" does not find "1:2/34".
  AddressHooks.lookUp = [](bool link, std::string_view text) -> int {
    const auto& table = link ? fake.links : fake.akas;
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i] == text) return static_cast<int>(i) + 1;
    return 0;
  };
  AddressHooks.choose = [](bool link, int startOn) -> int {
    fake.chooseCalls.emplace_back(link, startOn);
    if (fake.picks.empty()) return -1;
    int pick = fake.picks.front();
    fake.picks.erase(fake.picks.begin());
    return pick;
  };
  // Adds the address to the same table the other hooks read, so it can be found and picked at
  // once. The returned id is the new size, as ids count from 1.
  AddressHooks.newAka = [](std::string_view address) -> int {
    fake.newAkas.emplace_back(address);
    fake.akas.emplace_back(address);
    return static_cast<int>(fake.akas.size());
  };
}

// Type 9 is the address field. The text goes in as L or A with a record number and comes out as
// the number alone behind a blank: "L 2" returns as " 2".
int EditAddress(std::string& text, int maxLength = 30) {
  return EditField(17, 33, text, 15, 18, maxLength, "8293EC", 9, false);
}

}  // namespace

TEST(AddressField, KnownReferencesAndTypedAddresses) {
  struct Case {
    const char* name;
    // L refers to the link table and A to the AKA table; the blank before the number is optional.
    std::string reference;
    std::vector<std::string> keys;
    std::string shownFirst;  // the field when the first key is awaited
    std::string result;      // the text returned
    std::string shownLast;
  };
  // An unknown link address is not questioned: "1" finds no link, so the result is 0 and the field
  // then shows the text of record 0. Before the first key, however, a reference to record 0 gives
  // an empty field.
  const std::vector<Case> cases = {
      {"link reference kept", "L 2", {kEnter}, "2:240/6", " 2", "2:240/6"},
      {"link reference without blank", "L1", {kEnter}, "2:240/5", " 1", "2:240/5"},
      {"AKA reference", "A 1", {kEnter}, "2:240/5.7", " 1", "2:240/5.7"},
      {"link 0 starts empty, unknown link is the default",
       "L 0",
       {"1", kEnter},
       "",
       " 0",
       "<default>"},
      {"link typed", "L 0", {"2", ":", "2", "4", "0", "/", "5", kEnter}, "", " 1", "2:240/5"},
      {"link changed to another",
       "L 1",
       {kEnd, kBackspace, "6", kEnter},
       "2:240/5",
       " 2",
       "2:240/6"},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    ConsoleEnterFullScreen();
    InstallFakes();
    Push(c.keys);
    std::string text = c.reference;
    EXPECT_EQ(EditAddress(text), 13) << c.name;
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(SnapText(Console.snapshots[0], 17, 33, 18), FixedText(c.shownFirst, 18)) << c.name;
    EXPECT_EQ(ScreenText(17, 33, 18), FixedText(c.shownLast, 18)) << c.name;
    EXPECT_TRUE(Keyboard.queue.empty()) << c.name;
    EXPECT_EQ(SaveSlots[0].top, 0) << c.name;
  }
}

TEST(AddressField, F8PicksFromTheList) {
  ResetProcessState();
  InstallFakes();
  fake.picks = {2};
  // The pick replaces whatever was typed: the x is gone and the field holds link 2 when Enter
  // comes.
  Push({"x", kF8, kEnter});
  std::string text = "L 1";
  EXPECT_EQ(EditAddress(text), 13);
  EXPECT_EQ(text, " 2");
  ASSERT_EQ(fake.chooseCalls.size(), 1u);
  EXPECT_TRUE(fake.chooseCalls[0].first);

  // nothing picked: the text stays as typed
  ResetProcessState();
  InstallFakes();
  // The list gives -1, so "2:240/5.7x" stays; Backspace restores the known address and Enter finds
  // AKA 1 again.
  Push({kEnd, "x", kF8, kBackspace, kEnter});
  text = "A 1";
  EXPECT_EQ(EditAddress(text), 13);
  EXPECT_EQ(text, " 1");
  EXPECT_FALSE(fake.chooseCalls.at(0).first);
}

TEST(AddressField, UnknownAkaAddressAsksWhatToDo) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  InstallFakes();
  // Bearbeiten: back into the field; then Neu: the AKA editor and the list on its last line
  fake.picks = {2};
  // Enter on 1:2/3 opens the box, b returns to the field, the 4 makes it 1:2/34, and the second
  // Enter asks again. n then stores the address as AKA 2 and opens the list on that record, where
  // the prepared pick takes it.
  Push({"1", ":", "2", "/", "3", kEnter, "b", "4", kEnter, "n"});
  std::string text = "A 0";
  EXPECT_EQ(EditAddress(text), 13);
  EXPECT_EQ(text, " 2");
  EXPECT_EQ(fake.newAkas, std::vector<std::string>{"1:2/34"});
  ASSERT_EQ(fake.chooseCalls.size(), 1u);
  EXPECT_EQ(fake.chooseCalls[0], std::make_pair(false, 2));
  EXPECT_EQ(ScreenText(17, 33, 18), FixedText("1:2/34", 18));

  // the box at the first question: find its text lines in the snapshot
  const ScreenSnapshot& box = Console.snapshots.at(6);
  // 0 stands for not found. SnapText counts columns from 1 and find from 0, hence the + 1.
  int first = 0, col = 0;
  for (int row = 1; row <= 25 && first == 0; ++row) {
    std::string line = SnapText(box, row, 1, 80);
    size_t at = line.find("Die eingegebene Adresse");
    if (at != std::string::npos) {
      first = row - 1;  // the text begins with an empty line
      col = static_cast<int>(at) + 1;
    }
  }
  ASSERT_GT(first, 0);
  const std::vector<std::string> lines = {"",
                                          "Die eingegebene Adresse",
                                          "  1:2/3",
                                          "wurde bisher noch nicht verwendet.",
                                          "",
                                          "Möchten sie diese Adresse"_cp,
                                          "  * als NEUE Adresse speichern,",
                                          "  * nochmals BEARBEITEN oder",
                                          "  * aus den bereits verwendeten",
                                          "    Adressen neu AUSWÄHLEN ?"_cp,
                                          ""};  // the last line holds the buttons
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(SnapText(box, first + static_cast<int>(i), col, 35), FixedText(lines[i], 35)) << i;
  EXPECT_NE(SnapText(box, first - 1, col - 2, 40).find("Unbekannte Adresse"), std::string::npos);
  EXPECT_EQ(SnapText(box, first + 11, col + 1, 32), " Neu    Bearbeiten    Auswählen "_cp);
  // The buttons stand on row first + 11 from column col + 1; counted from 0 that is row first + 10
  // and column col.
  const Cell& neu = box.cells[static_cast<size_t>((first + 10) * 80 + col)];
  EXPECT_EQ(neu.attr, 15);  // the default button " Neu "
  // the box is gone; the screen outside the field is as before
  for (int row = 1; row <= 25; ++row) {
    if (row != 17) {
      EXPECT_EQ(ScreenRow(row), Repeat(' ', 80)) << row;
    }
  }
}

TEST(AddressField, AuswaehlenWithoutAPickEditsAgain) {
  ResetProcessState();
  InstallFakes();
  // The first a gets no pick and leads back to the field, where the 8 makes the text "98"; the
  // second gets AKA 1, which replaces it.
  fake.picks = {-1, 1};
  Push({"9", kEnter, "a", "8", kEnter, "a"});
  std::string text = "A 0";
  EXPECT_EQ(EditAddress(text), 13);
  EXPECT_EQ(text, " 1");
  EXPECT_EQ(fake.chooseCalls.size(), 2u);
  // The typed address has no record, so the list is asked to start on 0.
  EXPECT_EQ(fake.chooseCalls[0], std::make_pair(false, 0));
  EXPECT_TRUE(fake.newAkas.empty());
}

TEST(AddressField, EscInTheBoxEditsAgainAndAFullFieldCanBeEditedAgain) {
  // The field ended by filling up; "Bearbeiten" puts the cursor back on the
  // last place so that the next key is the field's again.
  ResetProcessState();
  InstallFakes();
  fake.akas.push_back("1:2/3");
  // "1:2/4" reaches the length of 5 and ends the field, the address is unknown, and Esc in the box
  // means editing again. Del removes the 4 under the cursor and the 3 fills the field once more,
  // now with a known address: the code is again 0 and the record is 2.
  Push({"1", ":", "2", "/", "4", kEsc, kDel, "3"});
  std::string text = "A 0";
  EXPECT_EQ(EditAddress(text, 5), 0);
  EXPECT_EQ(text, " 2");
  EXPECT_TRUE(Keyboard.queue.empty());
}

TEST(AddressField, WithoutHooksThereIsNoRecord) {
  ResetProcessState();
  // After the reset, which would otherwise put hooks back. With none set, record 5 cannot be
  // looked up and the field must cope by returning record 0.
  AddressHooks = AddressFieldHooks{};  // a fresh program has the list editor's hooks
  Push({kEnter});
  std::string text = "L 5";
  EXPECT_EQ(EditAddress(text), 13);
  EXPECT_EQ(text, " 0");
}
