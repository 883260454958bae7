// Fixture kit: headless sessions, screen assertions, and writers of companion
// installations for tests and the demo point generator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/program_end.h"

// The text of screen row `row` (code page 437 bytes), columns 1 to cols.
std::string ScreenRow(int row);
// The text of screen row `row` from column `col`, `length` cells.
std::string ScreenText(int row, int col, int length);

// Text and attribute of a kept snapshot, like ScreenText on the live screen.
std::string SnapText(const ScreenSnapshot& shot, int row, int col, int length);
uint8_t SnapAttr(const ScreenSnapshot& shot, int row, int col);

// Runs f and returns the program end it caused; code -1 when f returned.
template <typename F>
ProgramEnd EndOf(F f) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    return end;
  }
  return ProgramEnd{-1, ""};
}
