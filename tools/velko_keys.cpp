// Developer tool: shows the key text of every key pressed, in hexadecimal, as
// Velko's keyboard layer decodes it in this terminal. "~" ends it.
#include <clocale>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

int main() {
  std::setlocale(LC_ALL, "");
  try {
    ConsoleStart(DisplayKind::Terminal);
    ClockUseSystem();
    ConsoleEnterFullScreen();
    // Shown from the first wait for a key on: the keypad is set up by then,
    // so a key pressed from now on arrives as the terminal sends it there.
    ConsoleLocate(1, 1);
    ConsoleDraw("0: bereit");
    for (int count = 1;; ++count) {
      std::string key = KeyWait();
      if (key == "~") break;
      std::string line = std::to_string(count) + ":";
      for (unsigned char b : key) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
      }
      ConsoleLocate(1, 1);
      ConsoleDraw(line + std::string(static_cast<size_t>(Console.cols) - line.size(), ' '));
    }
    ConsoleRestore();
    return 0;
  } catch (const ProgramEnd& end) {
    ConsoleRestore();
    std::fprintf(stderr, "%s\n", end.message.c_str());
    return end.code;
  }
}
