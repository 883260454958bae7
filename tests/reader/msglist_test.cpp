#include "reader/msglist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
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
#include "reader/reader.h"
#include "storage/areabase.h"
#include "ui/windows.h"

namespace {

const std::string kAltA = std::string("0") + '\x1e';

KitMessage Msg(std::string from, std::string to, std::string subject) {
  KitMessage m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  return m;
}

// n messages "Absender k" -> "Empfänger k", subject "Betreff k"; the numbers
// in `deleted` are deleted records.
std::vector<KitMessage> Numbered(int n, const std::vector<int>& deleted = {}) {
  std::vector<KitMessage> out;
  for (int k = 1; k <= n; ++k) {
    KitMessage m = Msg("Absender " + std::to_string(k), "Empfänger "_cp + std::to_string(k),
                       "Betreff " + std::to_string(k));
    m.readMask = 0xFFFF;  // read by everybody: plain colours
    for (int d : deleted)
      if (d == k) m.deleted = true;
    out.push_back(m);
  }
  return out;
}

// Screen rows of list position k.
int Row(int k) {
  return k + 4;
}

// The message number a list row shows (columns 8-11), 0 for an empty row.
int NumberOn(const ScreenSnapshot& shot, int k) {
  std::string digits = SnapText(shot, Row(k), 8, 4);
  return digits == "    " ? 0 : std::stoi(digits);
}

// The list positions drawn in a highlight colour (black background).
std::vector<int> HighlightedRows(const ScreenSnapshot& shot, int listRows) {
  std::vector<int> rows;
  for (int k = 1; k <= listRows; ++k) {
    uint8_t attr = SnapAttr(shot, Row(k), 2);
    if ((attr & 0x70) == 0 || attr == 80) rows.push_back(k);
  }
  return rows;
}

class MessageListTest : public ::testing::Test {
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

  // Writes an installation whose area 3 holds the messages and opens that
  // area on a full screen of the given size, with user `user` logged in.
  void OpenEcho(const std::vector<KitMessage>& messages, int user = 1, int rows = 25, int cols = 80,
                std::string description = "Pointtreffen Süd"_cp) {
    if (!kit.homeDir.empty()) {  // an earlier case of the same test
      ResetProcessState();
      ChangeDir(startDir);
      std::filesystem::remove_all(kit.homeDir);
    }
    kit = KitInstallation{};
    kit.homeDir = MakeTempDir("msglist");
    KitArea echo;
    echo.description = description;
    echo.name = "PT.SUED";
    echo.messages = messages;
    kit.areas.push_back(echo);
    WriteInstallation(kit);
    ChangeDir(kit.homeDir);
    Config.MessageBaseDir = ".";

    ConsoleStart(DisplayKind::Headless, rows, cols);
    MeasureConsole();
    ConsoleEnterFullScreen();
    CurrentUser = user;
    CurrentArea = 3;
    ASSERT_TRUE(OpenArea()) << MsgBase.failure;
    AreaInfo.description = FixedText(description, 35);
  }

  // Runs the list on `current` with the keys; the snapshot before key i is
  // Console.snapshots[first + i].
  int32_t Run(int32_t current, const std::vector<std::string>& keys) {
    first = Console.snapshots.size();
    for (const std::string& k : keys) KeyPush(k);
    int32_t result = 0;
    EXPECT_NO_THROW(result = MessageList(current));
    EXPECT_TRUE(Keyboard.queue.empty());
    return result;
  }
  const ScreenSnapshot& Shot(size_t i) const { return Console.snapshots.at(first + i); }

  KitInstallation kit;
  std::string startDir;
  size_t first = 0;
};

}  // namespace

// --- frame and columns -------------------------------------------------------

