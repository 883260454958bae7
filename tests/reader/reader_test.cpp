/*
 * Runs the message reader on a headless console and checks the screens it leaves behind. A test
 * writes message areas into a temporary directory, queues keys, calls ReadMail and then examines
 * the console's snapshots. One snapshot is taken for each key read, so shot 0 is the screen before
 * the first key and shot i the result of the first i keys. Rows and columns count from 1. Fixture
 * and reader share process-wide state such as Config, Console, Keyboard, CurrentArea and
 * CurrentMessage, so a reader test calls Install first and makes its own changes to that state
 * afterwards.
 */
#include "reader/reader.h"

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
#include "storage/areabase.h"
#include "ui/windows.h"

namespace {

// An extended key is two characters long: "0" and the scan code, here 0x1E for A. The plain digit
// key is the one-character string "0", which the tests also use.
const std::string kAltA = std::string("0") + '\x1e';
// The comma is 0x2C, the scan code of Z, so this is one extended key and not two typed characters.
const std::string kAltZ = "0,";

// Bit 0 of the mask belongs to user 1, the user Install logs in, so these messages count as read.
KitMessage Msg(std::string from, std::string to, std::string subject, std::string body = "") {
  KitMessage m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.body = std::move(body);
  m.readMask = 1;
  return m;
}

// A body of n lines "Zeile k", each ended by CR.
std::string Lines(int n) {
  // The CR after the last line leaves one more, empty line, so the reader counts n + 1: Lines(60)
  // shows as 61 in the bottom line.
  std::string body;
  for (int k = 1; k <= n; ++k) body += "Zeile " + std::to_string(k) + "\r";
  return body;
}

// n messages "Betreff k" with a few lines each; `deleted` lists deleted records.
std::vector<KitMessage> Numbered(int n, const std::vector<int>& deleted = {}) {
  // A deleted record keeps its place in the table and the numbers do not close up: in Numbered(7,
  // {3, 6}) message 2 is followed by 4.
  std::vector<KitMessage> out;
  for (int k = 1; k <= n; ++k) {
    KitMessage m =
        Msg("Absender " + std::to_string(k), "Leser", "Betreff " + std::to_string(k), Lines(3));
    for (int d : deleted)
      if (d == k) m.deleted = true;
    out.push_back(m);
  }
  return out;
}

KitArea Echo(std::string description, std::vector<KitMessage> messages, int lastRead = 0) {
  KitArea a;
  a.kind = KitAreaKind::Echomail;
  a.description = std::move(description);
  a.name = "TEST.ECHO";
  // The same address that Install enters as the point's own AKA.
  a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
  a.messages = std::move(messages);
  // Index 1 holds the value for user 1. The reader opens the area on lastRead[1] and shows
  // newMsgs[1] in the header as "Neue #0002".
  a.lastRead = {0, lastRead};
  a.newMsgs = {0, 2};
  return a;
}

// The message number in the header ("Nachricht #0004" from column 3).
int Shown(const ScreenSnapshot& s) {
  // "Nachricht #" fills columns 3 to 13, so the four digits start at 14 and "0004" gives 4.
  // std::stoi throws where it finds no number, so pass only shots that show the reader's header.
  return std::stoi(SnapText(s, 3, 14, 4));
}
// The top line of the line counter ("Z:    7/   40").
int TopLine(const ScreenSnapshot& s) {
  // "╞══╡Z:" takes columns 1 to 6 of the last row; the top line follows, right-aligned in columns
  // 7 to 11, and std::stoi skips its leading blanks. The total stands in columns 13 to 17.
  return std::stoi(SnapText(s, s.rows, 7, 5));
}
// Looks at the header only, which may still be visible around an open window. True therefore does
// not prove that the reader itself is waiting for the key; ReaderShots does the finer sorting.
bool IsReader(const ScreenSnapshot& s) {
  return SnapText(s, 3, 3, 11) == "Nachricht #";
}
// Searches row by row, so a text that a box breaks across two rows is not found. Search for a
// piece that stays on one row.
bool HasText(const ScreenSnapshot& s, std::string_view text) {
  for (int r = 1; r <= s.rows; ++r)
    if (SnapText(s, r, 1, s.cols).find(text) != std::string::npos) return true;
  return false;
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    startDir = std::filesystem::current_path().string();
  }

  void TearDown() override {
    // The order matters as it does in Install: reset the process state, leave the directory, then
    // delete it. An empty homeDir means nothing was installed, and remove_all is skipped.
    ResetProcessState();
    ChangeDir(startDir);
    if (!kit.homeDir.empty()) std::filesystem::remove_all(kit.homeDir);
  }

