// The settings forms on the demo point in a real terminal, each checked again
// after a restart: the point form (the password only as stars, a new system
// name, Esc that leaves CONFIG.VLK as it was), the system form (a refused COM
// port, the baud step keys, another mailer) and the editor form.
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
ConfigRecord SavedConfig(const std::string& dir) {
  ResetProcessState();
  ChangeDir(dir);
  LoadConfig();
  return Config;
}

std::string ConfigBytes(const std::string& dir) {
  for (const char* name : {"/config.vlk", "/CONFIG.VLK"})
    if (HostFileExists(dir + name)) return ReadHostFile(dir + name);
  return {};
}

// Typed as it stands (quoted, so that blanks reach the program too).
void Type(const TmuxSession& s, const std::string& text) {
  SendKeys(s, text, true);
}

// Logged in on the main menu, then "Config", its point sub-menu and the form
// of the entry with that letter.
void OpenForm(const TmuxSession& s, std::string& screen, const std::string& key,
              const std::string& title) {
  ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
  Type(s, "c");
  ASSERT_TRUE(WaitFor(s, "Point konfigurieren", &screen)) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "POINT EINSTELLUNGEN", &screen)) << screen;
  Type(s, key);  // the letter moves the bar to the entry, Enter opens it
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, title, &screen)) << screen;
}

// Esc out of the form and the menus, then "Ja" to the end question.
void Quit(const TmuxSession& s, std::string& screen) {
  EXPECT_TRUE(QuitVelko(s, &screen)) << screen;
  StopTmux(s);
}

// The screen line that holds the label.
std::string LineWith(const std::string& screen, const std::string& label) {
  for (int row = 1; row <= 25; ++row) {
    std::string line = ScreenLine(screen, row);
    if (line.find(label) != std::string::npos) return line;
  }
  return {};
}
}  // namespace

TEST(FormsE2E, PointFormRoundTrip) {
  std::string dir = MakeDemoPoint("e2e-forms");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  const ConfigRecord before = SavedConfig(dir);
  const std::string password = std::string(TrimRight(before.Links[0].SessionPassword));
  ASSERT_FALSE(password.empty());
  const std::string bytes = ConfigBytes(dir);

  // Esc after typing leaves CONFIG.VLK byte for byte as it was.
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  OpenForm(s, screen, "p", "Daten Ihres Points");
  std::string line = LineWith(screen, "Session-Password");
  EXPECT_NE(line.find(":  ********"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(password), std::string::npos) << screen;
  SendKeys(s, "Enter");
  SendKeys(s, "Enter");
  SendKeys(s, "C-y");
  Type(s, "Verworfen");
  ASSERT_TRUE(WaitFor(s, "Verworfen", &screen)) << screen;
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("Daten Ihres") == std::string::npos; },
      &screen))
      << screen;
  Quit(s, screen);
  EXPECT_EQ(ConfigBytes(dir), bytes);

  // A new system name and password, saved.
  s = StartTmux(dir, VelkoCommand(), 80, 25);
  OpenForm(s, screen, "p", "Daten Ihres Points");
  SendKeys(s, "Enter");
  SendKeys(s, "Enter");
  SendKeys(s, "C-y");
  Type(s, "Neue Schreibstube");
  SendKeys(s, "Enter");
  SendKeys(s, "Enter");
  SendKeys(s, "C-y");
  Type(s, "tanne");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return LineWith(shown, "Session-Password").find(":  *****") != std::string::npos;
      },
      &screen))
      << screen;
  EXPECT_EQ(screen.find("tanne"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("TANNE"), std::string::npos) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Und nun?", &screen)) << screen;
  Type(s, "s");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("Daten Ihres") == std::string::npos; },
      &screen))
      << screen;
  Quit(s, screen);
  const ConfigRecord after = SavedConfig(dir);
  EXPECT_EQ(after.PointSystemName, FixedText("Neue Schreibstube", 32));
  EXPECT_EQ(after.Links[0].SessionPassword, FixedText("TANNE", 8));
  EXPECT_EQ(after.PointSysopName, before.PointSysopName);
  EXPECT_EQ(after.Links[0].MainAka, before.Links[0].MainAka);

  // After a restart the form shows the new name, and the password as stars.
  s = StartTmux(dir, VelkoCommand(), 80, 25);
  OpenForm(s, screen, "p", "Daten Ihres Points");
  EXPECT_NE(LineWith(screen, "System Name").find("Neue Schreibstube"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("TANNE"), std::string::npos) << screen;
  SendKeys(s, "Escape");
  Quit(s, screen);
}

