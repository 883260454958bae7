// Search (Alt+S, F3, Shift+F3 in the reader and the message list): from the
// message after (or before) the current one through the area, over FROM, TO,
// SUBJECT and the text as the reader shows it (converted from the message's
// character set, control lines left out while Alt+K hides them), compared
// folded as the area order folds (SortFolded: a-z as capitals, ä Ä ö Ö ü Ü
// as AE, OE, UE). At the end of the area a question offers the next areas in
// the chooser's order; a search that takes longer than half a second shows a
// bar with the area and the message number, and Esc stops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct SearchRecord {
  std::string text;            // what "Suchen nach:" was answered last (code page 437)
  long long barAfterMs = 500;  // how long a search runs before its bar shows
  // The hit of the last search: the message stands in CurrentArea and
  // CurrentMessage with its display lines built.
  int line = 0;          // shown line (Alt+K) of the first match; 0: a header field
  int headerRow = 0;     // for a header match: its row (4 FROM, 5 TO, 6 SUBJECT)
  int col = 1;           // screen column where the match begins
  std::string cells;     // the matched text as the screen shows it
  bool stopped = false;  // the last search was stopped with Esc
};
extern SearchRecord Search;
void ResetSearch();  // nothing searched yet; the bar after half a second

// Where the folded query occurs in the text: its first byte and its length
// in the text's own bytes; false when it does not.
bool FindFolded(std::string_view text, std::string_view foldedQuery, size_t& at, size_t& length);

// Whether the current message (header read) holds the text; loads its body
// and, on a match in the text, builds its display lines. Fills the hit.
bool MessageMatches(std::string_view foldedQuery);

// The text to search for in Search.text: asked for when ask is set or none
// was searched yet (F3 before Alt+S); false when the question was left.
bool TakeSearchText(bool ask);

// Searches Search.text from the message after (forward) or before the
// current one. True on a hit: CurrentArea (opened and loaded) and
// CurrentMessage name it. False when nothing was found (a notice said so)
// or Esc stopped it: the area, message and display lines are as before.
bool SearchMessages(bool forward);
