// Key decoding on POSIX terminals. In the full-screen phase ncursesw decodes
// the terminal's sequences, read through the console's key pad so that ncurses
// never draws; in the plain phase the terminal is read raw for the moment of
// the wait, so a start-up dialog can be answered too.
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/terminal_posix.h"

namespace {
// Extended keys that terminfo names (Ctrl+PgUp and friends) and their scan
// codes; their curses codes are looked up once (Backend.namedKeyCodes).
struct NamedKey {
  const char* name;
  int scan;
};
constexpr NamedKey kNamedKeys[] = {{"kNXT5", 118}, {"kPRV5", 132}, {"kHOM5", 119},
                                   {"kEND5", 117}, {"kLFT5", 115}, {"kRIT5", 116}};
static_assert(std::size(kNamedKeys) == std::size(TerminalBackendState{}.namedKeyCodes));

void LookUpNamedKeys() {
  if (Backend.namedKeysLooked) return;
  Backend.namedKeysLooked = true;
  for (size_t i = 0; i < std::size(kNamedKeys); ++i) {
    char* seq = tigetstr(const_cast<char*>(kNamedKeys[i].name));
    if (seq != nullptr && seq != reinterpret_cast<char*>(-1)) {
      int code = key_defined(seq);
      if (code > 0) Backend.namedKeyCodes[i] = code;
    }
  }
}

std::string CursesKey(int code) {
  switch (code) {
    case KEY_HOME:
      return terminal::ScanKey('G');
    case KEY_UP:
      return terminal::ScanKey('H');
    case KEY_PPAGE:
      return terminal::ScanKey('I');
    case KEY_LEFT:
      return terminal::ScanKey('K');
    case KEY_RIGHT:
      return terminal::ScanKey('M');
    case KEY_END:
      return terminal::ScanKey('O');
    case KEY_DOWN:
      return terminal::ScanKey('P');
    case KEY_NPAGE:
      return terminal::ScanKey('Q');
    case KEY_IC:
      return terminal::ScanKey('R');
    case KEY_DC:
      return terminal::ScanKey('S');
    case KEY_BACKSPACE:
      return "\b";
    case KEY_ENTER:
      return "\r";
    case KEY_F(11):
      return terminal::ScanKey(133);
    case KEY_F(12):
      return terminal::ScanKey(134);
    default:
      break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(10)) return terminal::ScanKey(59 + (code - KEY_F(1)));
  // Terminals send Shift+F1 to Shift+F10 as the function keys 13 to 22; the
  // PC gives them the scan codes 84 to 93 (Shift+F3 searches backwards).
  if (code >= KEY_F(13) && code <= KEY_F(22)) return terminal::ScanKey(84 + (code - KEY_F(13)));
  LookUpNamedKeys();
  for (size_t i = 0; i < std::size(kNamedKeys); ++i)
    if (Backend.namedKeyCodes[i] == code) return terminal::ScanKey(kNamedKeys[i].scan);
  return {};
}

// Whether the terminal behind standard input is gone: its other end closed
// (the window shut, the connection lost), so that no key will ever come.
bool TerminalGone() {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The program ends as the hangup signal would end it. A program that has the
// signal blocked (a parent may hand that on) never gets it, and its waits
// for keys would otherwise return at once for ever.
[[noreturn]] void EndAfterHangup() {
  ConsoleRestore();
  std::signal(SIGHUP, SIG_DFL);
  sigset_t hangup;
  sigemptyset(&hangup);
  sigaddset(&hangup, SIGHUP);
  sigprocmask(SIG_UNBLOCK, &hangup, nullptr);
  std::raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

std::string ReadCurses(int timeoutMs) {
  WINDOW* pad = terminal::KeyWindow();
  if (pad == nullptr) return {};
  for (;;) {
    wtimeout(pad, timeoutMs);
    wint_t wc = 0;
    int kind = wget_wch(pad, &wc);
    if (kind == ERR) {
      if (TerminalGone()) EndAfterHangup();
      return {};
    }
    if (kind == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        // ncurses has taken the new size; the console shows its whole screen
        // again (or the notice, on a terminal too small for it).
        terminal::Show(true);
        continue;
      }
      std::string key = CursesKey(static_cast<int>(wc));
      if (!key.empty()) return key;
      continue;  // a key the program does not know
    }
    if (wc == 27) {
      // Esc followed at once by a letter is Alt+letter; a lone Esc is Esc.
      wtimeout(pad, 0);
      wint_t next = 0;
      int nextKind = wget_wch(pad, &next);
      if (nextKind == OK) {
        std::string alt = terminal::AltKey(static_cast<int>(next));
        if (!alt.empty()) return alt;
        unget_wch(static_cast<wchar_t>(next));  // a key of its own, read next time
      } else if (nextKind == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
      }
      return "\x1b";
    }
    std::string key = terminal::CharKey(static_cast<char32_t>(wc));
    if (!key.empty()) return key;
  }
}

// Plain phase: read the raw terminal for at most timeoutMs.
std::string ReadPlain(int timeoutMs) {
  if (!isatty(STDIN_FILENO)) {
    // No keyboard at all: a closed input counts as Esc, so no wait hangs.
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return {};
    char b;
    ssize_t n = read(STDIN_FILENO, &b, 1);
    if (n <= 0) return "\x1b";
    return b == '\n' ? "\r" : std::string(1, b);
  }
  termios old{};
  tcgetattr(STDIN_FILENO, &old);
  termios raw = old;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  std::string key;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) > 0) {
    unsigned char buf[16];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      tcsetattr(STDIN_FILENO, TCSANOW, &old);
      EndAfterHangup();
    }
    if (n > 0) {
      if (buf[0] == 27 && n > 1) key = terminal::AltKey(buf[1]);
      if (key.empty() && buf[0] == 27) key = "\x1b";
      if (key.empty()) {
        std::string utf8(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        size_t pos = 0;
        key = terminal::CharKey(DecodeUtf8(utf8, pos));
      }
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &old);
  return key;
}
}  // namespace

namespace terminal {
std::string ReadKey(int timeoutMs) {
  if (timeoutMs < 0) timeoutMs = 0;
  if (Console.fullScreen) return ReadCurses(timeoutMs);
  return ReadPlain(timeoutMs);
}
}  // namespace terminal
