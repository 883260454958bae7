#include "platform/terminfo_posix.h"

#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace terminfo {

TerminfoState Terminfo;

namespace {

// The writer's state under its short names.
Capabilities& caps = Terminfo.caps;
Glyph (&glyphs)[256] = Terminfo.glyphs;
TerminalView& view = Terminfo.view;
std::string& out = Terminfo.out;

// ---------------------------------------------------------------------------
// Capability strings

const char* Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == 0) return nullptr;
  return s;
}

// The bytes of a capability string without its padding ("$<5>"): the
// terminals Velko runs on are not slowed down by real lines.
std::string Str(const char* s) {
  std::string bytes;
  if (s == nullptr) return bytes;
  for (const char* p = s; *p != 0; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != 0 && (std::strchr("0123456789.*/", *end) != nullptr)) ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    bytes += *p;
  }
  return bytes;
}

// The capability with its parameters put in, from the memo where it was asked
// for before: a place for each capability, parameters and count of them, which
// a later string with the same place takes over.
const std::string& Memo(const char* cap, int args, int a, int b) {
  constexpr size_t kPlaces = 1024;
  std::vector<ParamMemo>& memo = Terminfo.memo;
  if (memo.empty()) memo.resize(kPlaces);
  const size_t hash = (reinterpret_cast<uintptr_t>(cap) >> 2) * 0x9E3779B1u +
                      static_cast<size_t>(a) * 131 + static_cast<size_t>(b) * 7 +
                      static_cast<size_t>(args);
  ParamMemo& m = memo[(hash ^ (hash >> 12)) % kPlaces];
  if (m.cap != cap || m.args != args || m.a != a || m.b != b) {
    m.cap = cap;
    m.args = args;
    m.a = a;
    m.b = b;
    m.bytes = Str(args == 1 ? tiparm(cap, a) : tiparm(cap, a, b));
  }
  return m.bytes;
}

std::string Param(const char* cap, int a) {
  return cap ? Memo(cap, 1, a, 0) : std::string();
}
std::string Param(const char* cap, int a, int b) {
  return cap ? Memo(cap, 2, a, b) : std::string();
}