  // Writes the installation: netmail (area 1) with `netmail`, an empty
  // clip-mail area and the echomail areas from 3 on; user 1 logged in, the
  // reader entered from a desktop of the given size with the clock running.
  void Install(std::vector<KitMessage> netmail, std::vector<KitArea> echos = {}, int rows = 25,
               int cols = 80, int netLastRead = 1) {
    // Out of the old installation, its files closed: Windows removes neither
    // the current directory nor a file that is open.
    ResetProcessState();
    ChangeDir(startDir);
    if (!kit.homeDir.empty()) std::filesystem::remove_all(kit.homeDir);
    // Start from an empty kit, or the areas of an earlier case in the same test would stay in the
    // list.
    kit = KitInstallation{};
    kit.homeDir = MakeTempDir("reader");
    kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
    kit.areas = DefaultAreas();
    // DefaultAreas supplies netmail at index 0 and the clip-mail area at index 1. The first of
    // `echos` therefore becomes area 3, the number that CurrentArea and the file names AREA0003
    // use.
    kit.areas[0].messages = std::move(netmail);
    kit.areas[0].lastRead = {0, netLastRead};
    for (KitArea& a : echos) kit.areas.push_back(a);
    WriteInstallation(kit);
    ChangeDir(kit.homeDir);
    Config.MessageBaseDir = ".";
    AkaRecord aka;
    aka.AkaId = 1;
    aka.Address = StoredAddress{0, 2, 2410, 208, 7};
    Config.Akas = {aka};
    Config.AkaCount = 1;
    // Padded to 32 characters. The reader looks for this name in the addressee and blinks on a
    // match, so a test for another name must set it after Install.
    Config.PointSysopName = FixedText("Petra Sommer", 32);

    ConsoleStart(DisplayKind::Headless, rows, cols);
    MeasureConsole();
    ConsoleEnterFullScreen();
    CurrentUser = 1;
    CurrentArea = 1;
    // Makes the reader build the area cache on entry, from the areas just written.
    AreaCacheValid = false;
    // A desktop beneath the reader: the title rows and the pattern.
    for (int r = 1; r <= 5; ++r)
      PrintAt(r, 1, Repeat(static_cast<char>('a' + r), static_cast<size_t>(cols)), 2 + r);
    // Rows 1 to 5 now hold the letters b to f in colours 3 to 7. As no two of them are alike, a
    // row that is restored in the wrong place shows up when the cells are compared.
    PaintDesktop();
    PrintAt(rows, 1, Repeat('z', static_cast<size_t>(cols)), 112);
    // Row 4 lies under the reader's header, so the reader has to move the clock into its own frame
    // and bring it back here at the end.
    StatusClock.row = 4;
    StatusClock.col = 64;
    ShowClock();
    TickEnable();  // the handler is installed with the hooks
    TickStart();
    // This cursor position and colour 5 are what the test for leaving the reader expects to find
    // again.
    Locate(7, 33);
    SetColor(5);
  }

  // Runs the reader with the keys (an Esc is added to leave it); the shots
  // taken during the run are returned.
  std::vector<ScreenSnapshot> Run(std::vector<std::string> keys) {
    keys.push_back(keys::kEsc);
    // The console keeps its earlier snapshots, so only those from this index on belong to the run.
    // n keys give n + 1 shots, and the last one is the screen on which the added Esc is read.
    const size_t first = Console.snapshots.size();
    for (const std::string& k : keys) KeyPush(k);
    EXPECT_NO_THROW(ReadMail());
    // A key left in the queue means the reader ended earlier than the test planned.
    EXPECT_TRUE(Keyboard.queue.empty());
    return std::vector<ScreenSnapshot>(Console.snapshots.begin() + static_cast<long>(first),
                                       Console.snapshots.end());
  }

  // The reader shots only (lists, choosers and boxes left out).
  std::vector<ScreenSnapshot> ReaderShots(const std::vector<ScreenSnapshot>& all) {
    // "Area: " with colon and blank is part of the list's title. A message or area name in a test
    // must not contain one of these three texts, or its reader shots are dropped here and the
    // expected counts no longer fit.
    std::vector<ScreenSnapshot> out;
    for (const ScreenSnapshot& s : all)
      if (IsReader(s) && !HasText(s, "Auswahl einer Area") && !HasText(s, "Area: ") &&
          !HasText(s, "W A R N U N G"))
        out.push_back(s);
    return out;
  }

  KitInstallation kit;
  std::string startDir;
};

}  // namespace

// --- attribute text -------------------------------------------------------------

TEST(AttributeTextTest, MarkAndLettersOfBothWidths) {
  struct Case {
    int width, word;
    CpText expected;
  };
  const Case cases[] = {
      {2, 0, "-------"_cp},  {2, 1, "*------"_cp},   {2, 2, "-G-----"_cp},   {2, 3, "*G-----"_cp},
      {2, 9, "*--Z---"_cp},  {2, 4, "--B----"_cp},   {2, 16, "----W--"_cp},  {2, 32, "-----I-"_cp},
      {2, 64, "------D"_cp}, {2, 127, "*GBZWID"_cp}, {2, 128, "-------"_cp}, {1, 0, "      "_cp},
      {1, 1, "»     "_cp},   {1, 2, "-     "_cp},    {1, 3, "≥     "_cp},    {1, 9, "» Z   "_cp},
      {1, 127, "≥BZWID"_cp},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AttributeText(c.width, c.word), c.expected.view()) << c.width << " " << c.word;
}

// --- screen layout ------------------------------------------------------------------

