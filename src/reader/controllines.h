// Control lines on demand (Alt+K in the reader): the paragraphs of control
// lines (those beginning with 0x01, and SEEN-BY lines) hidden or shown. The
// reader counts, pages, scrolls and searches over the lines shown; the
// choice holds for the session and starts with every line shown.
#pragma once

#include <cstdint>
#include <vector>

struct ControlLinesRecord {
  bool hidden = false;         // the session's choice: control paragraphs hidden
  std::vector<int32_t> shown;  // while hidden: the display lines shown, in order
};
extern ControlLinesRecord ControlLines;
void ResetControlLines();  // shown, as at the start

// Whether display line i belongs to a control paragraph.
bool IsControlLine(int32_t i);
// Takes the current message's display lines (built) into the shown lines.
void BuildShownLines();
// The current message (CurrentMsg) as the reader shows it: its shown body
// and display lines at the screen's width into MsgBase, and the lines shown.
void BuildShownMessage();
// Number of lines shown, and the display line of shown line k (from 1); a k
// beyond them gives a number beyond the display lines (nothing is printed).
int32_t ShownLineCount();
int32_t ShownLine(int32_t k);
// The shown line that display line i is, or the first shown after it (the
// count + 1 when none is).
int32_t ShownIndexOf(int32_t displayLine);
