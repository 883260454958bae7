// The message list: the messages of the current area one per screen row, in a
// full-screen window over the reader, with a highlight that the user moves.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/keyhelp.h"

// Results of MessageList besides a chosen message number.
inline constexpr int32_t kListLeft = -1;       // Esc (or Enter in an area without messages)
inline constexpr int32_t kListOtherArea = -2;  // Alt+A or "0": the user asked for another area
inline constexpr int32_t kListSearchHit = -3;  // a search found a message (see Search)

// Opens the list on message `current` (the reader's current message; a deleted
// one or 0 starts on the nearest present message). Returns the message chosen
// with Enter (above 0; -1 when the area holds no message), -1 for Esc, -2 when
// the user asked for another area. Changes neither the current message nor
// its record; the screen, cursor, colour and status clock are put back.
int32_t MessageList(int32_t current);

// The list's keys, as its F1 help lists them.
std::vector<KeyHelpLine> MessageListKeyHelp();
