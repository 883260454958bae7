/*
 * Turns captured terminal screens into reference text and back, compares them cell by cell, and
 * polls a session until its screen holds still. FormatReference and ParseReference share one line
 * layout, so a change to either needs the other to follow. FindClocks supplies the positions kept
 * in a reference, and MatchesReference reads them to decide which digits may differ. WaitSettled
 * ignores ticking clocks by another route: it blanks their digits in both captures with
 * WithoutClockDigits before comparing.
 */
#include "e2e/screens.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

// The glyphs of a UTF-8 text, one code point each.
std::vector<std::string> Glyphs(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC3 masked with 0xE0 is 0xC0, so "ö" takes two bytes.
    // substr stops at the end of the text, so a sequence cut short there gives a shorter last
    // glyph.
    const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

bool Digit(const std::string& glyph) {
  return glyph.size() == 1 && glyph[0] >= '0' && glyph[0] <= '9';
}

// Whether HH:MM:SS (digits and colons) begins at column index c of the row.
bool TimeAt(const std::vector<TerminalCell>& row, size_t c) {
  // Written as a sum because row.size() - 8 would wrap around on a row of fewer than eight cells.
  if (c + 8 > row.size()) return false;
  for (size_t k = 0; k < 8; ++k) {
    const std::string& g = row[c + k].glyph;
    if (k == 2 || k == 5 ? g != ":" : !Digit(g)) return false;
  }
  return true;
}

// Both cells must already be known to hold digits (TimeAt or Digit); nothing is checked here.
int TwoDigits(const std::vector<TerminalCell>& row, size_t c) {
  return (row[c].glyph[0] - '0') * 10 + (row[c + 1].glyph[0] - '0');
}

// The clock's digit cells: offsets 0, 1, 3, 4, 6 and 7 from its first column.
bool ClockDigit(int offset) {
  // The offset is negative for cells left of the clock, so callers can pass a plain column
  // difference.
  return offset >= 0 && offset < 8 && offset != 2 && offset != 5;
}

std::string Hex(int attr) {
  char buf[4];
  // The mask keeps the result at two digits, the fixed width ParseReference relies on to find a
  // cell's pair.
  std::snprintf(buf, sizeof buf, "%02X", attr & 0xFF);
  return buf;
}

std::string TextRow(const std::vector<TerminalCell>& row) {
  std::string out;
  for (const TerminalCell& c : row) out += c.glyph;
  return out;
}

std::string AttrRow(const std::vector<TerminalCell>& row) {
  std::string out;
  for (const TerminalCell& c : row) out += Hex(c.attr);
  return out;
}

}  // namespace

std::string ScreensDir() {
  // A variable set to an empty string counts as unset. The fallback is built from the source path
  // given to the compiler.
  if (const char* dir = std::getenv("VELKO_SCREENS_DIR"); dir != nullptr && *dir != '\0')
    return dir;
  return (std::filesystem::path(__FILE__).parent_path() / "screens").string();
}

