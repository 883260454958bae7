// Terminal backend on the Windows console: plain lines on standard output in
// the start-up phase, a screen buffer of Velko's own in the full-screen phase,
// so that the normal screen comes back unchanged when Velko leaves it.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"

namespace {
// The console while the full-screen phase has it: Velko's own screen buffer,
// the buffer active before it, and the input with its mode as it was. Set by
// Enter, put back by Leave (ResetHandover). Also read by the control handler,
// which runs on a thread of its own: whoever takes `active` back first
// restores the console.
struct ConsoleHandoverState {
  std::atomic<bool> active{false};             // the full-screen phase is on
  HANDLE screen = INVALID_HANDLE_VALUE;        // Velko's own screen buffer
  HANDLE normalScreen = INVALID_HANDLE_VALUE;  // the screen buffer active before it
  HANDLE input = INVALID_HANDLE_VALUE;         // console input
  DWORD normalInputMode = 0;                   // input mode before the full-screen phase
};
ConsoleHandoverState Handover;

// The handlers that give the console back on any end of the program. They
// live for the whole process and have no reset: once installed they stay.
struct ConsoleHandlersState {
  bool installed = false;  // control handler, crash filter, abort, exit and terminate
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
  std::terminate_handler previousTerminate = nullptr;
};
ConsoleHandlersState Handlers;

// What Velko's screen buffer shows, for one full-screen phase: the cells, the
// notice of a too small window, the cursor as last set. Forgotten when a
// phase begins and when it ends (ResetShown), so that the next Show sets
// everything.
struct ShownScreenState {
  std::vector<Cell> cells;  // Console.rows x Console.cols
  int rows = 0, cols = 0;
  bool tooSmall = false;  // the window is smaller than the screen: only the notice shows
  // Cursor as last set; `cursorKnown` false forces the next Show to set it.
  bool cursorKnown = false;
  bool cursorVisible = false;
  DWORD cursorSize = 0;
  COORD cursorAt{-1, -1};
};
ShownScreenState Shown;

// Forgets the handover, `active` included, so that the control handler finds
// the phase off; the caller closes the handles.
void ResetHandover() {
  Handover.active = false;
  Handover.screen = INVALID_HANDLE_VALUE;
  Handover.normalScreen = INVALID_HANDLE_VALUE;
  Handover.input = INVALID_HANDLE_VALUE;
  Handover.normalInputMode = 0;
}

void ResetShown() {
  Shown = ShownScreenState{};
}

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Hands the console back: the normal screen buffer active again and the input
// mode as it was. Touches only the saved handles, so the control handler may
// call it while the program runs on.
void GiveBackConsole() {
  if (!Handover.active.exchange(false)) return;
  SetConsoleActiveScreenBuffer(Handover.normalScreen);
  SetConsoleMode(Handover.input, Handover.normalInputMode);
}

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT && Handover.active) {
    // In the full-screen phase Ctrl+C is a key: the input mode keeps the
    // console from turning it into a signal. Where it comes as one all the
    // same (Wine's console on a terminal), it goes into the input as the key.
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = 'C';
    key.Event.KeyEvent.wVirtualScanCode = 0x2E;
    key.Event.KeyEvent.uChar.UnicodeChar = 3;
    key.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    WriteConsoleInputW(Handover.input, &key, 1, &written);
    return TRUE;
  }
  // Ctrl+Break, Ctrl+C in the plain phase, closing the console window,
  // logoff, shutdown: the default handler ends the process after this one.
  GiveBackConsole();
  return FALSE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  // A crash must not leave the console on Velko's screen buffer.
  GiveBackConsole();
  if (Handlers.previousFilter != nullptr) return Handlers.previousFilter(info);
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int sig) {
  GiveBackConsole();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void InstallHandlers() {
  if (Handlers.installed) return;
  Handlers.installed = true;
  SetConsoleCtrlHandler(OnControl, TRUE);
  Handlers.previousFilter = SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
  std::atexit([] { ConsoleRestore(); });
  Handlers.previousTerminate = std::set_terminate([] {
    ConsoleRestore();
    if (Handlers.previousTerminate) Handlers.previousTerminate();
    std::abort();
  });
}

// Unicode form of a cell's code page 437 character (all lie in the BMP).
WCHAR Glyph(uint8_t ch) {
  return static_cast<WCHAR>(ch == 0 ? U' ' : kCp437ToUnicode[ch]);
}

// The PC attribute byte is the console's own colour layout: blue, green, red,
// intensity for the foreground, the same for the background in the high
// nibble. Bit 7, blink on the PC, is the bright background on the console,
// which has no blinking text.
WORD Attributes(uint8_t attr) {
  return attr;
}

// The visible part of the screen buffer: rows and columns, and its corner.
struct Window {
  int rows = 0, cols = 0;
  int top = 0, left = 0;
  int bufferRows = 0, bufferCols = 0;
};

bool MeasureWindow(HANDLE h, Window& w) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(h, &info)) return false;
  w.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  w.cols = info.srWindow.Right - info.srWindow.Left + 1;
  w.top = info.srWindow.Top;
  w.left = info.srWindow.Left;
  w.bufferRows = info.dwSize.Y;
  w.bufferCols = info.dwSize.X;
  return w.rows > 0 && w.cols > 0;
}

