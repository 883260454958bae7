// The log viewer (menu entry "Log-Datei listen"): ROUTING.LOG in a scrolling
// window with a search, and on Alt+R the route of a FidoNet address as the
// export would take it: the link it leaves through, the routing key that
// decided (the pattern, AKA or link it came from) and the packet file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/keyhelp.h"

// The route of a typed address, one line per fact, in the words the window
// shows (code page 437). Generates the routing table when the run has not
// yet, as the export's first routed message does.
std::vector<std::string> RouteExplanation(std::string_view addressText);

// A routing key as a pattern would write it: "2:*", "2:240/*", "2:240/5.*",
// "2:240/5.7".
std::string RouteKeyText(std::string_view key);

// The index of the first line from `from` on (forward) or before it
// (backward) that holds the text, compared folded as the area order folds
// (SortFolded); -1 when none does. Where it was found goes to at and length
// (byte positions in the line).
int FindInLines(const std::vector<std::string>& lines, std::string_view text, int from,
                bool forward, size_t& at, size_t& length);

// The menu action.
void ShowRoutingLog();
// The window's keys, as its F1 help lists them.
std::vector<KeyHelpLine> LogViewKeyHelp();