void Emit(const char* cap) {
  out += Str(cap);
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

void LearnCapabilities() {
  Terminfo.memo.clear();  // its strings belong to the capabilities learnt before
  Capabilities& c = caps;
  c.cup = Cap("cup");
  c.home = Cap("home");
  c.cr = Cap("cr");
  c.cub1 = Cap("cub1");
  c.cub = Cap("cub");
  c.cuf1 = Cap("cuf1");
  c.cuf = Cap("cuf");
  c.cuu1 = Cap("cuu1");
  c.cuu = Cap("cuu");
  c.cud1 = Cap("cud1");
  c.cud = Cap("cud");
  c.hpa = Cap("hpa");
  c.vpa = Cap("vpa");
  c.csr = Cap("csr");
  c.ind = Cap("ind");
  c.indn = Cap("indn");
  c.ri = Cap("ri");
  c.rin = Cap("rin");
  c.dl1 = Cap("dl1");
  c.dl = Cap("dl");
  c.il1 = Cap("il1");
  c.il = Cap("il");
  c.clear = Cap("clear");
  c.sgr0 = Cap("sgr0");
  c.bold = Cap("bold");
  c.blink = Cap("blink");
  c.setaf = Cap("setaf");
  c.setab = Cap("setab");
  c.setf = Cap("setf");
  c.setb = Cap("setb");
  c.smacs = Cap("smacs");
  c.rmacs = Cap("rmacs");
  c.civis = Cap("civis");
  c.cnorm = Cap("cnorm");
  c.cvvis = Cap("cvvis");
  c.bel = Cap("bel");
  c.smir = Cap("smir");
  c.rmir = Cap("rmir");
  c.ich1 = Cap("ich1");
  c.ich = Cap("ich");
  c.smam = Cap("smam");
  c.rmam = Cap("rmam");
  c.am = tigetflag("am") > 0;
  c.xenl = tigetflag("xenl") > 0;
  c.msgr = tigetflag("msgr") > 0;
  int colours = tigetnum("colors");
  bool settable = (c.setaf && c.setab) || (c.setf && c.setb);
  c.colours = !settable || colours < 8 ? 0 : (colours >= 16 ? 16 : 8);
  termios tio{};
  c.newlineReturns = tcgetattr(STDOUT_FILENO, &tio) == 0 && (tio.c_oflag & OPOST) != 0 &&
                     (tio.c_oflag & ONLCR) != 0;
  std::string reset = Str(c.sgr0);
  c.sgr0EndsLineSet = c.rmacs == nullptr || reset.find(Str(c.rmacs)) != std::string::npos;
  bool lines = (c.dl1 || c.dl) && (c.il1 || c.il);
  c.canScrollUp = (c.csr && (c.ind || c.indn)) || lines;
  c.canScrollDown = (c.csr && (c.ri || c.rin)) || lines;
}

// ---------------------------------------------------------------------------
// Glyphs

// ASCII look-alikes of code page 437 bytes 0x00-0x1F, 0x7F-0xAF and 0xE0-0xFF
// where the terminal's line-drawing set has nothing better.
constexpr char kLowFallback[33] = " oov*+*o#oo%%!!*><|!PS_|^v><L-^v";
constexpr char kHighFallback[50] = "^CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>";
constexpr char kTopFallback[33] = "asGpSsutFOOd8fen=+><()/~o..vn2# ";

// The box graphics 0xB3-0xDA by the line-drawing character that matches their
// shape (single and double lines alike): | - corners r 7 L j, tees T B < >, +.
constexpr char kBoxShape[41] = "|<<<77<|7jjj7LBT>-+>>LrBT>-+BBTTLLrr++jr";

// A character of the VT100 line-drawing set, named by the letter that selects
// it there, with the ASCII stand-in for terminals whose set lacks it.
struct LineChar {
  char letter;
  char fallback;
};

LineChar LineDrawing(char shape) {
  switch (shape) {
    case '|':
      return {'x', '|'};
    case '-':
      return {'q', '-'};
    case 'r':
      return {'l', '+'};
    case '7':
      return {'k', '+'};
    case 'L':
      return {'m', '+'};
    case 'j':
      return {'j', '+'};
    case 'T':
      return {'w', '+'};
    case 'B':
      return {'v', '+'};
    case '<':
      return {'u', '+'};
    case '>':
      return {'t', '+'};
    default:
      return {'n', '+'};
  }
}

// The narrow-locale form of one code page 437 byte: a character of the
// line-drawing set, or (letter 0) a look-alike ASCII character.
LineChar NarrowGlyph(uint8_t b) {
  if (b >= 0xB3 && b <= 0xDA) return LineDrawing(kBoxShape[b - 0xB3]);
  switch (b) {
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return {'a', ':'};
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return {'0', '#'};
    case 0x04:
      return {'`', '+'};
    case 0x07:
    case 0xF9:
    case 0xFE:
      return {'~', 'o'};
    case 0x10:
    case 0x1A:
      return {'+', '>'};
    case 0x11:
    case 0x1B:
      return {',', '<'};
    case 0x18:
    case 0x1E:
      return {'-', '^'};
    case 0x19:
    case 0x1F:
      return {'.', 'v'};
    case 0x9C:
      return {'}', 'f'};
    case 0xE3:
      return {'{', '*'};
    case 0xF1:
      return {'g', '#'};
    case 0xF2:
      return {'z', '>'};
    case 0xF3:
      return {'y', '<'};
    case 0xF8:
      return {'f', '\''};
    default:
      break;
  }
  if (b < 0x20) return {0, kLowFallback[b]};
  if (b < 0x7F) return {0, static_cast<char>(b)};
  if (b < 0xB0) return {0, kHighFallback[b - 0x7F]};
  if (b >= 0xE0) return {0, kTopFallback[b - 0xE0]};
  return {0, '?'};
}

// Under a UTF-8 locale every code page 437 character goes out as its Unicode
// form. Under any other locale the terminal only shows what that locale can
// encode: such characters go out in the locale's encoding, the line and block
// graphics from the terminal's line-drawing set, and the rest as a look-alike
// ASCII character. No byte of a glyph is ever a control character.
void LearnGlyphs() {
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  // The terminal's line-drawing set: pairs of a VT100 letter and the
  // character that shows it on this terminal.
  unsigned char lineSet[128] = {};
  const char* pairs = caps.smacs ? Cap("acsc") : nullptr;
  for (size_t i = 0; pairs != nullptr && pairs[i] != 0 && pairs[i + 1] != 0; i += 2)
    if (static_cast<unsigned char>(pairs[i]) < 128)
      lineSet[static_cast<unsigned char>(pairs[i])] = static_cast<unsigned char>(pairs[i + 1]);
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs[b];
    g = Glyph{};
    char32_t cp = b == 0 ? U' ' : kCp437ToUnicode[static_cast<size_t>(b)];
    if (utf8) {
      std::string bytes;
      AppendUtf8(bytes, cp);
      std::memcpy(g.bytes, bytes.data(), bytes.size());
      g.len = static_cast<uint8_t>(bytes.size());
      continue;
    }
    bool box = b >= 0xB0 && b <= 0xDF;
    char mb[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = box ? static_cast<size_t>(-1) : std::wcrtomb(mb, static_cast<wchar_t>(cp), &state);
    if (n != static_cast<size_t>(-1) && n >= 1 && n < sizeof g.bytes &&
        !(n == 1 && (static_cast<unsigned char>(mb[0]) < 0x20 || mb[0] == 0x7F))) {
      std::memcpy(g.bytes, mb, n);
      g.len = static_cast<uint8_t>(n);
      continue;
    }
    LineChar lc = NarrowGlyph(static_cast<uint8_t>(b));
    char c = lc.fallback;
    // The set's own character, unless the terminal names a control byte for it.
    unsigned char set = lc.letter != 0 ? lineSet[static_cast<unsigned char>(lc.letter)] : 0;
    if (set >= 0x20 && set != 0x7F) {
      c = static_cast<char>(set);
      g.lineSet = true;
    }
    g.bytes[0] = c;
    g.len = 1;
  }
}

// ---------------------------------------------------------------------------
// Pen

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI order of setaf and setab; setf and setb use the PC order itself.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The pen for a PC attribute: bright foreground as the bright colour, or bold
// on 8-colour and monochrome terminals; bit 7 as blink.
Pen PenFor(uint8_t attr) {
  Pen p;
  p.known = true;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  p.blink = (attr & 0x80) != 0;
  if (caps.colours >= 16) {
    p.fg = fg;
    p.bg = bg;
  } else {
    p.bold = (fg & 8) != 0;
    if (caps.colours >= 8) {
      p.fg = fg & 7;
      p.bg = bg;
    }
  }
  return p;
}

std::string ColourBytes(bool foreground, int pc) {
  const char* ansi = foreground ? caps.setaf : caps.setab;
  if (ansi != nullptr) return Param(ansi, kPcToAnsi[pc & 7] + (pc & 8));
  return Param(foreground ? caps.setf : caps.setb, pc);
}

void ResetPen() {
  Emit(caps.sgr0);
  view.pen = Pen{};
  view.pen.known = true;
  view.lineSet = caps.sgr0EndsLineSet ? 0 : -1;
}

void SetPen(const Pen& want) {
  Pen& pen = view.pen;
  if (pen == want) return;
  if (!pen.known || (pen.bold && !want.bold) || (pen.blink && !want.blink)) ResetPen();
  if (want.bold && !pen.bold && caps.bold) {
    Emit(caps.bold);
    pen.bold = true;
  }
  if (want.blink && !pen.blink && caps.blink) {
    Emit(caps.blink);
    pen.blink = true;
  }
  if (want.fg >= 0 && want.fg != pen.fg) {
    out += ColourBytes(true, want.fg);
    pen.fg = want.fg;
  }
  if (want.bg >= 0 && want.bg != pen.bg) {
    out += ColourBytes(false, want.bg);
    pen.bg = want.bg;
  }
}

void SetLineSet(bool on) {
  int want = on ? 1 : 0;
  if (view.lineSet == want) return;
  if (on)
    Emit(caps.smacs);
  else
    Emit(caps.rmacs);
  view.lineSet = want;
}

// ---------------------------------------------------------------------------
// Cursor movement

// Whether a relative vertical move from row a to row b stays clear of the
// scroll region's margins: going up the cursor must not leave the region over
// its top margin (where CUU stops and a reverse index scrolls), going down not
// over its bottom margin (where CUD stops and a line feed scrolls).
bool ClearOfMargins(int a, int b) {
  if (view.top < 0) return false;
  if (b < a) return b >= view.top || a < view.top;
  return b <= view.bottom || a > view.bottom;
}

struct Offer {
  std::string best;
  bool have = false;
  void Take(std::string s) {
    if (!have || s.size() < best.size()) {
      best = std::move(s);
      have = true;
    }
  }
};

// The shortest bytes for a move within one row from a known column.
std::optional<std::string> Horizontal(int from, int to) {
  if (from == to) return std::string();
  Offer o;
  if (caps.hpa) o.Take(Param(caps.hpa, to));
  if (to < from) {
    int n = from - to;
    if (caps.cub1 && n <= 8) o.Take(Repeat(Str(caps.cub1), n));
    if (caps.cub) o.Take(Param(caps.cub, n));
  } else {
    int n = to - from;
    if (caps.cuf1 && n <= 8) o.Take(Repeat(Str(caps.cuf1), n));
    if (caps.cuf) o.Take(Param(caps.cuf, n));
  }
  if (caps.cr && from != 0) {
    if (to == 0) {
      o.Take(Str(caps.cr));
    } else {
      std::optional<std::string> rest = Horizontal(0, to);
      if (rest) o.Take(Str(caps.cr) + *rest);
    }
  }
  if (!o.have) return std::nullopt;
  return o.best;
}

// The shortest bytes for a move from a known row to another, column unchanged.
std::optional<std::string> Vertical(int from, int to) {
  if (from == to) return std::string();
  Offer o;
  if (caps.vpa) o.Take(Param(caps.vpa, to));
  if (from >= 0 && ClearOfMargins(from, to)) {
    if (to < from) {
      int n = from - to;
      if (caps.cuu1 && n <= 4) o.Take(Repeat(Str(caps.cuu1), n));
      if (caps.cuu) o.Take(Param(caps.cuu, n));
    } else {
      int n = to - from;
      bool lineFeed = caps.cud1 && std::strcmp(caps.cud1, "\n") == 0;
      if (caps.cud1 && n <= 4 && !(lineFeed && caps.newlineReturns))
        o.Take(Repeat(Str(caps.cud1), n));
      if (caps.cud) o.Take(Param(caps.cud, n));
    }
  }
  if (!o.have) return std::nullopt;
  return o.best;
}

// The bytes that move the cursor from where the terminal has it to (row, col).
std::string MoveBytes(int row, int col) {
  Offer o;
  if (caps.cup) o.Take(Param(caps.cup, row, col));
  if (row == 0 && col == 0 && caps.home) o.Take(Str(caps.home));
  std::optional<std::string> v;
  if (view.row >= 0)
    v = Vertical(view.row, row);
  else if (caps.vpa)
    v = Param(caps.vpa, row);
  if (v) {
    if (view.col >= 0) {
      std::optional<std::string> h = Horizontal(view.col, col);
      if (h) o.Take(*v + *h);
    }
    if (caps.hpa) o.Take(*v + Param(caps.hpa, col));
    if (caps.cr) {
      std::optional<std::string> h = col == 0 ? std::string() : Horizontal(0, col);
      if (h) o.Take(*v + Str(caps.cr) + *h);
    }
  }
  return o.best;
}

void MoveTo(int row, int col) {
  if (view.row == row && view.col == col) return;
  // Without "move in standout mode" moves must not carry bold or blink along.
  if (!caps.msgr && (view.pen.bold || view.pen.blink)) ResetPen();
  out += MoveBytes(row, col);
  view.row = row;
  view.col = col;
}

// ---------------------------------------------------------------------------
// Cells

// Writes one cell at the cursor, which stands on (row, col).
void PutAt(int row, int col, uint32_t cell) {
  const Glyph& g = glyphs[cell & 0xFF];
  SetPen(PenFor(static_cast<uint8_t>(cell >> 8)));
  SetLineSet(g.lineSet);
  out.append(g.bytes, g.len);
  view.cells[static_cast<size_t>(row * view.cols + col)] = cell;
  if (col + 1 >= view.termCols) {
    // The last column leaves the cursor waiting to wrap: where it stands then
    // differs between terminals, so the next move is an absolute one.
    view.row = view.col = -1;
  } else {
    view.col = col + 1;
  }
}

// Moves to (row, col), where the cursor stands on that row left of col with
// only unchanged cells between, rewriting those cells is shorter than a move
// when they need no change of pen.
void GoTo(int row, int col, const uint32_t* want) {
  if (view.row == row && view.col == col) return;
  std::string move = MoveBytes(row, col);
  if (view.row == row && view.col >= 0 && view.col < col &&
      static_cast<size_t>(col - view.col) <= move.size()) {
    size_t cost = 0;
    bool same = true;
    for (int k = view.col; k < col && same; ++k) {
      const Glyph& g = glyphs[want[k] & 0xFF];
      same = PenFor(static_cast<uint8_t>(want[k] >> 8)) == view.pen &&
             (g.lineSet ? 1 : 0) == view.lineSet;
      cost += g.len;
    }
    if (same && cost <= move.size()) {
      for (int k = view.col; k < col; ++k) {
        const Glyph& g = glyphs[want[k] & 0xFF];
        out.append(g.bytes, g.len);
      }
      view.col = col;
      return;
    }
  }
  if (!caps.msgr && (view.pen.bold || view.pen.blink)) {
    ResetPen();
    move = MoveBytes(row, col);
  }
  out += move;
  view.row = row;
  view.col = col;
}

// The terminal's bottom-right cell, written without scrolling the screen: on
// terminals that wrap late (xenl) or not at all it is written plainly; else
// with automatic margins switched off, or written one column to the left and
// pushed into place by inserting its neighbour in front of it.
void PutLowerRight(int row, int col, const uint32_t* want) {
  if (!caps.am || caps.xenl) {
    GoTo(row, col, want);
    PutAt(row, col, want[col]);
    return;
  }
  if (caps.rmam && caps.smam) {
    GoTo(row, col, want);
    Emit(caps.rmam);
    PutAt(row, col, want[col]);
    Emit(caps.smam);
    return;
  }
  bool canInsert = (caps.smir && caps.rmir) || caps.ich1 || caps.ich;
  if (col > 0 && canInsert) {
    GoTo(row, col - 1, want);
    PutAt(row, col - 1, want[col]);
    MoveTo(row, col - 1);
    uint32_t left = want[col - 1];
    const Glyph& g = glyphs[left & 0xFF];
    SetPen(PenFor(static_cast<uint8_t>(left >> 8)));
    SetLineSet(g.lineSet);
    if (caps.smir && caps.rmir) {
      Emit(caps.smir);
      out.append(g.bytes, g.len);
      Emit(caps.rmir);
    } else {
      if (caps.ich1)
        Emit(caps.ich1);
      else
        out += Param(caps.ich, 1);
      out.append(g.bytes, g.len);
    }
    view.cells[static_cast<size_t>(row * view.cols + col - 1)] = left;
    view.cells[static_cast<size_t>(row * view.cols + col)] = want[col];
    view.row = view.col = -1;
    return;
  }
  // No way to write it: it stays as it is.
  view.cells[static_cast<size_t>(row * view.cols + col)] = want[col];
}

// Writes the cells that differ from what the terminal shows, row by row. The
// rows start with the first one whose first change needs the pen the terminal
// has now and go round from there: a screen that changes in two colours (a
// text row and a counter) then switches the pen once per update, not twice.
void WriteChangedCells(const std::vector<uint32_t>& want) {
  int first = 0;
  for (int r = 0; r < view.rows; ++r) {
    size_t at = static_cast<size_t>(r * view.cols);
    auto end = want.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(view.cols));
    auto [w, s] = std::mismatch(want.begin() + static_cast<std::ptrdiff_t>(at), end,
                                view.cells.begin() + static_cast<std::ptrdiff_t>(at));
    if (w == end) continue;
    if (PenFor(static_cast<uint8_t>(*w >> 8)) == view.pen) {
      first = r;
      break;
    }
  }
  for (int i = 0; i < view.rows; ++i) {
    int r = (first + i) % view.rows;
    const uint32_t* w = &want[static_cast<size_t>(r * view.cols)];
    const uint32_t* s = &view.cells[static_cast<size_t>(r * view.cols)];
    for (int c = 0; c < view.cols; ++c) {
      if (w[c] == s[c]) continue;
      if (caps.am && r == view.termRows - 1 && c == view.termCols - 1) {
        PutLowerRight(r, c, w);
        continue;
      }
      GoTo(r, c, w);
      PutAt(r, c, w[c]);
    }
  }
}

