// The real velko binary in a pseudo-terminal of its own, for the benchmarks
// that time what a user waits for: the program is started with forkpty at an
// exact size, keys go in as the bytes a terminal sends, and everything it
// writes is read at once (so it never blocks on a full terminal) and played
// onto a small terminal screen, from which a benchmark learns the moment a
// text is drawn.
//
// The screen understands what an xterm-like terminal (xterm-256color,
// tmux-256color) is sent by a full-screen program: cursor addressing and
// moves, scroll regions with index and reverse index, inserted and deleted
// lines and characters, erases, the alternate screen, autowrap with the
// pending wrap of the last column, the line-drawing set, UTF-8. Colours and
// other attributes are read and dropped; only the glyphs are kept.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pty_terminal {

using Clock = std::chrono::steady_clock;

// --- the terminal screen ---------------------------------------------------------

struct Screen {
  int rows = 25, cols = 80;
  std::vector<char32_t> cells, otherCells;  // the shown screen, and the other one of the pair
  bool alternate = false;                   // the alternate screen is shown
  int row = 0, col = 0;                     // cursor, from 0
  bool pendingWrap = false;                 // the last column was written
  int top = 0, bottom = 24;                 // scroll region, inclusive
  bool autowrap = true, insert = false;
  bool applicationCursor = false;  // the program asked for ESC O arrows (keypad transmit)
  bool g0Lines = false, g1Lines = false, shiftOut = false;
  int savedRow = 0, savedCol = 0;
  char32_t last = U' ';  // the last glyph printed, for the repeat sequence
  // Parser.
  enum class State { Ground, Esc, EscIntermediate, Csi, String };
  State state = State::Ground;
  std::string params;  // CSI parameters and intermediates
  char designate = 0;  // '(' or ')' while a character set is being designated
  bool stringEsc = false;
  uint32_t utf8 = 0;
  int utf8Left = 0;
  uint64_t bytes = 0;  // bytes taken in so far
};

inline void ScreenReset(Screen& s, int rows, int cols) {
  s = Screen{};
  s.rows = rows, s.cols = cols;
  s.cells.assign(static_cast<size_t>(rows * cols), U' ');
  s.otherCells = s.cells;
  s.bottom = rows - 1;
}

inline char32_t& Cell(Screen& s, int r, int c) {
  return s.cells[static_cast<size_t>(r * s.cols + c)];
}

inline void BlankCells(Screen& s, int r, int from, int to) {  // columns from .. to-1
  for (int c = std::max(from, 0); c < std::min(to, s.cols); ++c) Cell(s, r, c) = U' ';
}

// Rows first .. last (inclusive) move up by n; the rows coming in are blank.
inline void ScrollUp(Screen& s, int first, int last, int n) {
  if (first > last) return;
  n = std::min(n, last - first + 1);
  for (int r = first; r <= last; ++r)
    for (int c = 0; c < s.cols; ++c) Cell(s, r, c) = r + n <= last ? Cell(s, r + n, c) : U' ';
}
inline void ScrollDown(Screen& s, int first, int last, int n) {
  if (first > last) return;
  n = std::min(n, last - first + 1);
  for (int r = last; r >= first; --r)
    for (int c = 0; c < s.cols; ++c) Cell(s, r, c) = r - n >= first ? Cell(s, r - n, c) : U' ';
}

inline void LineFeed(Screen& s) {
  s.pendingWrap = false;
  if (s.row == s.bottom)
    ScrollUp(s, s.top, s.bottom, 1);
  else if (s.row < s.rows - 1)
    ++s.row;
}
inline void ReverseLineFeed(Screen& s) {
  s.pendingWrap = false;
  if (s.row == s.top)
    ScrollDown(s, s.top, s.bottom, 1);
  else if (s.row > 0)
    --s.row;
}

inline void MoveTo(Screen& s, int r, int c) {
  s.row = std::clamp(r, 0, s.rows - 1);
  s.col = std::clamp(c, 0, s.cols - 1);
  s.pendingWrap = false;
}