// Writes `cells` (width `cols`, `rows` rows) to the screen buffer at (left, top).
void WriteBlock(const std::vector<CHAR_INFO>& cells, int left, int top, int cols, int rows) {
  COORD size{static_cast<SHORT>(cols), static_cast<SHORT>(rows)};
  SMALL_RECT area{static_cast<SHORT>(left), static_cast<SHORT>(top),
                  static_cast<SHORT>(left + cols - 1), static_cast<SHORT>(top + rows - 1)};
  WriteConsoleOutputW(Handover.screen, cells.data(), size, COORD{0, 0}, &area);
}

void SetCursor(bool visible, DWORD size, COORD at) {
  if (visible && (!Shown.cursorKnown || Shown.cursorAt.X != at.X || Shown.cursorAt.Y != at.Y)) {
    SetConsoleCursorPosition(Handover.screen, at);
    Shown.cursorAt = at;
  }
  if (!Shown.cursorKnown || Shown.cursorVisible != visible ||
      (visible && Shown.cursorSize != size)) {
    CONSOLE_CURSOR_INFO info{size, visible ? TRUE : FALSE};
    SetConsoleCursorInfo(Handover.screen, &info);
    Shown.cursorVisible = visible;
    Shown.cursorSize = size;
  }
  Shown.cursorKnown = true;
}

// A window smaller than the screen Velko measured at start cannot show it:
// it shows one line asking for the size instead, until it is big enough again.
void ShowTooSmall(const Window& w) {
  const ConsoleState& c = Console;
  std::string text = "Bitte das Fenster auf mindestens "_cp + std::to_string(c.cols) + " x " +
                     std::to_string(c.rows) + " vergrößern"_cp;
  std::vector<CHAR_INFO> cells(static_cast<size_t>(w.cols) * static_cast<size_t>(w.rows));
  for (CHAR_INFO& ci : cells) {
    ci.Char.UnicodeChar = L' ';
    ci.Attributes = 7;
  }
  int len = static_cast<int>(text.size());
  int row = w.rows / 2;
  int col = w.cols > len ? (w.cols - len) / 2 : 0;
  for (int i = 0; i < len && col + i < w.cols; ++i) {
    CHAR_INFO& ci = cells[static_cast<size_t>(row * w.cols + col + i)];
    ci.Char.UnicodeChar = Glyph(static_cast<uint8_t>(text[static_cast<size_t>(i)]));
    ci.Attributes = 0x0F;
  }
  WriteBlock(cells, w.left, w.top, w.cols, w.rows);
  SetCursor(false, Shown.cursorSize == 0 ? 25 : Shown.cursorSize, COORD{0, 0});
}
}  // namespace

namespace terminal {
bool MeasureSize(int& rows, int& cols) {
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    Window w;
    if (MeasureWindow(GetStdHandle(which), w)) {
      rows = w.rows;
      cols = w.cols;
      return true;
    }
  }
  return false;
}

void WritePlain(std::string_view utf8) {
  WriteStream(false, utf8);
}

