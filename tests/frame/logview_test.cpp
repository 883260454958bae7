// The log viewer: the route explanation against the routing cases of the
// routing table's tests (each probe address answered from the case's own
// expected table, not from the program), the packet file, the search over
// the log's lines and the window's keys.
#include "frame/logview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "export/routing.h"
#include "export/routing_cases.h"
#include "fido/address.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "ui/windows.h"

using namespace routing_cases;

namespace {

class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    startDir = std::filesystem::current_path().string();
    dir = MakeTempDir("logview");
    ChangeDir(dir);
    Config.MessageBaseDir = ".";
    Config.MailerType = 2;
    ConsoleStart(DisplayKind::Headless, 25, 80);
    ConsoleEnterFullScreen();
  }
  void TearDown() override {
    ResetProcessState();
    ChangeDir(startDir);
    std::filesystem::remove_all(dir);
  }
  std::string startDir, dir;
};

// The line of the explanation that begins with the label.
std::string FactOf(const std::vector<std::string>& facts, std::string_view label) {
  for (const std::string& f : facts)
    if (f.rfind(std::string(label), 0) == 0) return f.substr(15);
  return "(no " + std::string(label) + ")";
}

std::string KeyText(const std::vector<int>& n) {
  std::string text = std::to_string(n[0]) + ":";
  if (n.size() == 1) return text + "*";
  text += std::to_string(n[1]) + "/";
  if (n.size() == 2) return text + "*";
  text += std::to_string(n[2]) + ".";
  if (n.size() == 3) return text + "*";
  return text + std::to_string(n[3]);
}

bool Covers(const std::vector<int>& key, const std::vector<int>& address) {
  for (size_t i = 0; i < key.size(); ++i)
    if (key[i] != address[i]) return false;
  return true;
}

}  // namespace

TEST_F(LogViewTest, RouteOfEveryProbeAddressFollowsTheCasesTable) {
  for (const GenerationCase& c : GenerationCases()) {
    SCOPED_TRACE(c.what);
    SetUp();
    SetAkas(c.akas);
    SetLinks(c.links);
    // Probes: every link's and AKA's address, a point below each link, and
    // addresses no key was made for.
    std::vector<std::vector<int>> probes = {
        {2, 999, 1, 0}, {3, 1, 1, 0}, {4, 10, 5, 0}, {1, 1, 1, 0}, {7, 7, 7, 7}};
    for (const LinkSpec& l : c.links) {
      probes.push_back({l.zone, l.net, l.node, l.point});
      probes.push_back({l.zone, l.net, l.node, 7});
    }
    for (const AkaSpec& a : c.akas) probes.push_back({a.zone, a.net, a.node, a.point});
    for (const std::vector<int>& p : probes) {
      const std::string address = FormatAddress(p[0], p[1], p[2], p[3]);
      SCOPED_TRACE(address);
      const std::vector<std::string> facts = RouteExplanation(address);
      EXPECT_EQ(FactOf(facts, "Adresse"), address);
      const std::string via = FactOf(facts, "Ausgang über"_cp);
      const std::string why = FactOf(facts, "Grund");
      if (c.links.size() == 1) {
        EXPECT_EQ(via, c.links[0].name + " (" +
                           FormatAddress(c.links[0].zone, c.links[0].net, c.links[0].node,
                                         c.links[0].point) +
                           ")");
        EXPECT_EQ(why, "der einzige Link: alle Post geht über ihn"_cp);
        continue;
      }
      // The longest key of the expected table that covers the address.
      const Row* best = nullptr;
      for (const Row& r : c.table)
        if (Covers(r.first, p) && (best == nullptr || r.first.size() > best->first.size()))
          best = &r;
      const int target = best != nullptr ? best->second : c.defaultRoute;
      if (target == 0) {
        EXPECT_EQ(via, "keinen");
        continue;
      }
      const LinkSpec* link = nullptr;
      for (const LinkSpec& l : c.links)
        if (l.id == target) link = &l;
      ASSERT_NE(link, nullptr);
      EXPECT_EQ(via.substr(0, link->name.size() + 2), link->name + " (");
      const std::string origin = FactOf(facts, "Herkunft");
      if (best == nullptr) {
        EXPECT_EQ(why, "Default-Route \"*\"");
        EXPECT_EQ(origin, "Routing-Override von " + link->name);
        continue;
      }
      const std::string key = KeyText(best->first);
      EXPECT_EQ(why, "Schlüssel "_cp + key);
      // A key a pattern wrote names the pattern; the automatic keys name the
      // link or AKA they came from.
      const bool fromPattern =
          (" " + link->routing + " ").find(" " + key + " ") != std::string::npos;
      if (fromPattern)
        EXPECT_EQ(origin, "Pattern \"" + key + "\" im Routing-Override von " + link->name);
      else
        EXPECT_TRUE(origin.rfind("Adresse des Links ", 0) == 0 || origin.rfind("AKA ", 0) == 0)
            << origin;
    }
  }
}

TEST_F(LogViewTest, NamesTheOriginOfAnAkaKeyAndThePacketFile) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}, {2, "B", 1, 105, 6, 0, ""}});
  SetAkas({{21, 100, 3, 7, 2}});
  const std::vector<std::string> facts = RouteExplanation("21:100/3.0");
  EXPECT_EQ(FactOf(facts, "Ausgang über"_cp), "B (1:105/6.0)");
  EXPECT_EQ(FactOf(facts, "Grund"), "Schlüssel 21:*"_cp);
  EXPECT_EQ(FactOf(facts, "Herkunft"), "AKA 21:100/3.7");
  // B lies outside the first link's zone: its zone directory.
  EXPECT_EQ(FactOf(facts, "Paketdatei"), "outgoing.001\\00690006.out");
  EXPECT_EQ(FactOf(RouteExplanation("2:240/5"), "Paketdatei"), "outgoing\\00f00005.out");
  Config.MailerType = 1;
  EXPECT_EQ(FactOf(RouteExplanation("2:240/5"), "Paketdatei"), "outgoing\\0207n005.qxt");
}