TEST_F(MessageListTest, FrameAndColumnsFollowTheScreenSize) {
  struct Case {
    int rows, cols;
  };
  for (Case c : {Case{25, 80}, Case{30, 100}, Case{50, 132}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    KitMessage m = Msg("Jochen Brandt", "Alle", "Pointtreffen am Samstag");
    m.attributes = 9;  // mark "»", Z in the second letter position
    m.readMask = 1;    // read by user 1
    OpenEcho({m}, 1, c.rows, c.cols);
    const size_t w = static_cast<size_t>(c.cols);
    Run(1, {keys::kEsc});
    const ScreenSnapshot& s = Shot(0);

    std::string title = "╒═╡ Area: Pointtreffen Süd ╞"_cp;
    // The clock sits in row 2 from column cols - 16, 12 cells.
    std::string top = title + Repeat("═"_cp, w - 1 - title.size()) + "╗"_cp;
    EXPECT_EQ(SnapText(s, 2, 1, c.cols - 17), top.substr(0, w - 17));
    EXPECT_EQ(SnapText(s, 2, c.cols - 4, 5), Repeat("═"_cp, 4) + "╗"_cp);
    EXPECT_EQ(SnapText(s, 2, c.cols - 16, 1), "╡"_cp);
    EXPECT_EQ(SnapText(s, 2, c.cols - 5, 1), "╞"_cp);

    std::string head = "│Flags  Nr.   Von               An                Betreff"_cp;
    EXPECT_EQ(SnapText(s, 3, 1, c.cols), FixedText(head, w - 1) + "║"_cp);
    std::string rule = "╞"_cp + Repeat("═"_cp, 11) + "╤"_cp + Repeat("═"_cp, 17) + "╤"_cp +
                       Repeat("═"_cp, 17) + "╤"_cp;
    EXPECT_EQ(SnapText(s, 4, 1, c.cols), rule + Repeat("═"_cp, w - 1 - rule.size()) + "╣"_cp);
    std::string bottom = "└"_cp + Repeat("─"_cp, 11) + "┴"_cp + Repeat("─"_cp, 17) + "┴"_cp +
                         Repeat("─"_cp, 17) + "┴"_cp;
    EXPECT_EQ(SnapText(s, c.rows, 1, c.cols),
              bottom + Repeat("─"_cp, w - 1 - bottom.size()) + "╜"_cp);

    std::string row = "│» Z      1 │ Jochen Brandt   │ Alle            │ "_cp +
                      FixedText("Pointtreffen am Samstag", w - 52) + " ║"_cp;
    EXPECT_EQ(SnapText(s, 5, 1, c.cols), row);
    std::string empty = "│"_cp + std::string(11, ' ') + "│"_cp + std::string(17, ' ') + "│"_cp +
                        std::string(17, ' ') + "│"_cp + std::string(w - 50, ' ') + "║"_cp;
    for (int r = 6; r <= c.rows - 1; ++r) EXPECT_EQ(SnapText(s, r, 1, c.cols), empty) << r;
    EXPECT_EQ(SnapAttr(s, 2, 1), 23);
    EXPECT_EQ(SnapAttr(s, c.rows, c.cols), 23);
    EXPECT_EQ(SnapAttr(s, 6, 2), 23);
  }
}

TEST_F(MessageListTest, LongFieldsAreCutToTheirColumns) {
  KitMessage m = Msg(std::string(35, 'F'), std::string(35, 'T'), std::string(68, 'S'));
  m.attributes = 4 | 16 | 64 | 3;  // "≥" and B, W, D
  OpenEcho({m});
  Run(1, {keys::kEsc});
  EXPECT_EQ(SnapText(Shot(0), 5, 1, 80), "│≥B W D   1 │ "_cp + std::string(15, 'F') + " │ "_cp +
                                             std::string(15, 'T') + " │ "_cp +
                                             std::string(28, 'S') + " ║"_cp);
}

// --- colours -------------------------------------------------------------------

TEST_F(MessageListTest, RowColoursByAttributeWordAndReadMask) {
  struct Case {
    int user;
    uint16_t attributes, readMask;
    int other, highlighted;
  };
  const Case cases[] = {
      {1, 200, 0, 29, 80},      // a high attribute word beats the unread mark
      {1, 128, 1, 29, 80},      // also when read
      {1, 127, 1, 23, 15},      // 127 is an ordinary word; read by user 1
      {3, 0, 4, 23, 15},        // user 3: bit 2 set, read
      {3, 0, 0, 30, 14},        // unread
      {3, 0, 3, 30, 14},        // users 1 and 2 read it, user 3 not
      {0, 0, 0xFFFF, 30, 14},   // nobody logged in: every message counts as unread
      {16, 0, 0x8000, 23, 15},  // the last user with a bit
      {16, 0, 0x7FFF, 30, 14},  //
      {17, 0, 0, 23, 15},       // above 16: no message counts as unread
      {17, 300, 0, 29, 80},     //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("user " + std::to_string(c.user) + " attributes " + std::to_string(c.attributes) +
                 " mask " + std::to_string(c.readMask));
    KitMessage m = Msg("Von", "An", "Betreff");
    m.attributes = c.attributes;
    m.readMask = c.readMask;
    OpenEcho({m, m}, c.user);
    Run(1, {keys::kEsc});
    for (int col : {2, 13, 40, 79}) {
      EXPECT_EQ(SnapAttr(Shot(0), Row(1), col), c.highlighted) << col;
      EXPECT_EQ(SnapAttr(Shot(0), Row(2), col), c.other) << col;
      EXPECT_EQ(SnapAttr(Shot(0), Row(3), col), 23) << col;  // an empty row
    }
    EXPECT_EQ(SnapAttr(Shot(0), Row(1), 1), 23);  // the frame keeps its colour
    EXPECT_EQ(SnapAttr(Shot(0), Row(1), 80), 23);
  }
}

