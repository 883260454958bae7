// The keyboard: keys arrive as key texts. An ordinary key is one code page 437
// byte (Enter 13, Esc 27, Backspace 8, Ctrl+letter 1-26; typed UTF-8 letters
// such as ä arrive as their code page 437 byte); every other key is "0" followed
// by the character of its PC scan code ("0H" Up, "0P" Down, "0;" F1, "0\x12" Alt+E).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

// Key texts of the keys the program names.
namespace keys {
inline const std::string kHome = "0G", kUp = "0H", kPgUp = "0I", kLeft = "0K", kRight = "0M",
                         kEnd = "0O", kDown = "0P", kPgDn = "0Q", kIns = "0R", kDel = "0S",
                         kF8 = "0B", kCtrlPgDn = "0v", kCtrlPgUp = std::string("0") + '\x84',
                         kAltE = std::string("0") + '\x12', kEnter = "\r", kEsc = "\x1b",
                         kBackspace = "\b";
}  // namespace keys

struct KeyboardState {
  std::deque<std::string> queue;  // headless: keys typed by the test
  // Headless: called at each simulated one-second wait, so a test can change
  // the world (free a locked file, queue a key) while a retry loop runs.
  std::function<void()> waitHook;
  int headlessWaits = 0;  // simulated seconds waited since the last key
  std::string lookahead;  // terminal: a key read but not yet taken (KeyAvailable looked ahead)
};
extern KeyboardState Keyboard;
void ResetKeyboard();

// Headless: queue keys. KeyPush takes one key text; KeyType queues each byte of
// a code page 437 text as one key.
void KeyPush(std::string key);
void KeyType(std::string_view cp437);

// A key waiting? (does not take it)
bool KeyAvailable();
// Waits until a key is pressed and returns it; the display is refreshed first
// and the one-second tick is serviced while waiting. Headless: an empty queue
// ends the test with a clear failure.
std::string KeyWait();
// Waits until the next second begins or a key is pressed, whichever comes
// first; returns whether a key is waiting (the key is not taken).
bool WaitSecondOrKey();

// Thrown by the headless keyboard when a routine waits for a key that the test
// did not queue.
struct KeysExhausted {
  std::string what = "headless keyboard: a key was awaited but the test queued none";
};

namespace terminal {
// Reads a key within timeoutMs (0: only what is already there); "" when none.
std::string ReadKey(int timeoutMs);

// Key texts as every backend makes them.
std::string ScanKey(int code);  // "0" + the scan-code character
// Alt with a letter (either case) or a digit; "" for any other character.
std::string AltKey(int ch);
// A typed character: Enter for CR and LF, Backspace for DEL, else its code
// page 437 byte; "" when code page 437 has no such character.
std::string CharKey(char32_t ch);
}  // namespace terminal
