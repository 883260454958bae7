// The text console: a video buffer of cells with a cursor, the current colour,
// cursor visibility and shape, and a print region. The buffer is the truth; a
// display (plain lines, the full-screen terminal, or nothing in tests) shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DisplayKind : uint8_t {
  Terminal,  // plain lines on standard output, then ncursesw on the alternate screen
  Headless,  // tests: nothing shown, plain lines collected, snapshots at each key wait
};

struct Cell {
  uint8_t ch = ' ';  // code page 437 character
  uint8_t attr = 7;  // PC text attribute: low nibble foreground, bits 4-6 background, bit 7 blink
  bool operator==(const Cell&) const = default;
};

// One picture of the screen, kept by the headless display at every key wait.
struct ScreenSnapshot {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;
  int cursorRow = 1, cursorCol = 1;
  bool cursorVisible = false;
};

struct ConsoleState {
  DisplayKind display = DisplayKind::Headless;
  bool fullScreen = false;   // full-screen phase entered (title screen on)
  int rows = 25, cols = 80;  // buffer size: the terminal's size
  std::vector<Cell> cells;   // rows x cols, row-major
  int cursorRow = 1, cursorCol = 1;
  bool pendingWrap = false;  // last column written; the next character wraps first
  uint8_t color = 7;         // attribute used by printing
  bool cursorVisible = true;
  int cursorScanLine = 8;                // 8: low line (insert), 2: high block (overwrite)
  int regionTop = 1, regionBottom = 25;  // rows that scroll on a line end at the bottom
  std::string plainText;  // headless: everything printed in the plain phase, '\n' per line end
  std::vector<ScreenSnapshot> snapshots;  // headless: one per key wait in the full-screen phase
  int bells = 0;                          // bells sounded (tests count them)
  // Usable text columns and rows, measured at start-up (MeasureConsole); the
  // screens lay themselves out by them and the reader cuts its lines to them.
  int screenCols = 80, screenRows = 25;
};
extern ConsoleState Console;
// The names the screens use for the measured size.
inline int& ScreenCols = Console.screenCols;
inline int& ScreenRows = Console.screenRows;

// Starts the console. A terminal console takes the terminal's size (80 x 25
// without a terminal); a headless one the given size.
void ConsoleStart(DisplayKind display, int rows = 25, int cols = 80);
void ResetConsole();  // back to a fresh headless 80 x 25 console

// Cursor positioning, rows and columns from 1; false (cursor unchanged) outside the screen.
bool ConsoleLocate(int row, int col);
// Prints bytes at the cursor in the current colour; the last column leaves a pending wrap.
void ConsolePrint(std::string_view bytes);
// Like ConsolePrint, but never shown as a plain line: drawing of windows and
// positioned texts, which the plain phase does not show.
void ConsoleDraw(std::string_view bytes);
// Plain phase only: shows one line of text without touching the buffer (a
// message box shows its title and text lines this way before full screen).
void ConsolePlainLine(std::string_view bytes);
// Writes one line of text (code page 437) on standard output or standard
// error, outside the buffer and in every phase: the line that main repeats
// after the full screen, a fault line for whoever started the program. A
// console shows its characters whatever its code page; redirected, the line
// is UTF-8.
enum class ConsoleStream : uint8_t { Output, Error };
void ConsoleWriteLine(ConsoleStream stream, std::string_view bytes);
// Ends the line: next row, column 1; at the bottom of the print region the region scrolls.
void ConsoleNewLine();
void ConsoleSetColor(uint8_t attr);
void ConsoleClear();  // every cell blank in the current colour, cursor home
void ConsoleBell();
void ConsoleSetCursor(bool visible, int scanLine);
void ConsoleSetPrintRegion(int top, int bottom);

uint8_t ConsoleCharAt(int row, int col);
uint8_t ConsoleAttrAt(int row, int col);
Cell& ConsoleCell(int row, int col);

// Phase changes of the display. Entering the full-screen phase returns ""
// once it is entered, else the line that says why it cannot be (no terminal):
// the caller ends the program with it. Leaving it returns to plain lines on
// the normal screen.
std::string ConsoleEnterFullScreen();
void ConsoleLeaveFullScreen();
// Hands changed cells to the display (before every key wait, after every tick).
void ConsoleRefresh();
// Puts the terminal back as it was; safe to call at any time and repeatedly.
void ConsoleRestore();
// Headless: keep a snapshot of the screen (called at every key wait).
void ConsoleSnapshot();

// --- terminal backend, implemented per operating system -------------------
namespace terminal {
bool MeasureSize(int& rows, int& cols);               // false without a terminal
void WritePlain(std::string_view utf8);               // plain phase output (standard output)
void WriteStream(bool error, std::string_view utf8);  // standard output or error, any phase
// False when the full screen cannot be had; failure then holds the line that
// says why when there is more to say than that no terminal is there.
bool Enter(std::string& failure);
void Leave();
void Show(bool everything);  // copies changed cells out
void Bell();
}  // namespace terminal