TEST_F(ReaderTest, LayoutOnScreensOfEverySize) {
  struct Size {
    int rows, cols;
  };
  for (Size size : {Size{25, 80}, Size{50, 120}, Size{60, 200}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    KitMessage m = Msg("Klaus Reinhardt", "Petra Sommer", "Willkommen als Point", Lines(60));
    m.fromZone = 2, m.fromNet = 2410, m.fromNode = 208, m.fromPoint = 0;
    m.destZone = 2, m.destNet = 2410, m.destNode = 208, m.destPoint = 7;
    m.writeDate = "19970428", m.writeTime = "21:07:44";
    m.arriveDate = "19970429", m.arriveTime = "06:12";
    // `up` appears as "Original #0012".
    m.up = 12, m.reply = 0;
    m.priv = true;
    Install({m, Msg("B", "C", "D")}, {}, size.rows, size.cols);
    const auto shots = Run({});
    ASSERT_EQ(shots.size(), 1u);
    const ScreenSnapshot& s = shots[0];
    const size_t w = static_cast<size_t>(size.cols);

    std::string area = "╒═ Netmail ══ Letzte #0002 ══ Neue #0000 "_cp;
    EXPECT_EQ(SnapText(s, 2, 1, 80), area + Repeat("═"_cp, 79 - area.size()) + "╗"_cp);
    // The seconds of the write time are dropped. The text ends in column 54, and 25 blanks carry
    // the row to the border in column 80.
    EXPECT_EQ(SnapText(s, 3, 1, 80), "│ Nachricht #0001 vom 28 Apr 97 21:07   Original #0012"_cp +
                                         Repeat(' ', 14 + 11) + "║"_cp);
    // Label 8 + name 35 + label 16 + address 19 + border 2 make 80 columns. The values therefore
    // start in columns 9 and 60, the places where the colours are checked below.
    EXPECT_EQ(SnapText(s, 4, 1, 80), "│ Von : "_cp + FixedText("Klaus Reinhardt", 35) +
                                         "  Herkunft    : " + FixedText("2:2410/208.0", 19) +
                                         " ║"_cp);
    EXPECT_EQ(SnapText(s, 5, 1, 80), "│ An  : "_cp + FixedText("Petra Sommer", 35) +
                                         "  Ziel        : " + FixedText("2:2410/208.7", 19) +
                                         " ║"_cp);
    EXPECT_EQ(SnapText(s, 6, 1, 80),
              "│ Betr: "_cp + FixedText("Willkommen als Point", 68) + "   ║"_cp);
    EXPECT_EQ(SnapText(s, 7, 1, 80),
              "│ Attr: PRIV ---- ---- ---- ---- -------     Erhalten  :  "
              "29 Apr 97 06:12      ║"_cp);
    EXPECT_EQ(SnapText(s, 8, 1, 63), "└"_cp + Repeat("─"_cp, 62));
    EXPECT_EQ(SnapText(s, 8, 64, 3), "┤  "_cp);  // the clock moved into the frame
    // The clock takes columns 64 to 75 of this row. Only its brackets and the blanks behind the
    // left one are compared, not the running time.
    EXPECT_EQ(SnapText(s, 8, 75, 6), "├"_cp + Repeat("─"_cp, 4) + "╜"_cp);
    EXPECT_EQ(SnapAttr(s, 8, 64), 23);
    // Right of the 80-column frame, rows 2 to 8 are cleared: neither the menu
    // bar nor the desktop beneath shows through.
    for (int r = 2; r <= 8 && size.cols > 80; ++r) {
      // On the 80-column screen the loop does not run, as there is nothing to the right of the
      // frame.
      EXPECT_EQ(SnapText(s, r, 81, size.cols - 80), Repeat(' ', w - 80)) << r;
      std::vector<int> attrs;
      for (int col = 81; col <= size.cols; ++col) attrs.push_back(SnapAttr(s, r, col));
      EXPECT_EQ(attrs, std::vector<int>(w - 80, 7)) << r;
    }

    EXPECT_EQ(SnapText(s, 9, 1, 8), "Zeile 1 ");
    EXPECT_EQ(SnapText(s, size.rows - 1, 1, 8),
              FixedText("Zeile " + std::to_string(size.rows - 9), 8));
    // Unlike the header, the bottom line spans the whole width: 18 characters of counter, w - 19
    // of rule and the closing corner.
    EXPECT_EQ(SnapText(s, size.rows, 1, static_cast<int>(w)),
              "╞══╡Z:    1/   61╞"_cp + Repeat("═"_cp, w - 19) + "╡"_cp);

    for (int col : {1, 20, 80}) EXPECT_EQ(SnapAttr(s, 2, col), 23) << col;
    EXPECT_EQ(SnapAttr(s, 4, 3), 23);   // label
    EXPECT_EQ(SnapAttr(s, 4, 9), 30);   // value
    // 151 is 23, the frame's colour, plus 128, the blink bit of a text attribute.
    EXPECT_EQ(SnapAttr(s, 5, 9), 151);  // the sysop's own mail blinks
    EXPECT_EQ(SnapAttr(s, 4, 60), 30);
    EXPECT_EQ(SnapAttr(s, 7, 34), 30);
    EXPECT_EQ(SnapAttr(s, 9, 1), 7);
    EXPECT_EQ(SnapAttr(s, size.rows, 1), 79);
    EXPECT_EQ(SnapAttr(s, size.rows, size.cols), 79);
  }
}

// The cleared columns right of the header stay clear whatever the reader
// opens and closes over them or draws anew.
TEST_F(ReaderTest, WideScreenKeepsTheRightOfTheHeaderClear) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  // Each case covers or redraws the header in a different way. In the chooser two Downs lead from
  // area 1 past the clip-mail area to area 3.
  const Case cases[] = {
      {"next message", {keys::kRight}},
      {"list and back", {keys::kEnter, keys::kEsc}},
      {"chooser and back", {"0", keys::kEsc}},
      {"another area", {"0", keys::kDown, keys::kDown, keys::kEnter}},
      {"scrolled", {keys::kDown, keys::kPgDn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install({Msg("A", "B", "Eins", Lines(80)), Msg("C", "D", "Zwei", Lines(3))},
            {Echo("Zweite Area", Numbered(2), 1)}, 50, 132);
    const auto shots = ReaderShots(Run(c.keys));
    // One shot comes before the first key and at least one after the last window has closed; with
    // fewer, the check below would not cover the redrawn screen.
    ASSERT_GE(shots.size(), 2u);
    for (size_t i = 0; i < shots.size(); ++i)
      for (int r = 2; r <= 8; ++r) {
        EXPECT_EQ(SnapText(shots[i], r, 81, 52), Repeat(' ', 52)) << "shot " << i << " row " << r;
        for (int col : {81, 100, 132}) EXPECT_EQ(SnapAttr(shots[i], r, col), 7) << i << " " << r;
      }
  }
}

TEST_F(ReaderTest, HeaderValuesAndTheirColours) {
  struct Case {
    const char* what;
    int area;  // 1 netmail, 3 echomail
    bool priv, recv, crash, qmsg, sent, kill, rreq;
    uint16_t attributes;
    CpText flags;  // flag field and attribute text, row 7 from column 9
    int attrColour;
  };
  // Row 7 has five flags of four letters and a blank each, 25 columns from column 9, then the
  // attribute text from column 34. The fourth place is shared: EXPT for a message that was sent,
  // KILL for one that is waiting with kill set and not sent, otherwise dashes. A word of 128 or
  // more changes only the colour of the attribute text to 13; its low bits still show, so 128 | 9
  // reads "*--Z---".
  const Case cases[] = {
      {"nothing", 1, false, false, false, false, false, false, false, 0,
       "---- ---- ---- ---- ---- -------"_cp, 30},
      {"all marks", 1, true, true, true, false, false, false, true, 0,
       "PRIV RECV CRSH ---- RREQ -------"_cp, 30},
      {"exported", 1, false, false, false, true, true, true, false, 8,
       "---- ---- ---- EXPT ---- ---Z---"_cp, 30},  // EXPT beats KILL
      {"waiting, kill", 1, false, false, false, true, false, true, false, 0,
       "---- ---- ---- KILL ---- -------"_cp, 30},
      {"waiting, no kill", 1, false, false, false, true, false, false, false, 0,
       "---- ---- ---- ---- ---- -------"_cp, 30},
      {"kill, not waiting", 1, false, false, false, false, false, true, false, 0,
       "---- ---- ---- ---- ---- -------"_cp, 30},
      {"high attribute word", 1, false, false, false, false, false, false, false, 128 | 9,
       "---- ---- ---- ---- ---- *--Z---"_cp, 13},
      {"echomail", 3, true, false, false, true, true, false, false, 0,
       "PRIV ---- ---- EXPT ---- -------"_cp, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KitMessage m = Msg("A", "B", "C", "Text\r");
    m.priv = c.priv, m.recv = c.recv, m.crash = c.crash, m.waiting = c.qmsg, m.sent = c.sent,
    m.kill = c.kill, m.rreq = c.rreq, m.attributes = c.attributes;
    if (c.area == 1) {
      Install({m});
    } else {
      KitMessage e = m;
      // An echomail table has no fields for these three marks.
      e.crash = e.kill = e.rreq = false;
      Install({}, {Echo("Echo", {e}, 1)});
      // Comes after Install, which sets the current area to 1.
      CurrentArea = 3;
    }
    const auto shots = Run({});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(SnapText(shots[0], 7, 9, 32), c.flags.view());
    EXPECT_EQ(SnapAttr(shots[0], 7, 34), c.attrColour);
    EXPECT_EQ(SnapAttr(shots[0], 7, 9), 30);
    // Echomail shows neither an origin nor a destination address, so both fields stay blank.
    if (c.area == 3) {
      EXPECT_EQ(SnapText(shots[0], 4, 60, 19), Repeat(' ', 19));
      EXPECT_EQ(SnapText(shots[0], 5, 60, 19), Repeat(' ', 19));
    }
  }
}

// An echomail table has no CRSH, KILL and RREQ: after a netmail with all
// three, an echomail message must not show them.
TEST_F(ReaderTest, EchomailDoesNotShowTheMarksOfTheLastNetmail) {
  KitMessage net = Msg("A", "B", "Netz", "x\r");
  net.crash = net.kill = net.rreq = true;
  net.waiting = true;
  KitMessage echo = Msg("C", "D", "Echo", "y\r");
  echo.waiting = true;  // waiting for export, not sent: KILL would show
  Install({net}, {Echo("Echo", {echo})});
  // Netmail first, then the chooser: Down Down reaches area 3.
  const auto shots = ReaderShots(Run({kAltA, keys::kDown, keys::kDown, keys::kEnter}));
  ASSERT_EQ(shots.size(), 2u);
  // Proves that the netmail really showed all three marks; without it, the dashes in the next shot
  // would say little.
  EXPECT_EQ(SnapText(shots[0], 7, 9, 25), "---- ---- CRSH KILL RREQ ");
  EXPECT_EQ(SnapText(shots[1], 6, 9, 4), "Echo");
  EXPECT_EQ(SnapText(shots[1], 7, 9, 25), "---- ---- ---- ---- ---- ");
}

TEST_F(ReaderTest, AddresseeBlinksForTheSysopAndForEveryoneWithoutName) {
  struct Case {
    const char* sysop;
    const char* to;
    int attr;
  };
  // The name may stand anywhere in the addressee, but it must be there in full and in the same
  // case. An empty name is contained in any text, so everybody's mail blinks.
  const Case cases[] = {
      {"Petra Sommer", "Petra Sommer", 151},
      {"Petra Sommer", "Hallo Petra Sommer!", 151},
      {"Petra Sommer", "Petra", 30},
      {"Petra Sommer", "petra sommer", 30},
      {"", "Irgendwer", 151},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sysop) + " / " + c.to);
    Install({Msg("A", c.to, "S", "x\r")});
    // Replaces the name that Install has just entered.
    Config.PointSysopName = FixedText(c.sysop, 32);
    const auto shots = Run({});
    EXPECT_EQ(SnapAttr(shots.at(0), 5, 9), c.attr);
  }
  // A never filled name (zero bytes) counts as empty.
  Install({Msg("A", "Irgendwer", "S", "x\r")});
  Config.PointSysopName = ZeroText(32);
  EXPECT_EQ(SnapAttr(Run({}).at(0), 5, 9), 151);
}

// Bytes from mail are cells like any other: control bytes stay glyphs, a TAB
// becomes a blank, nothing moves the cursor or leaves the field.
TEST_F(ReaderTest, ControlBytesInHeaderFieldsStayInTheirCells) {
  // The literal is split after \x07 because a hex escape takes in as many hex digits as follow,
  // and C is one.
  std::string subject =
      "A\x1b[2JB\x07"
      "C\tD\rE";
  // Appended on its own, since a string built from a literal ends at the first zero byte.
  subject += '\0';
  subject += "F";
  Install(
      {Msg("Von\x1b"
           "X",
           "An\nY", subject, "x\r")});
  const auto shots = Run({});
  const ScreenSnapshot& s = shots.at(0);
  std::string expected =
      "A\x1b[2JB\x07"
      "C D\rE";
  expected += '\0';
  expected += "F";
  EXPECT_EQ(SnapText(s, 6, 9, static_cast<int>(expected.size())), expected);
  EXPECT_EQ(SnapText(s, 4, 9, 5), "Von\x1bX");
  EXPECT_EQ(SnapText(s, 5, 9, 4), "An\nY");
  // The subject field is 68 wide from column 9, so column 77 is the first one behind it.
  EXPECT_EQ(SnapText(s, 6, 77, 4), "   ║"_cp);  // the field ends where it must
  EXPECT_EQ(SnapText(s, 7, 1, 7), "│ Attr:"_cp);
}

// --- keys ------------------------------------------------------------------------

TEST_F(ReaderTest, MessageKeysWalkOverDeletedRecords) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<int> shown;  // the message in every reader shot
    int bells;
  };
  // Records 3 and 6 are deleted; last read 2.
  const Case cases[] = {
      {"right", {keys::kRight, keys::kRight, keys::kRight}, {2, 4, 5, 7}, 0},
      {"left", {keys::kLeft, keys::kLeft}, {2, 1, 1}, 1},
      {"end and left", {keys::kEnd, keys::kLeft, keys::kLeft}, {2, 7, 5, 4}, 0},
      {"home", {keys::kEnd, keys::kHome}, {2, 7, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(Numbered(7, {3, 6}), {}, 25, 80, 2);
    // Only the bells rung after this point count.
    const int bells = Console.bells;
    const auto shots = ReaderShots(Run(c.keys));
    std::vector<int> shown;
    for (const ScreenSnapshot& s : shots) shown.push_back(Shown(s));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Console.bells - bells, c.bells);
    EXPECT_EQ(SnapText(shots.back(), 6, 9, 8), "Betreff ");
  }
}

