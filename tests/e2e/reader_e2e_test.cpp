// The message reader in a real terminal: the demo point's netmail read at two
// screen sizes, every movement key, the list and the chooser, the menu screen
// given back on Esc; and a hostile area whose mail tries to leave its cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "kit/companion.h"
#include "platform/cp437.h"

namespace {
// Colours of a cell (row and column from 1); {-2, -2} outside the capture.
std::pair<int, int> ColoursAt(const StyledScreen& screen, int row, int col) {
  if (row < 1 || row > static_cast<int>(screen.size())) return {-2, -2};
  const auto& line = screen[static_cast<size_t>(row - 1)];
  if (col < 1 || col > static_cast<int>(line.size())) return {-2, -2};
  const StyledCell& c = line[static_cast<size_t>(col - 1)];
  return {c.pen.fg, c.pen.bg};
}

std::string Line(const std::string& screen, int row) {
  return ScreenLine(screen, row);
}

// The first row (from 1) whose text begins with the given text, 0 if none.
int RowStarting(const std::string& screen, std::string_view text) {
  for (int r = 1;; ++r) {
    std::string line = Line(screen, r);
    if (line.empty() && ScreenLine(screen, r + 1).empty() && r > 80) return 0;
    if (line.rfind(text, 0) == 0) return r;
  }
}

// Top line and line count from the status row "╞══╡Z:    t/    L╞".
std::pair<int, int> Counter(const std::string& screen, int rows) {
  std::string status = Line(screen, rows);
  size_t z = status.find("Z:");
  if (z == std::string::npos) return {-1, -1};
  return {std::stoi(status.substr(z + 2, 5)), std::stoi(status.substr(z + 8, 5))};
}

bool WaitTop(const TmuxSession& s, int rows, int top, std::string* screen) {
  return WaitScreen(
      s, [&](const std::string& shown) { return Counter(shown, rows).first == top; }, screen);
}

// The menu screen with the clock's digits masked: the clock ticks on.
std::string WithoutClock(const std::string& screen) {
  std::string out = screen;
  std::string row4 = Line(screen, 4);
  size_t at = out.find(row4);
  for (size_t i = at; i < at + row4.size(); ++i)
    if (out[i] >= '0' && out[i] <= '9') out[i] = '#';
  return out;
}

std::string CaptureAll(const TmuxSession& s) {
  return RunShell("tmux -L " + s.socket + " capture-pane -p -N -t " + s.name);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Polls the condition for at most timeoutSeconds.
bool WaitUntil(const std::function<bool()>& done, double timeoutSeconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Opens the menu's "Mail" entry from the bar's first slot.
void OpenMail(const TmuxSession& s) {
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Der Velko!-Editor", &screen)) << screen;
  SendKeys(s, "Enter");
}

void Quit(const TmuxSession& s) {
  std::string screen;
  EXPECT_TRUE(QuitVelko(s, &screen)) << screen;
}
}  // namespace

TEST(ReaderE2E, DemoNetmailAtTwoSizes) {
  struct Size {
    int cols, rows;
  };
  for (Size size : {Size{80, 25}, Size{120, 50}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    const int rows = size.rows, cols = size.cols;
    std::string dir = MakeDemoPoint("e2e-reader-demo");
    ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
    TmuxSession s = StartTmux(dir, VelkoCommand(), cols, rows);
    std::string screen;
    ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
    SendKeys(s, "Right");
    ASSERT_TRUE(WaitFor(s, "Der Velko!-Editor", &screen)) << screen;
    const std::string menu = WithoutClock(CaptureAll(s));
    const StyledScreen menuStyled = CaptureStyled(s);
    SendKeys(s, "Enter");

    // The last-read netmail: the header, the quote, the status row.
    ASSERT_TRUE(WaitFor(s, "Nachricht #0002", &screen)) << screen;
    EXPECT_EQ(Line(screen, 2).rfind("╒═ Netmail ══ Letzte #0006 ══ Neue #0001 ══", 0), 0u)
        << Line(screen, 2);
    EXPECT_EQ(Line(screen, 3).rfind("│ Nachricht #0002 vom 29 Apr 97 19:55   Original #0001", 0),
              0u)
        << Line(screen, 3);
    EXPECT_NE(Line(screen, 4).find("Von : Petra Sommer"), std::string::npos);
    EXPECT_NE(Line(screen, 4).find("Herkunft    : 2:2410/208.7"), std::string::npos);
    EXPECT_NE(Line(screen, 5).find("Ziel        : 2:2410/208.0"), std::string::npos);
    EXPECT_NE(Line(screen, 6).find("Betr: Re: Willkommen als Point"), std::string::npos);
    EXPECT_EQ(Line(screen, 7).rfind("│ Attr: PRIV ---- ---- EXPT ---- *--Z---", 0), 0u)
        << Line(screen, 7);
    EXPECT_NE(Line(screen, 8).find("┤  "), std::string::npos) << "the clock sits in the frame";
    EXPECT_EQ(Line(screen, rows).rfind("╞══╡Z:    1/", 0), 0u) << Line(screen, rows);
    const StyledScreen reader = CaptureStyled(s);
    ASSERT_GE(reader.size(), static_cast<size_t>(rows));
    EXPECT_EQ(reader[static_cast<size_t>(rows - 1)].back().glyph, "╡");
    // Terminal colours: curses order (1 red, 4 blue), bright ones from 8.
    EXPECT_EQ(ColoursAt(reader, rows, 1), std::make_pair(15, 1)) << "white on red status row";
    EXPECT_EQ(ColoursAt(reader, rows, cols), std::make_pair(15, 1));
    EXPECT_EQ(ColoursAt(reader, 2, 1), std::make_pair(7, 4)) << "white on blue frame";
    EXPECT_EQ(ColoursAt(reader, 4, 9), std::make_pair(11, 4)) << "yellow on blue values";
    const int quote = RowStarting(screen, "KR> herzlich");
    ASSERT_GT(quote, 8) << screen;
    for (int col = 1; col <= 20; ++col)
      EXPECT_EQ(ColoursAt(reader, quote, col).first, 14) << "light cyan quote, col " << col;

    // Left: the first message with its control lines in their colour to the
    // last column.
    SendKeys(s, "Left");
    ASSERT_TRUE(WaitFor(s, "Nachricht #0001", &screen)) << screen;
    const int control = RowStarting(screen, "INTL 2:2410/208");
    ASSERT_EQ(control, 9) << screen;
    const StyledScreen first = CaptureStyled(s);
    for (int col : {1, 40, cols})
      EXPECT_EQ(ColoursAt(first, control, col), std::make_pair(11, 4))
          << "yellow on blue, col " << col;

    // Left on the first message beeps and stays.
    const std::string bytes = dir + "/pane-bytes";
    RunShell("tmux -L " + s.socket + " pipe-pane -t " + s.name + " " +
             ShellQuote("cat > " + bytes));
    SendKeys(s, "Left");
    SendKeys(s, "Down");
    ASSERT_TRUE(WaitTop(s, rows, 2, &screen)) << screen;
    EXPECT_TRUE(WaitUntil([&] { return FileText(bytes).find('\a') != std::string::npos; }))
        << "the bell";
    RunShell("tmux -L " + s.socket + " pipe-pane -t " + s.name);
    EXPECT_NE(Line(screen, 3).find("Nachricht #0001"), std::string::npos);

    // Down, PgDn, PgUp, Up.
    const int lines = Counter(screen, rows).second;
    const int step = rows - 10;
    const int down = std::min(2 + step, lines - 1);
    SendKeys(s, "PageDown");
    ASSERT_TRUE(WaitTop(s, rows, down, &screen)) << screen;
    SendKeys(s, "PageUp");
    ASSERT_TRUE(WaitTop(s, rows, std::max(down - step, 1), &screen)) << screen;
    SendKeys(s, "Down");
    SendKeys(s, "Down");
    SendKeys(s, "Up");
    ASSERT_TRUE(WaitTop(s, rows, std::max(down - step, 1) + 1, &screen)) << screen;

    // Right: message 2, then over the deleted 3 to 4.
    SendKeys(s, "Right");
    ASSERT_TRUE(WaitFor(s, "Nachricht #0002", &screen)) << screen;
    EXPECT_EQ(Counter(screen, rows).first, 1);
    SendKeys(s, "Right");
    ASSERT_TRUE(WaitFor(s, "Nachricht #0004", &screen)) << screen;
    EXPECT_NE(Line(screen, 6).find("Echoliste"), std::string::npos);

    // End, then Right past the last: the chooser; Esc comes back.
    SendKeys(s, "End");
    ASSERT_TRUE(WaitFor(s, "Nachricht #0006", &screen)) << screen;
    const std::string last = CaptureAll(s);
    SendKeys(s, "Right");
    ASSERT_TRUE(WaitFor(s, "Auswahl einer Area", &screen)) << screen;
    SendKeys(s, "Escape");
    ASSERT_TRUE(WaitScreen(
        s, [](const std::string& shown) { return shown.find("Auswahl") == std::string::npos; },
        &screen))
        << screen;
    EXPECT_NE(Line(screen, 3).find("Nachricht #0006"), std::string::npos);
    const std::string back = CaptureAll(s);
    for (int r = 1; r <= rows; ++r) {
      if (r != 8) {  // row 8: the clock
        EXPECT_EQ(Line(back, r), Line(last, r)) << r;
      }
    }

    // Enter: the list on message 6; Up and Enter show message 5.
    SendKeys(s, "Enter");
    ASSERT_TRUE(WaitFor(s, "Area: Netmail", &screen)) << screen;
    SendKeys(s, "Up");
    SendKeys(s, "Enter");
    ASSERT_TRUE(WaitFor(s, "Nachricht #0005", &screen)) << screen;
    EXPECT_NE(Line(screen, 6).find("ECHOLINDE"), std::string::npos);

    // Esc: the menu screen as it was, cell for cell.
    SendKeys(s, "Escape");
    ASSERT_TRUE(WaitScreen(
        s, [](const std::string& shown) { return shown.find("Nachricht #") == std::string::npos; },
        &screen))
        << screen;
    const std::string restored = WithoutClock(CaptureAll(s));
    for (int r = 1; r <= rows; ++r) EXPECT_EQ(Line(restored, r), Line(menu, r)) << r;
    const StyledScreen after = CaptureStyled(s);
    ASSERT_EQ(after.size(), menuStyled.size());
    for (size_t r = 0; r < after.size(); ++r) {
      if (r == 3) continue;  // the clock row
      EXPECT_EQ(after[r] == menuStyled[r], true) << "row " << r + 1;
    }
    Quit(s);
    StopTmux(s);
  }
}

// Mail that tries to reach the terminal: control bytes in the header, a text
// of line feeds only, a ">" chain as long as a screen line, a memo text that
// fills the window without an end mark, a long quote, and an area without
// its memo file. The screen keeps its frame and Velko keeps running.
TEST(ReaderE2E, HostileAreaKeepsScreenAndProgram) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("e2e-reader-hostile");
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  kit.areas = DefaultAreas();
  KitMessage evil;
  evil.from = "Absender\x1b[2J";
  evil.to = "Petra Sommer";
  evil.subject = "Böse\x1b]0;gekapert\x07Mail\tEnde"_cp;
  evil.body = "Harmlos\r";
  evil.readMask = 1;
  kit.areas[0].messages = {evil};
  kit.areas[0].lastRead = {0, 1};

  auto echo = [](const char* description) {
    KitArea a;
    a.description = description;
    a.name = "FEIND";
    a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
    a.lastRead = {0, 1};
    return a;
  };
  auto msg = [](std::string subject, std::string body) {
    KitMessage m;
    m.from = "Mallory";
    m.to = "Alle";
    m.subject = std::move(subject);
    m.body = std::move(body);
    m.readMask = 1;
    return m;
  };
  std::string lfOnly;
  for (int k = 1; k <= 40; ++k) lfOnly += "Zeile " + std::to_string(k) + " nur mit LF\n";
  std::string window(17000, 'x');
  for (size_t i = 60; i < window.size(); i += 61) window[i] = '\r';
  std::string quote = " MH> ";
  for (int k = 0; k < 30; ++k) quote += "Wort" + std::to_string(k) + " ";
  KitArea hostile = echo("Feindliche Texte");
  hostile.messages = {
      msg("LF", lfOnly),
      msg("Kette", std::string(200, '>') + " Ende der Kette\r"),
      msg("Fenster", window),
      msg("Zitat", "Hallo,\r\r" + quote + "\r\rGruss\r"),
      msg("Steuer", "A\x1b[2J\x1b[HB\x07\x0e\x0f\tC\r"),
  };
  KitArea missing = echo("Ohne Memodatei");
  missing.messages = {msg("Weg", "x\r")};
  kit.areas.push_back(hostile);
  kit.areas.push_back(missing);
  WriteInstallation(kit);
  ASSERT_EQ(std::remove((MailbaseHostDir(kit) + "AREA0004.DBT").c_str()), 0);
  ASSERT_TRUE(ConfigurePoint(kit.homeDir));

  const int rows = 25, cols = 80;
  TmuxSession s = StartTmux(kit.homeDir, VelkoCommand(), cols, rows);
  OpenMail(s);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Nachricht #0001", &screen)) << screen;
  auto frameIntact = [&](const std::string& shown) {
    EXPECT_EQ(Line(shown, 1).rfind(" ♦ Velko v0.07", 0), 0u) << shown;
    EXPECT_EQ(Line(shown, 2).rfind("╒═ ", 0), 0u) << shown;
    for (int r = 3; r <= 7; ++r) {
      std::string line = Line(shown, r);
      EXPECT_EQ(line.rfind("│", 0), 0u) << r << "\n" << shown;
      EXPECT_GE(line.size(), 3u);
      EXPECT_EQ(line.substr(line.size() - 3), "║") << r << "\n" << shown;
    }
    EXPECT_EQ(Line(shown, 8).rfind("└──", 0), 0u) << shown;
    EXPECT_EQ(Line(shown, rows).rfind("╞══╡Z:", 0), 0u) << shown;
    EXPECT_EQ(Line(shown, rows).substr(Line(shown, rows).size() - 3), "╡") << shown;
  };
  frameIntact(screen);
  EXPECT_NE(Line(screen, 6).find("Betr: Böse←]0;gekapert•Mail Ende"), std::string::npos)
      << Line(screen, 6);
  EXPECT_NE(Line(screen, 4).find("Von : Absender←[2J"), std::string::npos) << Line(screen, 4);

  // Into the hostile area through the chooser (Right after the last message).
  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Auswahl einer Area", &screen)) << screen;
  SendKeys(s, "Down");
  SendKeys(s, "Down");
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return Line(shown, 2).rfind("╒═ Feindliche", 0) == 0; },
      &screen))
      << screen;
  frameIntact(screen);
  EXPECT_NE(screen.find("Zeile 1 nur mit LF"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Zeile 2 nur mit LF"), std::string::npos) << screen;
  SendKeys(s, "PageDown");
  ASSERT_TRUE(WaitTop(s, rows, 16, &screen)) << screen;
  frameIntact(screen);

  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Nachricht #0002", &screen)) << screen;
  frameIntact(screen);
  EXPECT_NE(screen.find("Ende der Kette"), std::string::npos) << screen;

  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Nachricht #0003", &screen)) << screen;
  frameIntact(screen);
  // Page to the end of the cut text: the cut note is its last line.
  ASSERT_TRUE(WaitScreen(
      s,
      [&](const std::string& shown) {
        if (shown.find("cut by Velko v0.07") != std::string::npos) return true;
        SendKeys(s, "PageDown");
        return false;
      },
      &screen, 30))
      << screen;
  frameIntact(screen);

  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Nachricht #0004", &screen)) << screen;
  frameIntact(screen);
  const int firstQuote = RowStarting(screen, " MH> Wort0");
  ASSERT_GT(firstQuote, 8) << screen;
  EXPECT_EQ(Line(screen, firstQuote + 1).rfind(" MH>Wort", 0), 0u) << screen;
  EXPECT_EQ(Line(screen, firstQuote + 2).rfind(" MH>Wort", 0), 0u) << screen;
  const StyledScreen styled = CaptureStyled(s);
  for (int r = firstQuote; r <= firstQuote + 2; ++r)
    EXPECT_EQ(ColoursAt(styled, r, 2).first, 14) << r;

  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Nachricht #0005", &screen)) << screen;
  frameIntact(screen);
  EXPECT_EQ(Line(screen, 9), "A←[2J←[HB•♫☼ C") << screen;

  // The area without memo file: a warning naming area and file, then back.
  const std::string before = CaptureAll(s);
  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Auswahl einer Area", &screen)) << screen;
  SendKeys(s, "Down");
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "W A R N U N G", &screen)) << screen;
  EXPECT_NE(screen.find("AREA0004"), std::string::npos) << screen;
  SendKeys(s, "x", true);
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("W A R N U N G") == std::string::npos; },
      &screen))
      << screen;
  frameIntact(screen);
  EXPECT_NE(Line(screen, 2).find("Feindliche Texte"), std::string::npos) << screen;
  EXPECT_NE(Line(screen, 3).find("Nachricht #0005"), std::string::npos) << screen;
  const std::string now = CaptureAll(s);
  for (int r = 1; r <= rows; ++r) {
    if (r != 8) {
      EXPECT_EQ(Line(now, r), Line(before, r)) << r;
    }
  }

  // Velko still runs: back to the menu and a regular end.
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return shown.find("Nachricht #") == std::string::npos; },
      &screen))
      << screen;
  EXPECT_NE(screen.find("Der Velko!-Editor"), std::string::npos) << screen;
  Quit(s);
  StopTmux(s);
}
