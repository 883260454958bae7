// The form protocol of the settings editors: a framed window with labelled
// fields, edited one after the other, ending with the question "Und nun?".
#pragma once

#include <string>
#include <vector>

struct FormRecord;

struct FormField {
  int row = 0, col = 0;
  std::string label;  // written at the form's label column in the field's row; empty: none
  std::string text;   // the value, edited in place
  int width = 0, maxLength = 0;
  int type = 1;  // edit type of EditField
  bool masked = false;
  int attr = 15;  // edit colour: 15, or 7 for a field shown dimmed
  std::string exitSet = "8293EC";
  // After each edit, with its result code: false edits the field again
  // (whatever key ended it; the text stays as typed). May redraw the field.
  bool (*check)(FormRecord& form, int index, int result) = nullptr;
  // Takes the place of EditField for a field that is no text (a button
  // choice); returns a result code like EditField.
  int (*edit)(FormRecord& form, int index) = nullptr;
};

struct FormRecord {
  std::string title;
  int top = 0, left = 0, bottom = 0, right = 0;  // the frame
  int saveBottom = 0, saveRight = 0;  // saved region from (top, left); 0: frame plus shadow
  int labelCol = 0;
  int colonCol = 0;      // column of each label's ":"; 0: the labels carry their own
  int separatorRow = 0;  // row of the "├──╢" line; 0: none
  int questionRow = 0;
  int questionBlank = 55;        // blanks that Korrigieren writes from the label column
  bool downStaysOnLast = false;  // Down on the last field edits it again instead of asking
  std::vector<FormField> fields;
};

// Saves the form's region, draws the frame, labels, separator and the current
// values; returns the SaveScreen handle.
int OpenForm(FormRecord& form);
// Edits the fields and asks "Und nun?" until the user leaves; true when
// " Speichern " was chosen. The screen stays as it is.
bool EditForm(FormRecord& form);
// OpenForm, EditForm, and the saved region restored whatever the outcome.
bool RunForm(FormRecord& form);

// What a field shows: its text, one "*" per character when masked, the
// address text of the reference for an address field; padded or cut to width.
std::string FormFieldShown(const FormField& field);
