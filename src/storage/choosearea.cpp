// The area chooser: a window with one line per area of the sorted order,
// moved through with the cursor keys, the page keys and by initial letter.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "ui/input.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

namespace {

constexpr int kNormal = 23;    // white on blue
constexpr int kSelected = 15;  // bright white on black
constexpr int kFirstRow = 11;  // screen row of list line 1
constexpr int kListCol = 17;

struct Chooser {
  int32_t user = 0;      // whose counts of new messages are shown
  int lines = 0;         // list lines on the screen
  int32_t top = 0;       // area on line 1
  int32_t selected = 0;  // highlighted area
  int line = 1;          // its line, 1 … lines
  int32_t limit = 1;     // no walk is longer than the table
};

// "* Description … │ Neu": the export mark, the description without leading
// blanks in 35 characters and the user's count of new messages.
std::string AreaLine(int32_t area, int32_t user) {
  if (area <= 0) return Repeat(' ', 38) + "│"_cp + Repeat(' ', 6);
  std::string record = ReadAreaRecord(area);
  char mark = UpperAscii(FieldText(AreabaseTable, record, "TOEXPORT")[0]) == 'T' ? '*' : ' ';
  std::string description = FixedText(TrimLeft(FieldText(AreabaseTable, record, "AREADESC")), 35);
  std::string fresh = UserSlot(record, "UNEWMSGS", user);
  if (fresh == "    0") fresh = "     ";
  return std::string(1, mark) + " " + description + " │ "_cp + fresh;
}

void DrawLine(const Chooser& c, int line, int32_t area, bool selected) {
  PrintAt(kFirstRow + line - 1, kListCol, AreaLine(area, c.user), selected ? kSelected : kNormal);
}

void DrawList(const Chooser& c) {
  int32_t area = c.top;
  for (int line = 1; line <= c.lines; ++line) {
    DrawLine(c, line, area, line == c.line);
    if (area > 0) area = NextArea(area);
  }
}

// Moves the highlight within the page: only the two lines concerned change.
void MoveTo(Chooser& c, int32_t area, int line) {
  DrawLine(c, c.line, c.selected, false);
  c.selected = area;
  c.line = line;
  DrawLine(c, c.line, c.selected, true);
}

// Line of the area on the current page, or 0 when it is not shown.
int LineOnPage(const Chooser& c, int32_t area) {
  int32_t a = c.top;
  for (int line = 1; line <= c.lines && a > 0; ++line, a = NextArea(a))
    if (a == area) return line;
  return 0;
}

// The last area on the current page and its line.
void LastOnPage(const Chooser& c, int32_t& area, int& line) {
  area = c.top;
  line = 1;
  for (int32_t next = NextArea(area); next > 0 && line < c.lines; next = NextArea(area)) {
    area = next;
    ++line;
  }
}

// Selects an area off the page and sets the top so that it stands on the
// line of the old selection (or higher, where the order begins before that).
void SelectOffPage(Chooser& c, int32_t area) {
  c.selected = area;
  int32_t top = area;
  int steps = 0;
  while (steps < c.line - 1 && top != 1) {
    int32_t prev = PrevArea(top);
    if (prev <= 0) break;
    top = prev;
    ++steps;
  }
  c.top = top;
  c.line = steps + 1;
  DrawList(c);
}

// The first character of the record's first field, in capitals.
uint8_t Initial(int32_t area) {
  std::string head = ReadRecord(AreabaseHandle, AreabaseTable, area, 2);
  return static_cast<uint8_t>(UpperAscii(head[1]));
}

bool IsUmlaut(uint8_t c) {
  switch (c) {
    case 0x84:  // ä
    case 0x94:  // ö
    case 0x81:  // ü
    case 0x8E:  // Ä
    case 0x99:  // Ö
    case 0x9A:  // Ü
      return true;
    default:
      return false;
  }
}

bool IsJumpKey(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void KeyEnd(Chooser& c) {
  int32_t last = PrevArea(1);
  if (last <= 0) return;
  int line = LineOnPage(c, last);
  if (line == 0) {
    SelectOffPage(c, last);
    return;
  }
  MoveTo(c, last, line);
}

void KeyPgUp(Chooser& c) {
  if (c.top == 1) {
    MoveTo(c, 1, 1);
    return;
  }
  for (int i = 0; i < c.lines && c.top != 1; ++i) {
    int32_t top = PrevArea(c.top), selected = PrevArea(c.selected);
    if (top <= 0 || selected <= 0) break;
    c.top = top;
    c.selected = selected;
  }
  DrawList(c);
}

void KeyPgDn(Chooser& c) {
  int32_t a = c.selected;
  int following = 0;
  for (int32_t next = NextArea(a); next > 0 && following < c.lines; next = NextArea(a)) {
    a = next;
    ++following;
  }
  if (following == c.lines) {
    for (int i = 0; i < c.lines; ++i) {
      int32_t selected = NextArea(c.selected);
      if (selected <= 0) break;
      c.selected = selected;
      c.top = NextArea(c.top);
    }
    DrawList(c);
    return;
  }
  int32_t last = 0;
  int line = 0;
  LastOnPage(c, last, line);
  MoveTo(c, last, line);
}

// Jump by initial; returns the key it acts as instead ("" when done).
std::string KeyInitial(Chooser& c, uint8_t key) {
  uint8_t wanted = static_cast<uint8_t>(UpperAscii(static_cast<char>(key)));
  int32_t next = NextArea(c.selected);
  if (next > 0 && Initial(next) == wanted) return keys::kDown;
  // The walk begins behind the netmail and clip-mail areas, which head the
  // order and are never the target of a jump.
  int32_t area = NextArea(1);
  if (area == 2) area = NextArea(2);
  for (int32_t steps = 0; area > 0 && steps < c.limit; area = NextArea(area), ++steps)
    if (Initial(area) >= wanted) break;
  if (area <= 0) return keys::kEnd;
  int line = LineOnPage(c, area);
  if (line > 0)
    MoveTo(c, area, line);
  else
    SelectOffPage(c, area);
  return "";
}

// --- the chooser's keys: one table, dispatched on and shown by F1 -----------------

struct ChooserKeyContext {
  Chooser* c = nullptr;
  std::string key;      // the key being acted on
  std::string pending;  // a key the chooser gives itself (the jump by initial)
  int32_t result = -1;
  bool done = false;
};

void OnHome(ChooserKeyContext& k) {
  Chooser& c = *k.c;
  if (c.selected != 1) {
    c.top = c.selected = 1;
    c.line = 1;
    DrawList(c);
  }
}
void OnEnd(ChooserKeyContext& k) {
  KeyEnd(*k.c);
}
void OnUp(ChooserKeyContext& k) {
  Chooser& c = *k.c;
  int32_t prev = c.selected != 1 ? PrevArea(c.selected) : 0;
  if (prev > 0) {
    if (c.line == 1) {
      c.selected = prev;
      c.top = PrevArea(c.top);
      DrawList(c);
    } else {
      MoveTo(c, prev, c.line - 1);
    }
  }
}
void OnDown(ChooserKeyContext& k) {
  Chooser& c = *k.c;
  int32_t next = NextArea(c.selected);
  if (next > 0) {
    if (c.line == c.lines) {
      c.selected = next;
      c.top = NextArea(c.top);
      DrawList(c);
    } else {
      MoveTo(c, next, c.line + 1);
    }
  }
}
void OnPgUp(ChooserKeyContext& k) {
  KeyPgUp(*k.c);
}
void OnPgDn(ChooserKeyContext& k) {
  KeyPgDn(*k.c);
}
void OnLeave(ChooserKeyContext& k) {
  k.done = true;
}
void OnChoose(ChooserKeyContext& k) {
  k.result = k.c->selected;
  k.done = true;
}
bool JumpKey(std::string_view key) {
  return key.size() == 1 && IsJumpKey(static_cast<uint8_t>(key[0]));
}
void OnJump(ChooserKeyContext& k) {
  k.pending = KeyInitial(*k.c, static_cast<uint8_t>(k.key[0]));
}
bool UmlautKey(std::string_view key) {
  return key.size() == 1 && IsUmlaut(static_cast<uint8_t>(key[0]));
}
void OnUmlaut(ChooserKeyContext&) {
  // umlauts have no place in the jump by initial
}
void OnHelp(ChooserKeyContext&);

const KeyBinding<ChooserKeyContext> kChooserKeys[] = {
    {{keytext::kUp}, nullptr, "Pfeil hoch"_cp, "vorige Area"_cp, OnUp},
    {{keytext::kDown}, nullptr, "Pfeil runter"_cp, "nächste Area"_cp, OnDown},
    {{keytext::kPgUp}, nullptr, "Bild hoch"_cp, "eine Seite zurück"_cp, OnPgUp},
    {{keytext::kPgDn}, nullptr, "Bild runter"_cp, "eine Seite weiter"_cp, OnPgDn},
    {{keytext::kHome}, nullptr, "Pos1"_cp, "erste Area (Netmail)"_cp, OnHome},
    {{keytext::kEnd}, nullptr, "Ende"_cp, "letzte Area"_cp, OnEnd},
    {{}, JumpKey, "A-Z, 0-9"_cp, "zur ersten Area mit diesem Anfangsbuchstaben"_cp, OnJump},
    {{}, UmlautKey, ""_cp, ""_cp, OnUmlaut},
    {{keytext::kEnter}, nullptr, "Enter"_cp, "diese Area lesen"_cp, OnChoose},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, OnHelp},
    {{keytext::kEsc}, nullptr, "Esc"_cp, "Auswahl abbrechen"_cp, OnLeave},
};

void OnHelp(ChooserKeyContext&) {
  ShowKeyHelp("Auswahl einer Area", HelpLines(kChooserKeys));
}

}  // namespace