// The DEC special graphics set over the ASCII characters it replaces.
inline char32_t LineGlyph(char32_t c) {
  static constexpr std::string_view kAscii = "`afgjklmnopqrstuvwxyz{|}~0";
  static constexpr std::u32string_view kGlyphs = U"◆▒°±┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·█";
  static_assert(kAscii.size() == kGlyphs.size());
  const size_t at = c < 0x80 ? kAscii.find(static_cast<char>(c)) : std::string_view::npos;
  return at == std::string_view::npos ? c : kGlyphs[at];
}

inline void PutGlyph(Screen& s, char32_t g) {
  if ((s.shiftOut ? s.g1Lines : s.g0Lines) && g < 0x80) g = LineGlyph(g);
  if (s.pendingWrap && s.autowrap) {
    s.col = 0;
    LineFeed(s);
  }
  s.pendingWrap = false;
  if (s.insert)
    for (int c = s.cols - 1; c > s.col; --c) Cell(s, s.row, c) = Cell(s, s.row, c - 1);
  Cell(s, s.row, s.col) = g;
  s.last = g;
  if (s.col == s.cols - 1)
    s.pendingWrap = true;
  else
    ++s.col;
}

inline std::vector<int> CsiNumbers(const std::string& p) {
  std::vector<int> out;
  int v = -1;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      v = (v < 0 ? 0 : v * 10) + (c - '0');
    } else if (c == ';' || c == ':') {
      out.push_back(v);
      v = -1;
    }
  }
  out.push_back(v);
  return out;
}

inline void SwitchScreen(Screen& s, bool toAlternate) {
  if (s.alternate == toAlternate) return;
  std::swap(s.cells, s.otherCells);
  s.alternate = toAlternate;
  if (toAlternate) std::fill(s.cells.begin(), s.cells.end(), U' ');
}

