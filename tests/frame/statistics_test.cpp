/*
 * Checks the per-area figures and totals behind the statistics window, then the window itself,
 * against a small message base in a temporary directory. The fixture builds the installation in
 * memory, writes it to disk with an export journal, changes into it and starts a headless console
 * of 25 rows by 80 columns. The tests call GatherAreaStatistics and AreaStatTotals, or queue keys
 * for ShowAreaStatistics and read the screen snapshots it leaves. A test that alters the
 * installation has to write it again and clear AreaCacheValid before it gathers figures.
 */
#include "frame/statistics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

namespace {

KitMessage Msg(bool waiting = false, bool sent = false, uint16_t attributes = 0,
               bool deleted = false) {
  KitMessage m;
  m.from = "Petra Sommer";
  m.to = "Alle";
  m.subject = "Betreff";
  m.body = "Text\r";
  m.waiting = waiting;
  m.sent = sent;
  m.attributes = attributes;
  m.deleted = deleted;
  return m;
}

// The address equals the fixture's only AKA. The fresh count goes into the second newMsgs entry,
// the one that shows while CurrentUser is 1.
KitArea Echo(std::string description, std::string name, std::vector<KitMessage> messages,
             bool toExport, int fresh) {
  KitArea a;
  a.kind = KitAreaKind::Echomail;
  a.description = std::move(description);
  a.name = std::move(name);
  a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
  a.toExport = toExport;
  a.messages = std::move(messages);
  a.newMsgs = {0, fresh};
  return a;
}

class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    // Taken before ChangeDir, because TearDown has to return here.
    startDir = std::filesystem::current_path().string();
    kit.homeDir = MakeTempDir("statistics");
    kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
    kit.areas = DefaultAreas();
    // Netmail: two waiting (one of them already sent by its attribute), one read.
    kit.areas[0].messages = {Msg(true), Msg(true, false, 8), Msg()};
    kit.areas[0].toExport = true;
    // Clip-mail is never exported, whatever its marks say.
    kit.areas[1].messages = {Msg(true)};
    kit.areas[1].toExport = true;
    kit.areas[1].newMsgs = {0, 1};
    // Sorted by description: "Berlin" before "Zeitgeschehen".
    kit.areas.push_back(Echo("Zeitgeschehen", "ZEIT.GER",
                             {Msg(true), Msg(true, true), Msg(true, false, 0, true), Msg()}, true,
                             3));
    // Not marked for export: its waiting message is not counted.
    kit.areas.push_back(
        Echo("  Berlin", "BERLIN.GER", {Msg(true), Msg(), Msg(false, false, 0, true)}, false, 0));
    // An area whose table is missing.
    KitArea missing = Echo("Verloren", "LOST.GER", {}, true, 7);
    // Without its table the area is unreadable and has no messages, yet its 7 new ones still enter
    // the totals.
    missing.writeTable = false;
    kit.areas.push_back(missing);
    WriteInstallation(kit);
    // Two journal lines of the netmail area, one of ZEIT.GER, one of an area
    // that no longer exists.
    WriteHostFile(kit.homeDir + "/EXPORT.JNL",
                  "NETMAIL\ta\tb\tc\t19970505 14:30:00\t00000000\r\n"
                  "ZEIT.GER\ta\tb\tc\t19970505 14:30:00\t00000001\r\n"
                  "NETMAIL\ta\tb\td\t19970505 14:30:00\t00000002\r\n"
                  "ALT.GER\ta\tb\tc\t19970505 14:30:00\t00000003\r\n");
    ChangeDir(kit.homeDir);
    // Relative to the directory just entered, so it depends on the ChangeDir above.
    Config.MessageBaseDir = ".";
    ConsoleStart(DisplayKind::Headless, 25, 80);
    MeasureConsole();
    ConsoleEnterFullScreen();
    CurrentUser = 1;
    AreaCacheValid = false;
  }
  void TearDown() override {
    ResetProcessState();
    // Leave the directory before deleting it; some platforms refuse to remove the current one.
    ChangeDir(startDir);
    std::filesystem::remove_all(kit.homeDir);
  }
  KitInstallation kit;
  std::string startDir;
};

// One expected row. The area number is the 1-based place in kit.areas, not the place in the sorted
// list.
struct Expected {
  int32_t area;
  const char* description;
  bool readable;
  int32_t messages, fresh, waiting, journaled;
};

}  // namespace

TEST_F(StatisticsTest, FiguresOfEveryAreaInTheChoosersOrder) {
  bool journalReadable = false;
  const std::vector<AreaStatRow> rows = GatherAreaStatistics(journalReadable);
  EXPECT_TRUE(journalReadable);
  // Zeitgeschehen holds four messages: without the deleted one 3 remain, and of its three waiting
  // ones one is sent and one deleted, which leaves 1. In Netmail attribute 8 takes out one of two
  // waiting messages.
  const Expected expected[] = {
      {1, "Netmail", true, 3, 0, 1, 2},       {2, "Clipboard", true, 1, 1, 0, 0},
      {4, "Berlin", true, 2, 0, 0, 0},        {5, "Verloren", false, 0, 7, 0, 0},
      {3, "Zeitgeschehen", true, 3, 3, 1, 1},
  };
  // Ends the test on a wrong count, since the loop uses the row index for expected as well.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].description);
    EXPECT_EQ(rows[i].area, expected[i].area);
    EXPECT_EQ(rows[i].description, expected[i].description);
    EXPECT_EQ(rows[i].readable, expected[i].readable);
    EXPECT_EQ(rows[i].messages, expected[i].messages);
    EXPECT_EQ(rows[i].fresh, expected[i].fresh);
    EXPECT_EQ(rows[i].waiting, expected[i].waiting);
    EXPECT_EQ(rows[i].journaled, expected[i].journaled);
  }
  const AreaStatRow total = AreaStatTotals(rows);
  EXPECT_EQ(total.description, "Summe (5 Areas)");
  // 3+1+2+0+3 = 9 messages and 0+1+0+7+3 = 11 new ones. The journal line of ALT.GER belongs to no
  // row, so 2+1 = 3 lines count.
  EXPECT_EQ(total.messages, 9);
  EXPECT_EQ(total.fresh, 11);
  EXPECT_EQ(total.waiting, 2);
  EXPECT_EQ(total.journaled, 3);
}