TEST_F(ReaderTest, RightAfterTheLastOpensTheChooserAndEscComesBack) {
  // Right past the last message, Alt+A and the key "0" all open the chooser.
  for (const std::string& key : {keys::kRight, kAltA, std::string("0")}) {
    // Record 3 is deleted, so 2 is the last message present, and Right on it goes past the end.
    Install(Numbered(3, {3}), {}, 25, 80, 2);
    // The first Esc closes the chooser; the one Run adds then leaves the reader.
    const auto all = Run({key, keys::kEsc});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(Shown(all[0]), 2);
    EXPECT_TRUE(HasText(all[1], "Auswahl einer Area"));
    EXPECT_TRUE(IsReader(all[2]));
    EXPECT_EQ(Shown(all[2]), 2);
    // Compares characters and colours of the whole screen, so the chooser must put back all it
    // covered.
    EXPECT_EQ(all[2].cells, all[0].cells);
  }
}

TEST_F(ReaderTest, AnOutdatedAreaCacheIsBuiltOnEntry) {
  Install(Numbered(2), {Echo("Echo", Numbered(1))});
  const std::string cache = MailbaseHostDir(kit) + "areabase.vlk";
  ASSERT_FALSE(HostFileExists(cache));
  Run({});
  EXPECT_TRUE(AreaCacheValid);
  ASSERT_TRUE(HostFileExists(cache));
  // 28 bytes for three areas, the two default ones and the echo: 8 for each and 4 more.
  EXPECT_EQ(ReadHostFile(cache).size(), 8u * 3 + 4);
}

