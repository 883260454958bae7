// The screen layout drawn at start: title row, status frame, menu bar,
// desktop and bottom row; the full-screen phase begins here.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "ui/windows.h"

TitleHooksRecord TitleHooks;

namespace {
// The labels of the menu bar: the top-level entries of the main menu after
// its first one (the log-out entry, which the menu shows only while somebody
// is logged in).
constexpr std::string_view kBarLabels[] = {" Anmelden ", "   Mail   ", "  Config  ", "   Poll   ",
                                           "  Dateien ", "  Events  ", "  System  "};
}  // namespace

void TitleScreen() {
  const std::string failure = ConsoleEnterFullScreen();
  if (!failure.empty()) Fatal(failure);
  size_t cols = static_cast<size_t>(Console.cols);

  PrintAt(1, 1, FixedText(std::string(" \x04 Velko v") + std::string(kVersion), cols), 112);

  PrintAt(2, 1, std::string("╔"_cp) + Repeat("═"_cp, cols - 2) + std::string("╗"_cp), 2);
  PrintAt(3, 1, std::string("║"_cp) + Repeat(' ', cols - 2) + std::string("║"_cp), 2);
  PrintAt(4, 1, std::string("╚"_cp) + Repeat("═"_cp, cols - 2) + std::string("╝"_cp), 2);

  std::string bar = Repeat("█"_cp, 2);
  for (std::string_view label : kBarLabels) bar += std::string(label) + std::string("█"_cp);
  bar += "█"_cp;
  PrintAt(5, 1, bar, 23);

  PaintDesktop();

  PrintAt(Console.rows, 1, Repeat(' ', cols), 23);

  if (UserLineHook != nullptr) UserLineHook();

  StatusClock.row = 4;
  StatusClock.col = 64;
  StatusClock.attr = 2;
  StatusClock.leftBracket = 0xB5;   // ╡
  StatusClock.rightBracket = 0xC6;  // ╞
  StatusClock.alarm = false;
  ShowClock();
  TickStart();
}
