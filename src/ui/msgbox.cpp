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
  size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  if (cut) lines.back() += " ...";

  int count = static_cast<int>(lines.size());
  int w = static_cast<int>(longest) + 1;
  int top = (Console.rows - count) / 2;
  int left = (Console.cols - w - 10) / 2;
  int handle = SaveScreen(0, top, left, top + count + 2, left + w + 4);
  DrawFrame(top, left, top + count + 1, left + w + 2, title, 79, true);
  for (int i = 1; i <= count; ++i)
    PrintAt(top + i, left + 2, lines[static_cast<size_t>(i - 1)], 79);

  // Before the full screen begins the box is not shown; its title and lines
  // go out as plain lines so that a waiting dialog is never invisible.
  if (!Console.fullScreen) {
    ConsolePlainLine(title);
    for (const std::string& line : lines) ConsolePlainLine(line);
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
