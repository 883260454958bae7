#include "platform/keyboard.h"

#include "platform/clock.h"
#include "platform/console.h"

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
// A key read from the terminal but not yet taken (KeyAvailable looked ahead).
std::string lookahead;

// Milliseconds until the next full second of the clock.
int MsToNextSecond() {
  long long ms = ClockMillis() % 1000;
  return static_cast<int>(1000 - ms);
}

// Headless limit for retry loops that nobody ends: the test is wrong.
constexpr int kHeadlessWaitLimit = 3600;
}  // namespace

bool KeyAvailable() {
  if (Console.display == DisplayKind::Headless) return !Keyboard.queue.empty();
  if (lookahead.empty()) lookahead = terminal::ReadKey(0);
  return !lookahead.empty();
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
    if (!lookahead.empty()) {
      std::string key;
      key.swap(lookahead);
      return key;
    }
    std::string key = terminal::ReadKey(MsToNextSecond());
    if (!key.empty()) return key;
  }
}

bool WaitSecondOrKey() {
  if (Console.display == DisplayKind::Headless) {
    if (!Keyboard.queue.empty()) return true;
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
  lookahead = terminal::ReadKey(MsToNextSecond());
  TickService();
  return !lookahead.empty();
}
