// The message reader: one message of the current area at a time, with its
// header frame, the scrolling text and the keys that page through the area,
// open the message list and the area chooser, and the area actions menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/keyhelp.h"

// Reader state; it lives while ReadMail runs and is set up anew at each entry.
struct ReaderState {
  int32_t loadedArea = 0;     // area whose tables are open (0: none)
  int32_t shownMessage = -1;  // message whose header is on screen (-1: none)
  int topLine = 1;            // display line in the first text row, from 1
  std::string pendingKey;     // a key the reader gives itself ("" none)
  int lastListResult = 0;     // what the message list returned last
  int32_t areaLineArea = 0;   // area the area line was last drawn for in full
  int areaLineNumberCol = 0;  // column of the last-message number on that line
  bool areaLineDue = false;   // the area line waits for a pass without a pending key
};
extern ReaderState Reader;
void ResetReader();

// Runs the reader until the user presses Esc.
void ReadMail();
// The area actions menu (Alt+Z in the reader).
void AreaActions();
// The reader's keys, as its F1 help lists them.
std::vector<KeyHelpLine> ReaderKeyHelp();
