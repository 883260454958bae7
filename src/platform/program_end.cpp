/*
 * Prints the final lines while collecting them, then throws the collected record.
 */
#include "platform/program_end.h"

#include "platform/console.h"

void EndProgram(int code, std::initializer_list<std::string_view> lines) {
  ProgramEnd end{code, {}};
  for (std::string_view line : lines) {
    ConsolePrint(line);
    ConsoleNewLine();
    // The break precedes each later line, so "a", "b" gives "a\nb", nothing trailing.
    if (!end.message.empty()) end.message += '\n';
    end.message += line;
  }
  throw end;
}

void Fatal(std::string_view line) {
  EndProgram(1, {line});
}
void Fatal(std::string_view line1, std::string_view line2) {
  EndProgram(1, {line1, line2});
}
