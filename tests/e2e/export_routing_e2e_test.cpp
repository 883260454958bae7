// Routing in a real terminal on the demo point with three links: the route
// window shows every routed message with the link it leaves through and waits
// for a key, and ROUTING.LOG holds the nine steps of the table; a waiting
// message that no link covers ends the program before any packet is touched.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/companion.h"
#include "config/config.h"
#include "e2e/export_check.h"
#include "e2e/tmux.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "platform/console.h"
#include "platform/text.h"
#include "storage/fileopen.h"

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The outbound directory (MAILBASE/outgoing) with everything below it, the
// files with their bytes.
std::map<std::string, std::string> OutboundTree(const std::string& dir) {
  std::map<std::string, std::string> files;
  const fs::path base = fs::path(dir) / "MAILBASE";
  if (!fs::exists(base / "outgoing")) return files;
  for (const auto& e : fs::recursive_directory_iterator(base / "outgoing")) {
    const std::string rel = fs::relative(e.path(), base).string();
    files[rel + (e.is_directory() ? "/" : "")] = e.is_regular_file() ? FileText(e.path()) : "";
  }
  return files;
}

std::vector<std::string> OutboundFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& [rel, bytes] : OutboundTree(dir))
    if (!rel.ends_with("/")) out.push_back(rel);
  return out;
}

fs::path RoutingLog(const std::string& dir) {
  for (const auto& e : fs::recursive_directory_iterator(fs::path(dir) / "MAILBASE")) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "ROUTING.LOG") return e.path();
  }
  return {};
}

struct Link {
  std::string name;
  StoredAddress address;  // NetId taken from the boss link
  std::string routing;
};

// Rewrites the links of CONFIG.VLK by the program's own configuration
// routines: the boss link keeps its record (its address and routing text
// replaced when given), the others are added behind it. The AKAs route by
// default only, so that the table comes from the links alone. Gives the
// boss link's system name (32 characters).
std::string WriteLinks(const std::string& dir, const Link& boss, const std::vector<Link>& more) {
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  HomeDir.clear();
  LoadConfig();
  EXPECT_GE(Config.LinkCount, 1);
  const LinkRecord first = Config.Links[0];
  Config.Links.resize(1);
  Config.LinkPhone.resize(1);
  Config.LinkRouting.resize(1);
  if (boss.address.Zone != 0) {
    Config.Links[0].Address = boss.address;
    Config.Links[0].Address.NetId = first.Address.NetId;
  }
  Config.LinkRouting[0] = boss.routing;
  int16_t id = first.LinkId;
  for (const Link& l : more) {
    LinkRecord r = first;
    r.LinkId = ++id;
    r.SystemName = FixedText(l.name, 32);
    r.Address = l.address;
    r.Address.NetId = first.Address.NetId;
    Config.Links.push_back(r);
    Config.LinkPhone.push_back("");
    Config.LinkRouting.push_back(l.routing);
  }
  Config.LinkCount = static_cast<int16_t>(Config.Links.size());
  for (AkaRecord& a : Config.Akas) a.UplinkId = 0;
  EXPECT_TRUE(SaveConfig());
  const std::string name = first.SystemName;
  ResetProcessState();
  ChangeDir(back);
  return name;
}

// The rows of the export and route windows that change from one routed
// message to the next: area, message number and the three route rows.
std::string RouteState(const std::string& screen) {
  std::string state;
  for (int row : {14, 15, 20, 21, 22}) state += ScreenLine(screen, row) + "\n";
  return state;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// One block of ROUTING.LOG: its step text and its entry lines.
struct LogBlock {
  std::string step;
  std::vector<std::string> entries;
};

std::vector<LogBlock> LogBlocks(const std::string& log) {
  std::vector<LogBlock> blocks;
  const std::string rule(78, '-');
  std::vector<std::string> lines = Lines(log);
  size_t i = 0;
  while (i + 2 < lines.size() && lines[i] == rule && lines[i + 2] == rule) {
    LogBlock b;
    const std::string& head = lines[i + 1];
    const size_t paren = head.find(" ( ");
    b.step = head.substr(0, head.find_last_not_of(' ', paren) + 1);
    // The time stands at the next multiple of 14 behind the step text.
    EXPECT_EQ(paren == std::string::npos ? 1u : (paren + 1) % 14, 0u) << head;
    EXPECT_TRUE(head.ends_with(" )")) << head;
    i += 3;
    while (i < lines.size() && !lines[i].empty()) b.entries.push_back(lines[i++]);
    ++i;  // the empty line
    blocks.push_back(b);
  }
  EXPECT_EQ(i, lines.size()) << "text after the last block";
  return blocks;
}

// A log entry line for a key and a target text.
std::string Entry(const std::vector<std::string>& key, const std::string& target) {
  std::string line;
  const char* seps[] = {":", "/", ".", " -> "};
  for (size_t k = 0; k < 4; ++k) {
    std::string field = " " + (k < key.size() ? key[k] : std::string("*"));
    field.resize(7, ' ');
    line += field + seps[k];
  }
  return line + target;
}

}  // namespace