inline void Csi(Screen& s, char final) {
  const bool priv = !s.params.empty() && (s.params[0] == '?' || s.params[0] == '>');
  const std::vector<int> n = CsiNumbers(priv ? s.params.substr(1) : s.params);
  auto arg = [&](size_t i, int dflt) { return i < n.size() && n[i] > 0 ? n[i] : dflt; };
  auto raw = [&](size_t i) { return i < n.size() && n[i] >= 0 ? n[i] : 0; };
  const bool inRegion = s.row >= s.top && s.row <= s.bottom;
  switch (final) {
    case '@': {  // insert blanks
      const int k = arg(0, 1);
      for (int c = s.cols - 1; c >= s.col; --c)
        Cell(s, s.row, c) = c - k >= s.col ? Cell(s, s.row, c - k) : U' ';
      s.pendingWrap = false;
      break;
    }
    case 'A':
      MoveTo(s, std::max(s.row - arg(0, 1), inRegion ? s.top : 0), s.col);
      break;
    case 'B':
      MoveTo(s, std::min(s.row + arg(0, 1), inRegion ? s.bottom : s.rows - 1), s.col);
      break;
    case 'C':
    case 'a':
      MoveTo(s, s.row, s.col + arg(0, 1));
      break;
    case 'D':
      MoveTo(s, s.row, s.col - arg(0, 1));
      break;
    case 'E':
      MoveTo(s, s.row + arg(0, 1), 0);
      break;
    case 'F':
      MoveTo(s, s.row - arg(0, 1), 0);
      break;
    case 'G':
    case '`':
      MoveTo(s, s.row, arg(0, 1) - 1);
      break;
    case 'd':
      MoveTo(s, arg(0, 1) - 1, s.col);
      break;
    case 'e':
      MoveTo(s, s.row + arg(0, 1), s.col);
      break;
    case 'H':
    case 'f':
      MoveTo(s, arg(0, 1) - 1, arg(1, 1) - 1);
      break;
    case 'J': {
      const int mode = raw(0);
      if (mode == 0) {
        BlankCells(s, s.row, s.col, s.cols);
        for (int r = s.row + 1; r < s.rows; ++r) BlankCells(s, r, 0, s.cols);
      } else if (mode == 1) {
        for (int r = 0; r < s.row; ++r) BlankCells(s, r, 0, s.cols);
        BlankCells(s, s.row, 0, s.col + 1);
      } else {
        std::fill(s.cells.begin(), s.cells.end(), U' ');
      }
      break;
    }
    case 'K': {
      const int mode = raw(0);
      if (mode == 0)
        BlankCells(s, s.row, s.col, s.cols);
      else if (mode == 1)
        BlankCells(s, s.row, 0, s.col + 1);
      else
        BlankCells(s, s.row, 0, s.cols);
      break;
    }
    case 'L':
      if (inRegion) ScrollDown(s, s.row, s.bottom, arg(0, 1));
      s.col = 0;
      s.pendingWrap = false;
      break;
    case 'M':
      if (inRegion) ScrollUp(s, s.row, s.bottom, arg(0, 1));
      s.col = 0;
      s.pendingWrap = false;
      break;
    case 'P': {  // delete characters
      const int k = arg(0, 1);
      for (int c = s.col; c < s.cols; ++c)
        Cell(s, s.row, c) = c + k < s.cols ? Cell(s, s.row, c + k) : U' ';
      s.pendingWrap = false;
      break;
    }
    case 'S':
      if (!priv) ScrollUp(s, s.top, s.bottom, arg(0, 1));
      break;
    case 'T':
      if (!priv) ScrollDown(s, s.top, s.bottom, arg(0, 1));
      break;
    case 'X':
      BlankCells(s, s.row, s.col, s.col + arg(0, 1));
      s.pendingWrap = false;
      break;
    case 'b':
      for (int k = arg(0, 1); k > 0; --k) PutGlyph(s, s.last);
      break;
    case 'r':
      if (priv) break;
      s.top = arg(0, 1) - 1;
      s.bottom = arg(1, s.rows) - 1;
      if (s.top >= s.bottom || s.bottom >= s.rows) s.top = 0, s.bottom = s.rows - 1;
      MoveTo(s, 0, 0);
      break;
    case 's':
      s.savedRow = s.row, s.savedCol = s.col;
      break;
    case 'u':
      MoveTo(s, s.savedRow, s.savedCol);
      break;
    case 'h':
    case 'l': {
      const bool on = final == 'h';
      for (int mode : n) {
        if (!priv && mode == 4) s.insert = on;
        if (priv && mode == 1) s.applicationCursor = on;
        if (priv && mode == 7) s.autowrap = on;
        if (priv && (mode == 47 || mode == 1047 || mode == 1049)) {
          if (mode == 1049 && on) s.savedRow = s.row, s.savedCol = s.col;
          SwitchScreen(s, on);
          if (mode == 1049 && !on) MoveTo(s, s.savedRow, s.savedCol);
        }
      }
      break;
    }
    default:
      break;  // colours (m), reports, window operations: nothing on the glyphs
  }
}

inline void Escape(Screen& s, char c) {
  s.state = Screen::State::Ground;
  switch (c) {
    case '[':
      s.state = Screen::State::Csi;
      s.params.clear();
      break;
    case ']':
    case 'P':
    case '_':
    case '^':
      s.state = Screen::State::String;
      s.stringEsc = false;
      break;
    case '(':
    case ')':
      s.state = Screen::State::EscIntermediate;
      s.designate = c;
      break;
    case '#':
    case '%':
    case '*':
    case '+':
      s.state = Screen::State::EscIntermediate;
      s.designate = 0;
      break;
    case 'D':
      LineFeed(s);
      break;
    case 'M':
      ReverseLineFeed(s);
      break;
    case 'E':
      s.col = 0;
      LineFeed(s);
      break;
    case '7':
      s.savedRow = s.row, s.savedCol = s.col;
      break;
    case '8':
      MoveTo(s, s.savedRow, s.savedCol);
      break;
    case 'c':
      ScreenReset(s, s.rows, s.cols);
      break;
    default:
      break;  // keypad modes (= >) and the like
  }
}

inline void Control(Screen& s, unsigned char c) {
  switch (c) {
    case '\r':
      s.col = 0;
      s.pendingWrap = false;
      break;
    case '\n':
    case '\v':
    case '\f':
      LineFeed(s);
      break;
    case '\b':
      if (s.col > 0) --s.col;
      s.pendingWrap = false;
      break;
    case '\t':
      MoveTo(s, s.row, std::min((s.col / 8 + 1) * 8, s.cols - 1));
      break;
    case 0x0E:
      s.shiftOut = true;
      break;
    case 0x0F:
      s.shiftOut = false;
      break;
    case 0x1B:
      s.state = Screen::State::Esc;
      break;
    default:
      break;  // bell and the rest
  }
}

