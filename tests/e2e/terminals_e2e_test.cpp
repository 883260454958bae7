// The real binary under the terminal types and locales users run it in: the
// title screen, the menu bar and a drop-down as the terminal can show them,
// keys, a terminal made smaller and big again while it runs, and the end.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>

#include "e2e/tmux.h"
#include "kit/companion.h"

namespace {
struct TermCase {
  const char* term;
  const char* locale;
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Whether the terminal's line-drawing set has the solid block; without it
// ncurses draws '#' in its place.
bool HasBlock(const std::string& term) {
  std::string info = RunShell("infocmp -1 " + ShellQuote(term) + " 2>/dev/null");
  size_t at = info.find("acsc=");
  if (at == std::string::npos) return false;
  // One capability a line; a comma inside the value is written "\,".
  size_t end = info.find(",\n", at);
  std::string pairs = Replace(info.substr(at + 5, end - at - 5), "\\,", ",");
  for (size_t i = 0; i < pairs.size(); i += 2)
    if (pairs[i] == '0') return true;
  return false;
}

// The screen as the user sees it: a capture with escapes, where the cells
// tmux drew from the terminal's line-drawing set (between SO and SI) are
// turned into the glyphs they show and all other escapes are dropped.
std::string Visible(const std::string& escaped) {
  static const struct {
    char key;
    const char* glyph;
  } kLineDrawing[] = {
      {'j', "┘"}, {'k', "┐"}, {'l', "┌"}, {'m', "└"}, {'n', "┼"}, {'q', "─"}, {'t', "├"},
      {'u', "┤"}, {'v', "┴"}, {'w', "┬"}, {'x', "│"}, {'a', "▒"}, {'`', "◆"}, {'0', "█"},
      {'~', "·"}, {'f', "°"}, {'g', "±"}, {'y', "≤"}, {'z', "≥"}, {'{', "π"}, {'}', "£"},
      {',', "←"}, {'+', "→"}, {'.', "↓"}, {'-', "↑"},
  };
  std::string out;
  bool lineSet = false;
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '\x0e') {
      lineSet = true;
    } else if (c == '\x0f') {
      lineSet = false;
    } else if (c == '\x1b') {
      if (i + 1 < escaped.size() && escaped[i + 1] == '[') {
        i += 2;
        while (i < escaped.size() && !(escaped[i] >= 0x40 && escaped[i] <= 0x7e)) ++i;
      } else {
        ++i;
      }
    } else if (lineSet && c != '\n') {
      const char* glyph = nullptr;
      for (const auto& d : kLineDrawing)
        if (d.key == c) glyph = d.glyph;
      out += glyph ? glyph : std::string(1, c);
    } else {
      out += c;
    }
  }
  // Trailing blanks of every row go, as in a plain capture.
  std::string trimmed;
  size_t start = 0;
  while (start <= out.size()) {
    size_t end = out.find('\n', start);
    std::string row = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    row.erase(row.find_last_not_of(' ') + 1);
    trimmed += row;
    if (end == std::string::npos) break;
    trimmed += '\n';
    start = end + 1;
  }
  return trimmed;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A captured screen with escapes for comparison: row 4 holds the ticking
// clock, so its digits are left out, and attribute changes at the very end of
// a row (the foreground of trailing blanks, which shows nowhere) are dropped.
std::string WithoutClock(const std::string& screen) {
  static const std::regex trailing("(\x1b\\[[0-9;]*m)+$");
  std::string out;
  for (int row = 1; row <= 25; ++row) {
    std::string line = std::regex_replace(ScreenLine(screen, row), trailing, "");
    if (row == 4)
      for (char& c : line)
        if (c >= '0' && c <= '9') c = '9';
    out += line + "\n";
  }
  return out;
}

void Resize(const TmuxSession& s, int cols, int rows) {
  std::string cmd = "tmux -L " + s.socket + " resize-window -t " + s.name + " -x " +
                    std::to_string(cols) + " -y " + std::to_string(rows) + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

class TerminalsE2E : public ::testing::TestWithParam<TermCase> {};
}  // namespace

TEST_P(TerminalsE2E, ScreenMenusKeysResizeAndEnd) {
  const TermCase& t = GetParam();
  const bool utf8 = std::string(t.locale) != "C";
  std::string dir = MakeDemoPoint(std::string("e2e-term-") + t.term);
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  std::string env = std::string("env TERM=") + t.term + " LANG=" + t.locale + " LC_ALL=" + t.locale;
  TmuxSession s = StartTmux(dir, env + " " + VelkoCommand(), 80, 25);
  auto screenNow = [&] { return Visible(Capture(s, true)); };
  auto waitText = [&](const std::string& text, std::string* screen) {
    return WaitScreen(
               s, [&](const std::string&) { return screenNow().find(text) != std::string::npos; },
               nullptr) &&
           (*screen = screenNow(), true);
  };

  // Under the C locale the double lines become the terminal's single lines,
  // the blocks its block (or '#'), the umlauts plain letters.
  const std::string block = utf8 ? "█" : (HasBlock(t.term) ? "█" : "#");
  auto form = [&](const std::string& text) {
    if (utf8) return text;
    std::string out = text;
    for (auto [from, to] : {std::pair<const char*, const char*>{"╔", "┌"},
                            {"╗", "┐"},
                            {"╒", "┌"},
                            {"═", "─"},
                            {"█", "\x01"},
                            {"ä", "a"},
                            {"ö", "o"},
                            {"ü", "u"},
                            {"ß", "s"}})
      out = Replace(out, from, to);
    return Replace(out, "\x01", block);
  };

  std::string screen;
  ASSERT_TRUE(waitText(" Abmelden ", &screen)) << screen;
  EXPECT_EQ(ScreenLine(screen, 1), utf8 ? " ♦ Velko v0.07" : " ◆ Velko v0.07");
  EXPECT_EQ(ScreenLine(screen, 2), form("╔" + Repeat("═", 78) + "╗"));
  EXPECT_NE(ScreenLine(screen, 3).find("PC: Petra Sommer"), std::string::npos) << screen;
  EXPECT_EQ(
      ScreenLine(screen, 5),
      form("██ Abmelden █   Mail   █  Config  █   Poll   █  Dateien █  Events  █  System  ██"));
  for (int row = 6; row <= 24; ++row) EXPECT_EQ(ScreenLine(screen, row), Repeat("▒", 80)) << row;

  // Right, Right, Down: the Config drop-down with its frame and its help line.
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  SendKeys(s, "Down");
  ASSERT_TRUE(waitText("Areas konfigurieren", &screen)) << screen;
  EXPECT_EQ(ScreenLine(screen, 6),
            Repeat("▒", 23) + form("╒" + Repeat("═", 24) + "╗") + Repeat("▒", 31));
  EXPECT_NE(ScreenLine(screen, 3).find("EINSTELLUNGEN"), std::string::npos) << screen;
  EXPECT_EQ(ScreenLine(screen, 25).rfind(form("Primärdaten des Points festlegen."), 0), 0u)
      << screen;

  // Made smaller than 80 x 25, the terminal shows only the request for the
  // size; back at 80 x 25 the screen is the one it was.
  std::string before = WithoutClock(Capture(s, true));
  Resize(s, 60, 20);
  const std::string request = form("Bitte das Fenster auf mindestens 80 x 25 vergrößern");
  ASSERT_TRUE(waitText(request, &screen)) << screen;
  int rowsWithText = 0;
  for (int row = 1; row <= 20; ++row)
    if (!ScreenLine(screen, row).empty()) ++rowsWithText;
  EXPECT_EQ(rowsWithText, 1) << screen;
  Resize(s, 80, 25);
  EXPECT_TRUE(WaitScreen(
      s, [&](const std::string&) { return WithoutClock(Capture(s, true)) == before; }, nullptr))
      << Visible(Capture(s, true)) << "\n---- before:\n"
      << Visible(before);

  // Keys still work: Esc closes the drop-down; Poll > Crash-Pollen with
  // Enter brings its notice.
  SendKeys(s, "Escape");
  ASSERT_TRUE(waitText("Pointdaten, Areas", &screen)) << screen;
  EXPECT_EQ(screen.find("Areas konfigurieren"), std::string::npos) << screen;
  SendKeys(s, "Right");
  SendKeys(s, "Down");
  SendKeys(s, "Down");
  ASSERT_TRUE(waitText("Datenaustausch mit dem BossNode", &screen)) << screen;
  SendKeys(s, "Down");
  ASSERT_TRUE(waitText("Versenden von Crashmail und File-Requests", &screen)) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(waitText(form("noch nicht unterstützt"), &screen)) << screen;
  SendKeys(s, "x", true);
  ASSERT_TRUE(waitText("Versenden von Crashmail und File-Requests", &screen)) << screen;

  // The end: Esc twice, then "Ja".
  SendKeys(s, "Escape");
  SendKeys(s, "Escape");
  ASSERT_TRUE(waitText("wirklich das Programm verlassen?", &screen)) << screen;
  SendKeys(s, "j", true);
  int code = WaitExit(s, &screen);
  StopTmux(s);
  EXPECT_EQ(code, 0) << screen;
  EXPECT_NE(screen.find("Velko! v0.07 beendet."), std::string::npos) << screen;
}

// The screen is written piecemeal: rows the reader scrolls go out as a scroll
// of a region, the rest as the cells that changed, with the attributes the
// terminal kept from the update before. After scrolling down and up through a
// message (quotes and control lines in their colours, a counter in the status
// row) the terminal must show exactly what a redraw of the whole screen shows.
TEST_P(TerminalsE2E, ReaderScrollingShowsWhatARedrawShows) {
  const TermCase& t = GetParam();
  std::string dir = MakeDemoPoint(std::string("e2e-scroll-") + t.term);
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  std::string env = std::string("env TERM=") + t.term + " LANG=" + t.locale + " LC_ALL=" + t.locale;
  TmuxSession s = StartTmux(dir, env + " " + VelkoCommand(), 80, 25);
  // The whole screen with its attributes; the clock's digits tick and are left out.
  auto screenNow = [&] {
    static const std::regex clock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    return std::regex_replace(Capture(s, true), clock, "hh:mm:ss");
  };
  auto waitText = [&](const std::string& text) {
    return WaitScreen(
        s,
        [&](const std::string&) {
          return Visible(Capture(s, true)).find(text) != std::string::npos;
        },
        nullptr);
  };
  ASSERT_TRUE(waitText(" Abmelden ")) << Visible(Capture(s, true));
  SendKeys(s, "Right");
  ASSERT_TRUE(waitText("Der Velko!-Editor")) << Visible(Capture(s, true));
  SendKeys(s, "Enter");
  ASSERT_TRUE(waitText("Nachricht #0002")) << Visible(Capture(s, true));
  // Down through the quoted reply, up again, down once more.
  const char* steps[][2] = {{"Down", "Z:    2/"}, {"Down", "Z:    3/"}, {"Down", "Z:    4/"},
                            {"Down", "Z:    5/"}, {"Up", "Z:    4/"},   {"Up", "Z:    3/"},
                            {"Down", "Z:    4/"}};
  for (const auto& [key, counter] : steps) {
    SendKeys(s, key);
    ASSERT_TRUE(waitText(counter)) << key << "\n" << Visible(Capture(s, true));
  }
  std::string scrolled = screenNow();
  EXPECT_NE(Visible(scrolled).find("Danke"), std::string::npos) << Visible(scrolled);

  // A resize below the screen's size and back makes Velko draw the whole
  // screen anew.
  Resize(s, 60, 20);
  ASSERT_TRUE(waitText("Bitte das Fenster")) << Visible(Capture(s, true));
  Resize(s, 80, 25);
  std::string redrawn;
  EXPECT_TRUE(WaitScreen(
      s, [&](const std::string&) { return (redrawn = screenNow()) == scrolled; }, nullptr, 5))
      << "scrolled:\n"
      << Visible(scrolled) << "\nredrawn:\n"
      << Visible(redrawn);
  StopTmux(s);
}

INSTANTIATE_TEST_SUITE_P(
    TermsAndLocales, TerminalsE2E,
    ::testing::Values(TermCase{"xterm-256color", "C.UTF-8"}, TermCase{"xterm-256color", "C"},
                      TermCase{"screen", "C.UTF-8"}, TermCase{"screen", "C"},
                      TermCase{"tmux-256color", "C.UTF-8"}, TermCase{"tmux-256color", "C"},
                      TermCase{"linux", "C.UTF-8"}, TermCase{"linux", "C"},
                      TermCase{"vt100", "C.UTF-8"}, TermCase{"vt100", "C"}),
    [](const ::testing::TestParamInfo<TermCase>& test) {
      std::string name = std::string(test.param.term) + "_" + test.param.locale;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });
