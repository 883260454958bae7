// Runs Velko and turns its end into the exit status.
#include <clocale>
#include <string>
#include <vector>

#include "frame/program.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/program_end.h"

int main(int argc, char** argv) {
  KeepFreedMemory();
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
    if (wasFullScreen && !end.message.empty())
      ConsoleWriteLine(end.code == 0 ? ConsoleStream::Output : ConsoleStream::Error, end.message);
    return end.code;
  }
}