// Plays bytes the program wrote onto the screen.
inline void ScreenFeed(Screen& s, std::string_view data) {
  s.bytes += data.size();
  for (unsigned char b : data) {
    switch (s.state) {
      case Screen::State::Esc:
        Escape(s, static_cast<char>(b));
        continue;
      case Screen::State::EscIntermediate:
        if (s.designate == '(') s.g0Lines = b == '0';
        if (s.designate == ')') s.g1Lines = b == '0';
        s.state = Screen::State::Ground;
        continue;
      case Screen::State::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          s.state = Screen::State::Ground;
          Csi(s, static_cast<char>(b));
        } else if (b == 0x1B) {
          s.state = Screen::State::Esc;
        } else if (b >= 0x20) {
          s.params += static_cast<char>(b);
        } else {
          Control(s, b);  // controls inside a sequence act at once
        }
        continue;
      case Screen::State::String:  // OSC, DCS …: to BEL or ESC backslash
        if (b == 0x07 || (s.stringEsc && b == '\\')) s.state = Screen::State::Ground;
        s.stringEsc = b == 0x1B;
        continue;
      case Screen::State::Ground:
        break;
    }
    if (s.utf8Left > 0) {
      if ((b & 0xC0) == 0x80) {
        s.utf8 = (s.utf8 << 6) | (b & 0x3F);
        if (--s.utf8Left == 0) PutGlyph(s, s.utf8);
        continue;
      }
      s.utf8Left = 0;
      PutGlyph(s, U'\uFFFD');
    }
    if (b < 0x20 || b == 0x7F) {
      Control(s, b);
    } else if (b < 0x80) {
      PutGlyph(s, b);
    } else if ((b & 0xE0) == 0xC0) {
      s.utf8 = b & 0x1F, s.utf8Left = 1;
    } else if ((b & 0xF0) == 0xE0) {
      s.utf8 = b & 0x0F, s.utf8Left = 2;
    } else if ((b & 0xF8) == 0xF0) {
      s.utf8 = b & 0x07, s.utf8Left = 3;
    } else {
      PutGlyph(s, U'\uFFFD');
    }
  }
}

inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Row r (from 1) as UTF-8, trailing blanks kept.
inline std::string ScreenRow(const Screen& s, int r) {
  std::string out;
  for (int c = 0; c < s.cols; ++c)
    AppendUtf8(out, s.cells[static_cast<size_t>((r - 1) * s.cols + c)]);
  return out;
}
// The whole screen, one line per row, trailing blanks removed.
inline std::string ScreenText(const Screen& s) {
  std::string out;
  for (int r = 1; r <= s.rows; ++r) {
    std::string line = ScreenRow(s, r);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + '\n';
  }
  return out;
}

// --- the program in its pseudo-terminal ----------------------------------------------

struct Program {
  pid_t pid = -1;
  int master = -1;
  Screen screen;
  Clock::time_point lastOutput{};  // when the last bytes arrived
  bool ended = false;
  int status = 0;  // wait status once ended
  rusage usage{};  // of the ended program (ru_maxrss: its peak resident set, KB)
  Clock::time_point endedAt{};
};

