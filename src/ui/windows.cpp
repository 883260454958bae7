// Colours, saved screen regions, framed windows and the desktop.
#include "ui/windows.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"

WindowsState Windows;
RegionCheckRecord RegionCheck;

namespace {

[[noreturn]] void RegionFault(std::string_view routine, int top, int left, int bottom, int right) {
  std::string line = "FEHLER: " + std::string(routine) +
                     std::string(" außerhalb des Bildschirms: Zeilen "_cp) + std::to_string(top) +
                     " bis " + std::to_string(bottom) + ", Spalten " + std::to_string(left) +
                     " bis " + std::to_string(right) + " (Bildschirm " +
                     std::to_string(Console.rows) + " x " + std::to_string(Console.cols) + ").";
  // A test that does not wait for a program end sees only that one was
  // thrown; the line on standard error says which caller it was.
  ConsoleWriteLine(ConsoleStream::Error, line);
  Fatal(line);
}

}  // namespace

void CheckRegion(std::string_view routine, int top, int left, int bottom, int right) {
  if (!RegionCheck.strict) return;
  if (top >= 1 && top <= bottom && bottom <= Console.rows && left >= 1 && left <= Console.cols &&
      right >= left - 1 && right <= Console.cols)
    return;
  RegionFault(routine, top, left, bottom, right);
}

void SetColor(int attr) {
  if (attr == CurrentColor) return;
  CurrentColor = attr;
  if (attr >= 0) ConsoleSetColor(static_cast<uint8_t>(attr));
}

void Locate(int row, int col) {
  ConsoleLocate(row, col);
}

void PrintAt(int row, int col, std::string_view text, int attr) {
  // A text stays in its row, or covers whole rows from column 1 (rows of
  // the desktop are repainted that way); it never runs past the right edge
  // into the next row by accident.
  if (RegionCheck.strict) {
    const int cols = std::max(Console.cols, 1);
    const long long last =
        col - 1 + std::max<long long>(static_cast<long long>(text.size()) - 1, 0);
    const int lastRow = row + static_cast<int>(last / cols);
    const int lastCol = text.empty() ? col - 1 : static_cast<int>(last % cols) + 1;
    const bool wholeRows = col == 1 && lastCol == cols;
    if (row < 1 || col < 1 || col > cols || lastRow > Console.rows || (lastRow > row && !wholeRows))
      RegionFault("PrintAt", row, col, lastRow, lastCol);
  }
  Locate(row, col);
  if (attr >= 0) SetColor(attr);
  ConsoleDraw(text);
}

namespace {

// A run's length is one byte; longer stretches of one attribute (rows wider
// than 255 columns) continue in a new run.
constexpr size_t kMaxRun = 255;

void AppendRun(std::string& out, uint8_t attr, const std::string& chars) {
  out += static_cast<char>(attr);
  out += static_cast<char>(static_cast<uint8_t>(chars.size()));
  out += chars;
}

// The region's cells, cursor and colour.
SaveSlot ReadRegion(int top, int left, int bottom, int right) {
  CheckRegion("SaveScreen", top, left, bottom, right);
  SaveSlot slot;
  // Only cells on the screen can be read back; a region reaching past an
  // edge keeps the part that lies on the screen.
  slot.top = std::max(top, 1);
  slot.left = std::max(left, 1);
  slot.bottom = std::min(bottom, Console.rows);
  slot.right = std::min(right, Console.cols);
  slot.cursorRow = Console.cursorRow;
  slot.cursorCol = Console.cursorCol;
  slot.contents.clear();
  for (int row = slot.top; row <= slot.bottom; ++row) {
    if (slot.left > slot.right) break;
    uint8_t runAttr = ConsoleAttrAt(row, slot.left);
    std::string chars;
    for (int col = slot.left; col <= slot.right; ++col) {
      uint8_t attr = ConsoleAttrAt(row, col);
      if (attr != runAttr || chars.size() == kMaxRun) {
        AppendRun(slot.contents, runAttr, chars);
        runAttr = attr;
        chars.clear();
      }
      chars += static_cast<char>(ConsoleCharAt(row, col));
    }
    AppendRun(slot.contents, runAttr, chars);
  }
  slot.color = Console.color;
  return slot;
}

int SaveRegion(int top, int left, int bottom, int right) {
  auto free = std::find_if(SaveSlots.begin(), SaveSlots.end(),
                           [](const SaveSlot& s) { return s.top == 0; });
  if (free == SaveSlots.end()) Fatal("FEHLER: Zu wenig Platz in SaveScreen.");
  *free = ReadRegion(top, left, bottom, right);
  return static_cast<int>(free - SaveSlots.begin()) + 1;
}

void RestoreRegion(SaveSlot& slot) {
  CheckRegion("SaveScreen (Wiederherstellen)", slot.top, slot.left, slot.bottom, slot.right);
  size_t at = 0;
  const std::string& data = slot.contents;
  for (int row = slot.top; row <= slot.bottom && slot.left <= slot.right; ++row) {
    ConsoleLocate(row, slot.left);
    int col = slot.left;
    while (col <= slot.right && at + 2 <= data.size()) {
      uint8_t attr = static_cast<uint8_t>(data[at]);
      size_t length = static_cast<uint8_t>(data[at + 1]);
      ConsoleSetColor(attr);
      ConsoleDraw(std::string_view(data).substr(at + 2, length));
      at += 2 + length;
      col += static_cast<int>(length);
    }
  }
  ConsoleLocate(slot.cursorRow, slot.cursorCol);
  CurrentColor = slot.color;
  ConsoleSetColor(static_cast<uint8_t>(slot.color));
  slot = SaveSlot{};
}

}  // namespace

