// The one-line field editor of every form, with the address field (type 9)
// that refers to a link or an AKA record.
#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

// Edits one line of text in place on the screen and decodes the references that address fields
// carry. EditField sets up the state, then for each key read looks up an entry in kFieldKeys and
// runs its action, which changes text, cursor and offset through the pointers in FieldContext. An
// exit key stores its code and ends the inner loop. For type 9 the reference is first turned into
// address text, and on leaving the text is looked up again and replaced by the bare number.
bool ReferenceIsLink(std::string_view reference) {
  return !reference.empty() && (reference[0] == 'L' || reference[0] == 'l');
}

// Skips one leading letter, blanks and a minus sign, then reads digits until another character: "L
// 12" and " 12" both give 12, and "L" gives 0.
int ReferenceId(std::string_view reference) {
  size_t at = 0;
  if (at < reference.size() && ((reference[at] >= 'A' && reference[at] <= 'Z') ||
                                (reference[at] >= 'a' && reference[at] <= 'z')))
    ++at;
  while (at < reference.size() && reference[at] == ' ') ++at;
  bool negative = at < reference.size() && reference[at] == '-';
  if (negative) ++at;
  // The bound is tested before each digit, so the value stays below 10000000 and cannot overflow:
  // "12345678" gives 1234567.
  long value = 0;
  while (at < reference.size() && reference[at] >= '0' && reference[at] <= '9' && value < 1000000)
    value = value * 10 + (reference[at++] - '0');
  return static_cast<int>(negative ? -value : value);
}

