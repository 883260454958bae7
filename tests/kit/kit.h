// Fixture kit: headless sessions, screen assertions, and writers of companion
// installations for tests and the demo point generator.
#pragma once

#include <string>
#include <string_view>

// The text of screen row `row` (code page 437 bytes), columns 1 to cols.
std::string ScreenRow(int row);
// The text of screen row `row` from column `col`, `length` cells.
std::string ScreenText(int row, int col, int length);
