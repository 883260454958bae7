// The area list and the area form: list lines, the fields of netmail and
// echomail areas, the uplink label, Ins/Del, the clip-mail warning, the
// values taken into the current area, and that no file is written.
#include "config/areaedit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/lists.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "reader/reader.h"
#include "storage/areabase.h"
#include "ui/input.h"
#include "ui/windows.h"

using namespace keys;

namespace {

// Address texts of the fake link and AKA lists behind the address fields.
const std::map<int, std::string> kAkaTexts = {{1, "2:2410/208.7"}, {2, "2:2410/208.42"}};
const std::map<int, std::string> kLinkTexts = {{1, "2:2410/208"}, {2, "2:2410/0"}};

int ChooseCalls = 0;
int ChooseResult = -1;
int SlotsInUseAtChoose = 0;
int (*ChooseAction)() = nullptr;  // runs inside the list, like a form opened from it

int SlotsInUse() {
  int used = 0;
  for (const SaveSlot& s : SaveSlots) used += s.top != 0;
  return used;
}

std::string FakeText(bool link, int id) {
  if (id == 0) return link ? "<default>" : "";
  const auto& texts = link ? kLinkTexts : kAkaTexts;
  auto it = texts.find(id);
  return it == texts.end() ? "?" : it->second;
}
int FakeLookUp(bool link, std::string_view text) {
  for (const auto& [id, t] : link ? kLinkTexts : kAkaTexts)
    if (t == text) return id;
  return 0;
}
int FakeChoose(bool, int) {
  ++ChooseCalls;
  SlotsInUseAtChoose = SlotsInUse();
  if (ChooseAction != nullptr) ChooseAction();
  return ChooseResult;
}

KitArea Echo(std::string description, std::string tag, int pPoint = 7) {
  KitArea a;
  a.description = std::move(description);
  a.name = std::move(tag);
  a.origin = "Velko-Testpunkt";
  a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = pPoint;
  a.minNum = 10, a.maxNum = 500, a.minOld = 7, a.maxOld = 60;
  a.achtBit = 'I', a.toRepLink = 'F';
  return a;
}

AkaRecord Aka(int16_t id, int16_t point) {
  AkaRecord a;
  a.AkaId = id;
  a.Address = StoredAddress{0, 2, 2410, 208, point};
  return a;
}

// Every file below a directory with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().string()] = ReadHostFile(e.path().string());
  return out;
}

bool HasText(const ScreenSnapshot& s, std::string_view text) {
  for (int r = 1; r <= s.rows; ++r)
    if (SnapText(s, r, 1, s.cols).find(text) != std::string::npos) return true;
  return false;
}

class AreaEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startDir = std::filesystem::current_path().string();
    Install(1);
  }
  void TearDown() override {
    ResetProcessState();
    ChangeDir(startDir);
    if (!kit.homeDir.empty()) std::filesystem::remove_all(kit.homeDir);
    ChooseAction = nullptr;
  }

  // Netmail, clip-mail and three echomail areas (sorted: Bücher, Computer,
  // Zeitgeschehen = areas 5, 3, 4), user 1, two AKAs and `links` links.
  void Install(int links, int rows = 25) {
    // Out of the old installation, its files closed: Windows removes neither
    // the current directory nor a file that is open.
    ResetProcessState();
    ChangeDir(startDir);
    if (!kit.homeDir.empty()) std::filesystem::remove_all(kit.homeDir);
    kit = KitInstallation{};
    kit.homeDir = MakeTempDir("areaedit");
    kit.akas = {{2, 2410, 208, 7, "Haupt"}, {2, 2410, 208, 42, "Zweit"}};
    kit.areas = DefaultAreas();
    kit.areas[0].minNum = 1, kit.areas[0].maxNum = 200, kit.areas[0].maxOld = 30;
    kit.areas.push_back(Echo("Computer", "COMPUTER.GER"));
    kit.areas.push_back(Echo("Zeitgeschehen", "ZEIT.GER", 42));
    kit.areas.push_back(Echo("Bücher"_cp, "BUCH.GER"));
    WriteInstallation(kit);
    ChangeDir(kit.homeDir);
    Config.MessageBaseDir = ".";
    Config.Akas = {Aka(1, 7), Aka(2, 42)};
    Config.AkaCount = 2;
    Config.Links.assign(static_cast<size_t>(links), LinkRecord{});
    for (int i = 0; i < links; ++i) Config.Links[static_cast<size_t>(i)].LinkId = int16_t(i + 1);
    Config.LinkCount = static_cast<int16_t>(links);
    AddressHooks.addressText = FakeText;
    AddressHooks.lookUp = FakeLookUp;
    AddressHooks.choose = FakeChoose;
    ChooseCalls = 0;
    ChooseResult = -1;

    ConsoleStart(DisplayKind::Headless, rows, 80);
    MeasureConsole();
    ConsoleEnterFullScreen();
    CurrentUser = 1;
    CurrentArea = 1;
    PaintDesktop();
    PrintAt(rows, 1, Repeat('z', 80), 112);
  }

  // Runs f with the keys queued; returns the snapshots taken meanwhile.
  template <typename F>
  std::vector<ScreenSnapshot> Run(const std::vector<std::string>& keys, F f) {
    const size_t first = Console.snapshots.size();
    for (const std::string& k : keys) {
      // A key text ("0" + scan code, or one byte), or a text typed key by key.
      if (k.size() == 1 || (k.size() == 2 && k[0] == '0'))
        KeyPush(k);
      else
        KeyType(k);
    }
    try {
      EXPECT_EQ(EndOf(f).code, -1);
    } catch (const KeysExhausted&) {
      for (size_t i = first; i < Console.snapshots.size(); ++i) {
        const ScreenSnapshot& s = Console.snapshots[i];
        printf("--- %zu cursor %d,%d\n", i - first, s.cursorRow, s.cursorCol);
        if (i + 3 >= Console.snapshots.size())
          for (int r = 1; r <= s.rows; ++r) printf("%s\n", SnapText(s, r, 1, s.cols).c_str());
      }
      ADD_FAILURE() << "keys exhausted";
    }
    EXPECT_TRUE(Keyboard.queue.empty());
    return {Console.snapshots.begin() + static_cast<long>(first), Console.snapshots.end()};
  }

  // Opens the form of an area directly, keys as typed.
  std::vector<ScreenSnapshot> Form(int32_t area, const std::vector<std::string>& keys) {
    CurrentArea = area;
    return Run(keys, [] { EditAreaSettings(); });
  }

  KitInstallation kit;
  std::string startDir;
};

// --- the list --------------------------------------------------------------------------------

TEST_F(AreaEditTest, ListWindowLinesAndHelp) {
  const std::vector<Cell> before = Console.cells;
  const auto shots = Run({kEsc}, [] { EditAreas(); });
  ASSERT_EQ(shots.size(), 1u);
  const ScreenSnapshot& s = shots[0];
  EXPECT_EQ(SnapText(s, 9, 25, 39), "╒"_cp + Repeat("═"_cp, 37) + "╗"_cp);
  EXPECT_EQ(SnapText(s, 10, 27, 18), "Auswahl einer Area");
  EXPECT_EQ(SnapText(s, 11, 25, 39), "├"_cp + Repeat("─"_cp, 37) + "╢"_cp);
  EXPECT_EQ(SnapText(s, 19, 25, 1), "└"_cp);
  EXPECT_EQ(SnapAttr(s, 10, 27), 23);
  // The areas in their sorted order, descriptions of 35 characters; the first highlighted.
  const std::vector<std::string> lines = {"Netmail", "Clipboard", "Bücher"_cp, "Computer",
                                          "Zeitgeschehen"};
  for (size_t i = 0; i < lines.size(); ++i) {
    const int row = 12 + static_cast<int>(i);
    EXPECT_EQ(SnapText(s, row, 27, 35), FixedText(lines[i], 35)) << row;
    EXPECT_EQ(SnapAttr(s, row, 27), i == 0 ? 15 : 23) << row;
  }
  EXPECT_EQ(SnapText(s, 17, 27, 35), Repeat(' ', 35));  // below the last entry
  EXPECT_EQ(SnapText(s, 25, 1, 80),
            FixedText(" Anwählen mit [Enter], Löschen mit [ENTF], Erzeugen mit [EINFG], Ende mit "
                      "[ESC]"_cp,
                      80));
  EXPECT_EQ(SnapAttr(s, 25, 80), 79);
  // Leaving restores the window's region.
  for (int row = 9; row <= 20; ++row)
    for (int col = 25; col <= 65; ++col)
      EXPECT_EQ(ConsoleCell(row, col), before[static_cast<size_t>((row - 1) * 80 + col - 1)])
          << row << "," << col;
  EXPECT_FALSE(AreaEdit.listOpen);
}

