// What the POSIX console and keyboard backends share: their state and the
// curses window that keys are read through in the full-screen phase.
#pragma once

#include <curses.h>

#include <cstddef>
#include <exception>

// The terminal backends' state. It lives for the whole process and has no
// reset: ncurses starts once per process, and the handlers stay installed.
struct TerminalBackendState {
  bool handlersInstalled = false;  // signal, exit and terminate handlers
  bool cursesStarted = false;      // newterm done (ncurses allows it once per process)
  bool active = false;             // the full-screen phase is on the terminal
  WINDOW* keyPad = nullptr;        // keys are read through this pad
  // The terminate handler before Velko's, called after the terminal is restored.
  std::terminate_handler previousTerminate = nullptr;
  // What puts the terminal back as it was, kept ready so that a signal
  // handler only has to write it.
  char restoreBytes[256] = {};
  size_t restoreLength = 0;
  // The curses codes of the extended keys terminfo names (Ctrl+PgUp and
  // friends), looked up once; -1 where the terminal has none.
  bool namedKeysLooked = false;
  int namedKeyCodes[6] = {-1, -1, -1, -1, -1, -1};
};
extern TerminalBackendState Backend;

namespace terminal {
// A 1x1 pad with keypad decoding on; reading keys through it never lets ncurses
// draw (a pad is only shown on request, and Velko never asks). Null outside
// the full-screen phase.
WINDOW* KeyWindow();
}  // namespace terminal