TEST_F(ReaderTest, LinesScrollAndPage) {
  struct Case {
    std::vector<std::string> keys;
    std::vector<int> tops;
  };
  // 40 lines + the empty line the CR before the end mark leaves: L = 41; 15
  // text rows, a page step of 15.
  const Case cases[] = {
      {{keys::kDown, keys::kDown, keys::kUp}, {1, 2, 3, 2}},
      {{keys::kUp}, {1, 1}},
      {{keys::kPgDn, keys::kPgDn, keys::kPgDn, keys::kDown}, {1, 16, 31, 40, 40}},
      {{keys::kPgDn, keys::kPgUp, keys::kPgUp}, {1, 16, 1, 1}},
      {{keys::kPgDn, keys::kDown, keys::kPgUp}, {1, 16, 17, 2}},
  };
  for (const Case& c : cases) {
    Install({Msg("A", "B", "C", Lines(40))});
    const auto shots = ReaderShots(Run(c.keys));
    std::vector<int> tops;
    for (const ScreenSnapshot& s : shots) tops.push_back(TopLine(s));
    EXPECT_EQ(tops, c.tops);
    for (const ScreenSnapshot& s : shots) {
      const int top = TopLine(s);
      // Nine characters with padding, so that "Zeile 1" does not pass for "Zeile 16".
      EXPECT_EQ(SnapText(s, 9, 1, 9), FixedText("Zeile " + std::to_string(top), 9)) << top;
      EXPECT_EQ(SnapText(s, 25, 13, 5), "   41");
    }
  }
}

