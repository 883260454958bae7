/*
 * Runs whole input forms, and the hint on the last screen row, from a script of keys: the keys are
 * queued first, then RunForm or GetKey consumes them, and the outcome is read from the form
 * record, the console cells and the snapshots. The console, the keyboard queue and the save slots
 * are global, so a run begins with ResetProcessState, then queues its keys, then makes the call.
 * Snapshots keep the screen as it stood while a key was awaited, so a window that is closed by
 * then can still be checked.
 */
#include "ui/form.h"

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

FormRecord ThreeFields() {
  FormRecord form;
  form.title = "Daten";
  form.top = 9;
  form.left = 6;
  form.bottom = 17;
  form.right = 64;
  form.labelCol = 8;
  form.colonCol = 28;
  form.separatorRow = 15;
  form.questionRow = 16;
  // One record is reused for all three pushes, so whatever is not set again carries over: col 31
  // holds for each field, and the third field keeps width and maxLength 10 from the second.
  FormField field;
  field.row = 11, field.col = 31, field.width = 5, field.maxLength = 5, field.label = "Nummer";
  form.fields.push_back(field);
  field.row = 12, field.width = 10, field.maxLength = 10, field.label = "Name";
  form.fields.push_back(field);
  field.row = 13, field.label = "Ort";
  form.fields.push_back(field);
  return form;
}

// Each string is one key, not a text to type: "abc" needs three entries, while an extended key
// such as kUp is a single one.
void Push(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) KeyPush(key);
}

// A false result keeps the user in the field.
bool NotEmpty(FormRecord& form, int index, int) {
  return !form.fields[static_cast<size_t>(index)].text.empty();
}

}  // namespace

TEST(Form, Navigation) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    // If false, Down on the last field opens the question as Enter does; if true, the cursor stays
    // in that field.
    bool downStaysOnLast;
    bool checkSecond;  // the second field must not stay empty
    bool saved;
    std::vector<std::string> texts;
  };
  // Typing starts at the front of a field on each entry, so going back to "a" and pressing z gives
  // "za". Likewise "xw": w is typed after the first correction, x before it after the second. The
  // first field holds five characters, so after e the form moves on without Enter and the next b
  // lands in the second field. Text typed before Esc or Abbruch stays in the record although
  // RunForm returns false.
  const std::vector<Case> cases = {
      {"Enter through all, Speichern",
       {"a", kEnter, "b", kEnter, "c", kEnter, "s"},
       false,
       false,
       true,
       {"a", "b", "c"}},
      {"Esc leaves at once", {"a", kDown, "b", kEsc}, false, false, false, {"a", "b", ""}},
      {"Up on the first stays",
       {kUp, "x", kEnter, kEnter, kEnter, "a"},
       false,
       false,
       false,
       {"x", "", ""}},
      {"Up goes back",
       {"a", kEnter, "b", kUp, "z", kPgDn, "s"},
       false,
       false,
       true,
       {"za", "b", ""}},
      {"Ctrl+E goes back too",
       {"a", kEnter, "\x05", "z", kPgUp, "s"},
       false,
       false,
       true,
       {"za", "", ""}},
      {"PgDn asks, Korrigieren starts again",
       {kPgDn, "k", "q", kPgUp, "s"},
       false,
       false,
       true,
       {"q", "", ""}},
      {"Esc and Enter at the question correct",
       {kPgDn, kEsc, "w", kPgDn, kEnter, "x", kPgDn, "s"},
       false,
       false,
       true,
       {"xw", "", ""}},
      {"a full field goes on",
       {"a", "b", "c", "d", "e", "b", kEnter, "c", kEnter, "s"},
       false,
       false,
       true,
       {"abcde", "b", "c"}},
      {"Down on the last asks", {kDown, kDown, kDown, "s"}, false, false, true, {"", "", ""}},
      {"Down on the last stays",
       {kDown, kDown, kDown, "c", kEnter, "s"},
       true,
       false,
       true,
       {"", "", "c"}},
      {"a failed check repeats the field",
       {kEnter, kEnter, kDown, "b", kEnter, kEnter, "s"},
       false,
       true,
       true,
       {"", "b", ""}},
      {"Abbruch", {kEnter, kEnter, kEnter, kLeft, kEnter}, false, false, false, {"", "", ""}},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    ConsoleEnterFullScreen();
    PaintDesktop();
    std::vector<Cell> before = Console.cells;
    FormRecord form = ThreeFields();
    form.downStaysOnLast = c.downStaysOnLast;
    // With this check both Enter and Down fail on the empty second field; only after b does Enter
    // lead on to the third.
    if (c.checkSecond) form.fields[1].check = NotEmpty;
    Push(c.keys);
    EXPECT_EQ(RunForm(form), c.saved) << c.name;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(form.fields[i].text, c.texts[i]) << c.name << i;
    // A key left over means the form ended earlier than the script expects, which the texts alone
    // might not show.
    EXPECT_TRUE(Keyboard.queue.empty()) << c.name;
    EXPECT_EQ(Console.cells, before) << c.name;
    // A top of 0 marks a free slot, so no window of the form may still hold a saved region.
    for (const SaveSlot& slot : SaveSlots) EXPECT_EQ(slot.top, 0) << c.name;
  }
}

