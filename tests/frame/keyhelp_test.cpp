// F1 on every screen with a key table: the help window lists the screen's
// table, line for line in its order, and Esc gives the screen back cell for
// cell; the table list the documents are made from names every screen.
#include "ui/keyhelp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "frame/keytables.h"
#include "frame/menu.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "reader/msgbase.h"
#include "reader/msglist.h"
#include "reader/reader.h"
#include "storage/areabase.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

// The help window in a snapshot: the row of its title and its left column.
bool FindHelpWindow(const ScreenSnapshot& s, std::string_view title, int& top, int& left) {
  const std::string want = "Tasten: " + std::string(title);
  for (int r = 1; r <= s.rows; ++r) {
    const std::string row = SnapText(s, r, 1, s.cols);
    const size_t at = row.find(want);
    if (at == std::string::npos) continue;
    const size_t frame = row.rfind(static_cast<char>("╒"_cp.view()[0]), at);
    if (frame == std::string::npos) continue;
    top = r;
    left = static_cast<int>(frame) + 1;
    return true;
  }
  return false;
}

// Every line of the table in the window's rows, in order: the name from the
// window's third column, the text after the name column.
void ExpectHelpLists(const ScreenSnapshot& s, std::string_view title,
                     const std::vector<KeyHelpLine>& lines) {
  int top = 0, left = 0;
  ASSERT_TRUE(FindHelpWindow(s, title, top, left)) << "no help window " << title;
  ASSERT_FALSE(lines.empty());
  size_t nameWidth = 0;
  for (const KeyHelpLine& l : lines) nameWidth = std::max(nameWidth, l.name.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const int row = top + 1 + static_cast<int>(i);
    EXPECT_EQ(SnapText(s, row, left + 2, static_cast<int>(nameWidth)),
              FixedText(lines[i].name, nameWidth))
        << title << " line " << i;
    EXPECT_EQ(SnapAttr(s, row, left + 2), 30) << title << " line " << i;
    EXPECT_EQ(SnapText(s, row, left + 4 + static_cast<int>(nameWidth),
                       static_cast<int>(lines[i].text.size())),
              lines[i].text)
        << title << " line " << i;
  }
}

bool SameScreen(const ScreenSnapshot& a, const ScreenSnapshot& b) {
  return a.cells == b.cells;
}

class KeyHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    startDir = std::filesystem::current_path().string();
  }
  void TearDown() override {
    ResetProcessState();
    ChangeDir(startDir);
    if (!kit.homeDir.empty()) std::filesystem::remove_all(kit.homeDir);
  }
  // An installation with a netmail of two messages and one echo area.
  void Install() {
    kit.homeDir = MakeTempDir("keyhelp");
    kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
    kit.areas = DefaultAreas();
    for (int k = 1; k <= 2; ++k) {
      KitMessage m;
      m.from = "Absender";
      m.to = "Petra Sommer";
      m.subject = "Betreff " + std::to_string(k);
      m.body = "Zeile 1\rZeile 2\r";
      kit.areas[0].messages.push_back(m);
    }
    kit.areas[0].lastRead = {0, 1};
    KitArea echo;
    echo.description = "Zeitgeschehen";
    echo.name = "ZEIT.GER";
    echo.pZone = 2, echo.pNet = 2410, echo.pNode = 208, echo.pPoint = 7;
    kit.areas.push_back(echo);
    WriteInstallation(kit);
    ChangeDir(kit.homeDir);
    Config.MessageBaseDir = ".";
    AkaRecord aka;
    aka.AkaId = 1;
    aka.Address = StoredAddress{0, 2, 2410, 208, 7};
    Config.Akas = {aka};
    Config.AkaCount = 1;
    ConsoleStart(DisplayKind::Headless, 25, 80);
    MeasureConsole();
    ConsoleEnterFullScreen();
    PaintDesktop();
    CurrentUser = 1;
    CurrentArea = 1;
    AreaCacheValid = false;
  }

  // Runs the screen with keys: before F1, F1, Esc (the help closes), then
  // `leave`. Returns the shots at the waits before F1, in the help and after it.
  struct Shots {
    ScreenSnapshot before, help, after;
  };
  Shots RunWithHelp(const std::function<void()>& screen, std::vector<std::string> first,
                    const std::vector<std::string>& leave) {
    std::vector<std::string> keys = first;
    keys.push_back(std::string(keytext::kF1));
    keys.push_back(std::string(keytext::kEsc));
    keys.insert(keys.end(), leave.begin(), leave.end());
    for (const std::string& k : keys) KeyPush(k);
    const size_t at = Console.snapshots.size() + first.size();
    screen();
    EXPECT_TRUE(Keyboard.queue.empty());
    Shots s;
    if (Console.snapshots.size() < at + 3) {
      ADD_FAILURE() << "the screen took fewer keys than given";
      return s;
    }
    s.before = Console.snapshots[at];
    s.help = Console.snapshots[at + 1];
    s.after = Console.snapshots[at + 2];
    return s;
  }

  KitInstallation kit;
  std::string startDir;
};

}  // namespace

