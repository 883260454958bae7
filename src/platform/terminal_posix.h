// What the POSIX console and keyboard backends share: the curses window that
// keys are read through in the full-screen phase.
#pragma once

#include <curses.h>

namespace terminal {
// A 1x1 pad with keypad decoding on; reading keys through it never lets ncurses
// draw (a pad is only shown on request, and Velko never asks). Null outside
// the full-screen phase.
WINDOW* KeyWindow();
}  // namespace terminal