TEST_F(ReaderTest, DownMovesTheTextUpAndLeavesTheFrame) {
  Install({Msg("A", "B", "C", Lines(40))});
  const auto shots = ReaderShots(Run({keys::kDown}));
  ASSERT_EQ(shots.size(), 2u);
  for (int r = 1; r <= 8; ++r)
    EXPECT_EQ(SnapText(shots[1], r, 1, 80), SnapText(shots[0], r, 1, 80)) << r;
  for (int r = 9; r <= 22; ++r)
    EXPECT_EQ(SnapText(shots[1], r, 1, 80), SnapText(shots[0], r + 1, 1, 80)) << r;
  EXPECT_EQ(SnapText(shots[1], 23, 1, 9), "Zeile 16 ");
  EXPECT_EQ(SnapText(shots[1], 25, 1, 18), "╞══╡Z:    2/   41╞"_cp);
  // Only the counter in columns 1 to 18 changes; the rule to its right stays as it was.
  EXPECT_EQ(SnapText(shots[1], 25, 19, 62), SnapText(shots[0], 25, 19, 62));
}

TEST_F(ReaderTest, AShortTextCannotBeScrolled) {
  Install({Msg("A", "B", "C", Lines(2))});  // L = 3: top line stops at 2
  // The text fits on the screen, yet the limit L - 1 still allows one step. The second Down and
  // PgDn then change nothing.
  const auto shots = ReaderShots(Run({keys::kDown, keys::kDown, keys::kPgDn}));
  std::vector<int> tops;
  for (const ScreenSnapshot& s : shots) tops.push_back(TopLine(s));
  EXPECT_EQ(tops, (std::vector<int>{1, 2, 2, 2}));
}

// --- leaving -----------------------------------------------------------------------

TEST_F(ReaderTest, EscGivesBackScreenCursorColourAndClock) {
  for (bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "after list and chooser" : "straight");
    Install(Numbered(4), {Echo("Echo", Numbered(2))}, 30, 100);
    StatusClock.alarm = true;
    StatusClock.alarmTime = "12:34";
    ShowClock();
    const StatusClockRecord clock = StatusClock;
    // Taken after ShowClock, so that the clock with its alarm is part of the screen to be
    // restored.
    const std::vector<Cell> before = Console.cells;
    std::vector<std::string> keys;
    // Enter opens the list, Alt+A the chooser, two Downs and Enter the list of area 3, and Esc
    // returns from it to the reader. Four windows have come and gone before the final Esc.
    if (echo) keys = {keys::kEnter, kAltA, keys::kDown, keys::kDown, keys::kEnter, keys::kEsc};
    Run(keys);
    EXPECT_EQ(Console.cells, before);
    EXPECT_EQ(Console.cursorRow, 7);
    EXPECT_EQ(Console.cursorCol, 33);
    EXPECT_EQ(CurrentColor, 5);
    EXPECT_EQ(Console.color, 5);
    EXPECT_EQ(StatusClock.row, clock.row);
    EXPECT_EQ(StatusClock.col, clock.col);
    EXPECT_EQ(StatusClock.attr, clock.attr);
    EXPECT_EQ(StatusClock.leftBracket, clock.leftBracket);
    EXPECT_EQ(StatusClock.alarmTime, "12:34");
    EXPECT_TRUE(Clock.tickStarted);
    EXPECT_EQ(Console.regionTop, 1);
    EXPECT_EQ(Console.regionBottom, 30);
    // A slot that still had a top row would hold on to a saved window after the reader has gone.
    for (const SaveSlot& slot : SaveSlots) EXPECT_EQ(slot.top, 0);
  }
}

// --- list and chooser ----------------------------------------------------------------

TEST_F(ReaderTest, EnterOnAListRowShowsThatMessage) {
  Install(Numbered(6), {}, 25, 80, 1);
  // The list opens on message 1, so two Downs select 3.
  const auto all = Run({keys::kEnter, keys::kDown, keys::kDown, keys::kEnter});
  const auto shots = ReaderShots(all);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(Shown(shots[0]), 1);
  EXPECT_EQ(Shown(shots[1]), 3);
  EXPECT_EQ(SnapText(shots[1], 6, 9, 9), "Betreff 3");
}

