// The one way the program ends from inside: a thrown ProgramEnd record that
// main turns into the exit status (after restoring the terminal). Library code
// never calls exit; tests catch the record and check code and message.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct ProgramEnd {
  int code = 0;         // exit code: 0 normal end, 1 fatal condition, 2 failed position check
  std::string message;  // the lines printed for the end, '\n' between lines (code page 437)
};

// Prints each line at the console cursor, ending each line, and ends the program.
[[noreturn]] void EndProgram(int code, std::initializer_list<std::string_view> lines);
// A fatal condition: the line(s) and exit code 1.
[[noreturn]] void Fatal(std::string_view line);
[[noreturn]] void Fatal(std::string_view line1, std::string_view line2);
