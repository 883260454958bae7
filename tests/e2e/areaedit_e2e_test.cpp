// The area editor in a real terminal on the demo point: the list, the form of
// an echomail area, " Speichern " with its notice, the stored values shown
// again, and the companion's tables and the configuration left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "e2e/tmux.h"
#include "kit/companion.h"

namespace {
// A checksum of every file of the installation but Velko's own area cache,
// which the list may build when it does not fit the table.
std::map<std::string, size_t> Checksums(const std::string& dir) {
  std::map<std::string, size_t> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "areabase.vlk") continue;
    out[e.path().string()] = std::hash<std::string>{}(ReadHostFile(e.path().string()));
  }
  return out;
}

std::string Line(const std::string& screen, int row) {
  return ScreenLine(screen, row);
}
}  // namespace

TEST(AreaEditE2E, FormNoticeAndCompanionTablesUnchanged) {
  const std::string dir = MakeDemoPoint("e2e-areaedit");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  const auto before = Checksums(dir);
  ASSERT_FALSE(before.empty());
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;

  // Config > Areas konfigurieren.
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  SendKeys(s, "Down");
  ASSERT_TRUE(WaitFor(s, "Areas konfigurieren", &screen)) << screen;
  SendKeys(s, "Down");
  ASSERT_TRUE(WaitFor(s, "Areas erzeugen", &screen)) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Auswahl einer Area", &screen)) << screen;
  EXPECT_EQ(Line(screen, 25),
            " Anwählen mit [Enter], Löschen mit [ENTF], Erzeugen mit [EINFG], Ende mit [ESC]");
  EXPECT_NE(Line(screen, 12).find("│ Netmail                             ║"), std::string::npos)
      << screen;
  EXPECT_NE(Line(screen, 14).find("C-Programmierung (deutsch)"), std::string::npos) << screen;

  // Del: the notice, then the list again.
  SendKeys(s, "DC");
  ASSERT_TRUE(WaitFor(s, "noch nicht unterstützt", &screen)) << screen;
  SendKeys(s, "x", true);
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("noch nicht") == std::string::npos; },
      &screen))
      << screen;

  // The form of "C-Programmierung (deutsch)".
  SendKeys(s, "Down");
  SendKeys(s, "Down");
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Kenndaten der Area", &screen)) << screen;
  ASSERT_TRUE(WaitFor(s, "Bitte editieren Sie nun die Daten dieser Area.", &screen)) << screen;
  EXPECT_NE(Line(screen, 12).find("Bezeichnung der Area   : C-Programmierung (deutsch)"),
            std::string::npos)
      << screen;
  EXPECT_NE(Line(screen, 13).find("Kennung der Area       : C.PROG.GER"), std::string::npos)
      << screen;
  EXPECT_NE(Line(screen, 15).find("Anzahl         minimal :  100"), std::string::npos) << screen;
  EXPECT_NE(Line(screen, 15).find("maximal :  500"), std::string::npos) << screen;
  EXPECT_NE(Line(screen, 16).find("Alter          minimal :   14"), std::string::npos) << screen;
  const std::string uplink = Line(screen, 18);
  EXPECT_TRUE(uplink.find("Exportieren            :") != std::string::npos ||
              uplink.find("Uplink                 :") != std::string::npos)
      << screen;
  EXPECT_NE(Line(screen, 20).find("Origin: Sommers Schreibstube"), std::string::npos) << screen;

  // A changed description, then " Speichern ": the notice.
  SendKeys(s, "End");
  SendKeys(s, " XYZ", true);
  ASSERT_TRUE(WaitFor(s, "(deutsch) XYZ", &screen)) << screen;
  SendKeys(s, "PageDown");
  ASSERT_TRUE(WaitFor(s, "Und nun?", &screen)) << screen;
  SendKeys(s, "s", true);
  ASSERT_TRUE(WaitFor(s, "noch nicht unterstützt", &screen)) << screen;
  SendKeys(s, "x", true);
  ASSERT_TRUE(WaitFor(s, "Auswahl einer Area", &screen)) << screen;
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("Kenndaten") == std::string::npos; },
      &screen))
      << screen;

  // Opened again, the form loads the area anew from the table.
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Kenndaten der Area", &screen)) << screen;
  EXPECT_EQ(screen.find("XYZ"), std::string::npos) << screen;
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("Kenndaten") == std::string::npos; },
      &screen))
      << screen;
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("Auswahl einer") == std::string::npos; },
      &screen))
      << screen;

  // Leave the program: drop-down closed, then the end question.
  SendKeys(s, "Escape");
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "Möchten Sie wirklich das Programm verlassen?", &screen)) << screen;
  SendKeys(s, "j", true);
  const int code = WaitExit(s, &screen);
  StopTmux(s);
  EXPECT_EQ(code, 0) << screen;

  EXPECT_EQ(Checksums(dir), before);
  std::filesystem::remove_all(dir);
}
