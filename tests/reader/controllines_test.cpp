// Alt+K in the reader: control paragraphs (0x01 lines and SEEN-BY) hidden
// and shown again; the line counter and paging follow what is shown, the
// choice holds for the session, and everything is shown at the start.
#include "reader/controllines.h"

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
#include "reader/msgbase.h"
#include "reader/reader.h"
#include "storage/areabase.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

namespace {

const std::string kAltK(keytext::kAltK);

class ControlLinesTest : public ::testing::Test {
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
  void Install(const std::string& body) {
    kit.homeDir = MakeTempDir("controllines");
    kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
    kit.areas = DefaultAreas();
    KitMessage m;
    m.from = "Absender";
    m.to = "Petra Sommer";
    m.subject = "Kludges";
    m.body = body;
    kit.areas[0].messages = {m};
    kit.areas[0].lastRead = {0, 1};
    WriteInstallation(kit);
    ChangeDir(kit.homeDir);
    Config.MessageBaseDir = ".";
    ConsoleStart(DisplayKind::Headless, 25, 80);
    MeasureConsole();
    ConsoleEnterFullScreen();
    CurrentUser = 1;
    CurrentArea = 1;
    AreaCacheValid = false;
  }
  std::vector<ScreenSnapshot> Run(std::vector<std::string> keys) {
    keys.push_back(std::string(keytext::kEsc));
    const size_t first = Console.snapshots.size();
    for (const std::string& k : keys) KeyPush(k);
    ReadMail();
    EXPECT_TRUE(Keyboard.queue.empty());
    return std::vector<ScreenSnapshot>(Console.snapshots.begin() + static_cast<long>(first),
                                       Console.snapshots.end());
  }
  KitInstallation kit;
  std::string startDir;
};

std::string Row(const ScreenSnapshot& s, int row, int length = 20) {
  return SnapText(s, row, 1, length);
}
std::string Counter(const ScreenSnapshot& s) {
  return SnapText(s, 25, 1, 18);
}

// Control lines around two lines of text, and a long SEEN-BY paragraph that
// takes two display lines.
std::string Body() {
  std::string seenBy = "SEEN-BY:";
  for (int k = 0; k < 14; ++k) seenBy += " 2410/" + std::to_string(100 + k);
  return "\x01MSGID: 2:2410/208.7 12345678\r\x01PID: Test\rHallo Petra,\rzweite Zeile\r" + seenBy +
         "\r\x01PATH: 2410/208\r";
}

}  // namespace

TEST_F(ControlLinesTest, AltKHidesAndShowsTheControlParagraphs) {
  Install(Body());
  const std::vector<ScreenSnapshot> shots = Run({kAltK, kAltK});
  ASSERT_EQ(shots.size(), 3u);
  // At the start everything is shown: MSGID first, in the control colour.
  EXPECT_EQ(SnapText(shots[0], 9, 1, 6), "MSGID:");
  EXPECT_EQ(SnapAttr(shots[0], 9, 1), 30);
  EXPECT_EQ(Counter(shots[0]), "╞══╡Z:    1/    8╞"_cp);
  // Hidden: the text lines alone, the counter counts them.
  EXPECT_EQ(Row(shots[1], 9, 12), "Hallo Petra,");
  EXPECT_EQ(Row(shots[1], 10, 12), "zweite Zeile");
  EXPECT_EQ(Row(shots[1], 11, 20), std::string(20, ' '));
  EXPECT_EQ(Counter(shots[1]), "╞══╡Z:    1/    3╞"_cp);  // the empty last line stays
  // Shown again, the text stays where it was: "Hallo Petra," on top.
  EXPECT_EQ(Row(shots[2], 9, 12), "Hallo Petra,");
  EXPECT_EQ(Counter(shots[2]), "╞══╡Z:    3/    8╞"_cp);
}

TEST_F(ControlLinesTest, ChoiceHoldsForTheSessionAndPagingFollowsIt) {
  std::string body;
  for (int k = 1; k <= 40; ++k)
    body += "\x01KLUDGE " + std::to_string(k) + "\rZeile " + std::to_string(k) + "\r";
  Install(body);
  Run({kAltK});
  EXPECT_TRUE(ControlLines.hidden);
  // A new entry of the reader starts hidden; PgDn pages over shown lines only.
  const std::vector<ScreenSnapshot> shots =
      Run({std::string(keytext::kPgDn), std::string(keytext::kEnd)});
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(Row(shots[0], 9, 7), "Zeile 1");
  EXPECT_EQ(Row(shots[0], 10, 7), "Zeile 2");
  EXPECT_EQ(SnapText(shots[0], 25, 5, 13), "Z:    1/   41");
  EXPECT_EQ(Row(shots[1], 9, 8), "Zeile 16");  // 15 rows a page
  // Down stops one line before the end, as without Alt+K.
  std::vector<std::string> downs(60, std::string(keytext::kDown));
  const std::vector<ScreenSnapshot> down = Run(downs);
  EXPECT_EQ(SnapText(down.back(), 25, 5, 13), "Z:   40/   41");
  EXPECT_EQ(Row(down.back(), 9, 8), "Zeile 40");
  ResetControlLines();
  EXPECT_FALSE(ControlLines.hidden);
}

TEST_F(ControlLinesTest, OnlyParagraphsThatBeginWithAControlByteOrSeenByAreControlLines) {
  Install("Text mit \x01 mitten drin\rSEEN-BY: 2410/1\r \x01eingerückt\rKein SEEN-BY: hier\r");
  CurrentMessage = 1;
  ASSERT_TRUE(OpenArea());
  ReadMessage(CurrentMessage, CurrentMsg);
  MsgBase.body = ShownBody(CurrentMsg);
  MsgBase.lines = BuildDisplayLines(MsgBase.body, ScreenCols);
  ASSERT_GE(MsgBase.lines.lineCount, 4);
  EXPECT_FALSE(IsControlLine(1));
  EXPECT_TRUE(IsControlLine(2));
  EXPECT_FALSE(IsControlLine(3));
  EXPECT_FALSE(IsControlLine(4));
}