HeldRegion HoldScreen(int top, int left, int bottom, int right) {
  return HeldRegion{ReadRegion(top, left, bottom, right)};
}

HeldRegion HoldSlot(int handle) {
  if (handle < 1 || handle > static_cast<int>(SaveSlots.size()))
    Fatal("FEHLER: Ungültiger Handle in SaveScreen."_cp);
  HeldRegion held{std::move(SaveSlots[static_cast<size_t>(handle - 1)])};
  SaveSlots[static_cast<size_t>(handle - 1)] = SaveSlot{};
  return held;
}

void RestoreHeld(HeldRegion& region) {
  if (region.saved.top != 0) RestoreRegion(region.saved);
}

int SaveScreen(int handle, int top, int left, int bottom, int right) {
  if (handle == 0) return SaveRegion(top, left, bottom, right);
  if (handle < 0 || handle > static_cast<int>(SaveSlots.size()))
    Fatal("FEHLER: Ungültiger Handle in SaveScreen."_cp);
  SaveSlot& slot = SaveSlots[static_cast<size_t>(handle - 1)];
  if (slot.top != 0) RestoreRegion(slot);
  return 0;
}

void DrawShadow() {
  // A frame that reached the last column leaves the cursor at the pending
  // wrap: there is no room for a shadow.
  if (Console.pendingWrap || Console.cursorCol == 1) return;
  int row = Console.cursorRow, col = Console.cursorCol;
  std::string chars(1, static_cast<char>(ConsoleCharAt(row, col)));
  if (col < Console.cols) chars += static_cast<char>(ConsoleCharAt(row, col + 1));
  SetColor(8);
  ConsoleDraw(chars);
}

void DrawFrame(int top, int left, int bottom, int right, std::string_view title, int attr,
               bool shadow) {
  CheckRegion("DrawFrame", top, left, bottom, right);
  std::string line = std::string("╒"_cp);
  if (!title.empty()) line += std::string("═╡ "_cp) + std::string(title) + std::string(" ╞"_cp);
  while (static_cast<int>(line.size()) < right - left) line += "═"_cp;
  line += "╗"_cp;
  Locate(top, left);
  SetColor(attr);
  ConsoleDraw(line);

  std::string middle =
      std::string("│"_cp) + Repeat(' ', static_cast<size_t>(std::max(right - left - 1, 0)));
  for (int row = top + 1; row <= bottom - 1; ++row) {
    Locate(row, left);
    SetColor(attr);
    ConsoleDraw(middle);
    ConsoleDraw("║"_cp);
    if (shadow) DrawShadow();
  }

  Locate(bottom, left);
  SetColor(attr);
  ConsoleDraw(std::string("└"_cp) +
              Repeat("─"_cp, static_cast<size_t>(std::max(right - left - 1, 0))) +
              std::string("╜"_cp));
  if (shadow) {
    DrawShadow();
    int row = bottom + 1;
    int last = std::min(right + 2, Console.cols);
    if (row >= 1 && row <= Console.rows && left + 2 <= last) {
      std::string chars;
      for (int col = std::max(left + 2, 1); col <= last; ++col)
        chars += static_cast<char>(ConsoleCharAt(row, col));
      PrintAt(row, std::max(left + 2, 1), chars, 8);
    }
  }
  SetColor(attr);
}

void PaintDesktop() {
  // Row by row, so that no row end ever scrolls the screen.
  std::string pattern = Repeat("▒"_cp, static_cast<size_t>(Console.cols));
  for (int row = 6; row <= Console.rows - 1; ++row) PrintAt(row, 1, pattern, 7);
}

void ResetWindows() {
  Windows = WindowsState{};
  StatusClock = StatusClockRecord{};
  TitleHooks = TitleHooksRecord{};
  RegionCheck = RegionCheckRecord{};
}