// From the list, Alt+A leads to the chooser and straight into the list of the
// chosen area; the message picked there is shown, not the area's last-read one.
TEST_F(ReaderTest, ListOfAnotherAreaShowsThePickedMessage) {
  Install(Numbered(2), {Echo("Zweite Area", Numbered(8), 2)}, 25, 80, 1);
  const auto all = Run({keys::kEnter, kAltA, keys::kDown, keys::kDown, keys::kEnter, keys::kDown,
                        keys::kDown, keys::kDown, keys::kEnter});
  int lists = 0;
  // Counts the shots with a list title, at least one for netmail and one for the second area.
  for (const ScreenSnapshot& s : all) lists += HasText(s, "Area: ") ? 1 : 0;
  EXPECT_GE(lists, 2);
  const auto shots = ReaderShots(all);
  // Only the first and the last screen are reader screens; none may appear between chooser and
  // second list.
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(Shown(shots[1]), 5);  // the list started on 2 (last read), three rows down
  EXPECT_EQ(SnapText(shots[1], 2, 1, 17), "╒═ Zweite Area ══"_cp);
  EXPECT_EQ(SnapText(shots[1], 6, 9, 9), "Betreff 5");
  EXPECT_EQ(CurrentArea, 3);
  EXPECT_EQ(CurrentMessage, 5);
}

TEST_F(ReaderTest, ChooserSwitchesAreaToItsLastReadMessage) {
  Install(Numbered(2), {Echo("Zweite Area", Numbered(8), 6)});
  // The first Right goes to message 2, the second past the end into the chooser. The area is
  // entered on its last-read message 6, not on the number left over from netmail.
  const auto shots =
      ReaderShots(Run({keys::kRight, keys::kRight, keys::kDown, keys::kDown, keys::kEnter}));
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(Shown(shots[2]), 6);
  std::string area = "╒═ Zweite Area ══ Letzte #0008 ══ Neue #0002 "_cp;
  EXPECT_EQ(SnapText(shots[2], 2, 1, 80), area + Repeat("═"_cp, 79 - area.size()) + "╗"_cp);
}

// --- positions that the table does not hold ------------------------------------------

