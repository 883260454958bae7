// Keyboard, bell and cursor; the process-wide input settings.
#include "platform/console.h"
#include "platform/keyboard.h"
#include "ui/input.h"

bool InsertMode = true;
std::vector<std::string> YesNoLabels = {" Ja ", "Nein"};
AddressFieldHooks AddressHooks;

// The keyboard layer already delivers extended keys as "0" + scan code.
std::string GetKey() {
  return KeyWait();
}

void Beep(int code) {
  (void)code;  // every caller's code sounds the same bell
  ConsoleBell();
}

void SetCursor(int visible) {
  ConsoleSetCursor(visible != 0, InsertMode ? 8 : 2);
}

void ResetInput() {
  InsertMode = true;
  YesNoLabels = {" Ja ", "Nein"};
  AddressHooks = AddressFieldHooks{};
}
