/*
 * Keeps the screen as a buffer of cells in Console and passes output on to a display. Printing
 * writes the cells at the cursor and, until full screen is entered, also sends the text out as
 * plain lines. In full screen the plain path is silent, and the terminal gets the buffer through
 * terminal::Show on entry and at each ConsoleRefresh. The headless display collects plain text and
 * snapshots instead. ConsoleStart must size the buffer before anything is drawn.
 */
#include "platform/console.h"

#include "platform/cp437.h"

ConsoleState Console;

namespace {
void Blank(ConsoleState& c) {
  c.cells.assign(static_cast<size_t>(c.rows * c.cols), Cell{' ', 7});
}

// Code page 437 text as the terminal takes it: UTF-8, line ends kept, the
// zero bytes of never-filled text as blanks.
std::string TerminalText(std::string_view bytes) {
  std::string utf8;
  for (char ch : bytes) {
    // A plain char may be signed; without the cast, codes from 128 up could index before the
    // table.
    unsigned char b = static_cast<unsigned char>(ch);
    if (b == '\n')
      utf8 += '\n';
    else if (b == 0)
      utf8 += ' ';
    else
      AppendUtf8(utf8, kCp437ToUnicode[b]);
  }
  return utf8;
}

// Plain-phase output: the terminal gets UTF-8 lines, the headless console
// collects the code page 437 bytes.
void PlainOut(std::string_view bytes) {
  if (Console.fullScreen) return;
  if (Console.display == DisplayKind::Headless)
    Console.plainText += bytes;
  else
    terminal::WritePlain(TerminalText(bytes));
}

void ScrollRegionUp() {
  ConsoleState& c = Console;
  for (int r = c.regionTop; r < c.regionBottom; ++r)
    for (int col = 1; col <= c.cols; ++col) ConsoleCell(r, col) = ConsoleCell(r + 1, col);
  // The freed bottom row takes the current colour, not the colour of the row that moved up.
  for (int col = 1; col <= c.cols; ++col) ConsoleCell(c.regionBottom, col) = Cell{' ', c.color};
}

void LineFeed() {
  ConsoleState& c = Console;
  c.pendingWrap = false;
  c.cursorCol = 1;
  // Only the bottom row of the region scrolls. A cursor below the region moves down to the last
  // screen row and then stays there, returning to column 1.
  if (c.cursorRow == c.regionBottom)
    ScrollRegionUp();
  else if (c.cursorRow < c.rows)
    ++c.cursorRow;
}
}  // namespace

void ConsoleStart(DisplayKind display, int rows, int cols) {
  Console = ConsoleState{};
  Console.display = display;
  if (display == DisplayKind::Terminal) {
    if (!terminal::MeasureSize(rows, cols)) {
      rows = 25;
      cols = 80;
    }
  }
  // At least one row and one column, so the cursor's start at 1, 1 has a cell.
  Console.rows = rows < 1 ? 1 : rows;
  Console.cols = cols < 1 ? 1 : cols;
  // The default of 25 would reach past the buffer on a smaller screen and make scrolling touch
  // cells that do not exist.
  Console.regionBottom = Console.rows;
  Blank(Console);
}

void ResetConsole() {
  // Must come first: ConsoleStart clears fullScreen, and the terminal would then not be left.
  ConsoleRestore();
  ConsoleStart(DisplayKind::Headless, 25, 80);
}

Cell& ConsoleCell(int row, int col) {
  // Row and column count from 1 and are not checked here, so callers must stay within the screen.
  // With 80 columns, row 2, column 1 is index 80.
  return Console.cells[static_cast<size_t>((row - 1) * Console.cols + (col - 1))];
}

bool ConsoleLocate(int row, int col) {
  if (row < 1 || row > Console.rows || col < 1 || col > Console.cols) return false;
  Console.cursorRow = row;
  Console.cursorCol = col;
  Console.pendingWrap = false;
  return true;
}

