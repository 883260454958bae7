// The search: its folding table, the keys in the reader and the message
// list, the hit shown with its line on top and highlighted, the question at
// the end of the area, the notice, the bar with Esc, and the text searched
// as it is shown (converted from UTF-8, control lines hidden by Alt+K).
#include "reader/search.h"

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
#include "reader/controllines.h"
#include "reader/msgbase.h"
#include "reader/reader.h"
#include "storage/areabase.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

namespace {

const std::string kAltS(keytext::kAltS), kF3(keytext::kF3), kShiftF3(keytext::kShiftF3);

KitMessage Msg(std::string subject, std::string body) {
  KitMessage m;
  m.from = "Absender";
  m.to = "Petra Sommer";
  m.subject = std::move(subject);
  m.body = std::move(body);
  m.readMask = 1;
  return m;
}

std::string Filler(int n) {
  std::string body;
  for (int k = 1; k <= n; ++k) body += "Zeile " + std::to_string(k) + "\r";
  return body;
}

class SearchTest : public ::testing::Test {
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
  void Install(std::vector<KitMessage> netmail, std::vector<KitMessage> echo = {}) {
    kit.homeDir = MakeTempDir("search");
    kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
    kit.areas = DefaultAreas();
    kit.areas[0].messages = std::move(netmail);
    kit.areas[0].lastRead = {0, 1};
    KitArea a;
    a.description = "Zeitgeschehen";
    a.name = "ZEIT.GER";
    a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
    a.messages = std::move(echo);
    kit.areas.push_back(a);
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
    CurrentUser = 1;
    CurrentArea = 1;
    AreaCacheValid = false;
  }
  // Runs the reader with the keys and Esc; the shots of the run.
  std::vector<ScreenSnapshot> Run(const std::vector<std::string>& keys) {
    const size_t first = Console.snapshots.size();
    for (const std::string& k : keys) {
      if (k.size() > 2 && k[0] != '0')
        KeyType(k);
      else
        KeyPush(k);
    }
    KeyPush(std::string(keytext::kEsc));
    ReadMail();
    EXPECT_TRUE(Keyboard.queue.empty());
    return std::vector<ScreenSnapshot>(Console.snapshots.begin() + static_cast<long>(first),
                                       Console.snapshots.end());
  }
  KitInstallation kit;
  std::string startDir;
};

int Shown(const ScreenSnapshot& s) {
  return std::stoi(SnapText(s, 3, 14, 4));
}
bool Shows(const ScreenSnapshot& s, std::string_view text) {
  for (int r = 1; r <= s.rows; ++r)
    if (SnapText(s, r, 1, s.cols).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(SearchFolding, MatchesAsTheAreaOrderFolds) {
  struct Case {
    const char* text;   // UTF-8, converted
    const char* query;  // UTF-8, converted and folded
    bool found;
    size_t at, length;
  } cases[] = {
      {"Grüße aus Köln", "köln", true, 10, 4},
      {"Grüße aus Köln", "KÖLN", true, 10, 4},
      {"Grüße aus Köln", "koeln", true, 10, 4},    // ö is OE
      {"GRUESSE AUS KOELN", "Köln", true, 12, 5},  // and OE is ö
      {"Ärger", "aerger", true, 0, 5},
      {"AERGER", "ärger", true, 0, 6},
      {"Übersee", "uebersee", true, 0, 7},
      {"Straße", "STRAßE", true, 0, 6},    // ß matches itself
      {"Straße", "strasse", false, 0, 0},  // but not SS
      {"STRASSE", "straße", false, 0, 0},
      {"Maß und Ziel", "ß", true, 2, 1},
      {"abc", "", false, 0, 0},
      {"É und é", "é", true, 6, 1},  // other letters stay as they are
      {"É und é", "É", true, 0, 1},
  };
  for (const Case& c : cases) {
    size_t at = 99, length = 99;
    const bool found =
        FindFolded(Utf8ToCp437(c.text), SortFolded(Utf8ToCp437(c.query)), at, length);
    EXPECT_EQ(found, c.found) << c.text << " / " << c.query;
    if (c.found && found) {
      EXPECT_EQ(at, c.at) << c.text << " / " << c.query;
      EXPECT_EQ(length, c.length) << c.text << " / " << c.query;
    }
  }
}

TEST_F(SearchTest, AltSFindsTheNextMessageWithItsLineOnTopAndHighlighted) {
  Install({Msg("Erste", "Hallo\r"), Msg("Grüße"_cp, "Text\r"),
           Msg("Dritte", Filler(20) + "Treffen in K" + "ö"_cp + "ln am Rhein\r" + Filler(5)),
           Msg("Vierte", "nichts\r"), Msg("Fuenfte", "KOELN wieder\r")});
  const std::vector<ScreenSnapshot> shots =
      Run({kAltS, "koeln\r", kF3, kShiftF3, kShiftF3, "n", "x"});
  // The waits: the reader, the field (five letters and Enter), the hits 3, 5
  // and 3 again, the question at the start of the area, the notice, the reader.
  ASSERT_EQ(shots.size(), 13u);
  EXPECT_TRUE(Shows(shots[1], "Suchen nach:"));
  const ScreenSnapshot& third = shots[7];
  EXPECT_EQ(Shown(third), 3);
  EXPECT_EQ(SnapText(third, 9, 1, 24), "Treffen in K"_cp + "ö"_cp + "ln am Rhein");
  EXPECT_EQ(SnapText(third, 25, 5, 13), "Z:   21/   27");
  for (int col = 12; col <= 15; ++col) EXPECT_EQ(SnapAttr(third, 9, col), 112) << col;
  EXPECT_EQ(SnapAttr(third, 9, 11), 7);
  EXPECT_EQ(SnapAttr(third, 9, 16), 7);
  const ScreenSnapshot& fifth = shots[8];
  EXPECT_EQ(Shown(fifth), 5);
  EXPECT_EQ(SnapAttr(fifth, 9, 1), 112);
  EXPECT_EQ(Shown(shots[9]), 3);
  // Shift+F3 on 3: the question at the start of the area; "Nein": the notice.
  EXPECT_TRUE(Shows(shots[10], "Anfang der Area erreicht."));
  EXPECT_TRUE(Shows(shots[11], "\"koeln\" nicht gefunden."));
  EXPECT_EQ(Shown(shots[12]), 3);
}

TEST_F(SearchTest, HeaderFieldsAreSearchedAndHighlightedInTheHeader) {
  Install({Msg("Erste", "Hallo\r"), Msg("Grüße aus Köln"_cp, "Text\r")});
  const std::vector<ScreenSnapshot> shots = Run({kAltS, "GRUE"_cp + "ß"_cp + "E\r"});
  // The reader, the field (six letters and Enter), the hit.
  ASSERT_EQ(shots.size(), 9u);
  ASSERT_GE(shots.size(), 2u);
  const ScreenSnapshot& hit = shots.back();
  EXPECT_EQ(Shown(hit), 2);
  EXPECT_EQ(SnapText(hit, 6, 9, 5), "Grüße"_cp);
  for (int col = 9; col <= 13; ++col) EXPECT_EQ(SnapAttr(hit, 6, col), 112) << col;
  EXPECT_EQ(SnapAttr(hit, 6, 14), 30);
}

TEST_F(SearchTest, EndOfTheAreaOffersTheNextAreasAndNotFoundSaysSo) {
  Install({Msg("Erste", "Hallo\r"), Msg("Zweite", "Text\r")},
          {Msg("Echo eins", "nichts\r"), Msg("Echo zwei", "Das Wetter\r")});
  // "j": on into the echo area, where message 2 holds the text.
  std::vector<ScreenSnapshot> shots = Run({kAltS, "wetter\r", "j"});
  EXPECT_TRUE(Shows(shots[shots.size() - 2], "Ende der Area erreicht."));
  EXPECT_EQ(CurrentArea, 3);
  EXPECT_EQ(Shown(shots.back()), 2);
  EXPECT_NE(SnapText(shots.back(), 2, 1, 80).find("Zeitgeschehen"), std::string::npos);
  EXPECT_EQ(SnapText(shots.back(), 9, 5, 6), "Wetter");

  // Not found anywhere: the question, then the notice, and the reader stays.
  CurrentArea = 1;
  CurrentMessage = 1;
  shots = Run({kAltS, "nirgends\r", "j", "x"});
  EXPECT_TRUE(Shows(shots[shots.size() - 2], "\"nirgends\" nicht gefunden."));
  EXPECT_EQ(CurrentArea, 1);
  EXPECT_EQ(Shown(shots.back()), 1);
  EXPECT_EQ(SnapText(shots.back(), 9, 1, 5), "Hallo");

  // "Nein" at the end of the area: the notice at once, area and message stay.
  shots = Run({kAltS, "wetter\r", "n", "x"});
  EXPECT_TRUE(Shows(shots[shots.size() - 2], "nicht gefunden"));
  EXPECT_EQ(CurrentArea, 1);
}

TEST_F(SearchTest, ALongSearchShowsItsBarAndEscStopsIt) {
  std::vector<KitMessage> many;
  for (int k = 1; k <= 100; ++k) many.push_back(Msg("Betreff", "Zeile\r"));
  Install(many);
  Search.barAfterMs = 0;
  const std::vector<ScreenSnapshot> shots = Run({kAltS, "nirgends\r", "\x1b"});
  bool bar = false;
  for (const ScreenSnapshot& s : shots) bar = bar || Shows(s, "Esc bricht die Suche ab.");
  EXPECT_TRUE(bar);
  EXPECT_TRUE(Search.stopped);
  // Stopped: no notice, the reader on its message.
  for (const ScreenSnapshot& s : shots) EXPECT_FALSE(Shows(s, "nicht gefunden"));
  EXPECT_EQ(Shown(shots.back()), 1);
  EXPECT_EQ(CurrentMessage, 1);
}

TEST_F(SearchTest, TextIsSearchedAsTheReaderShowsIt) {
  KitMessage utf8 = Msg("UTF-8",
                        "\x01"
                        "CHRS: UTF-8 4\rGr\xc3\xbc\xc3\x9f"
                        "e\r");
  KitMessage kludge = Msg("Kludge",
                          "\x01"
                          "MSGID: 2:2410/208.7 abcdef12\rText\r");
  Install({Msg("Erste", "Hallo\r"), utf8, kludge});
  // UTF-8 mail is found by what it shows.
  std::vector<ScreenSnapshot> shots = Run({kAltS, "Grüße"_cp + "\r"});
  EXPECT_EQ(Shown(shots.back()), 2);
  // A control line: found while shown, not while Alt+K hides it.
  CurrentMessage = 1;
  shots = Run({kAltS, "abcdef12\r"});
  EXPECT_EQ(Shown(shots.back()), 3);
  CurrentMessage = 1;
  shots = Run({std::string(keytext::kAltK), kAltS, "abcdef12\r", "n", "x"});
  EXPECT_TRUE(Shows(shots[shots.size() - 2], "nicht gefunden"));
  EXPECT_EQ(Shown(shots.back()), 1);
}

// A text that the reader's wrap splits over two lines is found on the line
// where it begins, highlighted up to that line's end.
TEST_F(SearchTest, TextSplitByTheWrapIsFoundOnTheLineWhereItBegins) {
  const std::string words = std::string(70, 'x') + " Treffpunkt Bahnhof um acht\r";
  Install({Msg("Erste", "Hallo\r"), Msg("Zweite", words)});
  const std::vector<ScreenSnapshot> shots = Run({kAltS, "xxxx treffpunkt\r"});
  const ScreenSnapshot& found = shots.back();
  EXPECT_EQ(Shown(found), 2);
  EXPECT_EQ(SnapText(found, 9, 1, 70), std::string(70, 'x'));
  EXPECT_EQ(SnapText(found, 10, 1, 10), "Treffpunkt");
  EXPECT_EQ(SnapAttr(found, 9, 67), 112);
  EXPECT_EQ(SnapAttr(found, 9, 70), 112);
  EXPECT_EQ(SnapAttr(found, 9, 66), 7);
}

TEST_F(SearchTest, TheMessageListSearchesFromItsSelection) {
  Install({Msg("Erste", "Hallo\r"), Msg("Zweite", "Wetter\r"), Msg("Dritte", "Wetter\r")});
  // In the list: Down to message 2, Alt+S finds 3 (after the selection); the
  // reader shows it.
  const std::vector<ScreenSnapshot> shots =
      Run({std::string(keytext::kEnter), std::string(keytext::kDown), kAltS, "wetter\r"});
  EXPECT_TRUE(Shows(shots[3], "Suchen nach:"));
  EXPECT_EQ(Shown(shots.back()), 3);
  EXPECT_EQ(SnapAttr(shots.back(), 9, 1), 112);
}