TEST(ExportRoutingE2E, ThreeLinksShowEachRouteWaitForAKeyAndLogTheTable) {
  const std::string dir = MakeDemoPoint("e2e-export-routing");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  const std::string boss = WriteLinks(
      dir, {"", {}, "2:2410/*"},
      {{"Amerika", {0, 1, 105, 6, 0}, "1:* *"}, {"Bonn", {0, 2, 2411, 15, 0}, "2:2410/315.*"}});
  const std::string amerika = FixedText("Amerika", 32);
  const std::string bonn = FixedText("Bonn", 32);
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ChooseExport(s);

  // Every routed message: its rows as shown while the key is awaited.
  std::vector<std::string> shown;
  std::string last;
  for (int k = 0; k < 60; ++k) {
    ASSERT_TRUE(WaitScreen(
        s,
        [&](const std::string& sc) {
          if (sc.find("INTRACT") == std::string::npos) return true;
          return sc.find("<Taste>") != std::string::npos && RouteState(sc) != last;
        },
        &screen))
        << screen;
    if (screen.find("INTRACT") == std::string::npos) break;
    last = RouteState(screen);
    shown.push_back(last);
    SendKeys(s, "x", true);
  }
  ASSERT_TRUE(WaitFor(s, "Geschriebene Nachrichten zum Versenden vorbereiten", &screen)) << screen;
  EXPECT_EQ(screen.find("Velko! EXPORT"), std::string::npos) << screen;

  // Each routed message names its route address (the recipient of a
  // netmail, the area address of an echomail, which the demo point's areas
  // take from different AKAs) and the link that address leads to: net 2410
  // over the boss except 2:2410/315 and net 2411 over Bonn, zone 1 (nothing
  // waiting there) over Amerika.
  const auto linkFor = [&](const std::string& address) {
    if (address.rfind("1:", 0) == 0) return amerika;
    if (address.rfind("2:2410/315.", 0) == 0 || address.rfind("2:2411/", 0) == 0) return bonn;
    if (address.rfind("2:2410/", 0) == 0) return boss;
    return std::string("?");
  };
  ASSERT_GE(shown.size(), 3u);
  std::map<std::string, int> routes;
  bool treffen = false;
  for (const std::string& state : shown) {
    SCOPED_TRACE(state);
    const std::vector<std::string> rows = [&] {
      std::vector<std::string> r;
      std::stringstream in(state);
      for (std::string line; std::getline(in, line);) r.push_back(line);
      return r;
    }();
    ASSERT_EQ(rows.size(), 5u);
    const size_t at = rows[4].find("Route (");
    ASSERT_NE(at, std::string::npos);
    const std::string address = rows[4].substr(at + 7, rows[4].find(')', at) - at - 7);
    const bool netmail = rows[3].find("NETMAIL: ") != std::string::npos;
    // Netmail shows the recipient's address behind the name, echomail the
    // area address as the sender's.
    const std::string shownAddress =
        netmail ? rows[2].substr(rows[2].rfind('(') + 1) : rows[2].substr(rows[2].find('(') + 1);
    EXPECT_EQ(shownAddress.substr(0, shownAddress.find(')')), address);
    std::string route = "Route (" + address + ") -> " + linkFor(address);
    EXPECT_NE(rows[4].find(route), std::string::npos);
    EXPECT_NE(rows[4].find("<Taste>"), std::string::npos);
    ++routes[linkFor(address)];
    if (rows[3].find("NETMAIL: Treffen im Juni") != std::string::npos) {
      treffen = true;
      EXPECT_EQ(address, "2:2410/315.2");
    }
  }
  EXPECT_TRUE(treffen);
  EXPECT_GE(routes[boss], 1);
  EXPECT_GE(routes[bonn], 2);
  EXPECT_EQ(routes.count(amerika), 0u);
  // One packet for the boss, one for Bonn.
  EXPECT_EQ(OutboundFiles(dir).size(), 2u);

  // ROUTING.LOG: the nine steps in their order; the patterns marked with "!"
  // after they are read in, the final table reduced to what routes
  // differently.
  const fs::path logPath = RoutingLog(dir);
  ASSERT_FALSE(logPath.empty());
  EXPECT_EQ(logPath.parent_path().filename().string(), "INCOMING");
  const std::vector<LogBlock> blocks = LogBlocks(FileText(logPath));
  std::vector<std::string> steps;
  for (const LogBlock& b : blocks) steps.push_back(b.step);
  EXPECT_EQ(steps, (std::vector<std::string>{"AKA eingebunden", "BOSSe eingebunden", "Komprimiert",
                                             "ROUTE-INFO eingebunden", "Komprimiert", "Sortiert",
                                             "Reduziert", "Komprimiert", "Sortiert"}));
  ASSERT_EQ(blocks.size(), 9u);
  EXPECT_TRUE(blocks[0].entries.empty());  // the AKAs route by default only
  const auto has = [](const LogBlock& b, const std::string& line) {
    for (const std::string& e : b.entries)
      if (e == line) return true;
    return false;
  };
  // Zone 2 is claimed by the boss and by Bonn: deleted.
  EXPECT_TRUE(has(blocks[1], Entry({"2"}, "<deleted>")));
  EXPECT_TRUE(has(blocks[3], Entry({"2", "2410"}, boss + "!")));
  EXPECT_TRUE(has(blocks[3], Entry({"2", "2410", "315"}, bonn + "!")));
  EXPECT_TRUE(has(blocks[3], Entry({"1"}, amerika + "!")));
  // (2, 2410) keeps what it covers, since 2:2410/315 leaves another way.
  EXPECT_TRUE(has(blocks[6], Entry({"2", "2410", "208", "0"}, "<deleted>")));
  EXPECT_TRUE(has(blocks[6], Entry({"2", "2411", "15"}, "<deleted>")));
  // In byte order: 315 (3B 01) before 208 (D0 00).
  const std::vector<std::string> final = {
      Entry({"1"}, amerika),
      Entry({"2", "2410"}, boss),
      Entry({"2", "2410", "315"}, bonn),
      Entry({"2", "2410", "208"}, boss),
      Entry({"2", "2411"}, bonn),
  };
  EXPECT_EQ(blocks[8].entries, final);

  SendKeys(s, "Escape");
  StopTmux(s);
  fs::remove_all(dir);
}

