// The area chooser: its window on 25 rows and on a taller screen, and every
// key of its table, checked on the screen shown at each key wait.
#include <gtest/gtest.h>

#include "config/config.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"

namespace {

// Netmail, Clipboard, "Echo 20" … "Echo 01" in areas 3 … 22 (so the sorted
// order reverses them), Kultur, Mathematik, Zoologie and a deleted area.
// Order: 1, 2, 22 (Echo 01), 21, …, 3 (Echo 20), 23, 24, 25.
void InstallChooserPoint(int rows) {
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless, rows, 80);
  ConsoleEnterFullScreen();
  KitInstallation kit;
  kit.homeDir = MakeTempDir("areachooser");
  kit.areas = DefaultAreas();
  kit.areas[0].newMsgs = {0, 2};
  auto add = [&](std::string description) {
    KitArea a;
    a.description = std::move(description);
    a.writeTable = false;
    kit.areas.push_back(a);
    return &kit.areas.back();
  };
  for (int n = 3; n <= 22; ++n) {
    std::string number = std::to_string(23 - n);
    add("Echo " + std::string(2 - number.size(), '0') + number);
  }
  KitArea* kultur = add("Kultur");
  kultur->toExport = true;
  kultur->newMsgs = {0, 9};
  add("Mathematik");
  add("Zoologie");
  add("Allerlei")->deleted = true;
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  Config.MessageBaseDir = kit.messageBaseDir;
  CurrentUser = 1;
  BuildAreaCache();
}

// What a snapshot shows: the description on the first list line, the
// highlighted one and its line.
struct Shown {
  std::string top, selected;
  int line = 0;
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{" << s.top << ", " << s.selected << ", " << s.line << "}";
}

std::string Description(const ScreenSnapshot& shot, int line) {
  return std::string(TrimRight(SnapText(shot, 10 + line, 19, 35)));
}

Shown Read(const ScreenSnapshot& shot, int lines) {
  Shown s;
  s.top = Description(shot, 1);
  for (int line = 1; line <= lines; ++line) {
    if (SnapAttr(shot, 10 + line, 17) != 15) continue;
    EXPECT_EQ(s.line, 0) << "one highlighted line";
    s.line = line;
    s.selected = Description(shot, line);
  }
  return s;
}

struct Step {
  Shown before;  // the screen while this key is awaited
  std::string key;
};

// Runs the chooser over the keys and checks each screen; returns its result.
int32_t RunSteps(int32_t start, const std::vector<Step>& steps, int lines) {
  for (const Step& s : steps) KeyPush(s.key);
  int32_t result = ChooseArea(start, CurrentUser);
  EXPECT_EQ(Console.snapshots.size(), steps.size());
  for (size_t i = 0; i < steps.size() && i < Console.snapshots.size(); ++i)
    EXPECT_EQ(Read(Console.snapshots[i], lines), steps[i].before)
        << "before key " << i << " (" << steps[i].key << ")";
  return result;
}

const std::string kEmptyLine = Repeat(' ', 38) + "│"_cp + Repeat(' ', 6);

}  // namespace

