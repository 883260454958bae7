#include "kit/kit.h"

#include "platform/console.h"

std::string ScreenText(int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length && c <= Console.cols; ++c) out += static_cast<char>(ConsoleCharAt(row, c));
  return out;
}

std::string ScreenRow(int row) { return ScreenText(row, 1, Console.cols); }