TEST_F(AreaEditTest, InsAndDelShowTheNoticeAndKeepTheHighlight) {
  for (const std::string& key : {kIns, kDel}) {
    Install(1);
    const auto shots = Run({kDown, kDown, key, "x", kEsc}, [] { EditAreas(); });
    ASSERT_EQ(shots.size(), 5u) << key;
    EXPECT_TRUE(HasText(shots[3], "noch nicht unterstützt"_cp)) << key;
    EXPECT_EQ(SnapAttr(shots[4], 14, 27), 15) << key;  // "Bücher" still highlighted
    EXPECT_EQ(SnapAttr(shots[4], 12, 27), 23) << key;
    EXPECT_FALSE(HasText(shots[4], "noch nicht"));
    EXPECT_EQ(CurrentArea, 1) << key;
  }
}

TEST_F(AreaEditTest, EmptyListBeepsOnEnterAndDel) {
  const std::vector<std::string> none;
  const std::vector<int32_t> numbers;
  int top = 1, current = 1;
  const int bells = Console.bells;
  const auto shots = Run({kEnter, kDel, kEsc}, [&] { RunAreaList(none, numbers, top, current); });
  EXPECT_EQ(Console.bells, bells + 2);
  for (const ScreenSnapshot& s : shots) EXPECT_FALSE(HasText(s, "noch nicht"));
  EXPECT_EQ(current, 1);
  // Ins still announces that creating areas is not supported.
  const auto ins = Run({kIns, "x", kEsc}, [&] { RunAreaList(none, numbers, top, current); });
  EXPECT_TRUE(HasText(ins[1], "noch nicht unterstützt"_cp));
}

TEST_F(AreaEditTest, SelectionIsKeptInsideTheList) {
  const std::vector<std::string> list = {FixedText("Eins", 35), FixedText("Zwei", 35)};
  const std::vector<int32_t> numbers = {1, 3};
  struct Case {
    int top, current;  // as handed in
    int row;           // the highlighted row
  };
  const Case cases[] = {{1, 9, 13}, {5, 5, 12}, {0, -3, 12}, {2, 1, 12}};
  for (const Case& c : cases) {
    int top = c.top, current = c.current;
    const auto shots = Run({kEsc}, [&] { RunAreaList(list, numbers, top, current); });
    EXPECT_GE(current, 1);
    EXPECT_LE(current, 2);
    EXPECT_LE(top, current);
    EXPECT_GE(top, 1);
    EXPECT_EQ(SnapAttr(shots[0], c.row, 27), 15) << c.top << "," << c.current;
    EXPECT_EQ(SnapText(shots[0], 12, 27, 4), top == 1 ? "Eins" : "Zwei");
  }
}

TEST_F(AreaEditTest, EnterMakesTheAreaCurrentAndOpensItsForm) {
  // Down twice: "Bücher", area 5. Esc leaves the form, Esc the list.
  const auto shots = Run({kDown, kDown, kEnter, kEsc, kEsc}, [] { EditAreas(); });
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(SnapText(shots[3], 10, 6, 24), "╒═╡ Kenndaten der Area ╞"_cp);
  EXPECT_EQ(SnapText(shots[3], 12, 33, 6), "Bücher"_cp);
  EXPECT_EQ(CurrentArea, 5);
  // Back in the list: the list's help line and the highlight where it was.
  EXPECT_EQ(SnapText(shots[4], 25, 2, 8), "Anwählen"_cp);
  EXPECT_EQ(SnapAttr(shots[4], 14, 27), 15);
  EXPECT_FALSE(HasText(shots[4], "Kenndaten"));
}