TEST(Form, WindowQuestionAndCorrection) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  PaintDesktop();
  FormRecord form = ThreeFields();
  form.fields[0].text = "12";
  form.fields[1].text = "geheim";
  form.fields[1].masked = true;
  form.fields[2].attr = 7;
  // Three keys give three waits: snapshot 0 is the open form, 1 the question, 2 the first field
  // after k.
  Push({kPgDn, "k", kEsc});
  EXPECT_FALSE(RunForm(form));
  const ScreenSnapshot& open = Console.snapshots.at(0);
  EXPECT_EQ(SnapText(open, 9, 6, 12), "╒═╡ Daten ╞═"_cp);
  EXPECT_EQ(SnapText(open, 11, 8, 6), "Nummer");
  EXPECT_EQ(SnapText(open, 11, 28, 1), ":");
  EXPECT_EQ(SnapText(open, 13, 28, 1), ":");
  EXPECT_EQ(SnapAttr(open, 11, 8), 23);
  EXPECT_EQ(SnapText(open, 11, 31, 5), "12   ");
  EXPECT_EQ(SnapText(open, 12, 31, 10), "******    ");
  EXPECT_EQ(SnapAttr(open, 12, 31), 15);
  EXPECT_EQ(SnapAttr(open, 13, 31), 15);  // shown in 15 before its first edit
  // Columns 6 to 64 are 59 cells: a joint at each border and 57 between them.
  EXPECT_EQ(SnapText(open, 15, 6, 59), "├"_cp + Repeat("─"_cp, 57) + "╢"_cp);
  EXPECT_EQ(SnapAttr(open, 18, 8), 8);  // the shadow below the frame

  const ScreenSnapshot& question = Console.snapshots.at(1);
  EXPECT_EQ(SnapText(question, 16, 8, 8), "Und nun?");
  EXPECT_EQ(SnapAttr(question, 16, 8), 23);
  // Each label has a blank on both sides and two columns separate the buttons, so from column 20
  // the second starts in 31 and the third in 46.
  EXPECT_EQ(SnapText(question, 16, 20, 37), " Abbruch    Korrigieren    Speichern ");
  EXPECT_EQ(SnapAttr(question, 16, 20), 23);
  EXPECT_EQ(SnapAttr(question, 16, 31), 15);  // " Korrigieren " preselected
  EXPECT_EQ(SnapAttr(question, 16, 46), 23);

  const ScreenSnapshot& again = Console.snapshots.at(2);  // back in the first field
  EXPECT_EQ(SnapText(again, 16, 8, 55), Repeat(' ', 55));
  EXPECT_EQ(SnapAttr(again, 16, 62), 23);
  EXPECT_EQ(again.cursorRow, 11);
  EXPECT_EQ(again.cursorCol, 31);
}

