// The row of push buttons that ends every form and every yes/no question.
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

namespace {

// --- the buttons' keys: one table, dispatched on and shown by F1 ----------------

struct ButtonContext {
  const std::vector<std::string>* buttons = nullptr;
  std::string key;
  int count = 0;
  // Counts from 1. A value outside 1 to count marks no button until a key moves it into range.
  int chosen = 1;
  int escValue = 0;
  // Null when the caller has no pages; the paging keys are then not offered.
  int* pageFlag = nullptr;
  bool done = false;
  int result = 0;
};

// A letter that begins a button's text chooses that button at once (the
// first match wins).
int ButtonOfLetter(const ButtonContext& c) {
  // Only the key is raised to upper case, so a label must begin with a capital to be found: "j"
  // chooses " Ja ", whose leading blank is skipped. Keys whose text is longer than one character
  // never match.
  std::string capital = UpperAscii(c.key);
  for (int i = 1; i <= c.count; ++i) {
    std::string_view label = TrimLeft((*c.buttons)[static_cast<size_t>(i - 1)]);
    if (!label.empty() && capital.size() == 1 && capital[0] == label[0]) return i;
  }
  return 0;
}
bool AnyKey(std::string_view) {
  return true;
}
bool OffersLetter(const ButtonContext& c) {
  // An empty key stands for the help display, where the letter entry is to be listed although no
  // letter was typed.
  return ButtonOfLetter(c) != 0 || c.key.empty();
}
void OnLetter(ButtonContext& c) {
  c.result = ButtonOfLetter(c);
  c.done = true;
}
void OnEsc(ButtonContext& c) {
  c.result = c.escValue;
  c.done = true;
}
void OnEnter(ButtonContext& c) {
  c.result = c.chosen;
  c.done = true;
}
bool HasButtons(const ButtonContext& c) {
  // With no buttons, moving would set chosen to a button that does not exist, and Enter would
  // return it.
  return c.count > 0;
}
void OnFirst(ButtonContext& c) {
  c.chosen = 1;
}
void OnLast(ButtonContext& c) {
  c.chosen = c.count;
}
void OnNext(ButtonContext& c) {
  // Wraps round: of three buttons, 3 leads to 1, and so does a start value out of range, such as
  // 0.
  c.chosen = c.chosen >= c.count || c.chosen < 1 ? 1 : c.chosen + 1;
}
void OnPrevious(ButtonContext& c) {
  // The mirror of OnNext: of three buttons, 1 leads to 3, and so does an out-of-range 0 or 5.
  c.chosen = c.chosen <= 1 || c.chosen > c.count ? c.count : c.chosen - 1;
}
bool OffersPaging(const ButtonContext& c) {
  return c.pageFlag != nullptr && c.count > 0;
}
// Leaves with the marked button negated, so that the caller can tell paging from a choice: on
// button 2 the result is -2, and the flag tells the direction. The flag is written unchecked, so
// OffersPaging must hold first.
void OnPage(ButtonContext& c) {
  *c.pageFlag = c.key == keytext::kCtrlPgDn ? 33 : 99;
  c.result = -c.chosen;
  c.done = true;
}
void OnHelp(ButtonContext&);

// AnyKey accepts whatever is typed, so OffersLetter must turn down keys that begin no label, or
// the entries after it would not get their turn.
const KeyBinding<ButtonContext> kButtonKeys[] = {
    {{}, AnyKey, "Anfangsbuchstabe"_cp, "diesen Knopf wählen"_cp, OnLetter, OffersLetter},
    {{keytext::kEnter, keytext::kPgUp, keytext::kPgDn},
     nullptr,
     "Enter"_cp,
     "den markierten Knopf wählen"_cp,
     OnEnter},
    {{keytext::kRight, keytext::kDown},
     nullptr,
     "Pfeil rechts, runter"_cp,
     "nächster Knopf"_cp,
     OnNext,
     HasButtons},
    {{keytext::kLeft, keytext::kUp},
     nullptr,
     "Pfeil links, hoch"_cp,
     "voriger Knopf"_cp,
     OnPrevious,
     HasButtons},
    {{keytext::kHome}, nullptr, "Pos1"_cp, "erster Knopf"_cp, OnFirst, HasButtons},
    {{keytext::kEnd}, nullptr, "Ende"_cp, "letzter Knopf"_cp, OnLast, HasButtons},
    {{keytext::kCtrlPgUp, keytext::kCtrlPgDn},
     nullptr,
     "Strg+Bild hoch, runter"_cp,
     "zur vorigen, nächsten Seite"_cp,
     OnPage,
     OffersPaging},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, OnHelp},
    {{keytext::kEsc}, nullptr, "Esc"_cp, "abbrechen"_cp, OnEsc},
};

void OnHelp(ButtonContext& c) {
  ButtonContext shown = c;
  shown.key.clear();  // the help names the letter entry whatever key opened it
  ShowKeyHelp("Auswahlknöpfe"_cp, HelpLines(kButtonKeys, &shown));
}

}  // namespace

std::vector<KeyHelpLine> ChooseButtonKeyHelp(bool paging) {
  // Sample buttons and a local flag only make the conditions of the table hold, so that the help
  // lists the moving keys and, if wanted, paging; no action runs on them.
  std::vector<std::string> buttons = {" Ja ", "Nein"};
  int flag = 0;
  ButtonContext c;
  c.buttons = &buttons;
  c.count = 2;
  c.pageFlag = paging ? &flag : nullptr;
  return HelpLines(kButtonKeys, &c);
}

int ChooseButton(const std::vector<std::string>& buttons, int row, int col, int selectedAttr,
                 int normalAttr, int defaultButton, int escValue, int* pageFlag) {
  const int count = static_cast<int>(buttons.size());
  // Two columns separate neighbours: " Ja " and "Nein" take 4 + 4 + 2 = 10, so from column 35 the
  // row ends at 44.
  int width = count > 1 ? 2 * (count - 1) : 0;
  for (const std::string& button : buttons) width += static_cast<int>(button.size());
  CheckRegion("ChooseButton", row, col, row, col + width - 1);
  ButtonContext c;
  c.buttons = &buttons;
  c.count = count;
  c.chosen = defaultButton;
  c.escValue = escValue;
  c.pageFlag = pageFlag;
  // The whole row is drawn anew before each key, so actions need only change chosen; a key without
  // a binding changes nothing.
  while (!c.done) {
    Locate(row, col);
    for (int i = 1; i <= count; ++i) {
      SetColor(i == c.chosen ? selectedAttr : normalAttr);
      ConsoleDraw(buttons[static_cast<size_t>(i - 1)]);
      Locate(Console.cursorRow, Console.cursorCol + 2);  // the two cells keep what they showed
    }
    c.key = GetKey();
    if (const KeyBinding<ButtonContext>* b = FindBinding(kButtonKeys, c.key, &c)) b->action(c);
  }
  return c.result;
}