// --- the form --------------------------------------------------------------------------------

TEST_F(AreaEditTest, EchomailFormLabelsAndValues) {
  const std::vector<Cell> before = Console.cells;
  const auto shots = Form(3, {kEsc});
  ASSERT_EQ(shots.size(), 1u);
  const ScreenSnapshot& s = shots[0];
  struct Text {
    int row, col;
    std::string text;
    int attr;
  };
  const std::vector<Text> texts = {
      {10, 6, "╒═╡ Kenndaten der Area ╞"_cp, 23},
      {10, 69, "╗"_cp, 23},
      {23, 6, "└"_cp, 23},
      {12, 8, "Bezeichnung der Area   :", 23},
      {13, 8, "Kennung der Area       :", 23},
      {15, 8, "Anzahl         minimal :", 23},
      {15, 54, "maximal :", 23},
      {16, 8, "Alter          minimal :", 23},
      {16, 54, "maximal :", 23},
      {17, 8, "Adresse für diese Area :"_cp, 23},
      {18, 8, "Exportieren", 23},
      {18, 31, ":", 23},
      {19, 8, "Umlaute zugelassen?    :", 23},
      {19, 44, "Antwortverketten? :", 23},
      {20, 8, "Origin:", 23},
      {21, 6, "├"_cp + Repeat("─"_cp, 62) + "╢"_cp, 23},
      {12, 33, FixedText("Computer", 35), 15},
      {13, 33, FixedText("COMPUTER.GER", 35), 15},
      {15, 33, "  10", 15},
      {15, 64, " 500", 15},
      {16, 34, "  7", 15},
      {16, 65, " 60", 15},
      {17, 33, FixedText("2:2410/208.7", 18), 15},
      {18, 33, FixedText("<default>", 18), 15},
      {19, 33, "J", 15},
      {19, 65, "N", 15},
      {20, 16, FixedText("Velko-Testpunkt", 52), 15},
      {25, 1, FixedText("Bitte editieren Sie nun die Daten dieser Area.", 80), 79},
  };
  for (const Text& t : texts) {
    EXPECT_EQ(SnapText(s, t.row, t.col, static_cast<int>(t.text.size())), t.text)
        << t.row << "," << t.col;
    EXPECT_EQ(SnapAttr(s, t.row, t.col), t.attr) << t.row << "," << t.col;
  }
  EXPECT_EQ(s.cursorRow, 12);  // the first field is the description
  EXPECT_EQ(s.cursorCol, 33);
  EXPECT_EQ(Console.cells, before);  // window and bottom row restored
  EXPECT_FALSE(AreaEdit.formOpen);
  for (const SaveSlot& slot : SaveSlots) EXPECT_EQ(slot.top, 0);
}

TEST_F(AreaEditTest, TallerScreenUsesItsBottomRow) {
  Install(1, 50);
  const std::vector<Cell> before = Console.cells;
  const auto shots = Run({kDown, kDown, kDown, kEnter, kEsc, kEsc}, [] { EditAreas(); });
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(SnapText(shots[0], 50, 2, 8), "Anwählen"_cp);
  EXPECT_EQ(SnapText(shots[4], 50, 1, 46), "Bitte editieren Sie nun die Daten dieser Area.");
  EXPECT_EQ(SnapAttr(shots[4], 50, 80), 79);
  EXPECT_EQ(SnapText(shots[5], 50, 2, 8), "Anwählen"_cp);  // the form gave the row back
  for (int row = 1; row < 50; ++row)
    for (int col = 1; col <= 80; ++col)
      EXPECT_EQ(ConsoleCell(row, col), before[static_cast<size_t>((row - 1) * 80 + col - 1)])
          << row << "," << col;
}