bool UpdatingScreens() {
  const char* v = std::getenv("VELKO_UPDATE_SCREENS");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

std::string FormatReference(const ReferenceScreen& ref, const std::vector<std::string>& comments) {
  std::string out;
  // A comment must hold no line break: its second line would lack the "#" and be parsed as
  // content.
  for (const std::string& c : comments) out += "# " + c + "\n";
  out += "size " + std::to_string(ref.screen.cols) + "x" + std::to_string(ref.screen.rows) + "\n";
  // Places are joined with a comma, as in "clock 1 72, 3 5".
  std::string clocks;
  for (const ClockPlace& c : ref.clocks)
    clocks += (clocks.empty() ? "" : ", ") + std::to_string(c.row) + " " + std::to_string(c.col);
  out += "clock " + (clocks.empty() ? std::string("none") : clocks) + "\n";
  out += "text\n";
  for (const auto& row : ref.screen.cells) out += TextRow(row) + "|\n";
  out += "attributes\n";
  for (const auto& row : ref.screen.cells) out += AttrRow(row) + "|\n";
  return out;
}

bool ParseReference(const std::string& text, ReferenceScreen& ref, std::string& why) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("#", 0) != 0) lines.push_back(line);
  size_t at = 0;
  // Hands out the lines in order; `at` stays on the first unread one, which the check for leftover
  // text at the end needs.
  auto next = [&](std::string& line) {
    if (at >= lines.size()) return false;
    line = lines[at++];
    return true;
  };
  std::string line;
  // Starts from an empty reference, so after a failure ref holds only what was read up to the bad
  // line, not its former content.
  ref = ReferenceScreen{};
  CellScreen& s = ref.screen;
  if (!next(line) || std::sscanf(line.c_str(), "size %dx%d", &s.cols, &s.rows) != 2 || s.cols < 1 ||
      s.rows < 1) {
    why = "no size line";
    return false;
  }
  if (!next(line) || line.rfind("clock ", 0) != 0) {
    why = "no clock line";
    return false;
  }
  if (line != "clock none") {
    std::stringstream places(line.substr(6));
    // "1 72, 3 5" splits into "1 72" and " 3 5"; %d skips the leading blank.
    for (std::string place; std::getline(places, place, ',');) {
      ClockPlace c;
      if (std::sscanf(place.c_str(), "%d %d", &c.row, &c.col) != 2 || c.row < 1 || c.col < 1) {
        why = "clock line: \"" + line + "\"";
        return false;
      }
      ref.clocks.push_back(c);
    }
  }
  if (!next(line) || line != "text") {
    why = "no text block";
    return false;
  }
  for (int r = 1; r <= s.rows; ++r) {
    if (!next(line)) {
      why = "text row " + std::to_string(r) + " missing";
      return false;
    }
    std::vector<std::string> glyphs = Glyphs(line);
    // Counted in glyphs, not bytes: a row of 80 columns must give 81, the last being "|".
    if (static_cast<int>(glyphs.size()) != s.cols + 1 || glyphs.back() != "|") {
      why = "text row " + std::to_string(r) + " is not " + std::to_string(s.cols) +
            " glyphs and \"|\"";
      return false;
    }
    std::vector<TerminalCell> row;
    // The attribute 0 is a placeholder until the attributes block is read below.
    for (int c = 0; c < s.cols; ++c) row.push_back(TerminalCell{glyphs[static_cast<size_t>(c)], 0});
    s.cells.push_back(row);
  }
  if (!next(line) || line != "attributes") {
    why = "no attributes block";
    return false;
  }
  for (int r = 1; r <= s.rows; ++r) {
    // Hex digits take one byte each, so the byte length will do here: 161 for 80 columns.
    if (!next(line) || static_cast<int>(line.size()) != 2 * s.cols + 1 || line.back() != '|') {
      why = "attribute row " + std::to_string(r) + " is not " + std::to_string(s.cols) +
            " hex pairs and \"|\"";
      return false;
    }
    for (int c = 0; c < s.cols; ++c) {
      char* end = nullptr;
      const std::string pair = line.substr(static_cast<size_t>(2 * c), 2);
      const long v = std::strtol(pair.c_str(), &end, 16);
      // strtol stops at the first character that is no hex digit; "4G" leaves end one short and is
      // refused.
      if (end != pair.c_str() + 2) {
        why = "attribute row " + std::to_string(r) + " column " + std::to_string(c + 1) + ": \"" +
              pair + "\"";
        return false;
      }
      s.cells[static_cast<size_t>(r - 1)][static_cast<size_t>(c)].attr = static_cast<int>(v);
    }
  }
  if (at != lines.size()) {
    why = "text after the attributes block";
    return false;
  }
  return true;
}

std::vector<ClockPlace> FindClocks(const CellScreen& screen) {
  // The time is read here, not at the capture, so call this soon after capturing: a clock more
  // than five seconds off is not found.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds apart on the clock face, for a whole time and for minutes and
  // seconds alone.
  auto apart = [](int a, int b, int period) {
    // Goes the short way round the face: 23:59:58 against 00:00:01 differs by 86397 seconds, which
    // gives 3.
    const int d = std::abs(a - b) % period;
    return std::min(d, period - d);
  };
  const int nowDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const int nowHour = local.tm_min * 60 + local.tm_sec;
  std::vector<ClockPlace> out;
  for (size_t r = 0; r < screen.cells.size(); ++r) {
    const auto& cells = screen.cells[r];
    for (size_t c = 0; c < cells.size(); ++c) {
      if (TimeAt(cells, c)) {
        const int shown =
            TwoDigits(cells, c) * 3600 + TwoDigits(cells, c + 3) * 60 + TwoDigits(cells, c + 6);
        if (apart(shown, nowDay, 86400) <= 5) {
          out.push_back({static_cast<int>(r) + 1, static_cast<int>(c) + 1});
          // With the loop's own step this passes all eight cells.
          c += 7;
        }
        continue;
      }
      // ":MM:SS" whose hour a window covers.
      if (c >= 2 && c + 6 <= cells.size() && cells[c].glyph == ":" && Digit(cells[c + 1].glyph) &&
          Digit(cells[c + 2].glyph) && cells[c + 3].glyph == ":" && Digit(cells[c + 4].glyph) &&
          Digit(cells[c + 5].glyph) && !(Digit(cells[c - 1].glyph) && Digit(cells[c - 2].glyph))) {
        const int shown = TwoDigits(cells, c + 1) * 60 + TwoDigits(cells, c + 4);
        if (apart(shown, nowHour, 3600) <= 5) {
          // The hour would begin two cells before the colon: a colon at index 10 gives column 9,
          // counted from 1.
          out.push_back({static_cast<int>(r) + 1, static_cast<int>(c) - 1});
          c += 5;
        }
      }
    }
  }
  return out;
}

