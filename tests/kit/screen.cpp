/*
 * Reads text and attributes back from the live console or a snapshot, with rows and columns
 * counted from 1 and text cut off at the right edge.
 */
#include "kit/kit.h"

#include "platform/console.h"

std::string ScreenText(int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length && c <= Console.cols; ++c)
    out += static_cast<char>(ConsoleCharAt(row, c));
  return out;
}

std::string ScreenRow(int row) {
  return ScreenText(row, 1, Console.cols);
}

std::string SnapText(const ScreenSnapshot& shot, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length && c <= shot.cols; ++c)
    out += static_cast<char>(shot.cells[static_cast<size_t>((row - 1) * shot.cols + c - 1)].ch);
  return out;
}

uint8_t SnapAttr(const ScreenSnapshot& shot, int row, int col) {
  // Cells lie row by row from index 0: with 80 columns, row 2, column 3 is cell 82.
  return shot.cells[static_cast<size_t>((row - 1) * shot.cols + col - 1)].attr;
}
