// Key tables and the key help (F1).
//
// A screen that answers keys keeps them in one table of bindings: the key
// texts an entry answers to (or a test for a whole class of keys, such as the
// letters of a menu), the key's name and what it does, in German, and the
// routine that does it. The screen dispatches on that table, and F1 shows the
// same table in a window, so that the help cannot name a key the screen does
// not have, nor leave one out.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Key texts as GetKey returns them ("0" + the PC scan code for extended keys),
// usable in constant tables.
namespace keytext {
inline constexpr std::string_view kHome = "0G", kUp = "0H", kPgUp = "0I", kLeft = "0K",
                                  kRight = "0M", kEnd = "0O", kDown = "0P", kPgDn = "0Q",
                                  kIns = "0R", kDel = "0S", kF1 = "0;", kF3 = "0=", kF8 = "0B",
                                  kShiftF3 = "0V", kCtrlPgDn = "0v", kCtrlPgUp = "0\x84",
                                  kAltA = "0\x1e", kAltE = "0\x12", kAltK = "0%", kAltR = "0\x13",
                                  kAltS = "0\x1f", kAltZ = "0,", kEnter = "\r", kEsc = "\x1b",
                                  kBackspace = "\b", kCtrlY = "\x19", kCtrlE = "\x05",
                                  kCtrlX = "\x18";
}  // namespace keytext

// One line of a key help window: the key's name and what it does (code page 437).
struct KeyHelpLine {
  std::string name;
  std::string text;
};

// One key of a screen's table. An entry answers to the key texts in keys
// (empty slots unused) or, when matches is set, to every key it accepts.
template <typename Context>
struct KeyBinding {
  std::array<std::string_view, 3> keys;
  bool (*matches)(std::string_view key);
  std::string_view name;  // as the help shows it, e.g. "Pfeil hoch", "Alt+A"
  std::string_view text;  // what the key does
  void (*action)(Context&);
  // Whether the screen, as it is called, has the key at all (a list that
  // offers no "new" key, a field without a list): null for always. The
  // dispatch and the help both skip an entry it refuses.
  bool (*offered)(const Context&) = nullptr;
};

template <typename Context>
bool BindingAnswers(const KeyBinding<Context>& b, std::string_view key) {
  if (b.matches != nullptr && b.matches(key)) return true;
  for (std::string_view k : b.keys)
    if (!k.empty() && k == key) return true;
  return false;
}

// The first entry of the table that answers to the key (and that the screen
// offers, when a context is given), or null.
template <typename Context, size_t N>
const KeyBinding<Context>* FindBinding(const KeyBinding<Context> (&table)[N], std::string_view key,
                                       const Context* context = nullptr) {
  for (const KeyBinding<Context>& b : table) {
    if (context != nullptr && b.offered != nullptr && !b.offered(*context)) continue;
    if (BindingAnswers(b, key)) return &b;
  }
  return nullptr;
}

// The help lines of a table, in its order. Entries without a name (keys a
// screen takes silently) are left out, and with a context those the screen
// does not offer.
template <typename Context, size_t N>
std::vector<KeyHelpLine> HelpLines(const KeyBinding<Context> (&table)[N],
                                   const Context* context = nullptr) {
  std::vector<KeyHelpLine> lines;
  for (const KeyBinding<Context>& b : table) {
    if (b.name.empty()) continue;
    if (context != nullptr && b.offered != nullptr && !b.offered(*context)) continue;
    lines.push_back({std::string(b.name), std::string(b.text)});
  }
  return lines;
}

// Opens the key help window for a screen: the lines in a framed window over
// the screen, scrolled with the cursor and page keys when they do not fit;
// Esc or F1 closes it and the screen beneath, cursor and colour come back as
// they were. The status clock stands still while the window is open.
void ShowKeyHelp(std::string_view title, const std::vector<KeyHelpLine>& lines);