// A row is as long as its template: on a screen wider than the fields need
// (132 columns leave 80 for a 68-character subject) it ends after the subject
// and the blank behind it, and the frame row beneath shows on in the frame's
// colour; on a narrower one the subject is cut to fill the row to column
// ScreenCols - 1.
TEST_F(MessageListTest, RowsEndWhereTheTemplateEnds) {
  struct Case {
    int rows, cols;
    int lastRowCol;  // last column of a message row
  };
  for (Case c : {Case{50, 132, 119}, Case{30, 100, 99}, Case{25, 80, 79}, Case{40, 120, 119}}) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    KitMessage read = Msg("Von", "An", std::string(68, 'S'));
    read.readMask = 1;
    KitMessage unread = Msg("Von", "An", "Neu");
    KitMessage special = Msg("Von", "An", "Hoch");
    special.attributes = 200;
    OpenEcho({read, unread, special}, 1, c.rows, c.cols);
    Run(1, {keys::kEsc});
    const ScreenSnapshot& s = Shot(0);
    const std::string subject = std::string(68, 'S').substr(0, static_cast<size_t>(c.cols - 52));
    EXPECT_EQ(SnapText(s, Row(1), 50, static_cast<int>(subject.size()) + 2), " " + subject + " ");
    const struct { int k, attr; } rows[] = {{1, 15}, {2, 30}, {3, 29}};
    for (const auto& r : rows) {
      SCOPED_TRACE("list row " + std::to_string(r.k));
      std::vector<int> want, got;
      for (int col = 2; col < c.cols; ++col) {
        want.push_back(col <= c.lastRowCol ? r.attr : 23);
        got.push_back(SnapAttr(s, Row(r.k), col));
      }
      EXPECT_EQ(got, want) << "attributes of columns 2 to " << c.cols - 1;
      EXPECT_EQ(SnapText(s, Row(r.k), c.lastRowCol + 1, c.cols - 1 - c.lastRowCol),
                Repeat(' ', static_cast<size_t>(c.cols - 1 - c.lastRowCol)));
      EXPECT_EQ(SnapText(s, Row(r.k), c.cols, 1), "║"_cp);
      EXPECT_EQ(SnapAttr(s, Row(r.k), c.cols), 23);
    }
  }
}

// --- start position ----------------------------------------------------------------

TEST_F(MessageListTest, StartsOnTheCurrentOrNearestEarlierPresentMessage) {
  struct Case {
    int32_t current, start;
  };
  // Records 1 and 4 are deleted: present are 2, 3, 5, 6.
  const Case cases[] = {
      {5, 5},  {6, 6}, {4, 3},  // deleted: the nearest earlier present message
      {99, 6},                  // beyond the table: the last message
      {0, 2},                   // the placeholder: the first present message, not an empty list
      {1, 2},                   // deleted with nothing present before it: the first present message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("current " + std::to_string(c.current));
    OpenEcho(Numbered(6, {1, 4}));
    EXPECT_EQ(Run(c.current, {keys::kEnter}), c.start);
    EXPECT_EQ(NumberOn(Shot(0), 1), c.start);
    EXPECT_EQ(HighlightedRows(Shot(0), 20), std::vector<int>{1});
    const std::vector<int> present = {2, 3, 5, 6};
    size_t at = 0;
    while (present[at] != c.start) ++at;
    for (int k = 1; k <= 20; ++k, ++at)
      EXPECT_EQ(NumberOn(Shot(0), k), at < present.size() ? present[at] : 0) << k;
  }
}

