// Area statistics (menu entry "Area-Statistik"): every area of the chooser's
// order with its number of messages, of messages new for the logged-in user,
// of messages waiting for export and of lines in the export journal, in a
// scrolling window with the totals in its last row. Reads only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/keyhelp.h"

// One area's figures.
struct AreaStatRow {
  int32_t area = 0;
  std::string description;  // AREADESC without leading and trailing blanks
  bool readable = true;     // its message table could be opened and read
  int32_t messages = 0;     // records not marked deleted
  int32_t fresh = 0;        // the user's UNEWMSGS slot; 0 without login
  int32_t waiting = 0;      // messages the export would pack (in an area it walks)
  int32_t journaled = 0;    // journal lines of the area
};

// The figures of every area in the chooser's order (areas 1 and 2 first).
// journalReadable is false when EXPORT.JNL exists but cannot be read.
std::vector<AreaStatRow> GatherAreaStatistics(bool& journalReadable);
// The sum of the rows (area 0, description "Summe").
AreaStatRow AreaStatTotals(const std::vector<AreaStatRow>& rows);
// A row of the window as it is printed (between the frame's blank columns).
std::string AreaStatLine(const AreaStatRow& row);

// The menu action: gathers the figures and shows the window until Esc.
void ShowAreaStatistics();
// The window's keys, as its F1 help lists them.
std::vector<KeyHelpLine> AreaStatisticsKeyHelp();