std::vector<KeyHelpLine> ChooserKeyHelp() {
  return HelpLines(kChooserKeys);
}

int32_t ChooseArea(int32_t current, int32_t user) {
  AreaFilesOpened opened = OpenAreaFiles();
  bool cursorWasVisible = Console.cursorVisible;
  SetCursor(0);

  const int rows = Console.rows;
  int window = SaveScreen(0, 8, 15, rows - 1, 65);
  DrawFrame(8, 15, rows - 2, 63, "", kNormal, true);
  PrintAt(9, 17, "Auswahl einer Area", kNormal);
  PrintAt(9, 58, "Neu", kNormal);
  PrintAt(10, 15, "├"_cp + Repeat("─"_cp, 39) + "┬"_cp + Repeat("─"_cp, 7) + "╢"_cp, kNormal);
  PrintAt(rows - 2, 55, "┴"_cp, kNormal);

  Chooser c;
  c.user = user;
  c.lines = rows - 13;
  c.top = c.selected = current;
  c.line = 1;
  c.limit = std::max<int32_t>(AreabaseTable.recordCount, 1);
  DrawList(c);

  ChooserKeyContext k;
  k.c = &c;
  while (!k.done) {
    k.key = k.pending.empty() ? GetKey() : std::exchange(k.pending, std::string());
    if (const KeyBinding<ChooserKeyContext>* b = FindBinding(kChooserKeys, k.key))
      b->action(k);
    else
      Beep(4);
  }
  const int32_t result = k.result;

  CloseAreaFiles(opened);
  SaveScreen(window, 0, 0, 0, 0);
  SetCursor(cursorWasVisible ? 1 : 0);
  return result;
}