// ---------------------------------------------------------------------------
// Scrolling

// Scrolls rows top..bottom by n rows, up (content moves to lower row numbers)
// or down; the rows brought in are not known afterwards.
void EmitScroll(int top, int bottom, int n, bool up) {
  if (caps.csr && (up ? (caps.ind || caps.indn) : (caps.ri || caps.rin))) {
    if (view.top != top || view.bottom != bottom) {
      out += Param(caps.csr, top, bottom);
      view.top = top;
      view.bottom = bottom;
      view.row = view.col = -1;  // the cursor may have gone home
    }
    int at = up ? bottom : top;
    MoveTo(at, view.row >= 0 && view.col >= 0 ? view.col : 0);
    const char* one = up ? caps.ind : caps.ri;
    const char* many = up ? caps.indn : caps.rin;
    std::string each = one ? Repeat(Str(one), n) : std::string();
    std::string all = many ? Param(many, n) : std::string();
    if (one == nullptr || (many != nullptr && all.size() < each.size())) {
      out += all;
      view.row = view.col = -1;  // not every terminal keeps the cursor on a counted scroll
    } else {
      out += each;
      if (std::strcmp(one, "\n") == 0 && caps.newlineReturns) view.col = 0;
    }
  } else {
    // Without a scroll region: delete the lines that leave, insert blank
    // lines where the new ones come, so the rows below stay where they are.
    auto lines = [](const char* single, const char* counted, int count) {
      if (count > 1 && counted) return Param(counted, count);
      return single ? Repeat(Str(single), count) : Param(counted, count);
    };
    int gone = up ? top : bottom - n + 1;
    int come = up ? bottom - n + 1 : top;
    MoveTo(gone, 0);
    out += lines(caps.dl1, caps.dl, n);
    view.row = view.col = -1;
    if (up && bottom == view.termRows - 1) return;
    MoveTo(come, 0);
    out += lines(caps.il1, caps.il, n);
    view.row = view.col = -1;
  }
}

