/*
 * Drives a program in a private tmux server by shell commands and turns what its pane shows into
 * text, styled cells or PC attributes. StartTmux must come first: the other session functions
 * reach the server by the socket and name it returns. Waiting is done by polling: WaitFor,
 * WaitExit and QuitVelko end in WaitScreen, which captures until a test holds. Colours travel from
 * tmux's escape sequences through ApplySgr into a pen, and from there through PcAttribute into the
 * cells of CaptureCells. The list of started sockets is shared by the whole process and read again
 * at its end.
 */
#include "e2e/tmux.h"

#include "kit/companion.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {
// The args reach the shell as they stand, so callers quote what needs it. Error output is dropped
// and cannot mix with a captured screen.
std::string Tmux(const TmuxSession& s, const std::string& args) {
  return RunShell("tmux -L " + s.socket + " " + args + " 2>/dev/null");
}
}  // namespace

namespace {
// Every tmux server this process started; the ones a failed assertion left
// running are stopped when the process ends.
std::vector<std::string>& StartedSockets() {
  static std::vector<std::string> sockets;
  return sockets;
}

// Sockets stay in the list after StopTmux; for those, kill-server finds no server and its
// complaint is discarded.
void StopStartedServers() {
  for (const std::string& socket : StartedSockets())
    RunShell("tmux -L " + socket + " kill-server >/dev/null 2>&1");
}
}  // namespace

TmuxSession StartTmux(const std::string& dir, const std::string& command, int cols, int rows) {
  static std::atomic<int> counter{0};
  TmuxSession s;
  // Process id and counter keep parallel runs and several sessions of one run apart: process 4711
  // gets velko-e2e-4711-0, then velko-e2e-4711-1.
  s.socket = "velko-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // The list is empty just at the first start, so the handler is registered once. The call to
  // StartedSockets also builds the static vector before the registration; static objects are
  // destroyed in reverse order, so the vector still exists when the handler runs.
  if (StartedSockets().empty()) std::atexit(StopStartedServers);
  StartedSockets().push_back(s.socket);
  s.dir = dir;
  // The semicolon lets the echo run whatever the command returns; if cd fails, its code is shown
  // instead. The sleep keeps the pane open so that WaitExit can still read the marker, and exec
  // puts it in the shell's place, which ProgramPid relies on.
  std::string inner =
      "cd " + ShellQuote(dir) + " && " + command + "; echo VELKO-EXIT=$?; exec sleep 600";
  // Two layers of quoting for two shells: the one that runs tmux removes the outer layer, the one
  // tmux starts for the window removes the inner. The empty configuration keeps the user's own
  // tmux settings out.
  std::string cmd = "tmux -L " + s.socket + " -f /dev/null new-session -d -s " + s.name + " -x " +
                    std::to_string(cols) + " -y " + std::to_string(rows) +
                    " -e TERM=tmux-256color " +
                    ShellQuote("env TERM=tmux-256color sh -c " + ShellQuote(inner));
  RunShell(cmd);
  // Keep the window at the exact size whatever clients attach.
  Tmux(s, "set-option -t " + s.name + " window-size manual");
  Tmux(s, "resize-window -t " + s.name + " -x " + std::to_string(cols) + " -y " +
              std::to_string(rows));
  return s;
}

void StopTmux(const TmuxSession& s) {
  Tmux(s, "kill-server");
}

