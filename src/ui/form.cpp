// The form protocol shared by the settings editors.
#include "ui/form.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

// Runs a form from drawing to the final question. RunForm calls OpenForm, which saves the screen
// and draws frame and values, then EditForm, and finally restores the screen. EditForm passes each
// field's result code through the field's check and StepAfter, whose Step picks the next field,
// the question or the way out. The values live in the FormRecord and are changed as they are
// typed, even when the form ends with false.
enum class Step { Next, Previous, Same, Question, Leave };

Step StepAfter(const FormRecord& form, size_t index, int result) {
  const bool last = index + 1 == form.fields.size();
  switch (result) {
    case 27:
      return Step::Leave;
    case 8:
      return Step::Previous;
    case 3:
    case 9:
      return Step::Question;
    case 2:
      return last ? (form.downStaysOnLast ? Step::Same : Step::Question) : Step::Next;
    // Enter, a field that filled up (0) and the Ctrl+Page codes 33 and 99 all move on.
    default:
      return last ? Step::Question : Step::Next;
  }
}

int EditOne(FormRecord& form, size_t index) {
  FormField& field = form.fields[index];
  if (field.edit != nullptr) return field.edit(form, static_cast<int>(index));
  // Must be determined before EditField, which replaces the text with a number. "L12" comes back
  // as " 12" and becomes "L 12", which ReferenceId still reads as 12.
  const bool linkReference = field.type == 9 && ReferenceIsLink(field.text);
  int result = EditField(field.row, field.col, field.text, field.attr, field.width, field.maxLength,
                         field.exitSet, field.type, field.masked);
  // An address field returns the bare number; a link reference keeps its
  // letter so that the field can be edited again.
  if (linkReference) field.text = "L" + field.text;
  return result;
}

}  // namespace

std::string FormFieldShown(const FormField& field) {
  std::string shown = field.text;
  if (field.type == 9) {
    shown = AddressHooks.addressText != nullptr
                ? AddressHooks.addressText(ReferenceIsLink(field.text), ReferenceId(field.text))
                : std::string();
  }
  if (field.masked) shown.assign(shown.size(), '*');
  // A negative width would turn into a huge size_t, so it counts as 0.
  return FixedText(shown, static_cast<size_t>(field.width > 0 ? field.width : 0));
}

int OpenForm(FormRecord& form) {
  // The defaults add the shadow, one row below and two columns to the right: bottom 20 and right
  // 70 save up to 21 and 72.
  int saveBottom = form.saveBottom != 0 ? form.saveBottom : form.bottom + 1;
  int saveRight = form.saveRight != 0 ? form.saveRight : form.right + 2;
  int handle = SaveScreen(0, form.top, form.left, saveBottom, saveRight);
  DrawFrame(form.top, form.left, form.bottom, form.right, form.title, 23, true);
  for (const FormField& field : form.fields) {
    if (field.label.empty()) continue;
    PrintAt(field.row, form.labelCol, field.label, 23);
    if (form.colonCol > 0) PrintAt(field.row, form.colonCol, ":", 23);
  }
  if (form.separatorRow > 0) {
    // The rule fills the columns between the borders: left 5 and right 70 give 64 characters plus
    // the two ends.
    PrintAt(form.separatorRow, form.left,
            "├"_cp + Repeat("─"_cp, static_cast<size_t>(std::max(form.right - form.left - 1, 0))) +
                "╢"_cp,
            23);
  }
  for (const FormField& field : form.fields) {
    // A field with its own edit routine is not drawn here; its content appears once something else
    // draws it.
    if (field.edit == nullptr) PrintAt(field.row, field.col, FormFieldShown(field), 15);
  }
  return handle;
}

bool EditForm(FormRecord& form) {
  // Without this the loop would access a first field that does not exist.
  if (form.fields.empty()) return false;
  size_t index = 0;
  for (;;) {
    bool ask = false;
    while (!ask) {
      int result = EditOne(form, index);
      FormField& field = form.fields[index];
      // The check also sees 27, so one that refuses it keeps Esc from leaving the form.
      if (field.check != nullptr && !field.check(form, static_cast<int>(index), result)) continue;
      switch (StepAfter(form, index, result)) {
        case Step::Leave:
          return false;
        case Step::Previous:
          if (index > 0) --index;
          break;
        case Step::Next:
          // Needs no bound, since StepAfter returns Next only before the last field.
          ++index;
          break;
        case Step::Same:
          break;
        case Step::Question:
          ask = true;
          break;
      }
    }
    PrintAt(form.questionRow, form.labelCol, "Und nun?", 23);
    // Button 2 is both the default and the Esc value, so Esc at the question goes back to editing.
    int choice = ChooseButton({" Abbruch ", " Korrigieren ", " Speichern "}, form.questionRow,
                              form.labelCol + 12, 15, 23, 2, 2, nullptr);
    if (choice == 1) return false;
    if (choice == 3) return true;
    PrintAt(form.questionRow, form.labelCol,
            Repeat(' ', static_cast<size_t>(std::max(form.questionBlank, 0))), 23);
    // Correcting starts at the first field again, with the values typed so far.
    index = 0;
  }
}

bool RunForm(FormRecord& form) {
  int handle = OpenForm(form);
  bool save = EditForm(form);
  SaveScreen(handle, 0, 0, 0, 0);
  return save;
}