TEST_F(StatisticsTest, NothingIsNewWithoutLogin) {
  CurrentUser = 0;
  bool journalReadable = false;
  for (const AreaStatRow& row : GatherAreaStatistics(journalReadable)) EXPECT_EQ(row.fresh, 0);
}

// A missing journal counts as a readable, empty one. The waiting figures come from the messages'
// own marks and stay at 2.
TEST_F(StatisticsTest, NoJournalCountsNothing) {
  std::filesystem::remove(kit.homeDir + "/EXPORT.JNL");
  bool journalReadable = false;
  const std::vector<AreaStatRow> rows = GatherAreaStatistics(journalReadable);
  EXPECT_TRUE(journalReadable);
  EXPECT_EQ(AreaStatTotals(rows).journaled, 0);
  EXPECT_EQ(AreaStatTotals(rows).waiting, 2);
}

TEST_F(StatisticsTest, WindowScrollsShowsItsHelpAndGivesTheScreenBack) {
  // A desktop beneath, to be given back cell for cell.
  for (int r = 1; r <= 25; ++r)
    PrintAt(r, 1, Repeat(static_cast<char>('a' + r), 80), static_cast<int>(r % 7) + 1);
  ConsoleSnapshot();
  // A copy, so that snapshots added later cannot affect it.
  const ScreenSnapshot before = Console.snapshots.back();
  // Enough areas to scroll: 12 list rows at 25 screen rows.
  for (int k = 0; k < 12; ++k)
    kit.areas.push_back(Echo("Mehr " + std::to_string(10 + k), "MEHR", {Msg()}, false, 0));
  WriteInstallation(kit);
  AreaCacheValid = false;

  // Waiting for a key leaves one snapshot, so these five keys give, in order, the opened window,
  // the help, the window again, the view after Down and the view after End.
  KeyPush(std::string(keytext::kF1));
  KeyPush(std::string(keytext::kEsc));
  KeyPush(std::string(keytext::kDown));
  KeyPush(std::string(keytext::kEnd));
  KeyPush(std::string(keytext::kEsc));
  // The desktop snapshot is already stored, so the window's own ones start at this index.
  const size_t first = Console.snapshots.size();
  ShowAreaStatistics();
  ASSERT_EQ(Console.snapshots.size() - first, 5u);
  const ScreenSnapshot& opened = Console.snapshots[first];
  EXPECT_EQ(SnapText(opened, 6, 3, 21), "╒═╡ Area-Statistik ╞═"_cp);
  // The columns take 35+8+7+9+9 = 68 cells.
  EXPECT_EQ(SnapText(opened, 7, 5, 68),
            FixedText("Area", 35) + "  Nachr.    Neu  Wartend  Journal");
  EXPECT_EQ(SnapText(opened, 9, 5, 68),
            FixedText("Netmail", 35) + "       3      0        1        2");
  EXPECT_EQ(SnapText(opened, 20, 3, 1), "│"_cp);
  // The 12 added areas hold one message and nothing new: 5+12 = 17 areas, 9+12 = 21 messages, 11
  // new as before.
  EXPECT_EQ(SnapText(opened, 22, 5, 68),
            FixedText("Summe (17 Areas)", 35) + "      21     11        2        3");
  EXPECT_EQ(SnapText(opened, 25, 1, 10), " [Pfeile] ");
  // F1: the window's keys, the same table it dispatches on.
  const ScreenSnapshot& help = Console.snapshots[first + 1];
  std::string all;
  // The line break keeps a search from matching across the end of one row and the start of the
  // next.
  for (int r = 1; r <= 25; ++r) all += SnapText(help, r, 1, 80) + "\n";
  for (const KeyHelpLine& l : AreaStatisticsKeyHelp()) {
    EXPECT_NE(all.find(l.name), std::string::npos) << l.name;
    EXPECT_NE(all.find(l.text), std::string::npos) << l.text;
  }
  // Esc on the help gives the window back as it was.
  const ScreenSnapshot& back = Console.snapshots[first + 2];
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(SnapText(back, r, 1, 80), SnapText(opened, r, 1, 80));
  // Down scrolled by one row, End to the last page: "Zeitgeschehen" on the last list row.
  const ScreenSnapshot& end = Console.snapshots[first + 4];
  // The list fills rows 9 to 20, so with 17 areas End leaves entries 6 to 17 in view.
  EXPECT_EQ(SnapText(end, 20, 5, 13), "Zeitgeschehen");
  // Esc: every cell and attribute as before.
  ConsoleSnapshot();
  const ScreenSnapshot after = Console.snapshots.back();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(SnapText(after, r, 1, 80), SnapText(before, r, 1, 80)) << r;
    // ASSERT stops at the first differing cell instead of reporting up to 2000.
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(SnapAttr(after, r, c), SnapAttr(before, r, c));
  }
}
