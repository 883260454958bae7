// Terminal backend on POSIX systems: plain lines on standard output in the
// start-up phase, ncursesw on the alternate screen in the full-screen phase.
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"

namespace {
bool active = false;      // curses screen in use
std::vector<Cell> shown;  // what the terminal shows now
int shownRows = 0, shownCols = 0;
bool manyColours = false;  // 16 foreground colours available
bool handlersInstalled = false;
bool tooSmall = false;  // the terminal is smaller than the screen: only the notice shows

// Under a UTF-8 locale every code page 437 character goes out as its Unicode
// form. Under any other locale the terminal only shows what that locale can
// encode: such characters go out as they are, the line and block graphics as
// the terminal's own line-drawing set (ACS), and the rest as a look-alike
// ASCII character.
bool utf8Locale = true;
bool encodable[256] = {};  // byte's Unicode form is one character of the locale

// ASCII look-alikes of code page 437 bytes 0x00-0x1F, 0x7F-0xAF and 0xE0-0xFF
// where the terminal's line-drawing set has nothing better.
constexpr char kLowFallback[33] = " oov*+*o#oo%%!!*><|!PS_|^v><L-^v";
constexpr char kHighFallback[50] = "^CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>";
constexpr char kTopFallback[33] = "asGpSsutFOOd8fen=+><()/~o..vn2# ";

// The box graphics 0xB3-0xDA by the line-drawing character that matches their
// shape (single and double lines alike): | - corners r 7 L j, tees T B < >, +.
constexpr char kBoxShape[41] = "|<<<77<|7jjj7LBT>-+>>LrBT>-+BBTTLLrr++jr";

chtype LineDrawing(char shape) {
  switch (shape) {
    case '|':
      return ACS_VLINE;
    case '-':
      return ACS_HLINE;
    case 'r':
      return ACS_ULCORNER;
    case '7':
      return ACS_URCORNER;
    case 'L':
      return ACS_LLCORNER;
    case 'j':
      return ACS_LRCORNER;
    case 'T':
      return ACS_TTEE;
    case 'B':
      return ACS_BTEE;
    case '<':
      return ACS_RTEE;
    case '>':
      return ACS_LTEE;
    default:
      return ACS_PLUS;
  }
}

// The narrow-locale form of one code page 437 byte.
chtype NarrowGlyph(uint8_t b) {
  if (b >= 0xB3 && b <= 0xDA) return LineDrawing(kBoxShape[b - 0xB3]);
  switch (b) {
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return ACS_BLOCK;
    case 0x04:
      return ACS_DIAMOND;
    case 0x07:
    case 0xF9:
    case 0xFE:
      return ACS_BULLET;
    case 0x10:
    case 0x1A:
      return ACS_RARROW;
    case 0x11:
    case 0x1B:
      return ACS_LARROW;
    case 0x18:
    case 0x1E:
      return ACS_UARROW;
    case 0x19:
    case 0x1F:
      return ACS_DARROW;
    case 0x9C:
      return ACS_STERLING;
    case 0xE3:
      return ACS_PI;
    case 0xF1:
      return ACS_PLMINUS;
    case 0xF2:
      return ACS_GEQUAL;
    case 0xF3:
      return ACS_LEQUAL;
    case 0xF8:
      return ACS_DEGREE;
    default:
      break;
  }
  if (b < 0x20) return static_cast<unsigned char>(kLowFallback[b]);
  if (b < 0x7F) return b;
  if (b < 0xB0) return static_cast<unsigned char>(kHighFallback[b - 0x7F]);
  if (b >= 0xE0) return static_cast<unsigned char>(kTopFallback[b - 0xE0]);
  return '?';
}

// Which code page 437 characters the locale can show as they are.
void LearnLocale() {
  const char* codeset = nl_langinfo(CODESET);
  utf8Locale = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  for (int b = 0; b < 256; ++b) {
    char out[MB_LEN_MAX];
    std::mbstate_t state{};
    char32_t cp = b == 0 ? U' ' : kCp437ToUnicode[b];
    bool box = (b >= 0xB0 && b <= 0xDF);
    encodable[b] = !box && std::wcrtomb(out, static_cast<wchar_t>(cp), &state) == 1;
  }
}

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
  LearnLocale();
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
  tooSmall = false;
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

// Writes one cell at row r, column col of a terminal of termRows x termCols.
static void PutCell(int r, int col, const Cell& cell, int termRows, int termCols) {
  attr_t extra;
  short pair = PairFor(cell.attr, extra);
  bool bottomRight = r == termRows - 1 && col == termCols - 1;
  if (utf8Locale || encodable[cell.ch]) {
    wchar_t wc[2] = {static_cast<wchar_t>(cell.ch == 0 ? U' ' : kCp437ToUnicode[cell.ch]), 0};
    cchar_t cc;
    setcchar(&cc, wc, extra, pair, nullptr);
    // The bottom-right cell would scroll a terminal without this form.
    if (bottomRight)
      mvins_wch(r, col, &cc);
    else
      mvadd_wch(r, col, &cc);
    return;
  }
  chtype ch = NarrowGlyph(cell.ch) | extra | static_cast<chtype>(COLOR_PAIR(pair));
  if (bottomRight)
    mvinsch(r, col, ch);
  else
    mvaddch(r, col, ch);
}

// A terminal smaller than the screen Velko measured at start cannot show it:
// it shows one line asking for the size instead, until it is big enough again.
static void ShowTooSmall(int termRows, int termCols) {
  const ConsoleState& c = Console;
  std::string text = "Bitte das Fenster auf mindestens "_cp + std::to_string(c.cols) + " x " +
                     std::to_string(c.rows) + " vergrößern"_cp;
  erase();
  int len = static_cast<int>(text.size());
  int col = termCols > len ? (termCols - len) / 2 : 0;
  for (int i = 0; i < len && col + i < termCols; ++i)
    PutCell(termRows / 2, col + i, Cell{static_cast<uint8_t>(text[static_cast<size_t>(i)]), 0x0F},
            termRows, termCols);
  curs_set(0);
  refresh();
}

void Show(bool everything) {
  if (!active) return;
  const ConsoleState& c = Console;
  int termRows = 0, termCols = 0;
  getmaxyx(stdscr, termRows, termCols);
  if (termRows < c.rows || termCols < c.cols) {
    tooSmall = true;
    ShowTooSmall(termRows, termCols);
    return;
  }
  if (tooSmall) {
    // Big enough again: the whole screen comes back.
    tooSmall = false;
    everything = true;
  }
  if (everything || shownRows != c.rows || shownCols != c.cols || shown.size() != c.cells.size()) {
    shown.assign(c.cells.size(), Cell{0, 0xFF});
    shownRows = c.rows;
    shownCols = c.cols;
    clearok(stdscr, TRUE);
  }
  for (int r = 0; r < c.rows; ++r) {
    for (int col = 0; col < c.cols; ++col) {
      size_t i = static_cast<size_t>(r * c.cols + col);
      const Cell& cell = c.cells[i];
      if (shown[i] == cell) continue;
      shown[i] = cell;
      PutCell(r, col, cell, termRows, termCols);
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