TEST_F(MessageListTest, LeavesTheCurrentMessageAlone) {
  OpenEcho(Numbered(5));
  CurrentMessage = 2;
  ReadMessage(CurrentMessage, CurrentMsg);
  const std::string subject = CurrentMsg.subject;
  EXPECT_EQ(Run(2, {keys::kDown, keys::kDown, keys::kEnter}), 4);
  EXPECT_EQ(CurrentMessage, 2);
  EXPECT_EQ(CurrentMsg.subject, subject);
}

TEST_F(MessageListTest, EmptyAreaShowsEmptyRowsAndEnterGivesMinusOne) {
  for (bool allDeleted : {false, true}) {
    SCOPED_TRACE(allDeleted ? "every record deleted" : "no record");
    OpenEcho(allDeleted ? Numbered(3, {1, 2, 3}) : std::vector<KitMessage>{});
    const std::vector<std::string> moves = {keys::kDown, keys::kEnd,  keys::kPgDn,
                                            keys::kUp,   keys::kHome, keys::kPgUp};
    std::vector<std::string> keys = moves;
    keys.push_back(keys::kEnter);
    EXPECT_EQ(Run(0, keys), -1);
    EXPECT_EQ(Console.bells, 0);  // movement keys are no wrong keys, they just do nothing
    for (size_t i = 0; i <= moves.size(); ++i) {
      EXPECT_EQ(SnapAttr(Shot(i), Row(1), 2), 15) << i;  // the highlighted empty row
      for (int k = 1; k <= 20; ++k) EXPECT_EQ(NumberOn(Shot(i), k), 0);
      EXPECT_EQ(SnapAttr(Shot(i), Row(2), 2), 23);
      EXPECT_EQ(SnapText(Shot(i), Row(1), 1, 80), SnapText(Shot(i), Row(20), 1, 80));
    }
  }
}

// --- scrolling -----------------------------------------------------------------------

namespace {
// Checks that the window shows present[top...] from position 1 and that only
// position s is highlighted.
void ExpectWindow(const ScreenSnapshot& shot, const std::vector<int>& present, size_t top, int s,
                  int listRows = 20) {
  for (int k = 1; k <= listRows; ++k) {
    size_t at = top + static_cast<size_t>(k - 1);
    EXPECT_EQ(NumberOn(shot, k), at < present.size() ? present[at] : 0) << "position " << k;
  }
  EXPECT_EQ(HighlightedRows(shot, listRows), std::vector<int>{s});
}

// 32 records, 5 and 17 deleted: 30 present messages.
std::vector<int> PresentOf32() {
  std::vector<int> present;
  for (int k = 1; k <= 32; ++k)
    if (k != 5 && k != 17) present.push_back(k);
  return present;
}
}  // namespace

TEST_F(MessageListTest, DownOnTheLastRowScrollsByOneWithOneHighlight) {
  OpenEcho(Numbered(32, {5, 17}));
  const std::vector<int> present = PresentOf32();
  std::vector<std::string> keys(21, keys::kDown);
  keys.push_back(keys::kEnter);
  EXPECT_EQ(Run(1, keys), present[21]);
  ExpectWindow(Shot(19), present, 0, 20);  // on the last row
  ExpectWindow(Shot(20), present, 1, 20);  // scrolled by one
  ExpectWindow(Shot(21), present, 2, 20);  // and once more
  // The scroll keeps the frame: column lines, the bottom line and the head.
  const ScreenSnapshot& s = Shot(21);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(SnapText(s, Row(k), 1, 1), "│"_cp);
    EXPECT_EQ(SnapText(s, Row(k), 13, 1), "│"_cp);
    EXPECT_EQ(SnapText(s, Row(k), 80, 1), "║"_cp);
  }
  EXPECT_EQ(SnapText(s, 25, 1, 1), "└"_cp);
  EXPECT_EQ(SnapText(s, 4, 1, 1), "╞"_cp);
  EXPECT_EQ(SnapText(s, 24, 15, 15), FixedText("Absender 24", 15));  // present[21] = 24
  EXPECT_EQ(Console.regionTop, 1);
  EXPECT_EQ(Console.regionBottom, 25);
}