TEST_F(AreaEditTest, UplinkLabelFollowsLinkCount) {
  for (int links : {0, 1, 2, 5}) {
    Install(links);
    const auto shots = Form(3, {kEsc});
    EXPECT_EQ(SnapText(shots[0], 18, 8, 24),
              FixedText(links < 2 ? "Exportieren" : "Uplink", 23) + ":")
        << links;
  }
}

TEST_F(AreaEditTest, NetmailFormShowsFewerFieldsAndFixedDescription) {
  const auto shots = Form(1, {kEsc});
  const ScreenSnapshot& s = shots[0];
  EXPECT_EQ(SnapText(s, 12, 8, 60), "Bezeichnung der Area   : " + FixedText("Netmail", 35));
  EXPECT_EQ(SnapText(s, 15, 33, 4), " 1  ");  // in the edit: the decimal text
  EXPECT_EQ(SnapText(s, 15, 64, 4), " 200");
  EXPECT_EQ(SnapText(s, 16, 65, 3), " 30");
  for (int row : {13, 17, 18, 20}) EXPECT_EQ(SnapText(s, row, 7, 62), Repeat(' ', 62)) << row;
  EXPECT_EQ(s.cursorRow, 15);  // the first field is MINNUM
  EXPECT_EQ(s.cursorCol, 33);
}

// The field the cursor stands in at each key wait, as (row, column).
std::vector<std::pair<int, int>> Cursors(const std::vector<ScreenSnapshot>& shots) {
  std::vector<std::pair<int, int>> out;
  for (const ScreenSnapshot& s : shots) out.push_back({s.cursorRow, s.cursorCol});
  return out;
}

TEST_F(AreaEditTest, FieldOrder) {
  using P = std::pair<int, int>;
  struct Case {
    const char* name;
    int32_t area;
    std::vector<std::string> keys;
    std::vector<P> cursors;
  };
  const std::vector<Case> cases = {
      {"netmail: Down through all, Down on the last stays",
       1,
       {kDown, kDown, kDown, kDown, kDown, kDown, kEsc},
       {{15, 33}, {15, 64}, {16, 34}, {16, 65}, {19, 33}, {19, 65}, {19, 65}}},
      {"netmail: Up on the first flag goes to MAXOLD, Up on the first stays",
       1,
       {kDown, kDown, kDown, kDown, kUp, kUp, kUp, kUp, kUp, kEsc},
       {{15, 33},
        {15, 64},
        {16, 34},
        {16, 65},
        {19, 33},
        {16, 65},
        {16, 34},
        {15, 64},
        {15, 33},
        {15, 33}}},
      {"echomail: Enter through all",
       3,
       {kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kDown,
        kEsc},
       {{12, 33},
        {13, 33},
        {15, 33},
        {15, 64},
        {16, 34},
        {16, 65},
        {17, 33},
        {18, 33},
        {19, 33},
        {19, 65},
        {20, 16},
        {20, 16}}},
  };
  for (const Case& c : cases) {
    Install(1);
    EXPECT_EQ(Cursors(Form(c.area, c.keys)), c.cursors) << c.name;
  }
  // Enter on the last field goes to the question.
  Install(1);
  const auto shots = Form(1, {kPgDn, kEsc, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, "a"});
  EXPECT_EQ(SnapText(shots[1], 22, 8, 8), "Und nun?");
  EXPECT_EQ(SnapText(shots.back(), 22, 8, 8), "Und nun?");
}

