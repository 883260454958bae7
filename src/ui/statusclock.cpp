// The status clock, redrawn by the one-second tick. It may run between any
// two drawing steps, so it puts the cursor and the colour back as it found them.
#include "platform/clock.h"
#include "platform/console.h"
#include "ui/input.h"
#include "ui/windows.h"

StatusClockRecord StatusClock;

namespace {
void AppendTwoDigits(std::string& out, int n) {
  out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}
}  // namespace

void ShowClock() {
  if (StatusClock.row < 1) return;
  CheckRegion("ShowClock", StatusClock.row, StatusClock.col, StatusClock.row, StatusClock.col + 11);
  int row = Console.cursorRow, col = Console.cursorCol;
  bool pendingWrap = Console.pendingWrap;
  int current = CurrentColor;
  uint8_t consoleColor = Console.color;

  ClockReading now = ClockNow();
  std::string time;
  AppendTwoDigits(time, now.hour);
  time += ':';
  AppendTwoDigits(time, now.minute);
  time += ':';
  AppendTwoDigits(time, now.second);
  std::string cells(1, static_cast<char>(StatusClock.leftBracket));
  cells += StatusClock.alarm ? "\x0E " : "  ";
  cells += time;
  cells += static_cast<char>(StatusClock.rightBracket);

  if (ConsoleLocate(StatusClock.row, StatusClock.col)) {
    ConsoleSetColor(static_cast<uint8_t>(StatusClock.attr));
    ConsoleDraw(cells);
  }
  if (StatusClock.alarm && time.substr(0, 5) == StatusClock.alarmTime) Beep(7);

  Console.cursorRow = row;
  Console.cursorCol = col;
  Console.pendingWrap = pendingWrap;
  CurrentColor = current;
  ConsoleSetColor(consoleColor);
}
