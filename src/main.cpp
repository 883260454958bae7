// Runs Velko and turns its end into the exit status.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/program.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/program_end.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    RunProgram(args);
    ConsoleRestore();
    return 0;
  } catch (const ProgramEnd& end) {
    bool wasFullScreen = Console.fullScreen;
    ConsoleRestore();
    // A message shown only on the alternate screen would vanish with it.
    if (wasFullScreen && !end.message.empty()) {
      std::string text = Cp437ToUtf8(end.message) + "\n";
      std::fputs(text.c_str(), end.code == 0 ? stdout : stderr);
    }
    return end.code;
  }
}