// A console takes the text as UTF-16, which shows right whatever its code
// page (the OEM page, 850 or 437, or UTF-8); redirected, the bytes go as
// they are, UTF-8 lines ending in LF.
void WriteStream(bool error, std::string_view utf8) {
  if (utf8.empty()) return;
  std::fflush(stdout);  // after anything the C library still holds
  std::fflush(stderr);
  HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (IsConsole(out)) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    const WCHAR* p = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(out, p, left, &written, nullptr) || written == 0) return;
      p += written;
      left -= written;
    }
    return;
  }
  const char* p = utf8.data();
  DWORD left = static_cast<DWORD>(utf8.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(out, p, left, &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

bool Enter(std::string& /*failure*/) {
  if (Handover.active) return true;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inMode = 0;
  Window normal;
  if (!GetConsoleMode(in, &inMode) || !IsConsole(out) || !MeasureWindow(out, normal)) return false;
  InstallHandlers();
  std::fflush(stdout);

  // The buffer active now may differ from standard output's: CONOUT$ is it.
  HANDLE before =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (before == INVALID_HANDLE_VALUE) return false;
  HANDLE own =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (own == INVALID_HANDLE_VALUE) {
    CloseHandle(before);
    return false;
  }
  // Exactly the normal window's size, so that nothing scrolls. A buffer is
  // never smaller than its window: the window shrinks first where needed.
  Window fresh;
  if (MeasureWindow(own, fresh) && (fresh.rows > normal.rows || fresh.cols > normal.cols)) {
    SMALL_RECT fit{0, 0, static_cast<SHORT>(std::min(fresh.cols, normal.cols) - 1),
                   static_cast<SHORT>(std::min(fresh.rows, normal.rows) - 1)};
    SetConsoleWindowInfo(own, TRUE, &fit);
  }
  SetConsoleScreenBufferSize(
      own, COORD{static_cast<SHORT>(normal.cols), static_cast<SHORT>(normal.rows)});
  SMALL_RECT whole{0, 0, static_cast<SHORT>(normal.cols - 1), static_cast<SHORT>(normal.rows - 1)};
  SetConsoleWindowInfo(own, TRUE, &whole);

  Handover.screen = own;
  Handover.normalScreen = before;
  Handover.input = in;
  Handover.normalInputMode = inMode;
  // Keys as key events, Ctrl+C among them, no line editing or echo; size
  // changes of the window as events. Quick edit stays as the user set it.
  DWORD mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS |
               (inMode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE));
  SetConsoleMode(in, mode);
  Handover.active = true;
  if (!SetConsoleActiveScreenBuffer(own)) {
    ResetHandover();
    SetConsoleMode(in, inMode);
    CloseHandle(own);
    CloseHandle(before);
    return false;
  }
  ResetShown();
  return true;
}

void Leave() {
  if (!Handover.active) return;
  GiveBackConsole();
  CloseHandle(Handover.screen);
  CloseHandle(Handover.normalScreen);
  ResetHandover();
  ResetShown();
}

void Show(bool everything) {
  if (!Handover.active) return;
  const ConsoleState& c = Console;
  Window w;
  if (!MeasureWindow(Handover.screen, w)) return;
  if (w.rows < c.rows || w.cols < c.cols) {
    Shown.tooSmall = true;
    ShowTooSmall(w);
    return;
  }
  if (Shown.tooSmall) {
    // Big enough again: the whole screen comes back.
    Shown.tooSmall = false;
    everything = true;
  }
  if (w.top != 0 || w.left != 0) {
    // The screen lives in the buffer's top left corner; scroll the window back there.
    SMALL_RECT at{0, 0, static_cast<SHORT>(w.cols - 1), static_cast<SHORT>(w.rows - 1)};
    SetConsoleWindowInfo(Handover.screen, TRUE, &at);
    everything = true;
  }
  bool whole = everything || Shown.rows != c.rows || Shown.cols != c.cols ||
               Shown.cells.size() != c.cells.size();
  if (whole) {
    Shown.cells = c.cells;
    Shown.rows = c.rows;
    Shown.cols = c.cols;
    Shown.cursorKnown = false;
    // A buffer larger than the screen: the rest of it blank.
    DWORD written = 0;
    if (w.bufferCols > c.cols) {
      for (int r = 0; r < c.rows; ++r) {
        COORD at{static_cast<SHORT>(c.cols), static_cast<SHORT>(r)};
        DWORD n = static_cast<DWORD>(w.bufferCols - c.cols);
        FillConsoleOutputCharacterW(Handover.screen, L' ', n, at, &written);
        FillConsoleOutputAttribute(Handover.screen, 7, n, at, &written);
      }
    }
    if (w.bufferRows > c.rows) {
      COORD at{0, static_cast<SHORT>(c.rows)};
      DWORD n = static_cast<DWORD>((w.bufferRows - c.rows) * w.bufferCols);
      FillConsoleOutputCharacterW(Handover.screen, L' ', n, at, &written);
      FillConsoleOutputAttribute(Handover.screen, 7, n, at, &written);
    }
  }
  // Each band of consecutive changed rows goes out in one call.
  std::vector<CHAR_INFO> band;
  int r = 0;
  while (r < c.rows) {
    auto rowChanged = [&](int row) {
      if (whole) return true;
      size_t from = static_cast<size_t>(row) * static_cast<size_t>(c.cols);
      for (size_t i = from; i < from + static_cast<size_t>(c.cols); ++i)
        if (!(Shown.cells[i] == c.cells[i])) return true;
      return false;
    };
    if (!rowChanged(r)) {
      ++r;
      continue;
    }
    int first = r;
    while (r < c.rows && rowChanged(r)) ++r;
    size_t from = static_cast<size_t>(first) * static_cast<size_t>(c.cols);
    size_t to = static_cast<size_t>(r) * static_cast<size_t>(c.cols);
    band.resize(to - from);
    for (size_t i = from; i < to; ++i) {
      const Cell& cell = c.cells[i];
      band[i - from].Char.UnicodeChar = Glyph(cell.ch);
      band[i - from].Attributes = Attributes(cell.attr);
      Shown.cells[i] = cell;
    }
    WriteBlock(band, 0, first, c.cols, r - first);
  }
  // Scan line 8 is the low line of the insert mode, a small cursor; a higher
  // start line (2: overwrite) is the block.
  DWORD size = c.cursorScanLine >= 6 ? 25 : 100;
  COORD at{static_cast<SHORT>(c.cursorCol - 1), static_cast<SHORT>(c.cursorRow - 1)};
  SetCursor(c.cursorVisible, size, at);
}

void Bell() {
  if (Handover.active) {
    DWORD written = 0;
    WriteConsoleW(Handover.screen, L"\a", 1, &written, nullptr);
  } else {
    WritePlain("\a");
  }
}
}  // namespace terminal
