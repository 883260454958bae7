// Which display lines the reader shows.
#include "reader/controllines.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "reader/msgbase.h"

ControlLinesRecord ControlLines;

void ResetControlLines() {
  ControlLines = ControlLinesRecord{};
}

// Looks at the paragraph's first line, because the continuation lines of a wrapped control line
// carry no 0x01 of their own. A line number outside the message gives false.
bool IsControlLine(int32_t i) {
  const int32_t p = ParagraphStartLine(MsgBase.lines, i);
  if (p < 1) return false;
  // The printed text of a control paragraph's first line begins with 0x01;
  // a SEEN-BY line gets its 0x01 there as well.
  const std::string first = DisplayLineText(MsgBase.body, MsgBase.lines, p);
  return !first.empty() && first[0] == '\x01';
}

void BuildShownLines() {
  // Cleared before the test, so that no line numbers of an earlier message remain when nothing is
  // hidden.
  ControlLines.shown.clear();
  if (!ControlLines.hidden) return;
  for (int32_t i = 1; i <= MsgBase.lines.lineCount; ++i)
    if (!IsControlLine(i)) ControlLines.shown.push_back(i);
}

// The order matters: the display lines are measured on the new body, and BuildShownLines reads
// both.
void BuildShownMessage() {
  MsgBase.body = ShownBody(CurrentMsg);
  MsgBase.lines = BuildDisplayLines(MsgBase.body, ScreenCols);
  MsgBase.bodyState = kBodyLinesBuilt;
  BuildShownLines();
}

int32_t ShownLineCount() {
  return ControlLines.hidden ? static_cast<int32_t>(ControlLines.shown.size())
                             : MsgBase.lines.lineCount;
}

int32_t ShownLine(int32_t k) {
  if (!ControlLines.hidden) return k;
  if (k >= 1 && static_cast<size_t>(k) <= ControlLines.shown.size())
    return ControlLines.shown[static_cast<size_t>(k - 1)];
  return MsgBase.lines.lineCount + 1;
}

int32_t ShownIndexOf(int32_t displayLine) {
  if (!ControlLines.hidden) return displayLine;
  const auto& shown = ControlLines.shown;
  auto it = std::lower_bound(shown.begin(), shown.end(), displayLine);
  return static_cast<int32_t>(it - shown.begin()) + 1;
}