TEST(FormsE2E, SystemFormComPortBaudStepsAndMailer) {
  std::string dir = MakeDemoPoint("e2e-forms");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  const ConfigRecord before = SavedConfig(dir);
  ASSERT_EQ(before.MailerType, 1);

  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  OpenForm(s, screen, "s", "System-Konfiguration");
  ASSERT_TRUE(WaitFor(s, "2.60", &screen)) << screen;  // the mailer buttons
  SendKeys(s, "End");
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "BinkleyTerm 2.60", &screen)) << screen;
  // COM port 5 is refused: the field is edited again and shows what was typed.
  Type(s, "5");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return LineWith(shown, "COM-Port / Baudrate").find(":  5") != std::string::npos;
      },
      &screen))
      << screen;
  Type(s, "3");
  // The baud rate: 9600, then two steps up and one down through mailer 4's table.
  SendKeys(s, "C-y");
  Type(s, "9600");
  SendKeys(s, "C-PageUp");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return LineWith(shown, "COM-Port / Baudrate").find("12000") != std::string::npos;
      },
      &screen))
      << screen;
  EXPECT_NE(LineWith(screen, "COM-Port / Baudrate").find(":  3"), std::string::npos) << screen;
  SendKeys(s, "C-PageUp");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return LineWith(shown, "COM-Port / Baudrate").find("14400") != std::string::npos;
      },
      &screen))
      << screen;
  SendKeys(s, "C-PageDown");
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return LineWith(shown, "COM-Port / Baudrate").find("12000") != std::string::npos;
      },
      &screen))
      << screen;
  SendKeys(s, "Enter");
  SendKeys(s, "PageDown");
  ASSERT_TRUE(WaitFor(s, "Und nun?", &screen)) << screen;
  Type(s, "s");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("System-Konf") == std::string::npos; },
      &screen))
      << screen;
  Quit(s, screen);
  const ConfigRecord after = SavedConfig(dir);
  EXPECT_EQ(after.MailerType, 4);
  EXPECT_EQ(after.ComPort, 3);
  EXPECT_EQ(after.BaudRate, "12000");
  EXPECT_EQ(after.ModemInit, before.ModemInit);

  // After a restart: the mailer, the port and the rate as saved.
  s = StartTmux(dir, VelkoCommand(), 80, 25);
  OpenForm(s, screen, "s", "System-Konfiguration");
  ASSERT_TRUE(WaitFor(s, "2.60", &screen)) << screen;
  EXPECT_NE(LineWith(screen, "COM-Port / Baudrate").find(":  3      12000"), std::string::npos)
      << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "BinkleyTerm 2.60", &screen)) << screen;
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("System-Konf") == std::string::npos; },
      &screen))
      << screen;
  Quit(s, screen);
}

TEST(FormsE2E, EditorFormValuesSurviveARestart) {
  std::string dir = MakeDemoPoint("e2e-forms");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  const ConfigRecord before = SavedConfig(dir);
  ASSERT_EQ(before.MouseEnabled, 0);

  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  OpenForm(s, screen, "e", "Editorkonfiguration");
  EXPECT_NE(LineWith(screen, "BildschirmSchonzeit").find(":  5"), std::string::npos) << screen;
  Type(s, "7");
  Type(s, "j");
  SendKeys(s, "PageDown");
  ASSERT_TRUE(WaitFor(s, "Und nun?", &screen)) << screen;
  Type(s, "s");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("Editorkonf") == std::string::npos; },
      &screen))
      << screen;
  Quit(s, screen);
  const ConfigRecord after = SavedConfig(dir);
  EXPECT_EQ(after.ScreenSaverMinutes, 7);
  EXPECT_EQ(after.MouseEnabled, -1);
  EXPECT_EQ(after.ShowKludges, before.ShowKludges);

  s = StartTmux(dir, VelkoCommand(), 80, 25);
  OpenForm(s, screen, "e", "Editorkonfiguration");
  const std::string line = LineWith(screen, "BildschirmSchonzeit");
  EXPECT_NE(line.find(":  7"), std::string::npos) << screen;
  EXPECT_NE(line.find("Maus einschalten"), std::string::npos) << screen;
  EXPECT_NE(line.find(":  J"), std::string::npos) << screen;
  SendKeys(s, "Escape");
  Quit(s, screen);
}
