// The pull-down menu: a bar of seven top-level entries, five drop-downs and
// the point settings sub-menu, driven by static menu tables.
#pragma once

#include <string>
#include <vector>

#include "ui/keyhelp.h"

// Runs the menu until an entry with a number of 0 or above is chosen; 0 also
// for Esc on the bar.
int MenuChoice();
// The menu's keys, as its F1 help lists them.
std::vector<KeyHelpLine> MenuKeyHelp();

// What the menu keeps between calls, so that it reopens where it was left.
struct MenuStateRecord {
  int barSlot = 0;         // highlighted top-level entry, 0 to 6
  int dropPos = 0;         // 0 no drop-down, -1 to be opened, else its highlighted entry
  int subPos = 0;          // the same for the point settings sub-menu
  int subHandle = 0;       // SaveScreen handle of the region under the sub-menu, 0 none
  std::string barHotKeys;  // one capital per bar slot; empty until the first call
  std::string queuedKey;   // Enter queued by a bar hot key, taken before the keyboard
  // Where the highlighted entries stand, to draw them back in the normal colour.
  std::string barLabel;
  int barRow = 0, barCol = 0;
  std::string entryLabel;  // of the drop-down or sub-menu; empty: nothing to draw back
  int entryRow = 0, entryCol = 0;
};
extern MenuStateRecord MenuState;

void ResetMenu();  // bar slot 0, nothing open, hot keys rebuilt on the next call
