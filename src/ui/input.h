// Keyboard input, the bell, the cursor, the field editor, buttons and the list chooser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string GetKey();
void Beep(int code);
void SetCursor(int visible);

// Insert (true) or overwrite mode of the field editor; also picks the cursor shape.
extern bool InsertMode;
// The two buttons of every yes/no question: " Ja ", "Nein".
extern std::vector<std::string> YesNoLabels;

// Edits text in place; returns the result code of the key that ended the edit
// (0 when the text reached its maximal length).
int EditField(int row, int col, std::string& text, int attr, int width, int maxLength,
              std::string_view exitSet, int type, bool masked);

// Buttons are numbered from 1 (buttons[0] is button 1). pageFlag may be null.
int ChooseButton(const std::vector<std::string>& buttons, int row, int col, int selectedAttr,
                 int normalAttr, int defaultButton, int escValue, int* pageFlag);

// Entries are numbered from 1 (entries[0] is entry 1). exitSet is replaced by
// the character of the key that ended the choice.
int PickList(int row, int col, const std::vector<std::string>& entries, std::string_view blank,
             int height, std::string& exitSet, int& top, int& current, int letterColumn);

// The address field (type 9) reaches the link and AKA lists through these;
// the link/network/AKA editors fill them. link: the "L" reference of the field.
struct AddressFieldHooks {
  std::string (*addressText)(bool link, int id) = nullptr;       // address text of a record
  int (*lookUp)(bool link, std::string_view text) = nullptr;     // id of the typed address, 0 none
  int (*choose)(bool link, int startOn) = nullptr;               // list; picked id, or -1 none
  int (*newAka)(std::string_view address) = nullptr;             // AKA editor on a new AKA
};
extern AddressFieldHooks AddressHooks;

void ResetInput();  // InsertMode true, the yes/no labels, no address hooks