TEST_F(KeyHelpTest, EveryScreenOfTheListShowsItsTableAndGivesTheScreenBack) {
  Install();
  struct Screen {
    std::string title;  // the help window's title (code page 437)
    std::vector<KeyHelpLine> lines;
    std::function<void()> run;
    std::vector<std::string> first, leave;
  };
  std::vector<std::string> entries = {"Erster Eintrag   ", "Zweiter Eintrag  "};
  const std::vector<Screen> screens = {
      {"Hauptmenü"_cp, MenuKeyHelp(), [] { MenuChoice(); }, {}, {"\x1b"}},
      {"Reader", ReaderKeyHelp(), [] { ReadMail(); }, {}, {"\x1b"}},
      {"Nachrichtenliste",
       MessageListKeyHelp(),
       [] {
         OpenArea();
         MessageList(1);
       },
       {},
       {"\x1b"}},
      {"Auswahl einer Area", ChooserKeyHelp(), [] { ChooseArea(1, CurrentUser); }, {}, {"\x1b"}},
      {"Liste",
       PickListKeyHelp("\rE0,\x1b"),
       [&] {
         std::string exitSet = "\rE0,\x1b";
         int top = 1, current = 1;
         PickList(10, 10, entries, std::string(17, ' '), 4, exitSet, top, current, 1);
       },
       {},
       {"\x1b"}},
      {"Eingabefeld",
       EditFieldKeyHelp("8293EC", 1),
       [] {
         std::string text = "abc";
         EditField(10, 10, text, 15, 20, 20, "8293EC", 1, false);
       },
       {},
       {"\r"}},
      {"Auswahlknöpfe"_cp,
       ChooseButtonKeyHelp(false),
       [] {
         ChooseButton({" Abbruch ", " Korrigieren ", " Speichern "}, 20, 10, 15, 23, 2, 2, nullptr);
       },
       {},
       {"\r"}},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(Cp437ToUtf8(s.title));
    const Shots shots = RunWithHelp(s.run, s.first, s.leave);
    ExpectHelpLists(shots.help, s.title, s.lines);
    EXPECT_TRUE(SameScreen(shots.before, shots.after)) << "Esc gives the screen back";
  }
  // Every table the documents are made from is one of these screens' (or the
  // statistics' and the log viewer's, which their own tests open).
  EXPECT_EQ(KeyHelpScreens().size(), screens.size() + 2);
}

TEST_F(KeyHelpTest, TablesOfferOnlyTheKeysTheCallerAllows) {
  auto names = [](const std::vector<KeyHelpLine>& lines) {
    std::string all;
    for (const KeyHelpLine& l : lines) all += l.name + "|";
    return all;
  };
  // A list of the area actions ends with Enter and Esc only.
  const std::string actions = names(PickListKeyHelp("\r\x1b!"));
  EXPECT_NE(actions.find("Enter|"), std::string::npos);
  EXPECT_NE(actions.find("Buchstabe, Ziffer|"), std::string::npos);
  EXPECT_EQ(actions.find("Einfg|"), std::string::npos);
  EXPECT_EQ(actions.find("Alt+E|"), std::string::npos);
  // A one-line question knows Enter and Esc, no field steps.
  const std::string question = names(EditFieldKeyHelp("EC", 1));
  EXPECT_EQ(question.find("Pfeil hoch"), std::string::npos);
  EXPECT_EQ(question.find("F8|"), std::string::npos);
  EXPECT_NE(question.find("Esc|"), std::string::npos);
  // An address field offers its list on F8.
  EXPECT_NE(names(EditFieldKeyHelp("8293EC", 9)).find("F8|"), std::string::npos);
  // The baud field steps with Ctrl+PgUp and Ctrl+PgDn.
  EXPECT_NE(names(EditFieldKeyHelp("8293ECUD", 10)).find("Strg+Bild hoch|"), std::string::npos);
  EXPECT_NE(names(ChooseButtonKeyHelp(true)).find("Strg+Bild"), std::string::npos);
  EXPECT_EQ(names(ChooseButtonKeyHelp(false)).find("Strg+Bild"), std::string::npos);
}

