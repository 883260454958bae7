// The centred message box, the warning box and the fixed notices.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

constexpr size_t kMaxLines = 15;

// Breaks a line into pieces of at most width characters: at the last blank
// that leaves a piece no longer than width (the blanks at the break are
// dropped), or, for a word longer than width, right there.
void AppendWrapped(std::vector<std::string>& rows, std::string_view line, size_t width) {
  while (line.size() > width) {
    size_t cut = line.rfind(' ', width);
    size_t next = cut;
    if (cut == std::string_view::npos || TrimRight(line.substr(0, cut)).empty()) {
      cut = next = width;
    } else {
      cut = TrimRight(line.substr(0, cut)).size();
    }
    rows.emplace_back(line.substr(0, cut));
    line.remove_prefix(next);
    while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  }
  rows.emplace_back(line);
}

}  // namespace

int MessageBox(std::string_view title, std::string_view text, int& textRow, int& textCol) {
  // Every "|" ends a line; the text is given one more "|" so that its last
  // line ends too.
  std::vector<std::string> lines;
  std::string all = std::string(text) + "|";
  size_t start = 0;
  bool cut = false;
  for (size_t bar = all.find('|'); bar != std::string::npos; bar = all.find('|', start)) {
    if (lines.size() == kMaxLines) {
      cut = true;
      break;
    }
    lines.push_back(all.substr(start, bar - start));
    start = bar + 1;
  }

  // The widest box the screen holds spans every column, its shadow
  // included: frame, a blank, the text, a blank, frame, two shadow columns.
  // Longer lines are wrapped to that width, and the rows to the screen's
  // height (the frame and the shadow row take three).
  const size_t widest = static_cast<size_t>(std::max(Console.cols - 6, 1));
  const size_t highest = static_cast<size_t>(std::max(Console.rows - 3, 1));
  std::vector<std::string> rows;
  for (const std::string& line : lines) AppendWrapped(rows, line, widest);
  const bool tooHigh = rows.size() > highest;
  if (tooHigh) rows.resize(highest);
  // The box is as wide as its longest row. The mark of a text cut after 15
  // lines is not counted, as it never was; that of a text cut at the
  // screen's height is, and both stay on the screen.
  size_t longest = 0;
  for (const std::string& row : rows) longest = std::max(longest, row.size());
  if (cut || tooHigh) {
    std::string& last = rows.back();
    if (last.size() + 4 > widest) last.resize(widest > 4 ? widest - 4 : 0);
    last += " ...";
    if (tooHigh) longest = std::max(longest, last.size());
  }

  int count = static_cast<int>(rows.size());
  int w = static_cast<int>(longest) + 1;
  // Centred, then moved inside the screen where the box would leave it.
  int top = std::clamp((Console.rows - count) / 2, 1, std::max(Console.rows - count - 2, 1));
  int left = std::clamp((Console.cols - w - 10) / 2, 1, std::max(Console.cols - w - 4, 1));
  int handle = SaveScreen(0, top, left, top + count + 2, left + w + 4);
  DrawFrame(top, left, top + count + 1, left + w + 2, title, 79, true);
  for (int i = 1; i <= count; ++i) PrintAt(top + i, left + 2, rows[static_cast<size_t>(i - 1)], 79);

  // Before the full screen begins the box is not shown; its title and rows
  // go out as plain lines so that a waiting dialog is never invisible.
  if (!Console.fullScreen) {
    ConsolePlainLine(title);
    for (const std::string& row : rows) ConsolePlainLine(row);
  }
  textRow = top + 1;
  textCol = left + 2;
  return handle;
}

void WarningBox(std::string_view text) {
  int row = 0, col = 0;
  int handle = MessageBox(
      "W A R N U N G", "|" + std::string(text) + "||  Weiter mit beliebiger Taste ...", row, col);
  GetKey();
  SaveScreen(handle, 0, 0, 0, 0);
}

namespace {
void Notice(std::string_view text) {
  int row = 0, col = 0;
  int handle = MessageBox("A C H T U N G", text, row, col);
  GetKey();
  SaveScreen(handle, 0, 0, 0, 0);
}
}  // namespace

void NoticeNotSupported() {
  Notice(
      "|Diese Funktion wird von Velko! noch nicht unterstützt.||Drücken Sie bitte eine beliebige "
      "Taste um fortzufahren.|"_cp);
}

void NoticeNoUser() {
  Notice("|" + Repeat(' ', 20) + "Ohne Benutzerkennung|" + Repeat(' ', 10) +
         std::string("können Sie diese Funktion nicht benutzen.|| Drücken Sie bitte eine "
                     "beliebige Taste, um fortzufahren.|"_cp));
}

void NoticeBaseLocked() {
  Notice("|" + Repeat(' ', 5) + "Das Nachrichtensystem ist im Moment durch einen|" +
         Repeat(' ', 15) +
         std::string("anderen Benutzer blockiert.|| Drücken Sie bitte eine beliebige Taste, um "
                     "fortzufahren.||"_cp));
}