uint64_t RowHash(const uint32_t* p, int n) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Finds rows that moved up or down as a block between what the terminal shows
// and the wanted screen, and scrolls them into place where that saves bytes.
void ScrollMovedRows(const std::vector<uint32_t>& want) {
  if (!caps.canScrollUp && !caps.canScrollDown) return;
  const int rows = view.rows, cols = view.cols;
  auto wantRow = [&](int r) { return &want[static_cast<size_t>(r * cols)]; };
  auto shownRow = [&](int r) { return &view.cells[static_cast<size_t>(r * cols)]; };
  std::vector<uint64_t> wantHash(static_cast<size_t>(rows)), shownHash(wantHash.size());
  std::vector<int> diff(wantHash.size());
  auto measure = [&](int r) {
    shownHash[static_cast<size_t>(r)] = RowHash(shownRow(r), cols);
    int d = 0;
    for (int c = 0; c < cols; ++c) d += wantRow(r)[c] != shownRow(r)[c];
    diff[static_cast<size_t>(r)] = d;
  };
  int changed = 0;
  for (int r = 0; r < rows; ++r) {
    wantHash[static_cast<size_t>(r)] = RowHash(wantRow(r), cols);
    measure(r);
    changed += diff[static_cast<size_t>(r)] > 0;
  }
  if (changed < 2) return;
  auto matches = [&](int r, int from) {
    return wantHash[static_cast<size_t>(r)] == shownHash[static_cast<size_t>(from)] &&
           std::memcmp(wantRow(r), shownRow(from), static_cast<size_t>(cols) * 4) == 0;
  };
  // A scroll costs about this many bytes besides the rows it brings in.
  constexpr int kScrollCost = 12;
  for (int round = 0; round < 4; ++round) {
    int bestGain = 0, bestTop = 0, bestBottom = 0, bestShift = 0;
    // Rows a..b show what the terminal has at a+shift..b+shift.
    auto consider = [&](int a, int b, int shift) {
      if (a > b) return;
      int top = shift > 0 ? a : a + shift;
      int bottom = shift > 0 ? b + shift : b;
      int n = shift > 0 ? shift : -shift;
      int before = 0;
      for (int r = top; r <= bottom; ++r) before += diff[static_cast<size_t>(r)];
      int gain = before - (n * cols + kScrollCost);
      if (gain > bestGain) {
        bestGain = gain;
        bestTop = top;
        bestBottom = bottom;
        bestShift = shift;
      }
    };
    for (int shift = 1 - rows; shift < rows; ++shift) {
      if (shift == 0 || (shift > 0 ? !caps.canScrollUp : !caps.canScrollDown)) continue;
      int lo = shift < 0 ? -shift : 0;
      int hi = shift > 0 ? rows - shift : rows;
      for (int r = lo; r < hi;) {
        if (!matches(r, r + shift)) {
          ++r;
          continue;
        }
        int a = r;
        while (r < hi && matches(r, r + shift)) ++r;
        int b = r - 1;
        consider(a, b, shift);
        // The same block without the rows at its ends that need no change.
        int a2 = a, b2 = b;
        while (a2 <= b2 && diff[static_cast<size_t>(a2)] == 0) ++a2;
        while (b2 >= a2 && diff[static_cast<size_t>(b2)] == 0) --b2;
        if (a2 != a || b2 != b) consider(a2, b2, shift);
      }
    }
    if (bestGain <= 0) return;
    const bool up = bestShift > 0;
    const int n = up ? bestShift : -bestShift;
    EmitScroll(bestTop, bestBottom, n, up);
    // The terminal's copy moves along; the rows brought in are unknown.
    if (up) {
      for (int r = bestTop; r <= bestBottom - n; ++r)
        std::memcpy(shownRow(r), shownRow(r + n), static_cast<size_t>(cols) * 4);
      for (int r = bestBottom - n + 1; r <= bestBottom; ++r)
        std::fill(shownRow(r), shownRow(r) + cols, kUnknown);
    } else {
      for (int r = bestBottom; r >= bestTop + n; --r)
        std::memcpy(shownRow(r), shownRow(r - n), static_cast<size_t>(cols) * 4);
      for (int r = bestTop; r < bestTop + n; ++r)
        std::fill(shownRow(r), shownRow(r) + cols, kUnknown);
    }
    for (int r = bestTop; r <= bestBottom; ++r) measure(r);
  }
}

