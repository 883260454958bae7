// The one-line question window.
#include "ui/askline.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

bool AskLine(std::string_view title, std::string_view label, std::string& text, int width,
             int maxLength) {
  const int cursorRow = Console.cursorRow, cursorCol = Console.cursorCol;
  const bool pendingWrap = Console.pendingWrap;
  const int color = CurrentColor;
  const uint8_t consoleColor = Console.color;
  const bool cursorWasVisible = Console.cursorVisible;

  // The 7 extra columns hold the frame and gaps: a 12-character label and width 40 give a box of
  // 59. On a narrow console the box is cut to two columns less than the screen, and the field
  // below shrinks with it, to 1 at least.
  const int boxWidth = std::min(static_cast<int>(label.size()) + width + 7, Console.cols - 2);
  const int fieldWidth = std::max(boxWidth - static_cast<int>(label.size()) - 7, 1);
  const int top = std::max(2, Console.rows / 2 - 2);
  const int left = std::max(1, (Console.cols - boxWidth - 2) / 2 + 1);
  const int right = left + boxWidth - 1;
  const int saved =
      SaveScreen(0, top, left, std::min(top + 3, Console.rows), std::min(right + 2, Console.cols));
  DrawFrame(top, left, top + 2, right, title, 23, true);
  PrintAt(top + 1, left + 2, label, 23);
  // Editing works on a copy, so that Esc leaves the caller's text as it was.
  std::string field = text;
  const int code = EditField(top + 1, left + 3 + static_cast<int>(label.size()), field, 15,
                             fieldWidth, maxLength, "EC", 1, false);
  SaveScreen(saved, 0, 0, 0, 0);
  // The cursor and colours go back only after the screen, since drawing and editing have changed
  // them.
  SetCursor(cursorWasVisible ? 1 : 0);
  Console.cursorRow = cursorRow;
  Console.cursorCol = cursorCol;
  Console.pendingWrap = pendingWrap;
  CurrentColor = color;
  ConsoleSetColor(consoleColor);
  if (code == 27) return false;
  text = field;
  return true;
}

bool AskSearchText(std::string& text) {
  std::string typed;
  // An empty answer counts like Esc; text keeps its earlier value in both cases.
  if (!AskLine("Suchen", "Suchen nach:", typed, 40, 60) || typed.empty()) return false;
  text = typed;
  return true;
}
