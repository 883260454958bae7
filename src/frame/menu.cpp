#include "frame/menu.h"

#include "config/config.h"
#include "frame/menu_tables.h"
#include "frame/users.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

MenuStateRecord MenuState;

void ResetMenu() {
  MenuState = MenuStateRecord{};
}

namespace {

constexpr int kBarRow = 5;
constexpr int kTitleRow = 3;
constexpr int kTitleWidth = 19;
constexpr int kSubMenuShift = 3;  // the sub-menu stands three rows below its drop-down
constexpr int kNormalAttr = 23;
constexpr int kHighlightAttr = 15;
constexpr int kOpenHelpAttr = 79;
constexpr int kTitleAttr = 5;
constexpr int kRSlot = 5;  // an unmatched "R" takes position 5 ("  Dateien " on the bar)

int BarColumn(int slot) {
  return 11 * slot + 3;
}

// The main menu entry that a bar slot shows: slot 0 is the log-out entry while
// somebody is logged in and the log-in entry otherwise.
const MenuItem& BarEntry(const MenuRead& main, int slot) {
  if (slot == 0) return main.items[CurrentUser > 0 ? 0 : 1];
  return main.items[static_cast<size_t>(slot) + 1];
}

char FirstLetter(std::string_view label) {
  std::string_view trimmed = TrimLeft(label);
  return trimmed.empty() ? ' ' : UpperAscii(trimmed.front());
}

void BuildBarHotKeys() {
  MenuRead main = ReadMenu(kMainMenu);
  MenuState.barHotKeys.clear();
  for (int slot = 0; slot < kBarSlots; ++slot) {
    const MenuItem& e = slot == 0 ? main.items[0] : main.items[static_cast<size_t>(slot) + 1];
    MenuState.barHotKeys += FirstLetter(e.label);
  }
}

// Position (from first) of key among the one-letter hot keys, searching from
// position `from` to the end and then from position `first`; -1 when absent.
// A key text of two characters matches no hot key.
int FindHotKey(std::string_view hotKeys, std::string_view key, int from, int first) {
  if (key.size() != 1) return -1;
  int last = first + static_cast<int>(hotKeys.size()) - 1;
  auto search = [&](int start) {
    for (int p = start < first ? first : start; p <= last; ++p)
      if (hotKeys[static_cast<size_t>(p - first)] == key[0]) return p;
    return -1;
  };
  int found = search(from);
  return found >= 0 ? found : search(first);
}

// Letters and the key texts "0" to "9" in text order (which take in the
// two-character texts of cursor and function keys) are searched as hot keys.
bool IsHotKeyCandidate(const std::string& key) {
  if (key.size() == 1) {
    char c = key[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return key >= "0" && key <= "9";
}

// An open sub-menu is dropped when the bar moves on: its saved region is
// released without being drawn back, the desktop repaint covers it.
void GiveUpSubMenu() {
  if (MenuState.subHandle > 0 && MenuState.subHandle <= static_cast<int>(SaveSlots.size()))
    SaveSlots[static_cast<size_t>(MenuState.subHandle - 1)] = SaveSlot{};
  MenuState.subHandle = 0;
}

// --- the menu's keys: one table, dispatched on and shown by F1 -------------------

// One pass's view of the menu, for the key actions.
struct MenuKeyContext {
  MenuStateRecord* m = nullptr;
  std::string key;
  bool barMode = false, subMode = false;
  int* pos = nullptr;  // highlighted entry of the open list
  int n = 0;           // entries of the open list
  std::string listHotKeys;
  int number = 0;   // of the highlighted entry
  int result = -1;  // 0 or above: MenuChoice returns it
};

void OnHomeEnd(MenuKeyContext& k) {
  if (!k.barMode) *k.pos = k.key == keytext::kHome ? 1 : k.n;
}
void OnLeftRight(MenuKeyContext& k) {
  MenuStateRecord& m = *k.m;
  m.barSlot = (m.barSlot + (k.key == keytext::kLeft ? kBarSlots - 1 : 1)) % kBarSlots;
  if (!k.barMode) {
    m.dropPos = -1;
    m.subPos = 0;
    GiveUpSubMenu();
  }
}
void OnUp(MenuKeyContext& k) {
  int& pos = *k.pos;
  if (k.barMode)
    k.m->barSlot = (k.m->barSlot + kBarSlots - 1) % kBarSlots;
  else if (k.subMode)
    pos = pos > 1 ? pos - 1 : 1;
  else
    pos = pos > 1 ? pos - 1 : k.n;
}
void OnDown(MenuKeyContext& k) {
  if (k.barMode) {
    k.m->dropPos = -1;
    k.m->subPos = 0;
  } else if (*k.pos < k.n) {
    ++*k.pos;
  }
}
void OnChoose(MenuKeyContext& k) {
  MenuStateRecord& m = *k.m;
  if (k.key != keytext::kEnter && !k.barMode) {
    *k.pos = k.key == keytext::kPgUp ? 1 : k.n;
  } else {
    if (k.number >= 0) {
      k.result = k.number;
      return;
    }
    if (k.barMode) {
      m.dropPos = -1;
      m.subPos = 0;
    } else if (!k.subMode) {
      m.subPos = -1;
    }
  }
}
void OnEsc(MenuKeyContext& k) {
  MenuStateRecord& m = *k.m;
  if (k.subMode) {
    m.subPos = 0;
    if (m.subHandle > 0) SaveScreen(m.subHandle, 0, 0, 0, 0);
    m.subHandle = 0;
    m.entryLabel.clear();
  } else if (!k.barMode) {
    m.dropPos = 0;
  } else {
    k.result = 0;
  }
}
bool HotKeyClass(std::string_view key) {
  return IsHotKeyCandidate(std::string(key));
}
void OnHotKey(MenuKeyContext& k) {
  MenuStateRecord& m = *k.m;
  std::string upper = UpperAscii(k.key);
  if (k.barMode) {
    int found = FindHotKey(m.barHotKeys, upper, m.barSlot, 0);
    if (found < 0 && upper == "R") found = kRSlot - 1;
    if (found >= 0) {
      m.barSlot = found;
      m.queuedKey = keys::kEnter;
    }
  } else {
    int found = FindHotKey(k.listHotKeys, upper, *k.pos + 1, 1);
    if (found < 0 && upper == "R") found = kRSlot;
    if (found >= 0) *k.pos = found;
  }
}
void OnHelp(MenuKeyContext&);

const KeyBinding<MenuKeyContext> kMenuKeys[] = {
    {{keytext::kLeft, keytext::kRight},
     nullptr,
     "Pfeil links, rechts"_cp,
     "voriger, nächster Eintrag der Menüleiste"_cp,
     OnLeftRight},
    {{keytext::kUp}, nullptr, "Pfeil hoch"_cp, "voriger Menüpunkt"_cp, OnUp},
    {{keytext::kDown}, nullptr, "Pfeil runter"_cp, "Menü öffnen, nächster Menüpunkt"_cp, OnDown},
    {{keytext::kHome, keytext::kEnd},
     nullptr,
     "Pos1, Ende"_cp,
     "erster, letzter Menüpunkt"_cp,
     OnHomeEnd},
    {{keytext::kEnter, keytext::kPgUp, keytext::kPgDn},
     nullptr,
     "Enter"_cp,
     "Menüpunkt ausführen, Menü öffnen"_cp,
     OnChoose},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, OnHelp},
    {{}, HotKeyClass, "Buchstabe"_cp, "Menüpunkt mit diesem Anfangsbuchstaben"_cp, OnHotKey},
    {{keytext::kEsc},
     nullptr,
     "Esc"_cp,
     "Menü schließen; auf der Menüleiste: Programmende"_cp,
     OnEsc},
};

void OnHelp(MenuKeyContext&) {
  ShowKeyHelp("Hauptmenü"_cp, HelpLines(kMenuKeys));
}

}  // namespace

std::vector<KeyHelpLine> MenuKeyHelp() {
  return HelpLines(kMenuKeys);
}

int MenuChoice() {
  MenuStateRecord& m = MenuState;
  if (m.barHotKeys.empty()) BuildBarHotKeys();

  for (;;) {
    if (m.barSlot == 0 || m.barSlot == 1) m.dropPos = 0;  // these slots have no drop-down

    int number = 0;  // of the highlighted entry
    std::string help, title;

    // The bar: highlight the slot's entry.
    if (m.dropPos == 0 || m.dropPos == -1) {
      MenuRead main = ReadMenu(kMainMenu);
      const MenuItem& e = BarEntry(main, m.barSlot);
      m.barHotKeys[0] = FirstLetter(BarEntry(main, 0).label);
      PrintAt(kBarRow, BarColumn(m.barSlot), e.label, kHighlightAttr);
      m.barLabel = e.label;
      m.barRow = kBarRow;
      m.barCol = BarColumn(m.barSlot);
      number = e.number;
      help = e.help;
      title = main.title;
    }

    // The open drop-down, or the sub-menu inside it.
    int n = 0;
    std::string listHotKeys;
    if (m.dropPos != 0) {
      const MenuTable& table =
          m.subPos != 0 ? PointMenuTable(Config.LinkCount) : *DropDownTable(m.barSlot);
      MenuRead menu = ReadMenu(table);
      int s = m.subPos != 0 ? kSubMenuShift : 0;
      n = menu.count;
      int c = menu.column;
      title = menu.title;

      if (m.subPos == -1 && m.subHandle == 0)
        m.subHandle = SaveScreen(0, 6, c - 2, s + n + 8, c + 25);
      bool opens = m.dropPos == -1 || m.subPos == -1;
      if (opens) DrawFrame(s + 6, c - 2, s + n + 7, c + 23, "", kNormalAttr, true);

      for (int i = 1; i <= n; ++i) {
        const MenuItem& e = menu.items[static_cast<size_t>(i - 1)];
        int row = s + 6 + i;
        std::string label = FixedText(e.label, kDropLabelWidth);
        bool highlighted = (m.dropPos == i && m.subPos == 0) || m.subPos == i || (i == 1 && opens);
        if (opens || i == m.dropPos || i == m.subPos)
          PrintAt(row, c, label, highlighted ? kHighlightAttr : kNormalAttr);
        if (highlighted) {
          number = e.number;
          help = e.help;
          m.entryLabel = label;
          m.entryRow = row;
          m.entryCol = c;
        }
        listHotKeys += label[0];
      }
      listHotKeys = UpperAscii(listHotKeys);

      if (m.dropPos == -1) {
        m.dropPos = 1;
        m.subPos = 0;
      }
      if (m.subPos == -1) m.subPos = 1;
    }

    const bool barMode = m.dropPos == 0;
    const bool subMode = m.subPos != 0;
    int& pos = subMode ? m.subPos : m.dropPos;  // highlighted entry of the open list

    // Help text of the highlighted entry in the bottom row, the menu's title
    // at the right of the status frame.
    PrintAt(Console.rows, 1, FixedText(help + ".", static_cast<size_t>(Console.cols)),
            barMode ? kNormalAttr : kOpenHelpAttr);
    std::string shownTitle = title.size() >= kTitleWidth
                                 ? title.substr(title.size() - kTitleWidth)
                                 : std::string(kTitleWidth - title.size(), ' ') + title;
    PrintAt(kTitleRow, Console.cols - 20, shownTitle, kTitleAttr);

    std::string key;
    if (!m.queuedKey.empty())
      key.swap(m.queuedKey);
    else
      key = GetKey();

    MenuKeyContext k{&m, key, barMode, subMode, &pos, n, listHotKeys, number};
    if (const KeyBinding<MenuKeyContext>* b = FindBinding(kMenuKeys, key)) {
      b->action(k);
      if (k.result >= 0) return k.result;
    } else {
      // A key the menu does not know is shown in the corner.
      PrintAt(1, 1, key);
      ConsoleNewLine();
    }

    // Draw the highlighted entry back in the normal colour; the next pass
    // highlights the new one. In bar mode the desktop repaint removes a
    // drop-down that was just closed.
    SetColor(kNormalAttr);
    if (m.dropPos == 0 || m.dropPos == -1) {
      if (!m.barLabel.empty()) PrintAt(m.barRow, m.barCol, m.barLabel);
      PaintDesktop();
    } else if (!m.entryLabel.empty()) {
      PrintAt(m.entryRow, m.entryCol, m.entryLabel);
    }
  }
}