TEST_F(MessageListTest, PageHomeEndAndUpWalkTheListAsDescribed) {
  OpenEcho(Numbered(32, {5, 17}));
  const std::vector<int> present = PresentOf32();
  struct Step {
    std::string key;
    size_t top;  // index into present of the top row after the key
    int s;       // highlighted position after the key
  };
  const std::vector<Step> steps = {
      {keys::kPgDn, 10, 1},   // forward until the last row shows the last message
      {keys::kPgDn, 10, 20},  // nothing beyond: the highlight goes to the last row
      {keys::kPgUp, 0, 20},   // back together, stopping at the first message
      {keys::kPgUp, 0, 1},    // top is first: the highlight goes to position 1
      {keys::kDown, 0, 2},    //
      {keys::kDown, 0, 3},    //
      {keys::kDown, 0, 4},    //
      {keys::kDown, 0, 5},    //
      {keys::kPgDn, 10, 5},   // top and selection together: position 5 stays
      {keys::kHome, 0, 5},    // top to the first message, the position stays
      {keys::kHome, 0, 1},    // then the highlight to the first message
      {keys::kDown, 0, 2},    //
      {keys::kDown, 0, 3},    //
      {keys::kEnd, 27, 3},    // the last message, on the same position
      {keys::kEnd, 27, 3},    // already the last message of the window
      {keys::kUp, 27, 2},     //
      {keys::kUp, 27, 1},     //
      {keys::kUp, 26, 1},     // above position 1 the top steps back
      {keys::kPgUp, 6, 1},    // 20 back
      {keys::kPgUp, 0, 1},    // only 6 were left
      {keys::kUp, 0, 1},      // the first message: nothing happens
      {keys::kEnd, 29, 1},    // the list goes on: the last message to position 1
  };
  std::vector<std::string> keys;
  for (const Step& step : steps) keys.push_back(step.key);
  keys.push_back(keys::kEnter);
  EXPECT_EQ(Run(1, keys), present[29]);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("after key " + std::to_string(i + 1));
    ExpectWindow(Shot(i + 1), present, steps[i].top, steps[i].s);
  }
  EXPECT_EQ(Console.bells, 0);
}

TEST_F(MessageListTest, ShortListMovesOnlyTheHighlight) {
  OpenEcho(Numbered(5));
  const std::vector<int> present = {1, 2, 3, 4, 5};
  struct Step {
    std::string key;
    int s;
  };
  const std::vector<Step> steps = {
      {keys::kEnd, 5},  {keys::kDown, 5}, {keys::kHome, 1}, {keys::kUp, 1},   {keys::kPgDn, 5},
      {keys::kPgDn, 5}, {keys::kPgUp, 1}, {keys::kPgUp, 1}, {keys::kDown, 2}, {keys::kDown, 3},
  };
  std::vector<std::string> keys;
  for (const Step& step : steps) keys.push_back(step.key);
  keys.push_back(keys::kEnter);
  EXPECT_EQ(Run(1, keys), 3);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("after key " + std::to_string(i + 1));
    ExpectWindow(Shot(i + 1), present, 0, steps[i].s);
  }
}

TEST_F(MessageListTest, LargerScreenHasMoreRows) {
  OpenEcho(Numbered(40), 1, 30, 100);  // 25 list rows
  std::vector<int> present;
  for (int k = 1; k <= 40; ++k) present.push_back(k);
  std::vector<std::string> keys(25, keys::kDown);
  keys.push_back(keys::kPgDn);
  keys.push_back(keys::kEnter);
  EXPECT_EQ(Run(1, keys), 26 + 14);
  ExpectWindow(Shot(24), present, 0, 25, 25);
  ExpectWindow(Shot(25), present, 1, 25, 25);
  ExpectWindow(Shot(26), present, 15, 25, 25);  // forward 14, until 40 is on the last row
}

// --- results ----------------------------------------------------------------------------

TEST_F(MessageListTest, ResultsOfEscEnterAndTheAreaKeys) {
  struct Case {
    std::string key;
    int32_t result;
  };
  const Case cases[] = {
      {keys::kEsc, -1},
      {keys::kEnter, 4},
      {"0", -2},
      {kAltA, -2},
  };
  for (const Case& c : cases) {
    OpenEcho(Numbered(6));
    EXPECT_EQ(Run(3, {keys::kDown, c.key}), c.result);
  }
}

