// Runs the real velko binary in a tmux session of an exact size, types keys
// and reads the screen as a user sees it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell.h"  // RunShell, ShellQuote

struct TmuxSession {
  std::string socket;  // private tmux server (-L), so tests never meet
  std::string name = "velko";
  std::string dir;  // working directory of the program
};

// Starts `command` (a shell command line) in dir at cols x rows with
// TERM=tmux-256color. After the command ends the pane shows "VELKO-EXIT=<code>".
TmuxSession StartTmux(const std::string& dir, const std::string& command, int cols, int rows);
void StopTmux(const TmuxSession& s);
// The visible screen, one line per row (UTF-8, trailing blanks removed).
std::string Capture(const TmuxSession& s, bool escapes = false);
// Waits (at most timeoutSeconds) until the screen contains text; returns the
// last capture, and whether it appeared.
bool WaitFor(const TmuxSession& s, std::string_view text, std::string* screen = nullptr,
             double timeoutSeconds = 20);
// Waits (at most timeoutSeconds) until the screen satisfies the test.
bool WaitScreen(const TmuxSession& s, const std::function<bool(const std::string&)>& test,
                std::string* screen = nullptr, double timeoutSeconds = 20);
// Line `row` (from 1) of a captured screen.
std::string ScreenLine(const std::string& screen, int row);
// Waits until the program has ended; returns its exit code, or -1 on time-out.
int WaitExit(const TmuxSession& s, std::string* screen = nullptr, double timeoutSeconds = 20);
// Ends Velko the way a user does: Esc (up to escapes times) until the end
// question shows, then "j". Returns whether it ended with exit code 0; the
// last screen goes to screen.
bool QuitVelko(const TmuxSession& s, std::string* screen = nullptr, int escapes = 4);
// Types keys: tmux key names ("Enter", "Escape", "Down", "C-PageDown"), or literal text
// (quoted here) when literal is set.
void SendKeys(const TmuxSession& s, const std::string& keys, bool literal = false);

// The shell command that runs velko with args, with no drive letters mapped
// (so only the current directory counts as a home directory).
std::string VelkoCommand(const std::string& args = "");
// Configures the installation in dir with velko /NewConfig (no terminal);
// false when it did not end with exit code 0.
bool ConfigurePoint(const std::string& dir);
// A demo point written by velko_demo into a fresh directory and configured;
// "" when that failed.
std::string MakeDemoPoint(const std::string& name);

// The terminal's SGR state for a cell as tmux reports it.
struct TerminalPen {
  int fg = -1, bg = -1;  // ANSI colour numbers 0-255 (1000: a true colour), -1 the default
  bool bold = false, blink = false, reverse = false;
  bool operator==(const TerminalPen&) const = default;
};
// One cell as tmux shows it: its glyph (UTF-8) and the pen it was drawn with.
struct StyledCell {
  std::string glyph;
  TerminalPen pen;
  bool operator==(const StyledCell&) const = default;
};
using StyledScreen = std::vector<std::vector<StyledCell>>;
// The visible screen with its colours (capture-pane -e -N), row by row as the
// capture's lines are, the SGR state carried across the lines as tmux writes it.
StyledScreen CaptureStyled(const TmuxSession& s);

// One cell of the terminal: its glyph as the terminal shows it (UTF-8) and
// the PC attribute that Velko drew it in (low nibble foreground, bits 4-6
// background, bit 7 blink), recovered from the terminal's colours.
struct TerminalCell {
  std::string glyph = " ";
  int attr = 7;
  bool operator==(const TerminalCell&) const = default;
};
struct CellScreen {
  int cols = 0, rows = 0;
  std::vector<std::vector<TerminalCell>> cells;  // rows x cols
  // Cells whose colours no PC attribute gives (a bright background, a colour
  // of the 256-colour cube), as "row:col what"; empty when every cell mapped.
  std::vector<std::string> unmapped;
};
// The visible screen cell by cell (capture-pane -e with trailing blanks kept):
// the terminal colours mapped back to the PC colour order, the default
// colours as light grey on black, bold on a dark colour as its bright one.
CellScreen CaptureCells(const TmuxSession& s);
// The screen's text rows (UTF-8), each exactly cols glyphs.
std::vector<std::string> CellRows(const CellScreen& screen);
// The process id of the program in the pane (the first child of its shell),
// 0 when none runs.
int ProgramPid(const TmuxSession& s);