// Starts `binary args` in dir at cols x rows: TERM as given, LANG=C.UTF-8, no
// drive letters mapped (only the current directory is a home directory).
inline bool Start(Program& p, const std::string& dir, const std::string& binary,
                  const std::vector<std::string>& args, int cols = 80, int rows = 25,
                  const std::string& term = "xterm-256color") {
  p = Program{};
  ScreenReset(p.screen, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  std::vector<std::string> argStore{binary};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = forkpty(&p.master, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    for (const char* drive : {"VELKO_DRIVE_C", "VELKO_DRIVE_D", "VELKO_DRIVE_E"}) unsetenv(drive);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  p.pid = pid;
  fcntl(p.master, F_SETFL, fcntl(p.master, F_GETFL) | O_NONBLOCK);
  return true;
}

// Reaps the program if it has ended (without waiting).
inline bool Reap(Program& p, bool wait) {
  if (p.ended || p.pid <= 0) return p.ended;
  int status = 0;
  rusage usage{};
  pid_t got = wait4(p.pid, &status, wait ? 0 : WNOHANG, &usage);
  if (got == p.pid) {
    p.ended = true;
    p.status = status;
    p.usage = usage;
    p.endedAt = Clock::now();
  }
  return p.ended;
}

// Reads what the program wrote, waiting at most timeoutMs for the first
// bytes; false once the terminal has closed (the program ended).
inline bool Pump(Program& p, int timeoutMs) {
  pollfd pfd{p.master, POLLIN, 0};
  int ready = poll(&pfd, 1, timeoutMs);
  if (ready <= 0) return true;
  // One read at a time, so that the caller tests the screen after each.
  char buf[65536];
  ssize_t n = read(p.master, buf, sizeof buf);
  if (n > 0) {
    p.lastOutput = Clock::now();
    ScreenFeed(p.screen, std::string_view(buf, static_cast<size_t>(n)));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  return false;  // EIO: the slave side is closed
}

// Reads until the screen passes the test (true, with the moment it did) or the
// time runs out or the program ends (false).
inline bool WaitScreen(Program& p, const std::function<bool(const Screen&)>& test,
                       double timeoutSeconds, Clock::time_point* when = nullptr) {
  const auto end = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    if (test(p.screen)) {
      if (when) *when = p.lastOutput;
      return true;
    }
    const auto now = Clock::now();
    if (now >= end) return false;
    const int ms =
        static_cast<int>(std::chrono::duration<double, std::milli>(end - now).count()) + 1;
    if (!Pump(p, std::min(ms, 200))) {
      if (test(p.screen)) {
        if (when) *when = p.lastOutput;
        return true;
      }
      Reap(p, true);
      return false;
    }
  }
}

inline bool Shows(const Screen& s, std::string_view text) {
  return ScreenText(s).find(text) != std::string::npos;
}
inline bool WaitFor(Program& p, std::string_view text, double timeoutSeconds,
                    Clock::time_point* when = nullptr) {
  return WaitScreen(
      p, [&](const Screen& s) { return Shows(s, text); }, timeoutSeconds, when);
}

// Types bytes; returns the moment the last of them was handed to the terminal.
inline Clock::time_point Send(Program& p, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(p.master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      Pump(p, 10);
    } else {
      break;
    }
  }
  return Clock::now();
}

// The keys as a terminal sends them, cursor keys in the mode the program set.
enum class Key { Up, Down, Right, Left, Enter, Esc, PageUp, PageDown };
inline std::string KeyBytes(const Program& p, Key k) {
  const std::string lead = p.screen.applicationCursor ? "\x1bO" : "\x1b[";
  switch (k) {
    case Key::Up:
      return lead + "A";
    case Key::Down:
      return lead + "B";
    case Key::Right:
      return lead + "C";
    case Key::Left:
      return lead + "D";
    case Key::Enter:
      return "\r";
    case Key::Esc:
      return "\x1b";
    case Key::PageUp:  // the same in every terminal description the benchmarks use
      return "\x1b[5~";
    case Key::PageDown:
      return "\x1b[6~";
  }
  return {};
}
inline Clock::time_point Press(Program& p, Key k) {
  return Send(p, KeyBytes(p, k));
}

// Waits for the end (reading on, so that the last output never blocks it).
inline bool WaitExit(Program& p, double timeoutSeconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!Reap(p, false)) {
    if (Clock::now() >= end) return false;
    if (!Pump(p, 50)) Reap(p, true);
  }
  return true;
}

// Ends a program that is still running (SIGKILL to its own id) and closes the terminal.
inline void Stop(Program& p) {
  if (p.pid > 0 && !Reap(p, false)) {
    kill(p.pid, SIGKILL);
    while (Pump(p, 10) && !Reap(p, false)) {
    }
    Reap(p, true);
  }
  if (p.master >= 0) close(p.master);
  p.master = -1;
}

inline int ExitCode(const Program& p) {
  return p.ended && WIFEXITED(p.status) ? WEXITSTATUS(p.status) : -1;
}

inline double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace pty_terminal