TEST_F(MessageListTest, OtherKeysBeepAndChangeNothing) {
  OpenEcho(Numbered(6));
  const std::vector<std::string> others = {
      "x", "1", " ", keys::kLeft, keys::kRight, keys::kDel, std::string("0") + '\x2c'};  // Alt+Z
  std::vector<std::string> keys = others;
  keys.push_back(keys::kEnter);
  EXPECT_EQ(Run(2, keys), 2);
  EXPECT_EQ(Console.bells, static_cast<int>(others.size()));
  for (size_t i = 1; i <= others.size(); ++i)
    EXPECT_EQ(Shot(i).cells, Shot(0).cells) << "after key " << i;
}

// --- window, cursor, colour and clock ---------------------------------------------------

TEST_F(MessageListTest, PutsBackScreenCursorColourAndClock) {
  OpenEcho(Numbered(30));
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      ConsoleCell(row, col) = Cell{static_cast<uint8_t>('a' + (row + col) % 26),
                                   static_cast<uint8_t>((row * 3 + col) % 128)};
  StatusClock.row = 8;
  StatusClock.col = 64;
  StatusClock.attr = 23;
  StatusClock.leftBracket = 0xB4;   // ┤
  StatusClock.rightBracket = 0xC3;  // ├
  const StatusClockRecord clock = StatusClock;
  ClockSet(2026, 12, 21, 0, 30, 15);
  TickEnable();  // the handler is installed with the hooks
  TickStart();
  ShowClock();
  const std::vector<Cell> before = Console.cells;
  Locate(12, 33);
  SetColor(30);

  std::vector<std::string> keys(21, keys::kDown);  // with a scroll
  keys.push_back(keys::kEsc);
  EXPECT_EQ(Run(1, keys), -1);

  // While the list is open the clock stands in its top line.
  EXPECT_EQ(SnapText(Shot(0), 2, 64, 12), "╡  00:30:15╞"_cp);
  EXPECT_EQ(SnapAttr(Shot(0), 2, 64), 23);
  EXPECT_EQ(SnapText(Shot(0), 8, 64, 12), std::string(12, ' '));  // none in its old place

  EXPECT_EQ(StatusClock.row, clock.row);
  EXPECT_EQ(StatusClock.col, clock.col);
  EXPECT_EQ(StatusClock.attr, clock.attr);
  EXPECT_EQ(StatusClock.leftBracket, clock.leftBracket);
  EXPECT_EQ(StatusClock.rightBracket, clock.rightBracket);
  EXPECT_TRUE(Clock.tickStarted);
  EXPECT_EQ(Console.cells, before);  // the clock redrawn in its own place, at the same time
  EXPECT_EQ(Console.cursorRow, 12);
  EXPECT_EQ(Console.cursorCol, 33);
  EXPECT_EQ(CurrentColor, 30);
  EXPECT_EQ(Console.color, 30);
  for (const SaveSlot& slot : SaveSlots) EXPECT_EQ(slot.top, 0);
}

// --- bytes from mail ------------------------------------------------------------------------

TEST_F(MessageListTest, ControlBytesInHeaderFieldsShowAsGlyphsAndTabAsBlank) {
  KitMessage m =
      Msg("A\tB\x07"
          "C\x1b[2J",
          "\x01X\rY\nZ\x08", "Tab\there\x1b]0;x\x07");
  OpenEcho({m});
  Run(1, {keys::kEsc});
  std::string expected =
      "│      "
      "   1 │ "_cp +
      FixedText(
          "A B\x07"
          "C\x1b[2J",
          15) +
      " │ "_cp + FixedText("\x01X\rY\nZ\x08", 15) + " │ "_cp +
      FixedText("Tab here\x1b]0;x\x07", 28) + " ║"_cp;
  EXPECT_EQ(SnapText(Shot(0), 5, 1, 80), expected);
  EXPECT_EQ(SnapText(Shot(0), 6, 1, 80), SnapText(Shot(0), 7, 1, 80));  // nothing spilled over
}

// --- another area from the list, through the reader -------------------------------------