TEST_F(LogViewTest, NoRouteSaysTheExportWouldStop) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}, {2, "B", 2, 2410, 3, 0, ""}});
  const std::vector<std::string> facts = RouteExplanation("1:1/1");
  EXPECT_EQ(FactOf(facts, "Ausgang über"_cp), "keinen");
  EXPECT_NE(FactOf(facts, "Paketdatei").find("Kein passender Uplink gefunden!"), std::string::npos);
  SetLinks({});
  EXPECT_EQ(FactOf(RouteExplanation("2:240/5"), "Ausgang über"_cp),
            "keinen: es ist kein Link eingetragen");
}

TEST_F(LogViewTest, SearchFoldsAsTheAreaOrderDoes) {
  const std::vector<std::string> lines = {
      "Erste Zeile", "Grüße aus Köln"_cp, "GRUESSE AUS KOELN", "Straße"_cp, "STRASSE", "ende",
  };
  struct Case {
    const char* text;
    int from;
    bool forward;
    int line;
    size_t at, length;
  } cases[] = {
      {"köln", 0, true, 1, 10, 4},   // ö matches ö
      {"KOELN", 0, true, 1, 10, 4},  // OE matches ö: the area order folds ö to OE
      {"grüsse", 0, true, 2, 0, 7},  // ü matches UE, but ß is not SS
      {"ß", 0, true, 1, 3, 1},       // ß only matches itself
      {"ß", 2, true, 3, 4, 1},      {"strasse", 0, true, 4, 0, 7},
      {"ZEILE", 0, true, 0, 6, 5},   // small and capital letters
      {"köln", 2, true, 2, 12, 5},   // from a later line on
      {"köln", 1, false, 1, 10, 4},  // backwards from line 1
      {"köln", 0, false, -1, 0, 0}, {"nirgends", 0, true, -1, 0, 0},
  };
  for (const Case& c : cases) {
    size_t at = 99, length = 99;
    const std::string text = Utf8ToCp437(c.text);
    const int line = FindInLines(lines, text, c.from, c.forward, at, length);
    EXPECT_EQ(line, c.line) << c.text;
    if (c.line >= 0) {
      EXPECT_EQ(at, c.at) << c.text;
      EXPECT_EQ(length, c.length) << c.text;
    }
  }
}

TEST_F(LogViewTest, WindowShowsTheLogSearchesAndExplainsARoute) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}, {2, "B", 1, 105, 6, 0, "2:*"}});
  MatchRoute(2, 240, 5, 0);  // the log of a generation, as after an export
  PaintDesktop();
  ConsoleSnapshot();
  const ScreenSnapshot before = Console.snapshots.back();
  for (const std::string& k :
       {std::string("0\x1f"), std::string("ROUTE-INFO\r"), std::string("0="), std::string("x"),
        std::string("0\x13"), std::string("2:240/5\r"), std::string("x"), std::string("0;"),
        std::string("\x1b"), std::string("\x1b")})
    if (k.size() > 2 && k[0] != '0')
      KeyType(k);
    else
      KeyPush(k);
  const size_t first = Console.snapshots.size();
  ShowRoutingLog();
  std::vector<ScreenSnapshot> shots(Console.snapshots.begin() + static_cast<long>(first),
                                    Console.snapshots.end());
  auto shows = [](const ScreenSnapshot& s, std::string_view text) {
    for (int r = 1; r <= s.rows; ++r)
      if (SnapText(s, r, 1, s.cols).find(text) != std::string::npos) return true;
    return false;
  };
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(SnapText(shots[0], 2, 1, 19), "╒═╡ ROUTING.LOG ╞══"_cp);
  EXPECT_EQ(SnapText(shots[0], 3, 2, 10), "----------");
  EXPECT_EQ(SnapText(shots[0], 4, 2, 15), "AKA eingebunden");
  // Alt+S asks, Enter finds the first block after "ROUTE-INFO" at the top, highlighted.
  bool asked = false, found = false, explained = false, helped = false;
  for (const ScreenSnapshot& s : shots) {
    asked = asked || shows(s, "Suchen nach:");
    if (SnapText(s, 3, 2, 22) == "ROUTE-INFO eingebunden") {
      if (!found) {
        found = true;
        EXPECT_EQ(SnapAttr(s, 3, 2), 112);
        EXPECT_EQ(SnapAttr(s, 3, 12), 23);
      }
    }
    if (shows(s, "Schlüssel 2:240/*"_cp) && shows(s, "Adresse des Links A") &&
        shows(s, "outgoing\\00f00005.out"))
      explained = true;
    if (shows(s, "Tasten: Log-Datei")) helped = true;
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(found);
  EXPECT_TRUE(explained);
  EXPECT_TRUE(helped);
  // F3 finds no second block named so: the notice, and the window stays.
  bool notFound = false;
  for (const ScreenSnapshot& s : shots) notFound = notFound || shows(s, "nicht gefunden");
  EXPECT_TRUE(notFound);
  EXPECT_TRUE(Keyboard.queue.empty());
  ConsoleSnapshot();
  const ScreenSnapshot after = Console.snapshots.back();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(SnapText(after, r, 1, 80), SnapText(before, r, 1, 80));
}
