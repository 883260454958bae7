// Keys as a real terminal sends them, decoded by the keyboard layer.
#include <gtest/gtest.h>

#include "e2e/tmux.h"
#include "kit/companion.h"

TEST(KeyboardE2E, TerminalKeysBecomeKeyTexts) {
  struct {
    const char* keys;  // tmux key names
    bool literal;
    const char* text;  // the key text in hexadecimal
  } cases[] = {
      {"Up", false, "30 48"},
      {"Down", false, "30 50"},
      {"Left", false, "30 4B"},
      {"Right", false, "30 4D"},
      {"Home", false, "30 47"},
      {"End", false, "30 4F"},
      {"PageUp", false, "30 49"},
      {"PageDown", false, "30 51"},
      {"IC", false, "30 52"},
      {"DC", false, "30 53"},
      {"F1", false, "30 3B"},
      {"F8", false, "30 42"},
      {"F10", false, "30 44"},
      {"F12", false, "30 86"},
      {"F3", false, "30 3D"},
      {"S-F3", false, "30 56"},
      {"M-s", false, "30 1F"},
      {"M-k", false, "30 25"},
      {"M-r", false, "30 13"},
      {"C-PageDown", false, "30 76"},
      {"C-PageUp", false, "30 84"},
      {"M-e", false, "30 12"},
      {"M-a", false, "30 1E"},
      {"M-z", false, "30 2C"},
      {"Enter", false, "0D"},
      {"Escape", false, "1B"},
      {"BSpace", false, "08"},
      {"C-e", false, "05"},
      {"C-y", false, "19"},
      {"ä", true, "84"},
      {"Ö", true, "99"},
      {"ß", true, "E1"},
      {"x", true, "78"},
  };
  std::string dir = MakeTempDir("e2e-keys");
  TmuxSession s = StartTmux(dir, ShellQuote(VELKO_KEYS_TOOL), 80, 25);
  // Keys sent before the tool has set up the keypad would come in the
  // terminal's other cursor-key form: the first one waits for its ready line.
  std::string ready;
  ASSERT_TRUE(WaitScreen(
      s, [](const std::string& shown) { return ScreenLine(shown, 1).rfind("0: bereit", 0) == 0; },
      &ready, 10))
      << ready;
  int count = 0;
  for (const auto& c : cases) {
    ++count;
    SendKeys(s, c.keys, c.literal);
    std::string expect = std::to_string(count) + ": " + c.text;
    std::string screen;
    bool seen = WaitScreen(
        s,
        [&](const std::string& shown) {
          std::string row = ScreenLine(shown, 1);
          return row.rfind(std::to_string(count) + ":", 0) == 0;
        },
        &screen, 10);
    ASSERT_TRUE(seen) << c.keys << "\n" << screen;
    std::string row = ScreenLine(screen, 1);
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), expect) << c.keys;
  }
  SendKeys(s, "~", true);
  std::string screen;
  EXPECT_EQ(WaitExit(s, &screen), 0) << screen;
  StopTmux(s);
}