TEST_F(AreaEditTest, SpeichernTakesTheValuesIntoTheCurrentAreaOnly) {
  Install(2);
  const auto before = Files(kit.homeDir);
  ChooseResult = 2;  // F8 in the uplink field picks link 2
  const std::vector<std::string> keys = {kEnd,   " neu",
                                         kEnter,  // description
                                         kEnd,   ".x",
                                         kEnter,  // echo tag in capitals
                                         "\x19", "25",
                                         kEnter,  // MINNUM
                                         kEnter,  // MAXNUM
                                         "\x19", "-5",
                                         kEnter,  // MINOLD
                                         "\x19", "90",
                                         kEnter,  // MAXOLD
                                         "\x19", "2:2410/208.42",
                                         kEnter,          // the second AKA
                                         kF8,    kEnter,  // uplink: link 2
                                         "n",             // no umlauts (field full)
                                         "j",             // reply chaining: small j is yes
                                         "\x19", "Neue Origin",
                                         kEnter, "s",
                                         "x"};
  const auto shots = Form(3, keys);
  EXPECT_EQ(ChooseCalls, 1);
  EXPECT_TRUE(HasText(shots.back(), "noch nicht unterstützt"_cp));
  EXPECT_EQ(AreaInfo.description, FixedText("Computer neu", 35));
  EXPECT_EQ(AreaInfo.name, FixedText("COMPUTER.GER.X", 35));
  EXPECT_EQ(AreaInfo.minNum, 25);
  EXPECT_EQ(AreaInfo.maxNum, 500);
  EXPECT_EQ(AreaInfo.minOld, -5);
  EXPECT_EQ(AreaInfo.maxOld, 90);
  EXPECT_EQ(AreaInfo.akaId, 2);
  EXPECT_EQ(AreaInfo.uplinkId, 2);
  EXPECT_EQ(AreaInfo.achtBit, ' ');
  EXPECT_EQ(AreaInfo.toRepLink, 'T');
  EXPECT_EQ(AreaInfo.origin, FixedText("Neue Origin", 52));
  // Numbers and flags shown again as stored.
  const ScreenSnapshot& q = shots[shots.size() - 2];  // at the question
  EXPECT_EQ(SnapText(q, 15, 33, 4), "  25");
  EXPECT_EQ(SnapText(q, 16, 34, 3), " -5");
  EXPECT_EQ(SnapText(q, 18, 33, 18), FixedText("2:2410/0", 18));
  EXPECT_EQ(SnapText(q, 19, 65, 1), "J");
  EXPECT_EQ(CurrentArea, 3);
  // No file changed, and the form loads the stored values again.
  EXPECT_EQ(Files(kit.homeDir), before);
  const auto again = Form(3, {kEsc});
  EXPECT_EQ(SnapText(again[0], 12, 33, 35), FixedText("Computer", 35));
  EXPECT_EQ(AreaInfo.minNum, 10);
  EXPECT_EQ(AreaInfo.achtBit, 'I');
}

TEST_F(AreaEditTest, FlagsTakeJAsYesAndEverythingElseAsNo) {
  struct Case {
    std::string typed;
    char achtBit, toRepLink;
    const char* shown;
  };
  const Case cases[] = {
      {"J", 'I', 'T', "J"}, {"j", 'I', 'T', "J"}, {"N", ' ', 'F', "N"},
      {"n", ' ', 'F', "N"}, {"x", ' ', 'F', "N"},
  };
  for (const Case& c : cases) {
    Install(1);
    // Both flags fill their field; the second goes on to the question.
    const auto s = Form(1, {kDown, kDown, kDown, kDown, c.typed, c.typed, "s", "x"});
    EXPECT_EQ(AreaInfo.achtBit, c.achtBit) << c.typed;
    EXPECT_EQ(AreaInfo.toRepLink, c.toRepLink) << c.typed;
    EXPECT_EQ(SnapText(s[s.size() - 2], 19, 33, 1), c.shown) << c.typed;
    EXPECT_EQ(SnapText(s[s.size() - 2], 19, 65, 1), c.shown) << c.typed;
  }
}

TEST_F(AreaEditTest, NumbersThatAreNoNumbersAreTypedAgain) {
  struct Case {
    std::vector<std::string> typed;  // into MINNUM, after Ctrl+Y
    int32_t stored;
  };
  const Case cases[] = {
      {{"12a", kEnter, "\x19", "12", kEnter}, 12},
      {{"-", kEnter, "\x19", "7", kEnter}, 7},
      {{"x", kEnter, kDel, kEnter}, 0},  // an empty field is 0
      {{" 42 ", kEnter}, 42},
  };
  for (const Case& c : cases) {
    Install(1);
    std::vector<std::string> keys = {"\x19"};
    keys.insert(keys.end(), c.typed.begin(), c.typed.end());
    keys.insert(keys.end(), {kPgDn, "s", "x"});
    const int bells = Console.bells;
    const auto shots = Form(1, keys);
    EXPECT_EQ(AreaInfo.minNum, c.stored) << c.typed[0];
    EXPECT_EQ(Console.bells - bells, static_cast<int>(c.typed.size() > 2)) << c.typed[0];
  }
}