TEST_F(KeyHelpTest, LongHelpScrollsAndF1ClosesItToo) {
  ConsoleStart(DisplayKind::Headless, 25, 80);
  ConsoleEnterFullScreen();
  PaintDesktop();
  std::vector<KeyHelpLine> lines;
  for (int k = 1; k <= 30; ++k)
    lines.push_back({"Taste " + std::to_string(k), "tut " + std::to_string(k)});
  for (const std::string& k : {std::string(keytext::kDown), std::string(keytext::kEnd),
                               std::string(keytext::kUp), std::string(keytext::kF1)})
    KeyPush(k);
  ConsoleSnapshot();
  const ScreenSnapshot before = Console.snapshots.back();
  const size_t first = Console.snapshots.size();
  ShowKeyHelp("Test", lines);
  ASSERT_EQ(Console.snapshots.size() - first, 4u);
  int top = 0, left = 0;
  ASSERT_TRUE(FindHelpWindow(Console.snapshots[first], "Test", top, left));
  // 17 lines fit between the frame and the footer on 25 rows.
  EXPECT_EQ(SnapText(Console.snapshots[first], top + 1, left + 2, 7), "Taste 1");
  EXPECT_EQ(SnapText(Console.snapshots[first], top + 17, left + 2, 8), "Taste 17");
  EXPECT_NE(SnapText(Console.snapshots[first], top + 19, 1, 80).find("Pfeile, Bild"),
            std::string::npos);
  EXPECT_EQ(SnapText(Console.snapshots[first + 1], top + 1, left + 2, 7), "Taste 2");
  EXPECT_EQ(SnapText(Console.snapshots[first + 2], top + 17, left + 2, 8), "Taste 30");
  EXPECT_EQ(SnapText(Console.snapshots[first + 3], top + 1, left + 2, 8), "Taste 13");
  ConsoleSnapshot();
  EXPECT_TRUE(SameScreen(Console.snapshots.back(), before));
}

TEST(KeyTables, DocumentsHoldTheTablesOfTheScreens) {
  const std::string markdown = KeyTableMarkdown();
  const std::string roff = KeyTableRoff();
  for (const KeyHelpScreen& s : KeyHelpScreens()) {
    EXPECT_NE(markdown.find("### " + std::string(s.title) + "\n"), std::string::npos) << s.title;
    for (const KeyHelpLine& l : s.lines())
      EXPECT_NE(markdown.find("| " + Cp437ToUtf8(l.name) + " | " + Cp437ToUtf8(l.text) + " |"),
                std::string::npos)
          << Cp437ToUtf8(l.name);
  }
  EXPECT_NE(roff.find(".TP\n\\fIAlt+Z\\fP\nArea\\-Aktionen\n"), std::string::npos);
  EXPECT_NE(roff.find("\\fBHauptmen\\(:u\\fP"), std::string::npos);
  std::string doc = "a\n<!-- b -->\nold\nlines\n<!-- e -->\nz\n";
  ASSERT_TRUE(ReplaceKeyTable(doc, "<!-- b -->", "<!-- e -->", "new\n"));
  EXPECT_EQ(doc, "a\n<!-- b -->\nnew\n<!-- e -->\nz\n");
  EXPECT_FALSE(ReplaceKeyTable(doc, "<!-- x -->", "<!-- e -->", "new\n"));
}
