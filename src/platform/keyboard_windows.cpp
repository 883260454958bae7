// Key decoding on the Windows console. Keys come as key events of the console
// input; the virtual-key code says which key it was (layout-independent for
// the cursor block and the function keys, whose PC scan codes the key texts
// carry), the character what it typed. Without a console (input redirected
// from a file or a pipe) the bytes are read as they are.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace {
// What the key reading carries from one read of the input to the next. It
// lives for the whole process and has no reset, like the input it reads:
// keys typed ahead stay typed.
struct KeyInputState {
  // Keys decoded but not yet taken: a key event may carry a repeat count, and
  // one read may bring several events.
  std::deque<std::string> pending;
  // Redirected input: a line feed right after a carriage return ends the same line.
  bool lastWasReturn = false;
};
KeyInputState KeyInput;

// Alt with a letter or digit: by the key's virtual-key code (the letter of
// the user's layout), or by its character where the code says nothing.
std::string AltKey(WORD vk, WCHAR ch) {
  int key = vk;
  if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) key = ch;
  return terminal::AltKey(key);
}

bool ModifierOnly(WORD vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// The cursor block and the function keys. `known` tells whether vk is one of
// them; the text is empty for a combination the program has no code for
// (Ctrl+Up, Shift+F1, ...). Shift leaves the cursor keys as they are.
std::string ExtendedKey(WORD vk, bool ctrl, bool shift, bool& known) {
  known = true;
  switch (vk) {
    case VK_HOME:
      return terminal::ScanKey(ctrl ? 119 : 'G');
    case VK_UP:
      return ctrl ? std::string() : terminal::ScanKey('H');
    case VK_PRIOR:
      return terminal::ScanKey(ctrl ? 132 : 'I');
    case VK_LEFT:
      return terminal::ScanKey(ctrl ? 115 : 'K');
    case VK_RIGHT:
      return terminal::ScanKey(ctrl ? 116 : 'M');
    case VK_END:
      return terminal::ScanKey(ctrl ? 117 : 'O');
    case VK_DOWN:
      return ctrl ? std::string() : terminal::ScanKey('P');
    case VK_NEXT:
      return terminal::ScanKey(ctrl ? 118 : 'Q');
    case VK_INSERT:
      return ctrl ? std::string() : terminal::ScanKey('R');
    case VK_DELETE:
      return ctrl ? std::string() : terminal::ScanKey('S');
    case VK_F11:
      return ctrl || shift ? std::string() : terminal::ScanKey(133);
    case VK_F12:
      return ctrl || shift ? std::string() : terminal::ScanKey(134);
    default:
      break;
  }
  if (vk >= VK_F1 && vk <= VK_F10) {
    if (ctrl) return std::string();
    // Shift+F1 to Shift+F10 have the scan codes 84 to 93.
    return terminal::ScanKey((shift ? 84 : 59) + (vk - VK_F1));
  }
  known = false;
  return {};
}

// The key text of one key event; empty for events that are no key of the program.
std::string DecodeKey(const KEY_EVENT_RECORD& key) {
  WORD vk = key.wVirtualKeyCode;
  WCHAR ch = key.uChar.UnicodeChar;
  if (!key.bKeyDown) {
    // A character composed with Alt and the number pad arrives as Alt is let go.
    if (vk == VK_MENU && ch != 0) return terminal::CharKey(ch);
    return {};
  }
  if (ModifierOnly(vk)) return {};
  DWORD state = key.dwControlKeyState;
  bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  // AltGr is Ctrl and Alt together; what it types is an ordinary character (@ \ { }).
  bool altGr = alt && ctrl && ch >= 0x20;

  bool known = false;
  std::string extended = ExtendedKey(vk, ctrl, (state & SHIFT_PRESSED) != 0, known);
  if (known) return alt ? std::string() : extended;
  if (alt && !altGr) {
    // A terminal's Esc followed by Esc comes as Alt+Esc: two Esc keys.
    if (ch == 27) {
      KeyInput.pending.push_back("\x1b");
      return "\x1b";
    }
    return AltKey(vk, ch);
  }
  if (ctrl && ch == 0 && vk >= 'A' && vk <= 'Z')
    return std::string(1, static_cast<char>(vk - 'A' + 1));
  if (ch != 0) return terminal::CharKey(ch);
  // Keys of the control characters, where the event carries no character
  // (Wine's terminal console sends a lone Esc this way).
  switch (vk) {
    case VK_ESCAPE:
      return "\x1b";
    case VK_RETURN:
      return "\r";
    case VK_BACK:
      return "\b";
    case VK_TAB:
      return "\t";
    default:
      return {};
  }
}

void Decode(const INPUT_RECORD& record) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    // The window changed its size: the whole screen again (or the notice
    // that it is too small).
    if (Console.fullScreen) terminal::Show(true);
    return;
  }
  if (record.EventType != KEY_EVENT) return;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  std::string text = DecodeKey(key);
  if (text.empty()) return;
  int repeat = std::clamp(static_cast<int>(key.wRepeatCount), 1, 64);
  for (int i = 0; i < repeat; ++i) KeyInput.pending.push_back(text);
}

