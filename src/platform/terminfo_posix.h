// Velko's own full-screen writer over the terminal's terminfo strings (POSIX
// hosts): it knows what the terminal shows and composes the bytes that bring
// it to the console buffer: rows that moved up or down as a block (the
// reader's text scrolling by one line) go out as a scroll of a region; then
// only the changed cells are written, with the shortest cursor moves and the
// attributes the terminal kept from the last update. It writes nothing
// itself: the console backend (console_posix.cpp) sends what it composed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace terminfo {

// The capabilities the output uses; null where the terminal lacks one.
struct Capabilities {
  const char *cup, *home, *cr, *cub1, *cub, *cuf1, *cuf, *cuu1, *cuu, *cud1, *cud, *hpa, *vpa;
  const char *csr, *ind, *indn, *ri, *rin, *dl1, *dl, *il1, *il;
  const char *clear, *sgr0, *bold, *blink, *setaf, *setab, *setf, *setb, *smacs, *rmacs;
  const char *civis, *cnorm, *cvvis, *bel, *smir, *rmir, *ich1, *ich, *smam, *rmam;
  bool am, xenl, msgr;
  int colours;           // 0 (none usable), 8, or 16 and more
  bool newlineReturns;   // the tty turns "\n" into "\r\n" on output
  bool sgr0EndsLineSet;  // sgr0 also leaves the line-drawing set
  bool canScrollUp, canScrollDown;
};

// How each code page 437 character goes out: its bytes, and whether they are
// meant in the terminal's line-drawing set.
struct Glyph {
  char bytes[7] = {};
  uint8_t len = 0;
  bool lineSet = false;
};

// The attributes of the terminal's pen. Colours are PC colour numbers (0-15
// foreground, 0-7 background); -1 is the terminal's own default.
struct Pen {
  bool known = false;  // false: the terminal's attributes are not known
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
  bool operator==(const Pen&) const = default;
};

// What the terminal shows and where it stands. Cells are packed as
// character | attribute << 8; kUnknown marks a cell whose content is not known.
inline constexpr uint32_t kUnknown = 0xFFFFFFFFu;
struct TerminalView {
  std::vector<uint32_t> cells;  // Console.rows x Console.cols
  int rows = 0, cols = 0;       // size of that copy
  int termRows = 0, termCols = 0;
  int row = -1, col = -1;  // cursor (from 0); -1 unknown
  Pen pen;
  int lineSet = -1;           // line-drawing set selected: 1, not: 0, unknown: -1
  int top = -1, bottom = -1;  // scroll region; -1 unknown
  int cursorMode = -1;        // 0 hidden, 1 normal, 2 very visible, -1 unknown
  bool tooSmall = false;      // only the notice asking for a bigger window shows
};

// The writer's state: what it learned of the terminal when the full-screen
// phase began, what the terminal shows, and the bytes being composed.
// A capability string with its parameters put in, as a screen update asked
// for it before.
struct ParamMemo {
  const char* cap = nullptr;
  int args = 0, a = 0, b = 0;
  std::string bytes;
};
struct TerminfoState {
  Capabilities caps{};
  Glyph glyphs[256];
  TerminalView view;
  std::string out;  // the bytes of the update being built
  // Moves and colours ask for the same few strings again and again; putting
  // in the parameters each time cost more than the rest of an update.
  std::vector<ParamMemo> memo;
};
extern TerminfoState Terminfo;

// Learns the capabilities and glyphs of the terminal that ncurses set up,
// forgets what it shows, and composes what enables its line-drawing set.
void Start();
// Takes the terminal's size; true when it changed (everything must be shown
// again, and the scroll region is unknown).
bool TakeSize(int termRows, int termCols);
// The bytes that leave the terminal as Velko found it: plain attributes, the
// whole screen as scroll region, a normal cursor.
std::string RestoreBytes();
// What the terminal is to show: the console's cells, packed as character |
// attribute << 8, and its cursor.
struct WantedScreen {
  int rows = 0, cols = 0;
  std::vector<uint32_t> cells;       // rows x cols, row-major
  int cursorRow = 0, cursorCol = 0;  // from 0, on the screen
  int cursorMode = 1;                // 0 hidden, 1 normal, 2 very visible
};
// Composes the update of the terminal to the wanted screen (everything: the
// whole screen anew); a terminal smaller than it gets the notice asking for
// a bigger window.
void ComposeUpdate(const WantedScreen& want, bool everything);
// Composes the bell.
void ComposeBell();

}  // namespace terminfo