void ConsoleDraw(std::string_view bytes) {
  ConsoleState& c = Console;
  for (char ch : bytes) {
    // The wrap waits for the next character, so text that exactly fills a row does not scroll the
    // screen. After 80 characters from column 1 of an 80-column row the cursor still stands in
    // column 80; the 81st moves to the next row first.
    if (c.pendingWrap) LineFeed();
    ConsoleCell(c.cursorRow, c.cursorCol) = Cell{static_cast<uint8_t>(ch), c.color};
    if (c.cursorCol == c.cols)
      c.pendingWrap = true;
    else
      ++c.cursorCol;
  }
}

void ConsolePrint(std::string_view bytes) {
  ConsoleDraw(bytes);
  PlainOut(bytes);
}

void ConsoleWriteLine(ConsoleStream stream, std::string_view bytes) {
  terminal::WriteStream(stream == ConsoleStream::Error, TerminalText(bytes) + "\n");
}

void ConsolePlainLine(std::string_view bytes) {
  PlainOut(bytes);
  PlainOut("\n");
}

void ConsoleNewLine() {
  LineFeed();
  PlainOut("\n");
}

void ConsoleSetColor(uint8_t attr) {
  Console.color = attr;
}

void ConsoleClear() {
  for (Cell& cell : Console.cells) cell = Cell{' ', Console.color};
  Console.cursorRow = 1;
  Console.cursorCol = 1;
  Console.pendingWrap = false;
}

void ConsoleBell() {
  ++Console.bells;
  if (Console.display == DisplayKind::Terminal) terminal::Bell();
}

void ConsoleSetCursor(bool visible, int scanLine) {
  Console.cursorVisible = visible;
  Console.cursorScanLine = scanLine;
}

void ConsoleSetPrintRegion(int top, int bottom) {
  if (top < 1) top = 1;
  if (bottom > Console.rows) bottom = Console.rows;
  // Checked after clamping; a region that ends up empty leaves the old one in force. With 25 rows,
  // 0 to 30 becomes 1 to 25, while 26 to 30 is ignored.
  if (top > bottom) return;
  Console.regionTop = top;
  Console.regionBottom = bottom;
}

uint8_t ConsoleCharAt(int row, int col) {
  return ConsoleCell(row, col).ch;
}
uint8_t ConsoleAttrAt(int row, int col) {
  return ConsoleCell(row, col).attr;
}

std::string ConsoleEnterFullScreen() {
  if (Console.fullScreen) return "";
  std::string failure;
  if (Console.display == DisplayKind::Terminal && !terminal::Enter(failure))
    return failure.empty()
               ? std::string(
                     "FEHLER: Die Vollbild-Anzeige braucht ein Terminal (keine Konsole gefunden)."_cp)
               : failure;
  // Set only once the terminal has been entered, so after a failure plain lines still appear and
  // the caller can report the returned text.
  Console.fullScreen = true;
  if (Console.display == DisplayKind::Terminal) terminal::Show(true);
  return "";
}

void ConsoleLeaveFullScreen() {
  if (!Console.fullScreen) return;
  if (Console.display == DisplayKind::Terminal) terminal::Leave();
  Console.fullScreen = false;
}

void ConsoleRefresh() {
  if (Console.fullScreen && Console.display == DisplayKind::Terminal) terminal::Show(false);
}

void ConsoleRestore() {
  // The flag makes a repeated call harmless: once fullScreen is false, the terminal is not left a
  // second time.
  if (Console.fullScreen && Console.display == DisplayKind::Terminal) terminal::Leave();
  Console.fullScreen = false;
}

void ConsoleSnapshot() {
  if (Console.display != DisplayKind::Headless || !Console.fullScreen) return;
  ScreenSnapshot shot{Console.rows,      Console.cols,      Console.cells,
                      Console.cursorRow, Console.cursorCol, Console.cursorVisible};
  Console.snapshots.push_back(std::move(shot));
}
