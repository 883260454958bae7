// The pull-down menu: a bar of seven top-level entries, five drop-downs and
// the point settings sub-menu, driven by static menu tables.
#pragma once

#include <string>

// Runs the menu until an entry with a number of 0 or above is chosen; 0 also
// for Esc on the bar.
int MenuChoice();

void ResetMenu();  // bar slot 0, nothing open, hot keys rebuilt on the next call