namespace {

// The result code of an exit key and the letter that allows it; 0 for others.
struct ExitKey {
  char letter;
  int code;
};
// Ctrl+E and Ctrl+X count as Up and Down here, so they carry the same letters and codes.
ExitKey ExitKeyOf(const std::string& key) {
  if (key == keys::kEnter) return {'C', 13};
  if (key == keys::kEsc) return {'E', 27};
  if (key == keys::kPgDn) return {'3', 3};
  if (key == keys::kPgUp) return {'9', 9};
  if (key == keys::kCtrlPgDn) return {'D', 33};
  if (key == keys::kCtrlPgUp) return {'U', 99};
  if (key == keys::kUp || key == "\x05") return {'8', 8};
  if (key == keys::kDown || key == "\x18") return {'2', 2};
  return {0, 0};
}

// Capitals of the letters a-z and of the German umlauts.
char Capital(char c) {
  // The cast matters where char is signed: 0x84 would then be negative and match no case.
  switch (static_cast<unsigned char>(c)) {
    case 0x84:
      return static_cast<char>(0x8E);  // ä -> Ä
    case 0x94:
      return static_cast<char>(0x99);  // ö -> Ö
    case 0x81:
      return static_cast<char>(0x9A);  // ü -> Ü
    default:
      return UpperAscii(c);
  }
}

void Show(int row, int col, const std::string& text, size_t offset, int width, int attr,
          bool masked) {
  // substr throws when the offset lies past the end, so that case shows an empty field instead.
  std::string part = offset < text.size() ? text.substr(offset) : std::string();
  // Masking comes before FixedText pads the part, so the stars cover the characters but not the
  // padding.
  if (masked) part.assign(part.size(), '*');
  PrintAt(row, col, FixedText(part, static_cast<size_t>(width > 0 ? width : 0)), attr);
}

std::string AddressText(bool link, int id) {
  return AddressHooks.addressText != nullptr ? AddressHooks.addressText(link, id) : std::string();
}

int LookUp(bool link, std::string_view text) {
  return AddressHooks.lookUp != nullptr ? AddressHooks.lookUp(link, text) : 0;
}

// Nothing picked is -1 and not 0, because 0 is an id that the list may return.
int Choose(bool link, int startOn) {
  return AddressHooks.choose != nullptr ? AddressHooks.choose(link, startOn) : -1;
}

// The dialog for an AKA address that no AKA has; returns the button chosen.
int AskUnknownAddress(const std::string& address) {
  std::string text = "|Die eingegebene Adresse|  " + address.substr(0, 60) + "|" +
                     "wurde bisher noch nicht verwendet.||" + "Möchten sie diese Adresse|"_cp +
                     "  * als NEUE Adresse speichern,|" + "  * nochmals BEARBEITEN oder|" +
                     "  * aus den bereits verwendeten|" + "    Adressen neu AUSWÄHLEN ?||"_cp;
  int textRow = 0, textCol = 0;
  int handle = MessageBox("Unbekannte Adresse", text, textRow, textCol);
  // Esc yields 2, the same as " Bearbeiten ", so leaving the dialog never creates or picks an
  // address.
  int choice = ChooseButton({" Neu ", " Bearbeiten ", " Auswählen "_cp}, textRow + 11, textCol + 1,
                            15, 79, 1, 2, nullptr);
  SaveScreen(handle, 0, 0, 0, 0);
  return choice;
}

// --- the field's keys: one table, dispatched on and shown by F1 ------------------

struct FieldContext {
  // The pointers refer to variables of the function that builds the context, so an action's change
  // is seen by the key loop at once. Those variables must outlive the context.
  std::string* text = nullptr;
  size_t* cursor = nullptr;
  size_t* offset = nullptr;
  size_t max = 0;
  int type = 1;
  bool address = false, link = false;
  std::string_view exitSet;
  int* result = nullptr;
  std::string key;
  bool done = false;  // an exit key ended the edit
};

// One action serves every exit key, as the code is derived from the key in the context.
void OnExitKey(FieldContext& k) {
  *k.result = ExitKeyOf(k.key).code;
  k.done = true;
}
bool Allows(const FieldContext& k, char letter) {
  return k.exitSet.find(letter) != std::string_view::npos;
}
// The table's offered test receives the context but not the key, so each exit letter needs a
// predicate of its own.
bool OffersUp(const FieldContext& k) {
  return Allows(k, '8');
}
bool OffersDown(const FieldContext& k) {
  return Allows(k, '2');
}
bool OffersPgUp(const FieldContext& k) {
  return Allows(k, '9');
}
bool OffersPgDn(const FieldContext& k) {
  return Allows(k, '3');
}
bool OffersCtrlPgUp(const FieldContext& k) {
  return Allows(k, 'U');
}
bool OffersCtrlPgDn(const FieldContext& k) {
  return Allows(k, 'D');
}
bool OffersEnter(const FieldContext& k) {
  return Allows(k, 'C');
}
bool OffersEsc(const FieldContext& k) {
  return Allows(k, 'E');
}
// Exit keys the exit set does not allow are taken and do nothing.
bool ExitKeyClass(std::string_view key) {
  // Reached only when the key's own entry was refused by its offered test. Without this entry a
  // refused Page Down, a two-character key, would fall through to OnOtherExtended and ring the
  // bell.
  return ExitKeyOf(std::string(key)).letter != 0;
}
void OnIgnore(FieldContext&) {}
bool OffersList(const FieldContext& k) {
  return k.address;
}
void OnF8(FieldContext& k) {
  if (k.address) {
    // Picking does not end the edit: the address text replaces what was typed and is looked up
    // when the field is left. Cursor and offset return to 0 because the new text may be shorter
    // than the old cursor position. With -1 the typed text stays.
    int picked = Choose(k.link, 0);
    if (picked != -1) {
      *k.text = AddressText(k.link, picked);
      *k.cursor = *k.offset = 0;
    }
  } else if (k.type == 8) {
    Beep(2);
  }
}
// The mode is shared by all fields and outlasts this edit. SetCursor is called again because the
// cursor shape depends on the mode.
void OnInsert(FieldContext&) {
  InsertMode = !InsertMode;
  SetCursor(1);
}
// Stopping at the text's size keeps the cursor a valid position for insert and erase, which throw
// beyond the end.
void OnRight(FieldContext& k) {
  if (*k.cursor < k.text->size()) ++*k.cursor;
}
void OnLeft(FieldContext& k) {
  if (*k.cursor > 0) --*k.cursor;
}
void OnDelete(FieldContext& k) {
  if (*k.cursor < k.text->size()) k.text->erase(*k.cursor, 1);
}
void OnHome(FieldContext& k) {
  *k.cursor = 0;
}
void OnEnd(FieldContext& k) {
  *k.cursor = TrimRight(*k.text).size();
}
void OnBackspace(FieldContext& k) {
  // The cursor steps back first and the character now under it goes: from 3 it moves to 2 and
  // erases index 2.
  if (*k.cursor > 0) k.text->erase(--*k.cursor, 1);
}
void OnCut(FieldContext& k) {
  if (*k.cursor < k.text->size()) k.text->resize(*k.cursor);
}
bool Printable(std::string_view key) {
  // The unsigned comparison lets code page 437 characters above 127, such as umlauts, count as
  // printable.
  return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32;
}
void OnType(FieldContext& k) {
  std::string& text = *k.text;
  size_t& cursor = *k.cursor;
  char c = k.type == 13 ? Capital(k.key[0]) : k.key[0];
  // In a full field an insert pushes the last character out: with max 5, "ABCDE" and the cursor at
  // 1, typing x gives "AxBCD".
  if (InsertMode) {
    text.insert(cursor, 1, c);
    if (text.size() > k.max) text.resize(k.max);
  } else if (cursor < text.size()) {
    text[cursor] = c;
  } else {
    text += c;
  }
  // This step may bring the cursor to max, which ends the loop in EditField.
  ++cursor;
}
// Any other extended key is shown in the status frame, with the bell.
bool OtherExtended(std::string_view key) {
  return key.size() == 2;
}
void OnOtherExtended(FieldContext& k) {
  PrintAt(1, 39, k.key);
  Beep(2);
}
// Declared ahead because the table names OnHelp while OnHelp itself reads the table.
void OnHelp(FieldContext&);

// The first entry that is offered and answers wins, so order matters. ExitKeyClass must follow the
// individual exit keys, or it would swallow them. F8 stands twice: address fields take the first
// entry, which the help lists, and other fields take the nameless second one, which the help
// leaves out.
const KeyBinding<FieldContext> kFieldKeys[] = {
    {{keytext::kUp, keytext::kCtrlE},
     nullptr,
     "Pfeil hoch, Strg+E"_cp,
     "voriges Feld"_cp,
     OnExitKey,
     OffersUp},
    {{keytext::kDown, keytext::kCtrlX},
     nullptr,
     "Pfeil runter, Strg+X"_cp,
     "nächstes Feld"_cp,
     OnExitKey,
     OffersDown},
    {{keytext::kEnter},
     nullptr,
     "Enter"_cp,
     "Eingabe abschließen, weiter"_cp,
     OnExitKey,
     OffersEnter},
    {{keytext::kPgUp}, nullptr, "Bild hoch"_cp, "zur Frage \"Und nun?\""_cp, OnExitKey, OffersPgUp},
    {{keytext::kPgDn},
     nullptr,
     "Bild runter"_cp,
     "zur Frage \"Und nun?\""_cp,
     OnExitKey,
     OffersPgDn},
    {{keytext::kCtrlPgUp},
     nullptr,
     "Strg+Bild hoch"_cp,
     "nächster Wert"_cp,
     OnExitKey,
     OffersCtrlPgUp},
    {{keytext::kCtrlPgDn},
     nullptr,
     "Strg+Bild runter"_cp,
     "voriger Wert"_cp,
     OnExitKey,
     OffersCtrlPgDn},
    {{keytext::kEsc}, nullptr, "Esc"_cp, "abbrechen, nichts speichern"_cp, OnExitKey, OffersEsc},
    {{}, ExitKeyClass, ""_cp, ""_cp, OnIgnore},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, OnHelp},
    {{keytext::kF8}, nullptr, "F8"_cp, "aus der Liste auswählen"_cp, OnF8, OffersList},
    {{keytext::kF8}, nullptr, ""_cp, ""_cp, OnF8},
    {{keytext::kLeft}, nullptr, "Pfeil links"_cp, "Schreibmarke nach links"_cp, OnLeft},
    {{keytext::kRight}, nullptr, "Pfeil rechts"_cp, "Schreibmarke nach rechts"_cp, OnRight},
    {{keytext::kHome}, nullptr, "Pos1"_cp, "an den Anfang"_cp, OnHome},
    {{keytext::kEnd}, nullptr, "Ende"_cp, "ans Ende des Textes"_cp, OnEnd},
    {{keytext::kIns}, nullptr, "Einfg"_cp, "Einfügen oder Überschreiben"_cp, OnInsert},
    {{keytext::kDel}, nullptr, "Entf"_cp, "Zeichen unter der Schreibmarke löschen"_cp, OnDelete},
    {{keytext::kBackspace}, nullptr, "Rückschritt"_cp, "Zeichen davor löschen"_cp, OnBackspace},
    {{keytext::kCtrlY}, nullptr, "Strg+Y"_cp, "ab der Schreibmarke löschen"_cp, OnCut},
    {{}, Printable, ""_cp, ""_cp, OnType},
    {{}, OtherExtended, ""_cp, ""_cp, OnOtherExtended},
};

