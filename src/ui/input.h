// Keyboard input, the bell, the cursor, the field editor, buttons and the list chooser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

std::string GetKey();
void Beep(int code);
void SetCursor(int visible);

// What a form says when it refuses a typed value: the help row (the screen's
// last row) reads " Erlaubt: " and the allowed values until the next key is
// read; GetKey then puts back what the row showed. The cursor and the colour
// stay as they were.
struct AllowedHintRecord {
  bool shown = false;
  int row = 0;
  std::vector<Cell> under;  // the row's cells before the hint
};
void ShowAllowed(std::string_view allowed);
void ClearAllowed();  // the row as it was; nothing when no hint stands

// The input modes of the screen: they last for the run (ResetInput).
struct InputState {
  bool insertMode = true;  // insert (true) or overwrite mode of the field editor; picks the cursor
  std::vector<std::string> yesNoLabels = {" Ja ", "Nein"};  // the buttons of every yes/no question
  AllowedHintRecord allowedHint;  // the refusal's help row while it stands
};
extern InputState Input;
// The names the editors use for its fields.
inline bool& InsertMode = Input.insertMode;
inline std::vector<std::string>& YesNoLabels = Input.yesNoLabels;
inline AllowedHintRecord& AllowedHint = Input.allowedHint;

// Edits text in place; returns the result code of the key that ended the edit
// (0 when the text reached its maximal length).
int EditField(int row, int col, std::string& text, int attr, int width, int maxLength,
              std::string_view exitSet, int type, bool masked);
// The keys of a field with this exit set and type, as its F1 help lists them.
struct KeyHelpLine;
std::vector<KeyHelpLine> EditFieldKeyHelp(std::string_view exitSet, int type);

// Buttons are numbered from 1 (buttons[0] is button 1). pageFlag may be null.
int ChooseButton(const std::vector<std::string>& buttons, int row, int col, int selectedAttr,
                 int normalAttr, int defaultButton, int escValue, int* pageFlag);
// The buttons' keys (with or without the paging keys), as their F1 help lists them.
struct KeyHelpLine;
std::vector<KeyHelpLine> ChooseButtonKeyHelp(bool paging);

// Entries are numbered from 1 (entries[0] is entry 1). exitSet is replaced by
// the character of the key that ended the choice.
int PickList(int row, int col, const std::vector<std::string>& entries, std::string_view blank,
             int height, std::string& exitSet, int& top, int& current, int letterColumn);
// The keys a list with this exit set has, as its F1 help lists them.
struct KeyHelpLine;
std::vector<KeyHelpLine> PickListKeyHelp(std::string_view exitSet);

// The address field (type 9) reaches the link and AKA lists through these;
// the program installs the lists' routines at start-up (InstallHooks).
// link: the "L" reference of the field.
// A missing hook behaves as "no record": empty text, id 0, nothing picked.
struct AddressFieldHooks {
  // Address text of a record ("<default>" for id 0 is the hook's business;
  // the field asks for id 0 only after F8 or the list picked it).
  std::string (*addressText)(bool link, int id) = nullptr;
  int (*lookUp)(bool link, std::string_view text) = nullptr;  // id of the typed address, 0 none
  // Runs the list; startOn 0: where the list was left, else the list line to
  // start on. Returns the picked id, or -1 when none was picked.
  int (*choose)(bool link, int startOn) = nullptr;
  // AKA editor on a new AKA with the typed address; returns the list line of
  // the last AKA afterwards (the AKA count), where the list then starts.
  int (*newAka)(std::string_view address) = nullptr;
};
extern AddressFieldHooks AddressHooks;

// A field reference: "L" + LinkId for a link, "A" + AkaId or the bare
// number (what an address field returns) for an AKA.
bool ReferenceIsLink(std::string_view reference);
int ReferenceId(std::string_view reference);  // the number after the letter; 0 when none

void ResetInput();  // InsertMode true, the yes/no labels, no hint, no address hooks