TEST(Form, AddressFieldKeepsItsLinkReference) {
  ResetProcessState();
  // The two hooks undo each other only for link 3 and aka 4; other text is looked up as 0. A field
  // that mixes up the two kinds or loses its number therefore ends with a wrong id.
  AddressHooks.addressText = [](bool link, int id) -> std::string {
    return id == 0 ? "<default>" : (link ? "link " : "aka ") + std::to_string(id);
  };
  AddressHooks.lookUp = [](bool link, std::string_view text) -> int {
    return text == (link ? "link 3" : "aka 4") ? (link ? 3 : 4) : 0;
  };
  FormRecord form = ThreeFields();
  // With two fields left, the second Enter already opens the question.
  form.fields.resize(2);
  form.fields[0].text = "L 3";
  form.fields[0].type = 9;
  form.fields[0].width = 18;
  form.fields[0].maxLength = 30;
  form.fields[1].text = "A 4";
  form.fields[1].type = 9;
  Push({kEnter, kEnter, "k", kEnter, kEnter, "s"});  // each field twice
  EXPECT_TRUE(RunForm(form));
  EXPECT_EQ(form.fields[0].text, "L 3");
  // L stays as the mark of a link, while the other kind comes back with a blank in its place. The
  // second pass starts from " 4" and must still reach id 4.
  EXPECT_EQ(form.fields[1].text, " 4");
  EXPECT_EQ(ReferenceId(form.fields[0].text), 3);
  EXPECT_EQ(ReferenceId(form.fields[1].text), 4);
}

TEST(Form, FieldWithItsOwnEditRoutine) {
  ResetProcessState();
  FormRecord form = ThreeFields();
  // The return value tells the form how the edit ended: 13 goes on to the next field, 27 leaves
  // the form. The routine stores the text itself.
  form.fields[0].edit = [](FormRecord& f, int index) {
    int choice = ChooseButton({"QRX", "XR5"}, f.fields[static_cast<size_t>(index)].row, 31, 14, 23,
                              1, -1, nullptr);
    if (choice < 0) return 27;
    f.fields[static_cast<size_t>(index)].text = std::to_string(choice);
    return 13;
  };
  // x takes a button at once, b goes into the second field and Up returns to the buttons. There
  // Right moves from button 1 to 2 and Enter takes it, hence "2".
  Push({"x", "b", kUp, kRight, kEnter, kPgDn, "s"});
  EXPECT_TRUE(RunForm(form));
  EXPECT_EQ(form.fields[0].text, "2");
  EXPECT_EQ(form.fields[1].text, "b");

  ResetProcessState();
  form = ThreeFields();
  form.fields[0].edit = [](FormRecord&, int) { return GetKey() == kEsc ? 27 : 13; };
  Push({kEsc});
  EXPECT_FALSE(RunForm(form));
}

TEST(AllowedHint, StandsOnTheLastRowUntilTheNextKey) {
  for (auto [rows, cols] : {std::pair{25, 80}, std::pair{50, 132}}) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
    ResetProcessState();
    ConsoleStart(DisplayKind::Headless, rows, cols);
    ConsoleEnterFullScreen();
    for (int col = 1; col <= cols; ++col)
      ConsoleCell(rows, col) =
          Cell{static_cast<uint8_t>('a' + col % 26), static_cast<uint8_t>(col % 3 + 1)};
    const std::vector<Cell> before = Console.cells;
    Locate(7, 10);
    SetColor(30);

    ShowAllowed("1 bis 4");
    ShowAllowed("J oder N");  // a second hint before any key: the row still comes back whole
    EXPECT_EQ(ScreenRow(rows), FixedText(" Erlaubt: J oder N", static_cast<size_t>(cols)));
    EXPECT_EQ(ConsoleAttrAt(rows, 1), 79);
    EXPECT_EQ(ConsoleAttrAt(rows, cols), 79);
    EXPECT_EQ(ConsoleAttrAt(rows - 1, 1), 7);  // nothing above the row
    EXPECT_EQ(Console.cursorRow, 7);
    EXPECT_EQ(Console.cursorCol, 10);
    // The hint fills the last column, which leaves a wrap pending after an ordinary print; here
    // the caller's cursor state must stay as it was.
    EXPECT_FALSE(Console.pendingWrap);
    EXPECT_EQ(Console.color, 30);
    EXPECT_EQ(CurrentColor, 30);

    KeyPush("x");
    EXPECT_EQ(GetKey(), "x");
    EXPECT_EQ(SnapText(Console.snapshots.back(), rows, 1, 18),
              " Erlaubt: J oder N");  // while waiting
    EXPECT_EQ(Console.cells, before);
    EXPECT_EQ(Console.cursorRow, 7);
    EXPECT_EQ(Console.cursorCol, 10);
    EXPECT_EQ(Console.color, 30);
    EXPECT_FALSE(AllowedHint.shown);
  }
}