void SetCursorMode(int mode) {
  if (view.cursorMode == mode) return;
  if (mode == 0) {
    if (!caps.civis) return;
    Emit(caps.civis);
  } else {
    Emit(caps.cnorm);
    if (mode == 2) Emit(caps.cvvis);
  }
  view.cursorMode = mode;
}

// Starts the screen afresh: plain attributes, the whole screen as scroll
// region, everything blank and unknown.
void ClearTerminal() {
  ResetPen();
  if (caps.csr) {
    out += Param(caps.csr, 0, view.termRows - 1);
    view.top = 0;
    view.bottom = view.termRows - 1;
  }
  Emit(caps.clear);
  view.row = view.col = caps.clear ? 0 : -1;
  std::fill(view.cells.begin(), view.cells.end(), kUnknown);
}

// A terminal smaller than the screen Velko measured at start cannot show it:
// it shows one line asking for the size instead, until it is big enough again.
void ShowTooSmall(const WantedScreen& c) {
  std::string text = "Bitte das Fenster auf mindestens "_cp + std::to_string(c.cols) + " x " +
                     std::to_string(c.rows) + " vergrößern"_cp;
  SetCursorMode(0);
  ClearTerminal();
  int len = static_cast<int>(text.size());
  int col = view.termCols > len ? (view.termCols - len) / 2 : 0;
  int row = view.termRows / 2;
  MoveTo(row, col);
  SetPen(PenFor(0x0F));
  for (int i = 0; i < len && col + i < view.termCols; ++i) {
    if (caps.am && !caps.xenl && row == view.termRows - 1 && col + i == view.termCols - 1) break;
    const Glyph& g = glyphs[static_cast<uint8_t>(text[static_cast<size_t>(i)])];
    SetLineSet(g.lineSet);
    out.append(g.bytes, g.len);
  }
  view.row = view.col = -1;
  view.tooSmall = true;
}

}  // namespace