TEST(ChooseArea, WindowAndKeysOnTwentyFiveRows) {
  InstallChooserPoint(25);
  std::vector<Cell> before = Console.cells;
  const int bellsBefore = Console.bells;
  using namespace keys;
  const std::vector<Step> steps = {
      {{"Netmail", "Netmail", 1}, kUp},  // nothing above area 1
      {{"Netmail", "Netmail", 1}, kDown},
      {{"Netmail", "Clipboard", 2}, kEnd},     // beyond the page: on the old line
      {{"Mathematik", "Zoologie", 2}, kDown},  // nothing below the last
      {{"Mathematik", "Zoologie", 2}, kHome},
      {{"Netmail", "Netmail", 1}, kPgDn},
      {{"Echo 11", "Echo 11", 1}, kPgDn},
      {{"Zoologie", "Zoologie", 1}, kPgDn},  // no full page follows: the last on the page
      {{"Zoologie", "Zoologie", 1}, kPgUp},
      {{"Echo 11", "Echo 11", 1}, kDown},
      {{"Echo 11", "Echo 12", 2}, kPgUp},     // stops at area 1, the line is kept
      {{"Netmail", "Clipboard", 2}, kPgUp},   // top on area 1: to area 1
      {{"Netmail", "Netmail", 1}, "k"},       // off the page: on the old line
      {{"Kultur", "Kultur", 1}, "m"},         // the next area begins with it: Down
      {{"Kultur", "Mathematik", 2}, "a"},     // below every initial: first area after area 2
      {{"Clipboard", "Echo 01", 2}, "\x84"},  // ä is ignored
      {{"Clipboard", "Echo 01", 2}, "#"},     // the bell
      {{"Clipboard", "Echo 01", 2}, "E"},
      {{"Clipboard", "Echo 02", 3}, "z"},
      {{"Kultur", "Zoologie", 3}, "Z"},  // on the page already
      {{"Kultur", "Zoologie", 3}, kUp},
      {{"Kultur", "Mathematik", 2}, kUp},
      {{"Kultur", "Kultur", 1}, kUp},  // above the first line: scrolls
      {{"Echo 20", "Echo 20", 1}, kEnter},
  };
  EXPECT_EQ(RunSteps(1, steps, 12), 3) << "Echo 20 is area 3";
  EXPECT_EQ(Console.bells, bellsBefore + 1);
  EXPECT_EQ(Console.cells, before) << "the screen beneath comes back";

  // The window as it was first shown.
  const ScreenSnapshot& first = Console.snapshots.front();
  EXPECT_EQ(SnapText(first, 8, 15, 1), "╒"_cp);
  EXPECT_EQ(SnapText(first, 8, 63, 1), "╗"_cp);
  EXPECT_EQ(SnapText(first, 9, 17, 18), "Auswahl einer Area");
  EXPECT_EQ(SnapText(first, 9, 58, 3), "Neu");
  EXPECT_EQ(SnapText(first, 10, 15, 49),
            "├"_cp + Repeat("─"_cp, 39) + "┬"_cp + Repeat("─"_cp, 7) + "╢"_cp);
  EXPECT_EQ(SnapText(first, 23, 15, 1), "└"_cp);
  EXPECT_EQ(SnapText(first, 23, 55, 1), "┴"_cp);
  EXPECT_EQ(SnapText(first, 23, 63, 1), "╜"_cp);
  EXPECT_EQ(SnapAttr(first, 8, 15), 23);
  EXPECT_EQ(SnapText(first, 11, 17, 45), "  " + FixedText("Netmail", 35) + " │ "_cp + "    2");
  EXPECT_EQ(SnapAttr(first, 11, 61), 15);
  EXPECT_EQ(SnapText(first, 12, 17, 45), "  " + FixedText("Clipboard", 35) + " │      "_cp);
  EXPECT_EQ(SnapAttr(first, 12, 17), 23);
  EXPECT_EQ(SnapText(first, 22, 17, 45), "  " + FixedText("Echo 10", 35) + " │      "_cp);
  // The page of Kultur: its export mark and count, and empty lines after Zoologie.
  const ScreenSnapshot& kultur = Console.snapshots[13];
  EXPECT_EQ(SnapText(kultur, 11, 17, 45), "* " + FixedText("Kultur", 35) + " │     9"_cp);
  EXPECT_EQ(SnapText(kultur, 14, 17, 45), kEmptyLine);
  EXPECT_EQ(SnapAttr(kultur, 14, 17), 23);
  EXPECT_EQ(SnapText(kultur, 22, 17, 45), kEmptyLine);
}

TEST(ChooseArea, TallerScreenHoldsEveryAreaOnOnePage) {
  InstallChooserPoint(40);  // 27 list lines for 25 areas
  std::vector<Cell> before = Console.cells;
  using namespace keys;
  const std::vector<Step> steps = {
      {{"Echo 05", "Echo 05", 1}, kEnd},  // on the page: the highlight moves
      {{"Echo 05", "Zoologie", 19}, kUp},   {{"Echo 05", "Mathematik", 18}, kHome},
      {{"Netmail", "Netmail", 1}, kPgDn},  // no full page follows
      {{"Netmail", "Zoologie", 25}, kPgUp}, {{"Netmail", "Netmail", 1}, "x"},
      {{"Netmail", "Zoologie", 25}, kEsc},
  };
  EXPECT_EQ(RunSteps(18, steps, 27), -1);
  EXPECT_EQ(Console.cells, before);

  const ScreenSnapshot& first = Console.snapshots.front();
  EXPECT_EQ(SnapText(first, 38, 15, 1), "└"_cp);
  EXPECT_EQ(SnapText(first, 38, 55, 1), "┴"_cp);
  EXPECT_EQ(SnapText(first, 38, 63, 1), "╜"_cp);
  EXPECT_EQ(SnapText(first, 29, 17, 45), "  " + FixedText("Zoologie", 35) + " │      "_cp);
  EXPECT_EQ(SnapText(first, 30, 17, 45), kEmptyLine);
  EXPECT_EQ(SnapText(first, 37, 17, 45), kEmptyLine);
}

TEST(ChooseArea, JumpBeyondEveryInitialActsAsEnd) {
  using namespace keys;
  // Without an area beginning with Z or later, "z" finds nothing: End.
  ResetProcessState();
  ConsoleEnterFullScreen();
  KitInstallation kit;
  kit.homeDir = MakeTempDir("areachooser-end");
  kit.areas = DefaultAreas();
  for (const char* d : {"Beta", "Alpha", "Gamma"}) {
    KitArea a;
    a.description = d;
    a.writeTable = false;
    kit.areas.push_back(a);
  }
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  Config.MessageBaseDir = kit.messageBaseDir;
  CurrentUser = 1;
  // The cache is missing: the chooser builds it first.
  const std::vector<Step> steps = {
      {{"Netmail", "Netmail", 1}, "z"},
      {{"Netmail", "Gamma", 5}, "0"},  // a digit below every initial
      {{"Netmail", "Alpha", 3}, kEnter},
  };
  EXPECT_EQ(RunSteps(1, steps, 12), 4);
  EXPECT_TRUE(AreaCacheValid);
  EXPECT_EQ(AreabaseHandle, 0);
  EXPECT_EQ(AreaCacheHandle, 0);
}
