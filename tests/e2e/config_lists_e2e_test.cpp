// The link and AKA lists on the demo point in a real terminal: a new link
// with its address and routing, the point menu following the number of
// links, the link back after a restart, the last link that stays, and an AKA
// whose unknown domain creates its network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/companion.h"
#include "config/config.h"
#include "e2e/tmux.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "platform/text.h"

namespace {
// The configuration the program left in dir, loaded in this process.
ConfigRecord SavedConfig(const std::string& dir) {
  ResetProcessState();
  ChangeDir(dir);
  LoadConfig();
  return Config;
}

void Type(const TmuxSession& s, const std::string& text) {
  SendKeys(s, text, true);
}

// Logged in on the main menu, then "Config" and its point sub-menu.
void OpenPointMenu(const TmuxSession& s, std::string& screen) {
  ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
  Type(s, "c");
  ASSERT_TRUE(WaitFor(s, "Point konfigurieren", &screen)) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "POINT EINSTELLUNGEN", &screen)) << screen;
}

void Quit(const TmuxSession& s, std::string& screen) {
  EXPECT_TRUE(QuitVelko(s, &screen)) << screen;
  StopTmux(s);
}
}  // namespace

TEST(ConfigListsE2E, NewLinkMenuLabelsRestartAndTheLastLink) {
  std::string dir = MakeDemoPoint("e2e-lists");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  const ConfigRecord before = SavedConfig(dir);
  ASSERT_EQ(before.LinkCount, 1);

  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  OpenPointMenu(s, screen);
  EXPECT_NE(screen.find("Bossnode"), std::string::npos) << screen;

  // The last link cannot be deleted: the window, and the list stays.
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "[ENTER] Auswählen", &screen)) << screen;
  SendKeys(s, "DC");
  ASSERT_TRUE(WaitFor(s, "Der letzte Link kann nicht", &screen)) << screen;
  Type(s, "x");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return shown.find("Der letzte Link") == std::string::npos &&
               shown.find("[ENTER] Auswählen") != std::string::npos;
      },
      &screen))
      << screen;

  // A new link: name, address, routing pattern; then saved.
  SendKeys(s, "IC");
  ASSERT_TRUE(WaitFor(s, "Angerufenes System", &screen)) << screen;
  SendKeys(s, "C-y");
  Type(s, "Zweiter Link");
  SendKeys(s, "Enter");
  SendKeys(s, "Enter");
  SendKeys(s, "C-y");
  Type(s, "2:240/1234");
  SendKeys(s, "Enter");
  SendKeys(s, "Enter");
  SendKeys(s, "Enter");
  Type(s, "2:241/*");
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Und nun?", &screen)) << screen;
  Type(s, "s");
  ASSERT_TRUE(WaitFor(s, "2:240/1234.0", &screen)) << screen;
  EXPECT_NE(screen.find("Zweiter Link"), std::string::npos) << screen;
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return shown.find("[ENTER] Auswählen") == std::string::npos &&
               shown.find("POINT EINSTELLUNGEN") != std::string::npos;
      },
      &screen))
      << screen;
  // Opened again, the sub-menu offers the links and the networks.
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "Primärdaten des Points festlegen", &screen)) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return shown.find("│ Netze") != std::string::npos &&
               shown.find("│ Links") != std::string::npos &&
               shown.find("Bossnode") == std::string::npos;
      },
      &screen))
      << screen;
  Quit(s, screen);

  const ConfigRecord after = SavedConfig(dir);
  ASSERT_EQ(after.LinkCount, 2);
  EXPECT_EQ(after.Links[1].LinkId, 2);
  EXPECT_EQ(after.Links[1].Address, (StoredAddress{0, 2, 240, 1234, 0}));
  EXPECT_EQ(after.Links[1].MainAka, after.Links[0].MainAka);  // the point's own address
  EXPECT_NE(after.Links[1].MainAka, StoredAddress{});
  EXPECT_EQ(after.LinkRouting[1], "2:241/*");
  EXPECT_EQ(after.Links[0], before.Links[0]);

  // After a restart link 2 is there.
  s = StartTmux(dir, VelkoCommand(), 80, 25);
  OpenPointMenu(s, screen);
  EXPECT_NE(screen.find("Netze"), std::string::npos) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "2:240/1234.0", &screen)) << screen;
  EXPECT_NE(screen.find("Zweiter Link"), std::string::npos) << screen;
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "POINT EINSTELLUNGEN", &screen)) << screen;
  Quit(s, screen);
}

TEST(ConfigListsE2E, AkaWithAnUnknownDomainCreatesItsNetwork) {
  std::string dir = MakeDemoPoint("e2e-lists");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  const ConfigRecord before = SavedConfig(dir);

  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  OpenPointMenu(s, screen);
  // "AKAs" is the sixth entry of the sub-menu.
  for (int i = 0; i < 5; ++i) SendKeys(s, "Down");
  ASSERT_TRUE(WaitFor(s, "Alternativ-Adressen", &screen)) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "[ENTER] Auswählen", &screen)) << screen;
  SendKeys(s, "IC");
  ASSERT_TRUE(WaitFor(s, "AKA-Adresse", &screen)) << screen;
  SendKeys(s, "C-y");
  Type(s, "39:160/5.2@amiganet");
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Unbekannte Domain", &screen)) << screen;
  EXPECT_NE(screen.find("  amiganet"), std::string::npos) << screen;
  Type(s, "n");
  ASSERT_TRUE(WaitFor(s, "Daten verfügbarer Fido-kompatibler-Netzwerke", &screen)) << screen;
  EXPECT_NE(screen.find("amiganet"), std::string::npos) << screen;
  SendKeys(s, "C-y");
  Type(s, "AmigaNet");
  SendKeys(s, "PageDown");
  ASSERT_TRUE(WaitFor(s, "Und nun?", &screen)) << screen;
  Type(s, "s");
  // Back in the AKA form: the address with its domain; on to the question.
  ASSERT_TRUE(WaitFor(s, "39:160/5.2@amiganet", &screen)) << screen;
  SendKeys(s, "PageDown");
  ASSERT_TRUE(WaitFor(s, "Und nun?", &screen)) << screen;
  Type(s, "s");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return shown.find("39:160/5.2@amiga") != std::string::npos &&
               shown.find("AKA-Adresse") == std::string::npos;
      },
      &screen))
      << screen;
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "POINT EINSTELLUNGEN", &screen)) << screen;
  Quit(s, screen);

  const ConfigRecord after = SavedConfig(dir);
  ASSERT_EQ(after.NetworkCount, before.NetworkCount + 1);
  const NetworkRecord& net = after.Networks.back();
  EXPECT_EQ(net.Domain, FixedText("amiganet", 32));
  EXPECT_EQ(net.Name, FixedText("AmigaNet", 32));
  EXPECT_EQ(net.ZoneFrom, 39);
  EXPECT_EQ(net.ZoneTo, 39);
  ASSERT_EQ(after.AkaCount, before.AkaCount + 1);
  EXPECT_EQ(after.Akas.back().Address, (StoredAddress{net.NetId, 39, 160, 5, 2}));
}
