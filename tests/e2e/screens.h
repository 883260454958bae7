// Reference screens: a screen of the real program, cell for cell (glyph and
// PC attribute), kept as a file beside the tests and compared whole. Only
// the digits of the status clock are left free.
//
// A reference file (UTF-8) holds, after comment lines beginning with "#":
//   size <cols>x<rows>
//   clock <row> <col>[, <row> <col> ...]   where HH:MM:SS begins, or "clock none"
//   text
//   <rows lines: the cols glyphs of the row, then "|">
//   attributes
//   <rows lines: two hex digits per cell, the PC attribute, then "|">
// The "|" ends every row, so trailing blanks stay visible and no editor
// strips them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "e2e/tmux.h"

// Where the status clock's HH:MM:SS begins (row and column from 1).
struct ClockPlace {
  int row = 0, col = 0;
  bool operator==(const ClockPlace&) const = default;
};

struct ReferenceScreen {
  CellScreen screen;
  // The clock, and a place the clock left while a dialog borrows it: its
  // time stands still there, partly covered, and is as free as the clock's.
  std::vector<ClockPlace> clocks;
};

// The directory of the reference files (tests/e2e/screens in the source
// tree, or VELKO_SCREENS_DIR).
std::string ScreensDir();
// Whether the references are being rewritten (VELKO_UPDATE_SCREENS set to
// anything but "" or "0").
bool UpdatingScreens();

// The text of a reference file, with the comment lines in front.
std::string FormatReference(const ReferenceScreen& ref, const std::vector<std::string>& comments);
// Reads a reference file's text; false (and why) when it is malformed.
bool ParseReference(const std::string& text, ReferenceScreen& ref, std::string& why);

// Where the status clock's time stands on the screen: every HH:MM:SS within
// a few seconds of now, and every ":MM:SS" of such a time that a window
// covers in part (the place the clock left when a dialog took it along).
std::vector<ClockPlace> FindClocks(const CellScreen& screen);

// Whether got shows the reference: same size, every glyph and attribute
// equal, except that where the reference has a clock digit, got may show any
// digit. Otherwise `diff` gets the differing rows, want and got, text and
// attributes.
bool MatchesReference(const ReferenceScreen& want, const CellScreen& got, std::string& diff);

// A copy with every HH:MM:SS on it turned into "##:##:##", for telling
// whether the screen still changes while a clock ticks.
CellScreen WithoutClockDigits(const CellScreen& screen);

// Waits (at most timeoutSeconds) until ready holds for the screen and two
// later looks show it unchanged but for clock digits; the last screen goes
// to `out` either way.
bool WaitSettled(const TmuxSession& s, const std::function<bool(const CellScreen&)>& ready,
                 CellScreen& out, double timeoutSeconds = 20);

// Whether a text row of the screen holds the text.
bool ScreenShows(const CellScreen& screen, const std::string& text);