TEST(ExportRoutingE2E, AWaitingMessageWithoutRouteEndsTheProgramAndLeavesTheOutbound) {
  const std::string dir = MakeDemoPoint("e2e-export-routing");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  // Three links, none of them covers net 2410 and no default route: the
  // first waiting netmail (to 2:2410/208) has no uplink.
  WriteLinks(dir, {"", {0, 2, 2400, 1, 0}, ""},
             {{"Amerika", {0, 1, 105, 6, 0}, "1:*"}, {"Bonn", {0, 2, 2411, 15, 0}, ""}});
  // The outbound holds mail from before: a packet and a point directory.
  fs::create_directories(fs::path(dir) / "MAILBASE/outgoing/09620001.pnt");
  std::ofstream(fs::path(dir) / "MAILBASE/outgoing/09620190.out", std::ios::binary)
      << std::string("\x10\x00\x20\x00 frueheres Paket", 20) << std::string(2, '\0');
  std::ofstream(fs::path(dir) / "MAILBASE/outgoing/09620001.pnt/00000007.out", std::ios::binary)
      << "Punktpaket";
  const std::map<std::string, std::string> before = OutboundTree(dir);
  ASSERT_EQ(OutboundFiles(dir).size(), 2u);
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ChooseExport(s);
  EXPECT_EQ(WaitExit(s, &screen), 1) << screen;
  EXPECT_NE(screen.find("FEHLER: Kein passender Uplink gefunden!: end 1"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("<Taste>"), std::string::npos) << screen;
  const std::map<std::string, std::string> after = OutboundTree(dir);
  for (const auto& [name, bytes] : after) EXPECT_EQ(before.count(name), 1u) << "new: " << name;
  for (const auto& [name, bytes] : before) {
    ASSERT_EQ(after.count(name), 1u) << "gone: " << name;
    EXPECT_TRUE(after.at(name) == bytes) << "changed: " << name;
  }
  // The table was built all the same.
  EXPECT_FALSE(RoutingLog(dir).empty());
  StopTmux(s);
  fs::remove_all(dir);
}
