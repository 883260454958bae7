// The export in a real terminal on the demo point: "Exportieren" packs the
// waiting mail into a packet with a lower-case name and gives the menu back;
// exporting again adds nothing; with two links the export and route windows
// show each routed message and wait for a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The files below the outbound directory, by their path inside it.
std::vector<std::string> OutboundFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir + "/MAILBASE"))
    if (e.is_regular_file()) {
      std::string rel = fs::relative(e.path(), dir + "/MAILBASE").string();
      if (rel.rfind("outgoing", 0) == 0 || rel.rfind("OUTGOING", 0) == 0) out.push_back(rel);
    }
  return out;
}

void Quit(const TmuxSession& s) {
  std::string screen;
  EXPECT_TRUE(QuitVelko(s, &screen)) << screen;
}

// Waits until the outbound holds a file.
bool WaitUntilFiles(const std::string& dir) {
  for (int i = 0; i < 500; ++i) {
    if (!OutboundFiles(dir).empty()) return true;
    std::system("sleep 0.02");
  }
  return false;
}

// A second link (zone 1) beside the boss node, and a default route over the
// boss, written into CONFIG.VLK by the program's own configuration routines.
void AddSecondLink(const std::string& dir) {
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  HomeDir.clear();
  LoadConfig();
  ASSERT_GE(Config.LinkCount, 1);
  LinkRecord second = Config.Links[0];
  second.LinkId = static_cast<int16_t>(Config.Links[0].LinkId + 1);
  second.SystemName = FixedText("Amerika", 32);
  second.Address = StoredAddress{Config.Links[0].Address.NetId, 1, 105, 6, 0};
  Config.Links.push_back(second);
  Config.LinkPhone.push_back("");
  Config.LinkRouting.push_back("");
  Config.LinkRouting[0] = "*";
  Config.LinkCount = static_cast<int16_t>(Config.Links.size());
  ASSERT_TRUE(SaveConfig());
  ResetProcessState();
  ChangeDir(back);
}

}  // namespace

TEST(ExportE2E, DemoPointExportsOnceIntoALowerCasePacket) {
  const std::string dir = MakeDemoPoint("e2e-export-demo");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ChooseExport(s);
  // One link: the export runs through without a key; its summary names the
  // packet, and a key gives the menu back.
  ASSERT_TRUE(WaitUntilFiles(dir)) << Capture(s);
  const std::string summary = CloseExportSummary(s);
  EXPECT_NE(summary.find("Nachricht(en) exportiert:"), std::string::npos) << summary;
  EXPECT_EQ(Capture(s).find("Velko! EXPORT"), std::string::npos);

  std::vector<std::string> files = OutboundFiles(dir);
  ASSERT_EQ(files.size(), 1u);
  const std::string& packet = files[0];
  EXPECT_NE(summary.find(fs::path(packet).filename().string()), std::string::npos) << summary;
  for (char c : packet) EXPECT_FALSE(c >= 'A' && c <= 'Z') << packet;
  const std::string once = FileText(dir + "/MAILBASE/" + packet);
  EXPECT_GT(once.size(), 60u);
  EXPECT_NE(once.find("AREA:C.PROG.GER\r"), std::string::npos);

  // Exporting again: the journal knows every message; the packet stays as it is.
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "stehen schon im Exportjournal", &screen)) << screen;
  SendKeys(s, "x", true);
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& sc) { return sc.find("Exportjournal") == std::string::npos; },
      &screen))
      << screen;
  EXPECT_EQ(FileText(dir + "/MAILBASE/" + packet), once);
  EXPECT_EQ(OutboundFiles(dir), files);
  Quit(s);
  StopTmux(s);
  fs::remove_all(dir);
}

// With a second link every routed message is shown in the route window under
// the export window, and the export waits for a key.
TEST(ExportE2E, SeveralLinksShowTheExportAndRouteWindows) {
  const std::string dir = MakeDemoPoint("e2e-export-demo");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  AddSecondLink(dir);
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ChooseExport(s);
  ASSERT_TRUE(WaitFor(s, "<Taste>", &screen)) << screen;
  EXPECT_NE(ScreenLine(screen, 12).find("Velko! EXPORT"), std::string::npos) << screen;
  EXPECT_NE(ScreenLine(screen, 12).find("╡"), std::string::npos) << screen;
  EXPECT_NE(ScreenLine(screen, 12).find("╞"), std::string::npos) << screen;
  EXPECT_NE(ScreenLine(screen, 14).find("BEREICH NETMAIL"), std::string::npos) << screen;
  EXPECT_NE(ScreenLine(screen, 15).find("Nachricht"), std::string::npos) << screen;
  EXPECT_NE(ScreenLine(screen, 15).find("█"), std::string::npos) << screen;  // message bar
  EXPECT_NE(ScreenLine(screen, 19).find("INTRACT"), std::string::npos) << screen;
  EXPECT_NE(ScreenLine(screen, 20).find("Petra Sommer ("), std::string::npos) << screen;
  EXPECT_NE(ScreenLine(screen, 21).find("NETMAIL: "), std::string::npos) << screen;
  EXPECT_NE(ScreenLine(screen, 22).find("Route ("), std::string::npos) << screen;
  // One key per routed message, until both windows are gone.
  int keys = 0;
  for (; keys < 40; ++keys) {
    if (!WaitScreen(
            s, [](const std::string& sc) { return sc.find("<Taste>") != std::string::npos; },
            &screen, 3))
      break;
    SendKeys(s, "x", true);
    WaitScreen(
        s, [](const std::string& sc) { return sc.find("<Taste>") == std::string::npos; }, &screen,
        1);
  }
  EXPECT_GE(keys, 2);
  ASSERT_TRUE(WaitFor(s, "Geschriebene Nachrichten zum Versenden vorbereiten", &screen)) << screen;
  EXPECT_EQ(screen.find("INTRACT"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Velko! EXPORT"), std::string::npos) << screen;
  EXPECT_FALSE(OutboundFiles(dir).empty());
  for (const std::string& f : OutboundFiles(dir))
    for (char c : f) EXPECT_FALSE(c >= 'A' && c <= 'Z') << f;
  Quit(s);
  StopTmux(s);
  fs::remove_all(dir);
}
