// The key help window (F1): a screen's key table as a framed list over it.
#include "ui/keyhelp.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

constexpr int kHelpFrameAttr = 23;  // white on blue, as the forms
constexpr int kHelpKeyAttr = 30;    // yellow on blue: the key names
constexpr int kHelpFootAttr = 23;

}  // namespace

void ShowKeyHelp(std::string_view title, const std::vector<KeyHelpLine>& lines) {
  const int cursorRow = Console.cursorRow, cursorCol = Console.cursorCol;
  const bool pendingWrap = Console.pendingWrap;
  const int color = CurrentColor;
  const uint8_t consoleColor = Console.color;
  const bool tickWasStarted = Clock.tickStarted;
  TickStop();

  size_t nameWidth = 0, textWidth = 0;
  for (const KeyHelpLine& l : lines) {
    nameWidth = std::max(nameWidth, l.name.size());
    textWidth = std::max(textWidth, l.text.size());
  }
  const std::string footer = " Esc oder F1: Hilfe schließen"_cp;
  const std::string footerScroll = footer + " │ Pfeile, Bild: blättern"_cp;
  // The window, its shadow included, stays on the screen: content columns
  // between a frame column and a blank on either side.
  const size_t widest = static_cast<size_t>(std::max(Console.cols - 8, 20));
  size_t content = std::max(nameWidth + 2 + textWidth, footerScroll.size());
  content = std::min(content, widest);
  const int maxRows = std::max(Console.rows - 8, 1);
  const int total = static_cast<int>(lines.size());
  const int shown = std::min(std::max(total, 1), maxRows);
  const bool scrolls = total > shown;
  const int height = shown + 4;  // top border, lines, rule, footer, bottom border
  int width = static_cast<int>(content) + 4;
  const int top = std::max(2, (Console.rows - height) / 2 + 1);
  int left = std::max(1, (Console.cols - width - 2) / 2 + 1);
  const int bottom = top + height - 1;
  int right = left + width - 1;
  // The status clock stands still while the help is open: the window covers
  // it whole or leaves it whole, so that no half of a stopped time shows.
  const int clockFirst = StatusClock.col, clockLast = StatusClock.col + 11;
  if (StatusClock.row >= top && StatusClock.row <= bottom + 1 && clockFirst <= right + 2 &&
      clockLast >= left && StatusClock.row >= 1) {
    right = std::max(right, clockLast + 1);
    left = std::min(left, clockFirst - 1);
    if (right + 2 > Console.cols) {
      const int shift = std::min(right + 2 - Console.cols, left - 1);
      left -= shift;
      right -= shift;
    }
    width = right - left + 1;
    content = static_cast<size_t>(std::max(width - 4, 1));
  }
  const int saved = SaveScreen(0, top, left, std::min(bottom + 1, Console.rows),
                               std::min(right + 2, Console.cols));
  DrawFrame(top, left, bottom, right, "Tasten: " + std::string(title), kHelpFrameAttr, true);
  PrintAt(
      bottom - 2, left,
      std::string("├"_cp) + Repeat("─"_cp, static_cast<size_t>(width - 2)) + std::string("╢"_cp),
      kHelpFrameAttr);
  PrintAt(bottom - 1, left + 1, FixedText(scrolls ? footerScroll : footer, content + 2),
          kHelpFootAttr);

  int first = 0;  // index of the line in the first row
  auto draw = [&]() {
    for (int r = 0; r < shown; ++r) {
      const int row = top + 1 + r;
      const size_t i = static_cast<size_t>(first + r);
      std::string name, text;
      if (i < lines.size()) {
        name = lines[i].name;
        text = lines[i].text;
      }
      const std::string nameCell = FixedText(name, std::min(nameWidth, content));
      PrintAt(row, left + 2, nameCell, kHelpKeyAttr);
      const size_t rest = content > nameCell.size() ? content - nameCell.size() : 0;
      PrintAt(row, left + 2 + static_cast<int>(nameCell.size()), FixedText("  " + text, rest),
              kHelpFrameAttr);
    }
  };
  draw();

  const int lastFirst = std::max(total - shown, 0);
  for (;;) {
    const std::string key = GetKey();
    if (key == keytext::kEsc || key == keytext::kF1) break;
    int next = first;
    if (key == keytext::kUp)
      next = first - 1;
    else if (key == keytext::kDown)
      next = first + 1;
    else if (key == keytext::kPgUp)
      next = first - shown;
    else if (key == keytext::kPgDn)
      next = first + shown;
    else if (key == keytext::kHome)
      next = 0;
    else if (key == keytext::kEnd)
      next = lastFirst;
    next = std::clamp(next, 0, lastFirst);
    if (next != first) {
      first = next;
      draw();
    }
  }

  SaveScreen(saved, 0, 0, 0, 0);
  Console.cursorRow = cursorRow;
  Console.cursorCol = cursorCol;
  Console.pendingWrap = pendingWrap;
  CurrentColor = color;
  ConsoleSetColor(consoleColor);
  if (tickWasStarted) {
    ShowClock();
    TickStart();
  }
}
