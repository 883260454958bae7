// Users in a real terminal: automatic login on the demo point, login and
// logout with two users, the protected entry, and a file held by another process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/tmux.h"
#include "kit/companion.h"

namespace {
// Two users, configured.
std::string TwoUserPoint() {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("e2e-users");
  kit.users = {{"Petra Sommer", "GEHEIM"}, {"Jens Winter", "FIDO42"}};
  WriteInstallation(kit);
  // EXPECT, because gtest's ASSERT macros need a function that returns void; a failure is recorded
  // and the caller goes on. The installation must be written before it can be configured.
  EXPECT_TRUE(ConfigurePoint(kit.homeDir));
  return kit.homeDir;
}

std::string Row(const std::string& screen, int row) {
  return ScreenLine(screen, row);
}
}  // namespace

TEST(UsersE2E, DemoPointLogsItsOnlyUserIn) {
  std::string dir = MakeTempDir("e2e-demo-user");
  std::string cmd = ShellQuote(VELKO_DEMO_TOOL) + " " + ShellQuote(dir);
  // Running the two steps here, instead of through MakeDemoPoint, shows which of them failed.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(ConfigurePoint(dir));
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
  // No key has been sent yet, so a user named in row 3 and the logout entry in row 5 can come only
  // from an automatic login.
  EXPECT_NE(Row(screen, 3).find("PC: "), std::string::npos) << screen;
  EXPECT_EQ(Row(screen, 3).find("KEIN ANGEMELDETER BENUTZER"), std::string::npos) << screen;
  EXPECT_NE(Row(screen, 5).find(" Abmelden "), std::string::npos) << screen;
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "verlassen?", &screen)) << screen;
  SendKeys(s, "j", true);
  EXPECT_EQ(WaitExit(s, &screen), 0) << screen;
  // A failed ASSERT leaves the test before this line; the server is then stopped by the exit
  // handler that StartTmux registered.
  StopTmux(s);
}

// One session runs through the whole test, so each step starts from the screen the step before it
// left.
TEST(UsersE2E, LoginWrongCodeLogoutAndProtectedEntry) {
  std::string dir = TwoUserPoint();
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "KEIN ANGEMELDETER BENUTZER", &screen)) << screen;
  EXPECT_NE(Row(screen, 5).find(" Anmelden "), std::string::npos) << screen;

  // A protected entry while nobody is logged in.
  SendKeys(s, "m", true);
  ASSERT_TRUE(WaitFor(s, "Ohne Benutzerkennung", &screen)) << screen;
  SendKeys(s, "x", true);
  // Waits for the notice to go away; otherwise the next key could still land in it.
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        return shown.find("Ohne Benutzerkennung") == std::string::npos;
      },
      &screen))
      << screen;

  // A wrong code, "Nein" to repeating.
  SendKeys(s, "Left");
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Anmeldung", &screen)) << screen;
  SendKeys(s, "falsch", true);
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Ungültige Benutzerkennung.", &screen)) << screen;
  SendKeys(s, "n", true);
  // The greeting still names no user: the refused code has logged nobody in.
  ASSERT_TRUE(WaitFor(s, "Guten Tag, KEIN ANGEMELDETER BENUTZER !", &screen)) << screen;
  SendKeys(s, "x", true);
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("Guten Tag") == std::string::npos; },
      &screen))
      << screen;

  // The right code, typed in small letters.
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Login:", &screen)) << screen;
  // The stored code is "FIDO42", so the greeting for Jens Winter shows that case does not matter
  // and that the second user was picked.
  SendKeys(s, "fido42", true);
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Guten Tag, Jens Winter !", &screen)) << screen;
  SendKeys(s, "x", true);
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        // Name and menu entry must both be there in one capture, so a half-updated screen does not
        // pass.
        return ScreenLine(shown, 3).find("Jens Winter") != std::string::npos &&
               ScreenLine(shown, 5).find(" Abmelden ") != std::string::npos;
      },
      &screen))
      << screen;

  // Logout.
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "ABMELDEN", &screen)) << screen;
  SendKeys(s, "j", true);
  ASSERT_TRUE(WaitScreen(
      s,
      [](const std::string& shown) {
        // Looks at row 3 alone, because the same words can also stand in a greeting window.
        return ScreenLine(shown, 3).find("KEIN ANGEMELDETER BENUTZER") != std::string::npos;
      },
      &screen))
      << screen;

  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "verlassen?", &screen)) << screen;
  SendKeys(s, "j", true);
  EXPECT_EQ(WaitExit(s, &screen), 0) << screen;
  StopTmux(s);
}

// Another process holds the user table exclusively while the login opens it.
TEST(UsersE2E, ConflictDialogWaitsForAnotherProcess) {
  std::string dir = TwoUserPoint();
  std::string table = dir + "/USERLIST.DBF";
  // Both rounds use the same installation. In the first the holder ends by itself and gives the
  // table free; in the second it has to outlast the key that breaks off the waiting.
  for (bool breakOff : {false, true}) {
    SCOPED_TRACE(breakOff ? "broken off by a key" : "freed by the other process");
    TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
    std::string screen;
    ASSERT_TRUE(WaitFor(s, "KEIN ANGEMELDETER BENUTZER", &screen)) << screen;
    // The holder runs in a second tmux window and says when its lock is held.
    TmuxSession holder = StartTmux(
        dir, ShellQuote(VELKO_LOCK_TOOL) + " " + ShellQuote(table) + (breakOff ? " 60" : " 4"), 80,
        5);
    // The lock must be held before Enter is sent, or the login could open the table first and no
    // conflict would arise.
    ASSERT_TRUE(WaitFor(holder, "locked", &screen)) << screen;
    SendKeys(s, "Enter");  // " Anmelden " is highlighted in slot 0
    ASSERT_TRUE(WaitFor(s, "Zugriffskonflikt", &screen)) << screen;
    ASSERT_TRUE(WaitFor(s, "(Code: 70 'Permission denied')", &screen)) << screen;
    EXPECT_NE(screen.find("Wiederholversuche :"), std::string::npos) << screen;
    if (breakOff) {
      SendKeys(s, "x", true);
      // The first key ends the waiting and brings up this message; the second one, below, answers
      // it.
      ASSERT_TRUE(WaitFor(s, "anderen Benutzer blockiert.", &screen)) << screen;
      EXPECT_NE(screen.find("A C H T U N G"), std::string::npos);
      SendKeys(s, "x", true);
    } else {
      // Once the holder ends, the login goes on by itself.
      ASSERT_TRUE(WaitFor(s, "Login:", &screen, 30)) << screen;
      EXPECT_EQ(screen.find("Zugriffskonflikt"), std::string::npos) << screen;
      // Enter on an empty code is enough here: the greeting shows that the login got past the
      // table, whoever it names.
      SendKeys(s, "Enter");
      ASSERT_TRUE(WaitFor(s, "Guten Tag", &screen)) << screen;
      SendKeys(s, "x", true);
    }
    // Stopping the holder in both rounds keeps it from running on after its round.
    StopTmux(holder);
    StopTmux(s);
  }
}