void OnHelp(FieldContext& k) {
  ShowKeyHelp("Eingabefeld", HelpLines(kFieldKeys, &k));
}

}  // namespace

std::vector<KeyHelpLine> EditFieldKeyHelp(std::string_view exitSet, int type) {
  std::string text;
  size_t cursor = 0, offset = 0;
  int result = 0;
  // Only the exit set and the address flag affect which lines appear. The other members are
  // placeholders, as no action runs here.
  FieldContext k{&text, &cursor, &offset, 0, type, type == 9, false, exitSet, &result, {}, false};
  return HelpLines(kFieldKeys, &k);
}

// The outer loop repeats only for an AKA address that is still unresolved; the inner one handles
// keys. Outside address fields, Esc does not bring back the old text, so a caller that wants to
// cancel must discard it.
int EditField(int row, int col, std::string& text, int attr, int width, int maxLength,
              std::string_view exitSet, int type, bool masked) {
  if (type == 0) Fatal("FEHLER: Unbekannter Edit-parameter.");
  CheckRegion("EditField", row, col, row, col + std::max(width, 0) - 1);
  const bool address = type == 9;
  // Letter and number have to be read before the text is overwritten with the address.
  const bool link = address && ReferenceIsLink(text);
  // Esc leaves an address field with the reference it came with.
  const int startId = address ? ReferenceId(text) : 0;
  if (address) text = startId != 0 ? AddressText(link, startId) : std::string();

  size_t cursor = 0, offset = 0;
  const size_t max = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
  const size_t visible = width > 0 ? static_cast<size_t>(width) : 0;
  // Stays 0 until an exit key is pressed, which is how a field that filled up is told apart.
  int result = 0;
  int id = 0;
  FieldContext k{&text, &cursor, &offset, max, type, address, link, exitSet, &result, {}, false};
  SetColor(attr);
  SetCursor(1);
  for (;;) {
    k.done = false;
    // Reaching max ends the edit, by typing or by moving: with max 5, End on a five-character text
    // without trailing blanks leaves the field. A max of 0 skips the loop.
    while (cursor < max) {
      Show(row, col, text, offset, width, attr, masked);
      // The difference may equal the width, which puts the cursor on the cell just behind the
      // field. Scrolling starts one later: with width 10, cursor 11 moves the offset to 1.
      Locate(row, col + static_cast<int>(cursor - offset));
      k.key = GetKey();
      if (const KeyBinding<FieldContext>* binding = FindBinding(kFieldKeys, k.key, &k))
        binding->action(k);
      if (k.done) break;
      // Keep the cursor inside the visible part of the field.
      while (cursor - offset > visible && cursor > offset) ++offset;
      while (cursor < offset) --offset;
    }
    SetCursor(0);
    Locate(row, col);
    if (!address) break;
    if (result == 27) {
      id = startId;
      break;
    }
    // An empty field names no record: "<default>" without a lookup.
    if (TrimRight(text).find_first_not_of('\0') == std::string_view::npos) {
      id = 0;
      break;
    }

    id = LookUp(link, text);
    // A link address without a match is accepted as id 0; only an AKA address leads to the
    // question.
    if (id != 0 || link) break;
    int choice = AskUnknownAddress(text);
    int startOn = 0;
    // After the AKA editor the list opens on the line it returned, so the new choice joins the
    // path of " Auswählen ".
    if (choice == 1) {
      startOn = AddressHooks.newAka != nullptr ? AddressHooks.newAka(text) : 0;
      choice = 3;
    }
    if (choice == 3) {
      int picked = Choose(false, startOn);
      if (picked != -1) {
        id = picked;
        break;
      }
    }
    // Edit again where the cursor stood. A field that ended by filling up
    // would end again at once, so its cursor steps back onto the last place.
    if (max > 0 && cursor >= max) {
      cursor = max - 1;
      // Both are unsigned, so a cursor below the offset would wrap in the subtraction that places
      // it on the screen.
      if (cursor < offset) offset = cursor;
    }
    SetColor(attr);
    SetCursor(1);
  }

  if (address) text = id != 0 ? AddressText(link, id) : std::string("<default>");
  // NULs become blanks before trimming, so that those at the end are removed too.
  for (char& c : text)
    if (c == '\0') c = ' ';
  text = std::string(TrimRight(text));
  // Offset 0 shows the start of a text that was scrolled during the edit.
  Show(row, col, text, 0, width, attr, masked);
  // Must follow Show, or the number would appear in the field. The blank is skipped by
  // ReferenceId, but the link letter is gone and the caller has to put it back.
  if (address) text = " " + std::to_string(id);
  return result;
}