TEST_F(ReaderTest, PositionsOutsideTheTableShowPlaceholderOrLastMessage) {
  struct Case {
    const char* what;
    int count;  // records in area 3
    std::vector<int> deleted;
    int lastRead;
    int32_t keptMessage;  // CurrentMessage on entry
    std::vector<std::string> keys;
    std::vector<int> shown;
  };
  // A kept number other than 0 is cut to the table: 9 of 4 shows 4. With 0 the last-read number
  // decides, and there 12 shows the last message, 4, while 5, just one past the end, shows 3. With
  // no message present the placeholder appears under number 0, and Home, End and Left stay on it.
  const Case cases[] = {
      {"empty area, home", 0, {}, 0, 0, {keys::kHome}, {0, 0}},
      {"empty area, end", 0, {}, 0, 0, {keys::kEnd}, {0, 0}},
      {"all deleted, end", 3, {1, 2, 3}, 0, 0, {keys::kEnd}, {0, 0}},
      {"kept number beyond the table", 4, {}, 0, 9, {}, {4}},
      {"kept number beyond an empty table", 0, {}, 0, 9, {}, {0}},
      {"last read beyond the table", 4, {}, 12, 0, {}, {4}},
      {"last read one past the end", 4, {}, 5, 0, {}, {3}},
      {"last read in an empty table", 0, {}, 7, 0, {keys::kLeft}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install({}, {Echo("Echo", Numbered(c.count, c.deleted), c.lastRead)});
    CurrentArea = 3;
    // Set after Install and just before the run, as the reader takes its starting point from here.
    CurrentMessage = c.keptMessage;
    const auto shots = ReaderShots(Run(c.keys));
    std::vector<int> shown;
    for (const ScreenSnapshot& s : shots) shown.push_back(Shown(s));
    EXPECT_EQ(shown, c.shown);
    for (const ScreenSnapshot& s : shots)
      if (Shown(s) == 0) {
        EXPECT_EQ(SnapText(s, 6, 9, 30), "KEINE NACHRICHT IN DIESER AREA");
      }
  }
}

// --- areas that cannot be opened ------------------------------------------------------------

TEST_F(ReaderTest, AnAreaWithoutMemoFileIsRefusedAndTheReaderStays) {
  KitArea broken = Echo("Kaputte Area", Numbered(3));
  Install(Numbered(2), {broken});
  // The memo file can only be removed once Install has written it. The table AREA0003.DBF stays,
  // so just one half of the area is there.
  std::filesystem::remove(MailbaseHostDir(kit) + "AREA0003.DBT");
  ProgramEnd end = EndOf([&] {
    // Right shows message 2, and the second Right opens the chooser. Down, Down, Enter picks the
    // broken area, the next Enter answers the warning, and Left goes from 2 to 1.
    const auto all = Run({keys::kRight, keys::kRight, keys::kDown, keys::kDown, keys::kEnter,
                          keys::kEnter, keys::kLeft});
    bool warned = false;
    for (const ScreenSnapshot& s : all)
      if (HasText(s, "W A R N U N G")) {
        warned = true;
        EXPECT_TRUE(HasText(s, "AREA0003")) << "the box names the file";
      }
    EXPECT_TRUE(warned);
    const auto shots = ReaderShots(all);
    ASSERT_GE(shots.size(), 2u);
    // Back on message 2 as it was before the chooser: nothing the failed
    // open printed is left on the screen.
    EXPECT_EQ(shots[shots.size() - 2].cells, shots[1].cells);
    EXPECT_EQ(Shown(shots.back()), 1);  // Left still walks the netmail area
    EXPECT_EQ(SnapText(shots.back(), 2, 1, 12), "╒═ Netmail ═"_cp);
  });
  // -1 means that the program was not ended by the failed open.
  EXPECT_EQ(end.code, -1) << end.message;
  EXPECT_EQ(CurrentArea, 1);
}

TEST_F(ReaderTest, AnAreaThatCannotBeOpenedOnEntryLeavesTheReader) {
  Install({}, {Echo("Kaputte Area", Numbered(3))});
  std::filesystem::remove(MailbaseHostDir(kit) + "AREA0003.DBF");
  CurrentArea = 3;
  const std::vector<Cell> before = Console.cells;
  ProgramEnd end = EndOf([&] {
    // The keys are pushed by hand because Run would add an Esc: the reader returns right after the
    // warning and would leave it in the queue.
    KeyPush(keys::kEnter);  // the warning's key
    ReadMail();
  });
  EXPECT_EQ(end.code, -1) << end.message;
  // The warning and anything drawn for the reader must be gone again, down to the last cell.
  EXPECT_EQ(Console.cells, before);
  bool warned = false;
  for (const ScreenSnapshot& s : Console.snapshots)
    warned = warned || (HasText(s, "W A R N U N G") && HasText(s, "AREA0003"));
  EXPECT_TRUE(warned);
}

// --- hostile texts --------------------------------------------------------------------

TEST_F(ReaderTest, HostileTextsKeepTheFrame) {
  struct Case {
    const char* what;
    std::string body;
  };
  std::string lfOnly;
  for (int k = 1; k <= 30; ++k) lfOnly += "Zeile " + std::to_string(k) + "\n";
  std::string noEnd(17000, 'x');
  // Puts a CR at 50, 120, 190 and so on, which leaves lines of 50 and then 69 characters.
  for (size_t i = 50; i < noEnd.size(); i += 70) noEnd[i] = '\r';
  std::string controls =
      "A\x1b[H\x07\x1b]0;x\x07\t\x0c\x0e\x0f"
      "B\r";
  const Case cases[] = {
      {"LF only", lfOnly},
      {"long quote chain", std::string(200, '>') + " text\r"},
      {"17000 bytes without end mark", noEnd},
      {"control bytes", controls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KitMessage m = Msg("A", "B", "C", c.body);
    Install({m, Msg("D", "E", "F", "x\r")});
    // After scrolling, End goes to the harmless second message, Left back to the first and Right
    // to the second again, so the frame is checked on fresh drawings as well as on scrolled ones.
    const auto shots = ReaderShots(Run(
        {keys::kDown, keys::kPgDn, keys::kPgDn, keys::kUp, keys::kEnd, keys::kLeft, keys::kRight}));
    ASSERT_FALSE(shots.empty());
    for (const ScreenSnapshot& s : shots) {
      EXPECT_EQ(SnapText(s, 7, 1, 7), "│ Attr:"_cp);
      EXPECT_EQ(SnapText(s, 8, 1, 2), "└─"_cp);
      EXPECT_EQ(SnapText(s, 25, 1, 6), "╞══╡Z:"_cp);
      EXPECT_EQ(SnapText(s, 25, 80, 1), "╡"_cp);
      // Column 80 is the right border: a corner in rows 2 and 8, a line between them. Text that
      // ran too far or moved the cursor up would break it.
      for (int r = 2; r <= 8; ++r)
        EXPECT_EQ(SnapText(s, r, 80, 1), r == 8 ? "╜"_cp : r == 2 ? "╗"_cp : "║"_cp) << r;
    }
  }
}

// --- area actions --------------------------------------------------------------------------

TEST_F(ReaderTest, AreaActionsMenu) {
  struct Case {
    std::vector<std::string> keys;  // inside the menu
    bool notice;
  };
  // The six entries stand in rows 12 to 17 and the first is highlighted on opening, so five Downs
  // reach row 17, the import. The entries marked true put up a notice that waits for one key of
  // its own.
  const Case cases[] = {
      {{keys::kEsc}, false},
      {{keys::kEnter}, false},              // entry 1: break off
      {{keys::kDown, keys::kEnter}, true},  // Renumerieren
      {{"k", keys::kEsc}, false},  // Konfiguration by its letter: the area form, left with Esc
      {{keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter}, true},
  };
  for (const Case& c : cases) {
    Install(Numbered(2));
    std::vector<std::string> keys = {kAltZ};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    if (c.notice) keys.push_back("x");  // the notice's key
    const auto all = Run(keys);
    ASSERT_GE(all.size(), 2u);
    // Shot 0 is the reader waiting for Alt+Z, so shot 1 is the freshly opened menu.
    const ScreenSnapshot& menu = all[1];
    EXPECT_EQ(SnapText(menu, 10, 8, 23), "╒═╡ Area-Aktionen ╞═══╗"_cp);
    EXPECT_EQ(SnapText(menu, 12, 11, 18), "Vorgang ABBRECHEN ");
    EXPECT_EQ(SnapAttr(menu, 12, 11), 15);
    EXPECT_EQ(SnapText(menu, 17, 11, 18), "Importieren (QRX) ");
    EXPECT_EQ(SnapText(menu, 18, 8, 1), "└"_cp);
    bool notice = false;
    for (const ScreenSnapshot& s : all) notice = notice || HasText(s, "noch nicht unter");
    EXPECT_EQ(notice, c.notice);
    // Whatever was opened, menu, notice or form, the reader's screen must end up as it began.
    EXPECT_EQ(all.back().cells, all.front().cells);  // closed again without a trace
  }
}
