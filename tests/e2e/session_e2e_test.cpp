// The real binary on a demo point in a real terminal: title screen, menus,
// notices, the clock and the end.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "e2e/tmux.h"
#include "kit/companion.h"

namespace {
std::string Line(const std::string& screen, int row) {
  return ScreenLine(screen, row);
}
}  // namespace

TEST(SessionE2E, TitleScreenMenusNoticeAndEnd) {
  std::string dir = MakeDemoPoint("e2e-demo");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Mail", &screen)) << screen;
  // The bar starts on slot 0, the logged-in user's " Abmelden ".
  ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
  EXPECT_EQ(Line(screen, 1).substr(0, 16), " ♦ Velko v0.07");
  EXPECT_NE(Line(screen, 2).find("╔══"), std::string::npos);
  EXPECT_NE(Line(screen, 3).find("PC: "), std::string::npos);
  EXPECT_EQ(Line(screen, 5),
            "██ Abmelden █   Mail   █  Config  █   Poll   █  Dateien █  Events  █  System  ██");
  for (int row = 6; row <= 24; ++row) {
    std::string expect;
    for (int i = 0; i < 80; ++i) expect += "▒";
    EXPECT_EQ(Line(screen, row), expect) << row;
  }

  // The clock in the status frame ticks.
  std::string clock1 = Line(screen, 4);
  EXPECT_TRUE(WaitScreen(
      s, [&](const std::string& shown) { return Line(shown, 4) != clock1; }, nullptr, 5))
      << clock1;

  // Config opens its drop-down; Esc closes it and the desktop returns.
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  SendKeys(s, "Down");
  ASSERT_TRUE(WaitFor(s, "Areas konfigurieren", &screen)) << screen;
  EXPECT_NE(screen.find("EINSTELLUNGEN"), std::string::npos);
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "Pointdaten, Areas", &screen)) << screen;
  EXPECT_EQ(screen.find("Areas konfigurieren"), std::string::npos) << screen;

  // Poll > Crash-Pollen is not supported: the notice, then the screen as it was.
  SendKeys(s, "Right");
  SendKeys(s, "Down");
  SendKeys(s, "Down");
  ASSERT_TRUE(WaitFor(s, "Datenaustausch mit dem BossNode", &screen)) << screen;
  SendKeys(s, "Down");
  ASSERT_TRUE(WaitFor(s, "Versenden von Crashmail und File-Requests", &screen)) << screen;
  std::string beforeNotice = Capture(s);
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "noch nicht unterstützt", &screen)) << screen;
  EXPECT_NE(screen.find("A C H T U N G"), std::string::npos);
  SendKeys(s, "x", true);
  ASSERT_TRUE(WaitFor(s, "Versenden von Crashmail und File-Requests", &screen)) << screen;
  EXPECT_EQ(screen.find("noch nicht"), std::string::npos);
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(Line(screen, row), Line(beforeNotice, row)) << row;

  // Esc twice: drop-down closed, then the end question on the bar; "Ja" ends.
  SendKeys(s, "Escape");
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "Möchten Sie wirklich das Programm verlassen?", &screen)) << screen;
  SendKeys(s, "j", true);
  int code = WaitExit(s, &screen);
  StopTmux(s);
  EXPECT_EQ(code, 0) << screen;
  EXPECT_NE(screen.find("******* Velko! v0.07 beendet. ****"), std::string::npos) << screen;
}

namespace {
// Whether the process is gone (or only waits to be reaped).
bool Ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}
}  // namespace

TEST(SessionE2E, TerminalClosedEndsTheProgramThatGetsNoHangup) {
  // The terminal goes away under Velko while the hangup signal is blocked for
  // it (a parent hands that on): the program must end on its own, not wait
  // for keys that never come, spinning.
  std::string dir = MakeDemoPoint("e2e-hangup");
  ASSERT_FALSE(dir.empty());
  const std::string blocked =
      "perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGHUP)) or die; exec @ARGV' ";
  TmuxSession s = StartTmux(dir, blocked + VelkoCommand(), 80, 25);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Mail", &screen)) << screen;
  const int pid = ProgramPid(s);
  ASSERT_GT(pid, 0);
  StopTmux(s);  // the terminal closes
  bool ended = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !(ended = Ended(pid)) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!ended) kill(pid, SIGKILL);
  EXPECT_TRUE(ended) << "velko (pid " << pid << ") still runs after its terminal closed";
}