// Without escapes the text has no colour sequences inside it, so a plain search can match across a
// colour change.
std::string Capture(const TmuxSession& s, bool escapes) {
  return Tmux(s, std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t " + s.name);
}

bool WaitFor(const TmuxSession& s, std::string_view text, std::string* screen,
             double timeoutSeconds) {
  // The search covers the whole capture with its line breaks, so a text that wraps onto a second
  // row is not found.
  return WaitScreen(
      s, [&](const std::string& shown) { return shown.find(text) != std::string::npos; }, screen,
      timeoutSeconds);
}

// Skips row - 1 line breaks. In "ab\ncd", row 2 starts at offset 3 and gives "cd"; row 3 finds no
// further break and gives "".
std::string ScreenLine(const std::string& screen, int row) {
  size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = screen.find('\n', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  size_t end = screen.find('\n', start);
  return screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool WaitScreen(const TmuxSession& s, const std::function<bool(const std::string&)>& test,
                std::string* screen, double timeoutSeconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  std::string last;
  for (;;) {
    // Capture and test come before the look at the clock, so even a time-out of 0 tests one
    // screen.
    last = Capture(s);
    if (test(last)) {
      // The terminal may be caught in the middle of one screen update: accept
      // the screen only once a second look shows it unchanged.
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      std::string again = Capture(s);
      if (again == last) {
        if (screen) *screen = last;
        return true;
      }
      // The changed screen may no longer satisfy the test, so it is captured and tested afresh.
      continue;
    }
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (screen) *screen = last;
  return false;
}

int WaitExit(const TmuxSession& s, std::string* screen, double timeoutSeconds) {
  std::string last;
  // The marker can come just from the echo: the command line is passed to sh and not typed into
  // the pane.
  if (!WaitFor(s, "VELKO-EXIT=", &last, timeoutSeconds)) {
    if (screen) *screen = last;
    return -1;
  }
  if (screen) *screen = last;
  std::smatch m;
  static const std::regex re("VELKO-EXIT=([0-9]+)");
  if (std::regex_search(last, m, re)) return std::atoi(m[1].str().c_str());
  return -1;
}

bool QuitVelko(const TmuxSession& s, std::string* screen, int escapes) {
  const std::string question = "Möchten Sie wirklich das Programm verlassen?";
  std::string last = Capture(s);
  // The question is looked for before each Escape, so none is sent once it shows. Each try waits
  // up to 5 seconds; if the question stays away, the "j" is not typed either.
  for (int i = 0; i < escapes && last.find(question) == std::string::npos; ++i) {
    SendKeys(s, "Escape");
    WaitFor(s, question, &last, 5);
  }
  if (screen) *screen = last;
  if (last.find(question) == std::string::npos) return false;
  SendKeys(s, "j", true);
  return WaitExit(s, screen) == 0;
}

// Without literal, keys goes to the shell unquoted, so "Down Down Enter" sends three keys.
void SendKeys(const TmuxSession& s, const std::string& keys, bool literal) {
  // Literal text is quoted here, so blanks and shell characters arrive as typed.
  Tmux(s, "send-keys -t " + s.name + (literal ? " -l " + ShellQuote(keys) : " " + keys));
}

std::string VelkoCommand(const std::string& args) {
  // env replaces itself with the program, so the process ProgramPid finds is Velko and not a
  // wrapper. The args are appended bare and must already be quoted.
  return std::string("env -u VELKO_DRIVE_C -u VELKO_DRIVE_D -u VELKO_DRIVE_E ") +
         ShellQuote(VELKO_BINARY) + (args.empty() ? "" : " " + args);
}

bool ConfigurePoint(const std::string& dir) {
  std::string cmd =
      "cd " + ShellQuote(dir) + " && " + VelkoCommand("/NewConfig") + " </dev/null >/dev/null";
  return std::system(cmd.c_str()) == 0;
}

std::string MakeDemoPoint(const std::string& name) {
  std::string dir = MakeTempDir(name);
  std::string cmd = ShellQuote(VELKO_DEMO_TOOL) + " " + ShellQuote(dir);
  // The configuration runs only after the demo tool has succeeded. On failure the directory is
  // left where it is.
  if (std::system(cmd.c_str()) != 0 || !ConfigurePoint(dir)) return "";
  return dir;
}

namespace {
// The ANSI colour order of setaf and setab back to the PC order (black, blue,
// green, cyan, red, magenta, brown, grey); the table is its own inverse.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Codes take effect from left to right, so later ones win: "0;1;33;44" resets the pen, then sets
// bold, foreground 3 and background 4. Codes without a branch are ignored.
void ApplySgr(TerminalPen& pen, const std::string& params) {
  std::vector<int> codes;
  std::stringstream in(params);
  std::string part;
  while (std::getline(in, part, ';')) codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
  // An empty parameter list means a reset, as code 0 does.
  if (codes.empty()) codes.push_back(0);
  for (size_t k = 0; k < codes.size(); ++k) {
    const int c = codes[k];
    if (c == 0) {
      pen = TerminalPen{};
    } else if (c == 1) {
      pen.bold = true;
    } else if (c == 22) {
      pen.bold = false;
    } else if (c == 5) {
      pen.blink = true;
    } else if (c == 25) {
      pen.blink = false;
    } else if (c == 7) {
      pen.reverse = true;
    } else if (c == 27) {
      pen.reverse = false;
    } else if (c >= 30 && c <= 37) {
      pen.fg = c - 30;
    } else if (c >= 90 && c <= 97) {
      pen.fg = c - 90 + 8;
    } else if (c == 39) {
      pen.fg = -1;
    } else if (c >= 40 && c <= 47) {
      pen.bg = c - 40;
    } else if (c >= 100 && c <= 107) {
      pen.bg = c - 100 + 8;
    } else if (c == 49) {
      pen.bg = -1;
    } else if ((c == 38 || c == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
      (c == 38 ? pen.fg : pen.bg) = codes[k + 2];
      // Steps over the arguments, which would otherwise count as codes of their own: in "38;5;1"
      // the 5 would set blink and the 1 bold.
      k += 2;
    } else if ((c == 38 || c == 48) && k + 4 < codes.size() && codes[k + 1] == 2) {
      (c == 38 ? pen.fg : pen.bg) = 1000;  // a true colour: no PC colour
      k += 4;
    }
  }
}

// The PC attribute of a pen; what does not map is named in `why`.
int PcAttribute(const TerminalPen& pen, std::string& why) {
  // The defaults are filled in before the swap, so a reversed default pen becomes black on grey,
  // 0x70.
  int fg = pen.fg < 0 ? 7 : pen.fg;
  int bg = pen.bg < 0 ? 0 : pen.bg;
  if (pen.reverse) std::swap(fg, bg);
  // A colour out of range is still folded into some attribute below; the caller must check `why`
  // to know that it does not count.
  if (fg > 15) why += " foreground " + std::to_string(fg);
  if (bg > 7) why += " background " + std::to_string(bg);
  // Bright red on blue, foreground 9 and background 4, gives 4 | 8 = 12 and 1 << 4, together 0x1C.
  int pcFg = kAnsiToPc[fg & 7] | (fg & 8);
  if (pen.bold) pcFg |= 8;
  return pcFg | (kAnsiToPc[bg & 7] << 4) | (pen.blink ? 0x80 : 0);
}
}  // namespace

StyledScreen CaptureStyled(const TmuxSession& s) {
  // One call per look: the rows are the capture's lines.
  const std::string text = Tmux(s, "capture-pane -p -e -N -t " + s.name);
  StyledScreen screen;
  TerminalPen pen;
  std::vector<StyledCell> line;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      // Only sequences ending in 'm' change the pen; others are skipped whole. For ESC[1;33m the
      // substring is "1;33".
      if (end < text.size() && text[end] == 'm') ApplySgr(pen, text.substr(i + 2, end - i - 2));
      i = end + 1;
      continue;
    }
    if (b == 0x1b) {  // another escape (a character set switch): two bytes
      i += 2;
      continue;
    }
    if (b == '\n') {
      screen.push_back(std::move(line));
      line.clear();
      ++i;
      continue;
    }
    // The lead byte tells the length of the UTF-8 glyph: "ö" starts with 0xC3 and takes two bytes.
    const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    line.push_back(StyledCell{text.substr(i, len), pen});
    i += len;
  }
  if (!line.empty()) screen.push_back(std::move(line));
  return screen;
}

CellScreen CaptureCells(const TmuxSession& s) {
  CellScreen screen;
  // The columns are the longest row (with trailing blanks kept, every
  // written row is whole).
  for (const std::vector<StyledCell>& styled : CaptureStyled(s)) {
    std::vector<TerminalCell> line;
    for (const StyledCell& c : styled) {
      TerminalCell cell;
      cell.glyph = c.glyph;
      std::string why;
      cell.attr = PcAttribute(c.pen, why);
      // Both counts are taken before the cell and its row are appended, hence the + 1: with two
      // rows stored and four cells in the line, the entry reads "3:5 background 9".
      if (!why.empty())
        screen.unmapped.push_back(std::to_string(screen.cells.size() + 1) + ":" +
                                  std::to_string(line.size() + 1) + why);
      line.push_back(cell);
    }
    // The width has to be read before the line is moved away.
    screen.cols = std::max(screen.cols, static_cast<int>(line.size()));
    screen.cells.push_back(std::move(line));
  }
  screen.rows = static_cast<int>(screen.cells.size());
  // A row the terminal never wrote to its end: blanks in the default colours.
  for (auto& row : screen.cells) row.resize(static_cast<size_t>(screen.cols));
  return screen;
}

// Glyphs may take several bytes, so an offset found in a row is a byte position and not a column.
std::vector<std::string> CellRows(const CellScreen& screen) {
  std::vector<std::string> rows;
  for (const auto& line : screen.cells) {
    std::string text;
    for (const TerminalCell& c : line) text += c.glyph;
    rows.push_back(text);
  }
  return rows;
}

int ProgramPid(const TmuxSession& s) {
  // The quotes keep the shell from taking # as the start of a comment. Without a session the
  // output is empty and atoi gives 0.
  const int shell =
      std::atoi(Tmux(s, "display-message -p -t " + s.name + " '#{pane_pid}'").c_str());
  if (shell <= 0) return 0;
  std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                         "/children");
  int pid = 0;
  // Once the program has ended, sleep stands in the shell's place and has no children; nothing is
  // read and pid stays 0.
  children >> pid;
  return pid;
}