namespace {
// A point with messages in the netmail and clip-mail areas and an echomail
// area 3 whose message table is missing.
KitInstallation ThreeAreas() {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("msglist-areas");
  kit.areas[0].messages = Numbered(4);
  kit.areas[1].messages = Numbered(7);
  KitArea broken;
  broken.description = "Kaputte Area";
  broken.name = "KAPUTT";
  broken.writeTable = false;
  kit.areas.push_back(broken);
  WriteInstallation(kit);
  return kit;
}

bool SnapShows(const ScreenSnapshot& shot, std::string_view text) {
  for (int row = 1; row <= shot.rows; ++row)
    if (SnapText(shot, row, 1, shot.cols).find(text) != std::string::npos) return true;
  return false;
}
}  // namespace

TEST_F(MessageListTest, AnotherAreaLeadsThroughTheChooserBackIntoTheList) {
  kit = ThreeAreas();
  ChangeDir(kit.homeDir);
  Config.MessageBaseDir = ".";
  ConsoleEnterFullScreen();
  CurrentUser = 1;
  CurrentArea = 1;
  CurrentMessage = 2;
  first = Console.snapshots.size();
  // Enter opens the list in the netmail area; "0" asks for another area; the
  // chooser moves to the clip-mail area; the list comes back there; Down and
  // Enter pick a message of it; Esc leaves the reader.
  for (const std::string& k : {keys::kEnter, std::string("0"), keys::kDown, keys::kEnter,
                               keys::kDown, keys::kEnter, keys::kEsc})
    KeyPush(k);
  ProgramEnd end = EndOf([] { ReadMail(); });
  EXPECT_EQ(end.code, -1) << end.message;
  EXPECT_EQ(SnapText(Shot(1), 2, 1, 20), "╒═╡ Area: Netmail ╞═"_cp);
  EXPECT_EQ(NumberOn(Shot(1), 1), 2);  // the list on the reader's message
  EXPECT_TRUE(SnapShows(Shot(2), "Auswahl einer Area"));
  EXPECT_FALSE(SnapShows(Shot(3), "Flags  Nr.")) << "no list behind the chooser";
  // Straight back into the list, now of the clip-mail area.
  EXPECT_EQ(SnapText(Shot(4), 2, 1, 22), "╒═╡ Area: Clipboard ╞═"_cp);
  EXPECT_EQ(HighlightedRows(Shot(4), 20), std::vector<int>{1});
  EXPECT_EQ(NumberOn(Shot(4), 6), 7);  // its own messages: the netmail area has only 4
  EXPECT_EQ(NumberOn(Shot(4), 7), 0);
  EXPECT_EQ(CurrentArea, 2);
  EXPECT_GT(NumberOn(Shot(4), 2), 0);
  EXPECT_EQ(CurrentMessage, NumberOn(Shot(4), 2));
}

TEST_F(MessageListTest, AnAreaThatCannotBeOpenedIsNamedAndThePreviousAreaStays) {
  kit = ThreeAreas();
  ChangeDir(kit.homeDir);
  Config.MessageBaseDir = ".";
  ConsoleEnterFullScreen();
  CurrentUser = 1;
  CurrentArea = 1;
  CurrentMessage = 3;
  first = Console.snapshots.size();
  // Enter, "0", Down Down Enter in the chooser (area 3), a key for the
  // message, then the list again in the netmail area: Esc, Esc.
  for (const std::string& k : {keys::kEnter, std::string("0"), keys::kDown, keys::kDown,
                               keys::kEnter, keys::kEnter, keys::kEsc, keys::kEsc})
    KeyPush(k);
  ProgramEnd end = EndOf([] { ReadMail(); });
  EXPECT_EQ(end.code, -1) << end.message;  // the program goes on
  EXPECT_EQ(CurrentArea, 1);
  EXPECT_EQ(CurrentMessage, 3);
  const ScreenSnapshot& box = Shot(5);
  EXPECT_TRUE(SnapShows(box, "AREA0003.DBF")) << "the message names the file";
  EXPECT_TRUE(SnapShows(box, "Area 3")) << "and the area";
  EXPECT_EQ(SnapText(Shot(6), 2, 1, 20), "╒═╡ Area: Netmail ╞═"_cp);
  EXPECT_EQ(NumberOn(Shot(6), 1), 3);
}