std::string TakePending() {
  std::string key = std::move(KeyInput.pending.front());
  KeyInput.pending.pop_front();
  return key;
}

ULONGLONG Deadline(int timeoutMs) {
  return GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
}

DWORD Remaining(ULONGLONG deadline) {
  ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

std::string ReadConsoleKey(HANDLE in, int timeoutMs) {
  ULONGLONG deadline = Deadline(timeoutMs);
  for (;;) {
    // Asking for the count first also starts Wine's reader of the terminal,
    // without which a wait on the handle never ends.
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(in, &count)) {
      Sleep(Remaining(deadline));  // the console went away: no key will come
      return {};
    }
    if (count == 0) {
      DWORD left = Remaining(deadline);
      if (left == 0) return {};
      DWORD waited = WaitForSingleObject(in, left);
      if (waited == WAIT_TIMEOUT) return {};
      if (waited != WAIT_OBJECT_0) {
        Sleep(Remaining(deadline));
        return {};
      }
      // Signalled: read the count again; a handle that stays signalled with
      // nothing in it must not spin.
      if (GetNumberOfConsoleInputEvents(in, &count) && count == 0) Sleep(std::min<DWORD>(10, left));
      continue;
    }
    INPUT_RECORD records[64];
    DWORD read = 0;
    if (!ReadConsoleInputW(in, records, std::min<DWORD>(count, 64), &read)) return {};
    for (DWORD i = 0; i < read; ++i) Decode(records[i]);
    if (!KeyInput.pending.empty()) return TakePending();
    if (Remaining(deadline) == 0) return {};
  }
}

// No console: bytes from a file or a pipe. A closed input counts as Esc, so
// no wait hangs.
std::string ReadRedirected(HANDLE in, int timeoutMs) {
  ULONGLONG deadline = Deadline(timeoutMs);
  for (;;) {
    if (GetFileType(in) == FILE_TYPE_PIPE) {
      for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return "\x1b";
        if (available > 0) break;
        DWORD left = Remaining(deadline);
        if (left == 0) return {};
        Sleep(std::min<DWORD>(10, left));
      }
    }
    char b = 0;
    DWORD n = 0;
    if (!ReadFile(in, &b, 1, &n, nullptr) || n == 0) return "\x1b";
    bool lineFeedAfterReturn = b == '\n' && KeyInput.lastWasReturn;
    KeyInput.lastWasReturn = b == '\r';
    if (lineFeedAfterReturn) continue;
    return b == '\n' ? "\r" : std::string(1, b);
  }
}
}  // namespace

namespace terminal {
std::string ReadKey(int timeoutMs) {
  if (timeoutMs < 0) timeoutMs = 0;
  if (!KeyInput.pending.empty()) return TakePending();
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in != nullptr && in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode))
    return ReadConsoleKey(in, timeoutMs);
  return ReadRedirected(in, timeoutMs);
}
}  // namespace terminal