bool MatchesReference(const ReferenceScreen& want, const CellScreen& got, std::string& diff) {
  std::ostringstream out;
  // Must come first, since the loops below index both screens by got's size.
  if (want.screen.cols != got.cols || want.screen.rows != got.rows) {
    out << "size: want " << want.screen.cols << "x" << want.screen.rows << ", got " << got.cols
        << "x" << got.rows << "\n";
    diff = out.str();
    return false;
  }
  for (const std::string& u : got.unmapped)
    out << "no PC attribute for the colours of " << u << "\n";
  int differing = 0;
  for (int r = 0; r < got.rows; ++r) {
    const auto& w = want.screen.cells[static_cast<size_t>(r)];
    const auto& g = got.cells[static_cast<size_t>(r)];
    std::string textMarks, attrMarks;
    bool textDiffers = false, attrDiffers = false;
    for (int c = 0; c < got.cols; ++c) {
      const TerminalCell& wc = w[static_cast<size_t>(c)];
      const TerminalCell& gc = g[static_cast<size_t>(c)];
      // A cell is free only where the reference itself shows a digit, so cells covering part of a
      // clock are compared exactly. For a clock at column 73, index 74 is offset 2, a colon, and
      // not free; index 75 is offset 3 and may be.
      bool free = false;
      for (const ClockPlace& place : want.clocks)
        free |= r + 1 == place.row && ClockDigit(c + 1 - place.col) && Digit(wc.glyph);
      const bool glyphOk = wc.glyph == gc.glyph || (free && Digit(gc.glyph));
      textMarks += glyphOk ? " " : "^";
      // Two marks per cell, to stand under the two hex digits. Attributes get no freedom, not even
      // on the clock.
      attrMarks += wc.attr == gc.attr ? "  " : "^^";
      textDiffers |= !glyphOk;
      attrDiffers |= wc.attr != gc.attr;
    }
    if (!textDiffers && !attrDiffers) continue;
    ++differing;
    out << "row " << r + 1 << (textDiffers ? " text" : "")
        << (attrDiffers ? (textDiffers ? " and attributes" : " attributes") : "") << ":\n";
    out << "  want |" << TextRow(w) << "|\n";
    out << "  got  |" << TextRow(g) << "|\n";
    if (textDiffers) out << "        " << textMarks << "\n";
    if (attrDiffers) {
      out << "  want |" << AttrRow(w) << "|\n";
      out << "  got  |" << AttrRow(g) << "|\n";
      out << "        " << attrMarks << "\n";
    }
  }
  if (differing > 0) out << differing << " of " << got.rows << " rows differ\n";
  diff = out.str();
  // A colour without a PC attribute fails the comparison even when all cells agree.
  return differing == 0 && got.unmapped.empty();
}

// Blanks times of any value, not just those near now as in FindClocks, so a change in any
// displayed HH:MM:SS does not count as movement.
CellScreen WithoutClockDigits(const CellScreen& screen) {
  CellScreen out = screen;
  for (auto& row : out.cells)
    for (size_t c = 0; c < row.size(); ++c)
      if (TimeAt(row, c))
        for (int k = 0; k < 8; ++k)
          if (ClockDigit(k)) row[c + static_cast<size_t>(k)].glyph = "#";
  return out;
}

bool WaitSettled(const TmuxSession& s, const std::function<bool(const CellScreen&)>& ready,
                 CellScreen& out, double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  CellScreen last;
  int sameLooks = 0;
  for (;;) {
    CellScreen now = CaptureCells(s);
    // The first look has nothing to compare with and cannot count as the same.
    const bool same =
        !last.cells.empty() && WithoutClockDigits(now).cells == WithoutClockDigits(last).cells;
    // Called on every look, settled or not, so whatever the predicate records belongs to the
    // latest capture.
    const bool shows = ready(now);
    // Any change, or ready failing, starts the count again. At best the third look succeeds.
    sameLooks = shows && same ? sameLooks + 1 : 0;
    last = now;
    // The terminal may be caught in the middle of an update: a screen counts
    // once two further looks find it as it was.
    if (sameLooks >= 2) {
      out = last;
      return true;
    }
    // Tested after the look, so at least one capture is made however short the timeout.
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(shows ? 40 : 30));
  }
  out = last;
  return false;
}

bool ScreenShows(const CellScreen& screen, const std::string& text) {
  std::string all;
  // The line break between rows keeps a text from matching across the edge of two rows, so a
  // phrase wrapped on the screen is not found.
  for (const std::string& row : CellRows(screen)) all += row + "\n";
  return all.find(text) != std::string::npos;
}
