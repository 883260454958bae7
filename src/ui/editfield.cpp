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
#include "ui/windows.h"

bool ReferenceIsLink(std::string_view reference) {
  return !reference.empty() && (reference[0] == 'L' || reference[0] == 'l');
}

int ReferenceId(std::string_view reference) {
  size_t at = 0;
  if (at < reference.size() && ((reference[at] >= 'A' && reference[at] <= 'Z') ||
                                (reference[at] >= 'a' && reference[at] <= 'z')))
    ++at;
  while (at < reference.size() && reference[at] == ' ') ++at;
  bool negative = at < reference.size() && reference[at] == '-';
  if (negative) ++at;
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
  std::string part = offset < text.size() ? text.substr(offset) : std::string();
  if (masked) part.assign(part.size(), '*');
  PrintAt(row, col, FixedText(part, static_cast<size_t>(width > 0 ? width : 0)), attr);
}

std::string AddressText(bool link, int id) {
  return AddressHooks.addressText != nullptr ? AddressHooks.addressText(link, id) : std::string();
}

int LookUp(bool link, std::string_view text) {
  return AddressHooks.lookUp != nullptr ? AddressHooks.lookUp(link, text) : 0;
}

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
  int choice = ChooseButton({" Neu ", " Bearbeiten ", " Auswählen "_cp}, textRow + 11, textCol + 1,
                            15, 79, 1, 2, nullptr);
  SaveScreen(handle, 0, 0, 0, 0);
  return choice;
}

}  // namespace

int EditField(int row, int col, std::string& text, int attr, int width, int maxLength,
              std::string_view exitSet, int type, bool masked) {
  if (type == 0) Fatal("FEHLER: Unbekannter Edit-parameter.");
  CheckRegion("EditField", row, col, row, col + std::max(width, 0) - 1);
  const bool address = type == 9;
  const bool link = address && ReferenceIsLink(text);
  // Esc leaves an address field with the reference it came with.
  const int startId = address ? ReferenceId(text) : 0;
  if (address) text = startId != 0 ? AddressText(link, startId) : std::string();

  size_t cursor = 0, offset = 0;
  const size_t max = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
  const size_t visible = width > 0 ? static_cast<size_t>(width) : 0;
  int result = 0;
  int id = 0;
  SetColor(attr);
  SetCursor(1);
  for (;;) {
    while (cursor < max) {
      Show(row, col, text, offset, width, attr, masked);
      Locate(row, col + static_cast<int>(cursor - offset));
      std::string key = GetKey();
      ExitKey exit = ExitKeyOf(key);
      if (exit.letter != 0) {
        if (exitSet.find(exit.letter) != std::string_view::npos) {
          result = exit.code;
          break;
        }
      } else if (key == keys::kF8) {
        if (address) {
          int picked = Choose(link, 0);
          if (picked != -1) {
            text = AddressText(link, picked);
            cursor = offset = 0;
          }
        } else if (type == 8) {
          Beep(2);
        }
      } else if (key == keys::kIns) {
        InsertMode = !InsertMode;
        SetCursor(1);
      } else if (key == keys::kRight) {
        if (cursor < text.size()) ++cursor;
      } else if (key == keys::kLeft) {
        if (cursor > 0) --cursor;
      } else if (key == keys::kDel) {
        if (cursor < text.size()) text.erase(cursor, 1);
      } else if (key == keys::kHome) {
        cursor = 0;
      } else if (key == keys::kEnd) {
        cursor = TrimRight(text).size();
      } else if (key == keys::kBackspace) {
        if (cursor > 0) text.erase(--cursor, 1);
      } else if (key == "\x19") {  // Ctrl+Y
        if (cursor < text.size()) text.resize(cursor);
      } else if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32) {
        char c = type == 13 ? Capital(key[0]) : key[0];
        if (InsertMode) {
          text.insert(cursor, 1, c);
          if (text.size() > max) text.resize(max);
        } else if (cursor < text.size()) {
          text[cursor] = c;
        } else {
          text += c;
        }
        ++cursor;
      } else if (key.size() == 2) {
        PrintAt(1, 39, key);
        Beep(2);
      }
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
    if (id != 0 || link) break;
    int choice = AskUnknownAddress(text);
    int startOn = 0;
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
      if (cursor < offset) offset = cursor;
    }
    SetColor(attr);
    SetCursor(1);
  }

  if (address) text = id != 0 ? AddressText(link, id) : std::string("<default>");
  for (char& c : text)
    if (c == '\0') c = ' ';
  text = std::string(TrimRight(text));
  Show(row, col, text, 0, width, attr, masked);
  if (address) text = " " + std::to_string(id);
  return result;
}
