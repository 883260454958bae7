// Terminal backend on POSIX systems: plain lines on standard output in the
// start-up phase, ncursesw on the alternate screen in the full-screen phase.
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"

namespace {
bool active = false;      // curses screen in use
std::vector<Cell> shown;  // what the terminal shows now
int shownRows = 0, shownCols = 0;
bool manyColours = false;  // 16 foreground colours available
bool handlersInstalled = false;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairFor(uint8_t attr, attr_t& extra) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  extra = A_NORMAL;
  if (attr & 0x80) extra |= A_BLINK;
  short fgc = kPcToCurses[fg & 7];
  if (fg & 8) {
    if (manyColours)
      fgc = static_cast<short>(fgc + 8);
    else
      extra |= A_BOLD;
  }
  short pair = static_cast<short>(1 + bg * 16 + fg);
  static bool made[129] = {};
  if (!made[pair]) {
    init_pair(pair, fgc, kPcToCurses[bg]);
    made[pair] = true;
  }
  return pair;
}

void OnSignal(int sig) {
  ConsoleRestore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void InstallHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  std::signal(SIGHUP, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGQUIT, OnSignal);
#if !defined(__SANITIZE_ADDRESS__)
  // A crash must not leave the terminal in raw mode on the alternate screen.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) std::signal(sig, OnSignal);
#endif
  std::atexit([] { ConsoleRestore(); });
  static std::terminate_handler previous = std::set_terminate([] {
    ConsoleRestore();
    if (previous) previous();
    std::abort();
  });
}
}  // namespace

namespace terminal {
bool MeasureSize(int& rows, int& cols) {
  winsize ws{};
  for (int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
      return true;
    }
  }
  return false;
}

void WritePlain(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

bool Enter() {
  if (active) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  InstallHandlers();
  std::fflush(stdout);
  set_escdelay(50);
  if (initscr() == nullptr) return false;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Rows that moved up or down as a whole (the reader's text scrolling by one
  // line) go out as a terminal scroll; this also allows insert and delete
  // line on terminals that have no scroll region.
  idlok(stdscr, TRUE);
  if (has_colors()) {
    start_color();
    // Every cell is drawn with a colour pair of its own; the terminal's default
    // colours only fill rows that a scroll brings in. Declaring them lets
    // ncurses leave those rows to the terminal instead of painting them blank
    // before the new text is written.
    use_default_colors();
    manyColours = COLORS >= 16;
  }
  active = true;
  shown.clear();
  return true;
}

void Leave() {
  if (!active) return;
  active = false;
  curs_set(1);
  endwin();
  std::fflush(stdout);
}

void Show(bool everything) {
  if (!active) return;
  const ConsoleState& c = Console;
  int termRows = 0, termCols = 0;
  getmaxyx(stdscr, termRows, termCols);
  if (everything || shownRows != c.rows || shownCols != c.cols || shown.size() != c.cells.size()) {
    shown.assign(c.cells.size(), Cell{0, 0xFF});
    shownRows = c.rows;
    shownCols = c.cols;
    clearok(stdscr, TRUE);
  }
  for (int r = 0; r < c.rows && r < termRows; ++r) {
    for (int col = 0; col < c.cols && col < termCols; ++col) {
      size_t i = static_cast<size_t>(r * c.cols + col);
      const Cell& cell = c.cells[i];
      if (shown[i] == cell) continue;
      shown[i] = cell;
      attr_t extra;
      short pair = PairFor(cell.attr, extra);
      wchar_t wc[2] = {static_cast<wchar_t>(cell.ch == 0 ? U' ' : kCp437ToUnicode[cell.ch]), 0};
      cchar_t cc;
      setcchar(&cc, wc, extra, pair, nullptr);
      // The bottom-right cell would scroll a terminal without this form.
      if (r == termRows - 1 && col == termCols - 1)
        mvins_wch(r, col, &cc);
      else
        mvadd_wch(r, col, &cc);
    }
  }
  if (c.cursorVisible) {
    curs_set(c.cursorScanLine >= 6 ? 1 : 2);
    move(c.cursorRow - 1, c.cursorCol - 1);
  } else {
    curs_set(0);
  }
  refresh();
}

void Bell() {
  if (active)
    beep();
  else
    WritePlain("\a");
}
}  // namespace terminal