void Start() {
  LearnCapabilities();
  LearnGlyphs();
  view = TerminalView{};
  // Some terminals need the line-drawing set enabled before it can be chosen.
  out.clear();
  Emit(Cap("enacs"));
}

bool TakeSize(int termRows, int termCols) {
  if (termRows == view.termRows && termCols == view.termCols) return false;
  view.termRows = termRows;
  view.termCols = termCols;
  view.top = view.bottom = -1;  // a resize may reset the scroll region
  return true;
}

std::string RestoreBytes() {
  std::string bytes = Str(caps.sgr0);
  if (!caps.sgr0EndsLineSet) bytes += Str(caps.rmacs);
  if (caps.csr && view.termRows > 0) bytes += Param(caps.csr, 0, view.termRows - 1);
  bytes += Str(caps.cnorm);
  return bytes;
}

void ComposeUpdate(const WantedScreen& c, bool everything) {
  out.clear();
  if (view.termRows < c.rows || view.termCols < c.cols) {
    if (!view.tooSmall || everything) ShowTooSmall(c);
    return;
  }
  if (view.tooSmall) {
    // Big enough again: the whole screen comes back.
    view.tooSmall = false;
    everything = true;
  }
  if (view.rows != c.rows || view.cols != c.cols ||
      c.cells.size() != static_cast<size_t>(c.rows * c.cols)) {
    view.rows = c.rows;
    view.cols = c.cols;
    view.cells.assign(static_cast<size_t>(c.rows * c.cols), kUnknown);
    everything = true;
  }
  // A cursor that ends hidden is hidden first, so it does not run along.
  if (c.cursorMode == 0) SetCursorMode(0);
  if (everything) ClearTerminal();

  if (!everything) ScrollMovedRows(c.cells);
  WriteChangedCells(c.cells);

  // A cursor the terminal cannot hide stands where the program has it too.
  if (c.cursorMode != 0 || view.cursorMode != 0) {
    MoveTo(c.cursorRow, c.cursorCol);
    if (c.cursorMode != 0) SetCursorMode(c.cursorMode);
  }
}

void ComposeBell() {
  out.clear();
  Emit(caps.bel ? caps.bel : "\a");
}

}  // namespace terminfo
