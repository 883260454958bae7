// Terminal backend on POSIX systems: plain lines on standard output in the
// start-up phase; in the full-screen phase Velko's own screen output on the
// terminal's alternate screen, which the terminfo writer (terminfo_posix.h)
// composes and this backend sends, one update in one write.
//
// ncursesw looks the terminal up, sets the input modes, switches to the
// alternate screen and decodes the keys; it never draws. Keys are read through
// a pad, which ncurses does not put on the screen by itself, and stdscr is
// never refreshed.
#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/console.h"
#include "platform/terminal_posix.h"
#include "platform/terminfo_posix.h"

TerminalBackendState Backend;

namespace {

// ---------------------------------------------------------------------------
// Output

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Sends what the writer composed.
void Flush() {
  std::string& out = terminfo::Terminfo.out;
  WriteAll(out.data(), out.size());
  out.clear();
}

// Readies the bytes that leave the terminal as Velko found it, so that a
// signal handler only has to write them.
void PrepareRestore() {
  const std::string bytes = terminfo::RestoreBytes();
  Backend.restoreLength = bytes.size() < sizeof Backend.restoreBytes ? bytes.size() : 0;
  std::memcpy(Backend.restoreBytes, bytes.data(), Backend.restoreLength);
}

// The console as the writer takes it.
terminfo::WantedScreen Wanted(const ConsoleState& c) {
  terminfo::WantedScreen want;
  want.rows = c.rows;
  want.cols = c.cols;
  want.cells.resize(c.cells.size());
  for (size_t i = 0; i < c.cells.size(); ++i)
    want.cells[i] = static_cast<uint32_t>(c.cells[i].ch) | static_cast<uint32_t>(c.cells[i].attr)
                                                               << 8;
  want.cursorRow = c.cursorRow < 1 ? 0 : (c.cursorRow > c.rows ? c.rows - 1 : c.cursorRow - 1);
  want.cursorCol = c.cursorCol < 1 ? 0 : (c.cursorCol > c.cols ? c.cols - 1 : c.cursorCol - 1);
  want.cursorMode = !c.cursorVisible ? 0 : (c.cursorScanLine >= 6 ? 1 : 2);
  return want;
}
}  // namespace

namespace terminal {
WINDOW* KeyWindow() {
  return Backend.active ? Backend.keyPad : nullptr;
}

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

void WriteStream(bool error, std::string_view utf8) {
  std::FILE* to = error ? stderr : stdout;
  std::fflush(stdout);
  std::fwrite(utf8.data(), 1, utf8.size(), to);
  std::fflush(to);
}
}  // namespace terminal

namespace {
void OnSignal(int sig) {
  ConsoleRestore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void InstallHandlers() {
  if (Backend.handlersInstalled) return;
  Backend.handlersInstalled = true;
  std::signal(SIGHUP, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGQUIT, OnSignal);
#if !defined(__SANITIZE_ADDRESS__)
  // A crash must not leave the terminal in raw mode on the alternate screen.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) std::signal(sig, OnSignal);
#endif
  std::atexit([] { ConsoleRestore(); });
  Backend.previousTerminate = std::set_terminate([] {
    ConsoleRestore();
    if (Backend.previousTerminate) Backend.previousTerminate();
    std::abort();
  });
}
}  // namespace

namespace terminal {
bool Enter(std::string& failure) {
  if (Backend.active) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* type = std::getenv("TERM");
  if (!Backend.cursesStarted && (type == nullptr || *type == '\0')) {
    failure = "FEHLER: Der Terminaltyp ist nicht gesetzt (Umgebungsvariable TERM).";
    return false;
  }
  InstallHandlers();
  std::fflush(stdout);
  set_escdelay(50);
  if (!Backend.cursesStarted) {
    // ncurses reads the terminal's description, sets the input modes and
    // switches to the alternate screen.
    // newterm, unlike initscr, gives a terminal type that the terminfo
    // database does not know back to the caller instead of ending the program.
    if (newterm(nullptr, stdout, stdin) == nullptr) {
      failure = "FEHLER: Der Terminaltyp \"" + std::string(type) +
                "\" ist unbekannt (keine terminfo-Beschreibung).";
      return false;
    }
    Backend.cursesStarted = true;
    raw();
    noecho();
    nonl();
    Backend.keyPad = newpad(1, 1);
    if (Backend.keyPad == nullptr) {
      endwin();
      return false;
    }
    // Turning the keypad on also sends what ncurses has buffered (the
    // alternate screen among it) before Velko writes anything itself.
    keypad(Backend.keyPad, TRUE);
  } else {
    // Back after a leave: a refresh of the untouched stdscr restores the
    // input modes and the alternate screen (it only clears the screen).
    refresh();
  }
  terminfo::Start();
  Backend.active = true;
  Flush();
  return true;
}

void Leave() {
  if (!Backend.active) return;
  Backend.active = false;
  // Velko's own state first, then ncurses ends its part (the normal screen,
  // the input modes).
  WriteAll(Backend.restoreBytes, Backend.restoreLength);
  endwin();
  std::fflush(stdout);
}

void Show(bool everything) {
  if (!Backend.active) return;
  int termRows = Console.rows, termCols = Console.cols;
  MeasureSize(termRows, termCols);
  if (terminfo::TakeSize(termRows, termCols)) {
    PrepareRestore();
    everything = true;
  }
  terminfo::ComposeUpdate(Wanted(Console), everything);
  Flush();
}

void Bell() {
  if (Backend.active) {
    terminfo::ComposeBell();
    Flush();
  } else {
    WritePlain("\a");
  }
}
}  // namespace terminal
