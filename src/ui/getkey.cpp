// Keyboard, bell and cursor; the process-wide input settings.
#include <algorithm>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "ui/input.h"

InputState Input;
AddressFieldHooks AddressHooks;

// The keyboard layer already delivers extended keys as "0" + scan code. A
// hint on the help row lasts until this key.
std::string GetKey() {
  std::string key = KeyWait();
  ClearAllowed();
  return key;
}

namespace {

// Draws cells at the start of a row and puts the cursor, a pending wrap and
// the colour back as they were, as the status clock does.
void DrawRowKeepingCursor(int row, const std::vector<Cell>& cells) {
  const int cursorRow = Console.cursorRow, cursorCol = Console.cursorCol;
  const bool pendingWrap = Console.pendingWrap;
  const uint8_t color = Console.color;
  if (ConsoleLocate(row, 1)) {
    const size_t fit = std::min(cells.size(), static_cast<size_t>(Console.cols));
    for (size_t i = 0; i < fit; ++i) {
      const char ch = static_cast<char>(cells[i].ch);
      ConsoleSetColor(cells[i].attr);
      ConsoleDraw(std::string_view(&ch, 1));
    }
  }
  Console.cursorRow = cursorRow;
  Console.cursorCol = cursorCol;
  Console.pendingWrap = pendingWrap;
  ConsoleSetColor(color);
}

}  // namespace

void ShowAllowed(std::string_view allowed) {
  const int row = Console.rows;
  // A second hint before a key keeps what lay beneath the first.
  if (!AllowedHint.shown) {
    AllowedHint.row = row;
    AllowedHint.under.clear();
    for (int col = 1; col <= Console.cols; ++col)
      AllowedHint.under.push_back(ConsoleCell(row, col));
    AllowedHint.shown = true;
  }
  std::string text =
      FixedText(" Erlaubt: " + std::string(allowed), static_cast<size_t>(Console.cols));
  std::vector<Cell> cells;
  for (char c : text) cells.push_back(Cell{static_cast<uint8_t>(c), 79});
  DrawRowKeepingCursor(row, cells);
}

void ClearAllowed() {
  if (!AllowedHint.shown) return;
  DrawRowKeepingCursor(AllowedHint.row, AllowedHint.under);
  AllowedHint = AllowedHintRecord{};
}

void Beep(int code) {
  (void)code;  // every caller's code sounds the same bell
  ConsoleBell();
}

void SetCursor(int visible) {
  ConsoleSetCursor(visible != 0, InsertMode ? 8 : 2);
}

void ResetInput() {
  Input = InputState{};
  AddressHooks = AddressFieldHooks{};
}
