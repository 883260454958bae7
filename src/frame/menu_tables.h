// The menu tables: the main menu (the bar), the five drop-downs and the two
// forms of the point settings sub-menu, as static data. Each table is a header
// (title, number of entries, column of the entry labels) and its entries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One stored entry. A negative number opens a menu; 0 or above is a choice
// returned to the main loop.
struct MenuEntry {
  int16_t number = 0;
  std::string_view label;
  std::string_view help;
};

// A stored menu table. A table with fewer stored entries than `count` holds a
// single entry from which the whole series is generated (the events).
struct MenuTable {
  std::string_view title;
  int16_t count = 0;   // entries shown
  int16_t column = 0;  // column of the entry labels; 0 for the main menu
  std::span<const MenuEntry> entries;
};

// An entry as the menu shows it (generated entries own their texts).
struct MenuItem {
  int number = 0;
  std::string label, help;
};

// A table as read: header values and exactly `count` entries.
struct MenuRead {
  std::string title;
  int count = 0;
  int column = 0;
  std::vector<MenuItem> items;  // items[0] is entry 1
};

inline constexpr int kBarSlots = 7;         // top-level entries on the bar
inline constexpr int kBarLabelWidth = 10;   // every top-level label
inline constexpr int kDropLabelWidth = 22;  // drop-down labels are padded or cut to this

// The main menu: eight entries, the log-out and log-in entries sharing slot 0.
extern const MenuTable kMainMenu;
// The drop-down of a bar slot (2 to 6); nullptr for slots 0 and 1.
const MenuTable* DropDownTable(int slot);
// The point settings sub-menu: the bossnode form for at most one link, the
// links/networks form for more.
const MenuTable& PointMenuTable(int linkCount);

// Reads a table in order, generating a series where the table asks for it.
MenuRead ReadMenu(const MenuTable& table);
