/*
 * Hands out key texts from one of two sources, chosen by Console.display at each call: the queue
 * that KeyPush and KeyType fill when headless, otherwise terminal::ReadKey. A terminal key that
 * KeyAvailable or WaitSecondOrKey reads early stays in Keyboard.lookahead until KeyWait takes it.
 * The functions in namespace terminal turn characters and scan codes into key texts.
 */
#include "platform/keyboard.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"

KeyboardState Keyboard;

void ResetKeyboard() {
  Keyboard = KeyboardState{};
}

void KeyPush(std::string key) {
  Keyboard.queue.push_back(std::move(key));
}

void KeyType(std::string_view cp437) {
  for (char c : cp437) Keyboard.queue.emplace_back(1, c);
}

namespace {
// Milliseconds until the next full second of the clock.
int MsToNextSecond() {
  long long ms = ClockMillis() % 1000;
  // Ranges from 1 to 1000 and is never 0, which would make ReadKey poll without waiting: 250 ms
  // into a second gives 750, an exact second 1000.
  return static_cast<int>(1000 - ms);
}

// Headless limit for retry loops that nobody ends: the test is wrong.
constexpr int kHeadlessWaitLimit = 3600;
}  // namespace

bool KeyAvailable() {
  if (Console.display == DisplayKind::Headless) return !Keyboard.queue.empty();
  if (Keyboard.lookahead.empty()) Keyboard.lookahead = terminal::ReadKey(0);
  return !Keyboard.lookahead.empty();
}

std::string KeyWait() {
  if (Console.display == DisplayKind::Headless) {
    TickService();
    ConsoleSnapshot();
    if (Keyboard.queue.empty()) throw KeysExhausted{};
    std::string key = std::move(Keyboard.queue.front());
    Keyboard.queue.pop_front();
    Keyboard.headlessWaits = 0;
    return key;
  }
  for (;;) {
    TickService();
    ConsoleRefresh();
    if (!Keyboard.lookahead.empty()) {
      std::string key;
      key.swap(Keyboard.lookahead);
      return key;
    }
    std::string key = terminal::ReadKey(MsToNextSecond());
    if (!key.empty()) return key;
  }
}

bool WaitSecondOrKey() {
  if (Console.display == DisplayKind::Headless) {
    if (!Keyboard.queue.empty()) return true;
    // KeyWait zeroes the count when it takes a key, so 3600 waits in a row pass and the next one
    // throws.
    if (++Keyboard.headlessWaits > kHeadlessWaitLimit)
      throw KeysExhausted{"headless keyboard: a one-second wait ran an hour without end"};
    ClockAdvance(1000 - ClockMillis() % 1000);
    TickService();
    if (Keyboard.waitHook) Keyboard.waitHook();
    return !Keyboard.queue.empty();
  }
  TickService();
  ConsoleRefresh();
  if (KeyAvailable()) return true;
  // KeyAvailable has just found lookahead empty, so no unread key is overwritten here.
  Keyboard.lookahead = terminal::ReadKey(MsToNextSecond());
  TickService();
  return !Keyboard.lookahead.empty();
}

namespace terminal {

std::string ScanKey(int code) {
  // The two bytes tell this from a typed 0, which is one byte.
  return std::string("0") + static_cast<char>(code);
}

// PC scan codes of the letters A-Z (US layout), which Alt+letter reports.
constexpr unsigned char kAltLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::string AltKey(int ch) {
  if (ch >= 'a' && ch <= 'z') ch -= 32;
  if (ch >= 'A' && ch <= 'Z') return ScanKey(kAltLetterScan[ch - 'A']);
  // 1 gives 120 and 9 gives 128; 0 follows them with 129.
  if (ch >= '1' && ch <= '9') return ScanKey(120 + (ch - '1'));
  if (ch == '0') return ScanKey(129);
  return {};
}

std::string CharKey(char32_t ch) {
  if (ch == 10 || ch == 13) return "\r";
  if (ch == 127) return "\b";
  int b = UnicodeToCp437(ch);
  if (b < 0) return {};
  return std::string(1, static_cast<char>(b));
}

}  // namespace terminal