TEST_F(AreaEditTest, AnAkaFieldLeftEmptyIsTypedAgain) {
  // An echomail area is carried under an AKA: an emptied field names none.
  const int bells = Console.bells;
  const auto shots = Form(3, {kDown, kDown, kDown, kDown, kDown, kDown, "\x19", kEnter,
                              "2:2410/208.42", kEnter, kPgDn, "s", "x"});
  EXPECT_EQ(Console.bells, bells + 1);
  EXPECT_EQ(shots[8].cursorRow, 17);  // the field again, not the uplink
  EXPECT_EQ(AreaInfo.akaId, 2);
  // Esc in the emptied field leaves the form as usual.
  Install(1);
  Form(3, {kDown, kDown, kDown, kDown, kDown, kDown, "\x19", kEsc});
  EXPECT_EQ(AreaInfo.akaId, 1);
}

TEST_F(AreaEditTest, GoingBackToTheAkaFieldKeepsItsValue) {
  Form(3, {kDown, kDown, kDown, kDown, kDown, kDown, "\x19", "2:2410/208.42", kEnter, kUp, kUp,
           kEnter, kPgDn, "s", "x"});
  EXPECT_EQ(AreaInfo.akaId, 2);
}

TEST_F(AreaEditTest, AbbruchAndEscLeaveTheCurrentAreaAsLoaded) {
  for (const std::vector<std::string>& tail :
       {std::vector<std::string>{kEsc}, std::vector<std::string>{kPgDn, "a"}}) {
    Install(1);
    std::vector<std::string> keys = {"\x19", "Anders", kEnter};
    keys.insert(keys.end(), tail.begin(), tail.end());
    const auto shots = Form(3, keys);
    EXPECT_EQ(AreaInfo.description, FixedText("Computer", 35));
    for (const ScreenSnapshot& s : shots) EXPECT_FALSE(HasText(s, "noch nicht"));
  }
}

TEST_F(AreaEditTest, KorrigierenKeepsTheWorkingCopy) {
  const auto shots = Form(3, {"\x19", "Anders", kPgDn, "k", kEnter, kPgDn, "s", "x"});
  EXPECT_EQ(AreaInfo.description, FixedText("Anders", 35));
  // After Korrigieren the question row is blank and the first field is edited again.
  // Keys before the wait at the first field again: Ctrl+Y, six letters, PgDn, k.
  ASSERT_GT(shots.size(), 9u);
  EXPECT_EQ(SnapText(shots[8], 22, 8, 8), "Und nun?");
  EXPECT_EQ(SnapText(shots[9], 22, 8, 55), Repeat(' ', 55));
  EXPECT_EQ(shots[9].cursorRow, 12);
  EXPECT_EQ(SnapText(shots[9], 12, 33, 6), "Anders");
}

TEST_F(AreaEditTest, ClipMailAreaShowsOnlyTheWarning) {
  const std::vector<Cell> before = Console.cells;
  const int32_t loaded = AreaInfo.maxNum;
  const auto shots = Run({kDown, kEnter, "x", kEsc}, [] { EditAreas(); });
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_TRUE(HasText(shots[2], "A C H T U N G"));
  EXPECT_TRUE(HasText(shots[2], "Das ClipBoard darf nicht verändert werden."_cp));
  EXPECT_TRUE(HasText(shots[2], "Drücken Sie bitte eine beliebige Taste, um fortzufahren."_cp));
  EXPECT_FALSE(HasText(shots[2], "Kenndaten"));
  EXPECT_FALSE(HasText(shots[3], "A C H T U N G"));
  EXPECT_EQ(CurrentArea, 2);
  EXPECT_EQ(AreaInfo.maxNum, loaded);  // nothing loaded
  for (int row = 9; row <= 24; ++row)
    EXPECT_EQ(ConsoleCell(row, 30), before[static_cast<size_t>((row - 1) * 80 + 29)]) << row;
}

// --- windows opened from the form ------------------------------------------------------------

TEST_F(AreaEditTest, ListAndFormLeaveSlotsForWhatTheirFieldsOpen) {
  // The list and the form keep their saved regions out of the window
  // layer's slots while a field's list runs; a list or form that leads back to the area editor
  // finds it open and returns at once, without a window or a key.
  ChooseResult = -1;
  ChooseAction = [] {
    EditAreas();
    EditAreaSettings();
    return 0;
  };
  const auto shots = Run({kDown, kDown, kDown, kEnter, kDown, kDown, kDown, kDown, kDown, kDown,
                          kDown, kF8, kEsc, kEsc},
                         [] { EditAreas(); });
  EXPECT_EQ(ChooseCalls, 1);
  EXPECT_EQ(SlotsInUseAtChoose, 0);
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_EQ(shots.size(), 14u);
}

TEST_F(AreaEditTest, DeepestChainOfWindowsFromTheForm) {
  // The real link, AKA and network lists behind the address fields.
  InstallHooks();
  Config.Links[0].Address = StoredAddress{0, 2, 2410, 208, 0};
  Config.Links[0].SystemName = FixedText("Boss", 32);
  const std::vector<Cell> before = Console.cells;
  // clang-format off
  const std::vector<std::string> keys = {
      kDown, kDown, kDown, kEnter,                      // the list: "Computer", area 3
      kDown, kDown, kDown, kDown, kDown, kDown, kDown,  // the area form's uplink field
      kF8,                                              // the link list
      kAltE,                                            // the link form of link 1
      kDown, kDown, kDown,                              // its "Ihre Main-AKA" field
      kF8,                                              // the AKA list
      kAltE,                                            // the AKA form of AKA 1
      "\x19", "2:2410/208.7@neu", kEnter,              // an unknown domain: the question
      "n",                                              // " Neu ": a network form
      kEsc,                                             // left: the network list
      kIns,                                             // a second network form from there
      kEsc,                                             // back in the network list
      kDel,                                             // the list is empty: a beep
      kEsc,                                             // no network: the address again
      "\x19", "2:2410/208.7", kDown, kDown,            // the AKA form's uplink field
      kF8,   // the link list stays shut while the link form is open
      kEsc,  // AKA form left
      kEsc,  // AKA list left
      kEsc,  // link form left
      kEsc,  // link list left
      kEsc,  // area form left
      kEsc,  // area list left
  };
  // clang-format on
  const int bells = Console.bells;
  const auto shots = Run(keys, [] { EditAreas(); });
  int networkForms = 0;
  for (const ScreenSnapshot& s : shots)
    networkForms += HasText(s, "Daten verfügbarer Fido-kompatibler-Netzwerke"_cp);
  EXPECT_EQ(networkForms, 2);
  EXPECT_GE(Console.bells - bells, 1);  // Del on the empty network list
  EXPECT_EQ(SlotsInUse(), 0);
  // Everything but the bottom row, where the area list leaves its help line.
  for (int row = 1; row < 25; ++row)
    for (int col = 1; col <= 80; ++col)
      EXPECT_EQ(ConsoleCell(row, col), before[static_cast<size_t>((row - 1) * 80 + col - 1)])
          << row << "," << col;
  EXPECT_FALSE(AkaFormOpen || LinkFormOpen || NetworkFormOpen);
  EXPECT_FALSE(AreaEdit.formOpen || AreaEdit.listOpen);
}

TEST_F(AreaEditTest, ReaderAreaActionsOpenTheFormOfTheCurrentArea) {
  CurrentArea = 3;
  AreaCacheValid = false;
  const std::string altZ = "0,";
  const auto shots = Run({altZ, "k", kEsc, kEsc}, [] { ReadMail(); });
  bool form = false;
  for (const ScreenSnapshot& s : shots)
    form = form || (HasText(s, "Kenndaten der Area") && HasText(s, "COMPUTER.GER"));
  EXPECT_TRUE(form);
}

}  // namespace
