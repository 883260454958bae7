// The scrolling list chooser of the area, link, network and AKA lists.
#include <algorithm>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "ui/input.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

namespace {

// Entries are numbered from 1, while the vector counts from 0. top is the entry in the first row
// and current the highlighted one. Both are references to the caller's variables, so each scroll
// or move reaches the caller at once. With top 4 and height 5, Visible holds for entries 4 to 8,
// cut at n().
struct List {
  int row, col;
  const std::vector<std::string>& entries;
  std::string_view blank;
  int height;
  int& top;
  int& current;
  int n() const { return static_cast<int>(entries.size()); }
  bool Visible(int entry) const { return entry >= top && entry < top + height && entry <= n(); }
};

// i counts rows from 0 below the list's first row. A row past the last entry gets the blank text,
// which overwrites what an earlier scroll position left there.
void DrawRow(const List& list, int i) {
  int entry = list.top + i;
  if (entry >= 1 && entry <= list.n())
    PrintAt(list.row + i, list.col, list.entries[static_cast<size_t>(entry - 1)],
            entry == list.current ? 15 : 23);
  else
    PrintAt(list.row + i, list.col, list.blank, 23);
}

void DrawAll(const List& list) {
  for (int i = 0; i < list.height; ++i) DrawRow(list, i);
}

// Moves the highlight to a visible entry, redrawing only the two rows.
void MoveHighlight(List& list, int entry) {
  // The old entry may lie outside the window and is then not redrawn. The new one is not checked,
  // so callers must pass a visible entry.
  int old = list.current;
  // This must come before the drawing, because DrawRow picks the colour by comparing with current;
  // otherwise the old row would stay highlighted.
  list.current = entry;
  if (list.Visible(old)) DrawRow(list, old - list.top);
  DrawRow(list, entry - list.top);
}

// The small letter of a key or an entry's character (a-z only).
unsigned char Small(char c) {
  // Unsigned, so that characters above 127 rank after the letters when OnLetter compares with ">".
  unsigned char b = static_cast<unsigned char>(c);
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

// These characters are also the ones the Offers functions look up in the exit set, so both sides
// must change together.
char ExitCharOf(const std::string& key) {
  if (key == keys::kEnter) return '\r';
  if (key == keys::kAltE) return 'E';
  if (key == keys::kIns) return '0';
  if (key == keys::kDel) return ',';
  if (key == keys::kEsc) return '\x1b';
  return 0;
}

bool LetterOrDigit(const std::string& key) {
  if (key.size() != 1) return false;
  char c = key[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void Home(List& list) {
  if (list.current <= 1) return;
  // With top at 1 the first entry is already in the window and two rows suffice; otherwise the
  // whole window scrolls.
  if (list.top == 1) {
    MoveHighlight(list, 1);
  } else {
    list.top = list.current = 1;
    DrawAll(list);
  }
}

// --- the list's keys: one table, dispatched on and shown by F1 -------------------

struct PickContext {
  List* list = nullptr;
  std::string key;
  std::string* exitSet = nullptr;
  int letterColumn = 1;
  bool done = false;
};

void OnHome(PickContext& c) {
  Home(*c.list);
}
void OnEnd(PickContext& c) {
  List& list = *c.list;
  const int n = list.n();
  if (n <= list.top + list.height - 1) {
    if (n >= 1 && list.current != n) MoveHighlight(list, n);
  } else {
    // The highlight keeps its screen row. With 30 entries, height 10, top 1 and current 4, the
    // offset is 3, so current becomes 30 and top 27, and DrawRow blanks the six rows below.
    int offset = list.current - list.top;
    list.current = n;
    list.top = n - offset;
    DrawAll(list);
  }
}
void OnPgDn(PickContext& c) {
  List& list = *c.list;
  const int n = list.n();
  const int lastVisible = list.top + list.height - 1;
  if (n <= lastVisible) {
    if (n >= 1 && list.current != n) MoveHighlight(list, n);
  } else {
    // The last page is not overrun: with 25 entries, height 10 and top 11, the last visible entry
    // is 20, so the step is 5 and the window ends at 25.
    int step = std::min(list.height, n - lastVisible);
    list.top += step;
    list.current += step;
    DrawAll(list);
  }
}
void OnPgUp(PickContext& c) {
  List& list = *c.list;
  if (list.top == 1) {
    Home(list);
  } else {
    if (list.top > list.height) {
      list.top -= list.height;
      list.current -= list.height;
    } else {
      // Less than a full page is left above, so the window goes to the start and the highlight
      // keeps its row: top 6 and current 8 give current 3. This needs the old top, so top is set
      // afterwards.
      list.current = list.current - list.top + 1;
      list.top = 1;
    }
    DrawAll(list);
  }
}
void OnUp(PickContext& c) {
  List& list = *c.list;
  if (list.current > 1) {
    if (list.current == list.top) {
      --list.current;
      --list.top;
      DrawAll(list);
    } else {
      MoveHighlight(list, list.current - 1);
    }
  }
}
void OnDown(PickContext& c) {
  List& list = *c.list;
  if (list.current < list.n()) {
    if (list.current - list.top == list.height - 1) {
      ++list.current;
      ++list.top;
      DrawAll(list);
    } else {
      MoveHighlight(list, list.current + 1);
    }
  }
}
// An exit key ends the choice when the caller's exit set allows it.
void OnExit(PickContext& c) {
  *c.exitSet = std::string(1, ExitCharOf(c.key));
  // The exit set now holds the one character that ended the choice, which is how the caller learns
  // the key.
  c.done = true;
}
bool Allows(const PickContext& c, char exit) {
  return c.exitSet->find(exit) != std::string::npos;
}
bool OffersEnter(const PickContext& c) {
  return Allows(c, '\r');
}
bool OffersEdit(const PickContext& c) {
  return Allows(c, 'E');
}
bool OffersNew(const PickContext& c) {
  return Allows(c, '0');
}
bool OffersDelete(const PickContext& c) {
  return Allows(c, ',');
}
bool OffersEsc(const PickContext& c) {
  return Allows(c, '\x1b');
}
// "!" lets a matching letter end the choice; "@" lets a letter without a match move to an entry
// with a greater one.
bool OffersLetters(const PickContext& c) {
  return Allows(c, '!') || Allows(c, '@');
}
bool LetterKey(std::string_view key) {
  return LetterOrDigit(std::string(key));
}
void OnLetter(PickContext& c) {
  List& list = *c.list;
  std::string& exitSet = *c.exitSet;
  const int n = list.n();
  int& top = list.top;
  int& current = list.current;
  const unsigned char wanted = Small(c.key[0]);
  int found = 0, laterAfter = 0, laterUpTo = 0;
  auto look = [&](int entry, int& later) {
    const std::string& text = list.entries[static_cast<size_t>(entry - 1)];
    // letterColumn counts from 1. An entry too short to have that column takes no part in the
    // search.
    if (c.letterColumn < 1 || static_cast<size_t>(c.letterColumn) > text.size()) return;
    unsigned char ch = Small(text[static_cast<size_t>(c.letterColumn - 1)]);
    if (ch == wanted && found == 0) found = entry;
    if (ch > wanted && later == 0) later = entry;
  };
  // The search starts behind the highlight and wraps round to it, so repeating a letter steps
  // through its matches. For Anna, Bert, Axel with Anna current, "a" finds Axel, and the next "a"
  // finds Anna again.
  for (int e = current + 1; e <= n; ++e) look(e, laterAfter);
  for (int e = 1; e <= current && e <= n; ++e) look(e, laterUpTo);

  int target = found;
  if (found != 0 && exitSet.find('!') != std::string::npos) {
    // Computed before current changes, to keep the highlight's row: top 5, current 8 and found 20
    // give top 17. Nothing is redrawn on this path.
    if (!list.Visible(found)) top = std::max(1, found - (current - top));
    current = found;
    exitSet = "!";
    c.done = true;
    return;
  }
  // Without a match, the first greater character behind the highlight wins, then the first from
  // the start. For A, C, F with F current, "b" goes to C.
  if (target == 0 && exitSet.find('@') != std::string::npos)
    target = laterAfter != 0 ? laterAfter : laterUpTo;
  if (target != 0 && target != current) {
    if (list.Visible(target)) {
      MoveHighlight(list, target);
    } else {
      top = std::max(1, target - (current - top));
      current = target;
      DrawAll(list);
    }
  }
}
// Declared ahead because the table names OnHelp, whose body in turn needs the table.
void OnHelp(PickContext&);

const KeyBinding<PickContext> kPickKeys[] = {
    {{keytext::kUp}, nullptr, "Pfeil hoch"_cp, "voriger Eintrag"_cp, OnUp},
    {{keytext::kDown}, nullptr, "Pfeil runter"_cp, "nächster Eintrag"_cp, OnDown},
    {{keytext::kPgUp}, nullptr, "Bild hoch"_cp, "eine Seite zurück"_cp, OnPgUp},
    {{keytext::kPgDn}, nullptr, "Bild runter"_cp, "eine Seite weiter"_cp, OnPgDn},
    {{keytext::kHome}, nullptr, "Pos1"_cp, "erster Eintrag"_cp, OnHome},
    {{keytext::kEnd}, nullptr, "Ende"_cp, "letzter Eintrag"_cp, OnEnd},
    {{},
     LetterKey,
     "Buchstabe, Ziffer"_cp,
     "Eintrag mit diesem Anfangsbuchstaben"_cp,
     OnLetter,
     OffersLetters},
    {{keytext::kEnter}, nullptr, "Enter"_cp, "Eintrag auswählen"_cp, OnExit, OffersEnter},
    {{keytext::kAltE}, nullptr, "Alt+E"_cp, "Eintrag bearbeiten"_cp, OnExit, OffersEdit},
    {{keytext::kIns}, nullptr, "Einfg"_cp, "neuer Eintrag"_cp, OnExit, OffersNew},
    {{keytext::kDel}, nullptr, "Entf"_cp, "Eintrag löschen"_cp, OnExit, OffersDelete},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, OnHelp},
    {{keytext::kEsc}, nullptr, "Esc"_cp, "Liste verlassen"_cp, OnExit, OffersEsc},
};

void OnHelp(PickContext& c) {
  ShowKeyHelp("Liste", HelpLines(kPickKeys, &c));
}

}  // namespace

// The context has no list here, so the Offers functions in the table may look at the exit set but
// must not touch c.list.
std::vector<KeyHelpLine> PickListKeyHelp(std::string_view exitSet) {
  std::string set(exitSet);
  PickContext c;
  c.exitSet = &set;
  return HelpLines(kPickKeys, &c);
}

// exitSet carries the allowed exits in and the one taken out. It must offer at least one exit,
// since the loop ends only through OnExit or a "!" match; "@" alone does not end it.
int PickList(int row, int col, const std::vector<std::string>& entries, std::string_view blank,
             int height, std::string& exitSet, int& top, int& current, int letterColumn) {
  List list{row, col, entries, blank, height, top, current};
  size_t width = blank.size();
  for (const std::string& entry : entries) width = std::max(width, entry.size());
  CheckRegion("PickList", row, col, row + std::max(height, 1) - 1,
              col + static_cast<int>(width) - 1);
  DrawAll(list);
  PickContext c;
  c.list = &list;
  c.exitSet = &exitSet;
  c.letterColumn = letterColumn;
  while (!c.done) {
    // Kept in the context because OnExit and OnLetter work out their result from the key.
    c.key = GetKey();
    if (const KeyBinding<PickContext>* b = FindBinding(kPickKeys, c.key, &c)) b->action(c);
  }
  return current;
}
