// The area settings editor: the area list and the form of one area.
#include "config/areaedit.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fido/format.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/session.h"
#include "ui/form.h"
#include "ui/input.h"
#include "ui/windows.h"

// Lets the user pick an area from a list and edit its settings in a form. EditAreas builds the
// list, RunAreaList handles its keys, and Enter makes the chosen area current before calling
// EditAreaSettings. There the loaded area is copied to AreaEdit.work, which the field checks fill
// value by value; AreaInfo takes the copy back only when the form is confirmed. The table kFields
// drives creating, showing and storing the fields.
AreaEditRecord AreaEdit;

// Clears both open flags too, so a call while the list or form is running would let a second one
// open.
void ResetAreaEdit() {
  AreaEdit = AreaEditRecord{};
}

namespace {

// Rows 12 to 18, between the separator in row 11 and the lower border in row 19.
constexpr int kListHeight = 7;

// What a form field edits in the working copy.
enum class Value {
  Description,
  Name,
  MinNum,
  MaxNum,
  MinOld,
  MaxOld,
  Aka,
  Uplink,
  AchtBit,
  RepLink,
  Origin
};

// Row and column also serve as the key by which SpecOf finds an entry, so no two entries may share
// a position.
struct FieldSpec {
  Value value;
  int row, col, width, type;
  bool echoOnly;     // areas above 1 only
  const char* tmpl;  // output template of a number field
};

// The fields in their editing order.
constexpr FieldSpec kFields[] = {
    {Value::Description, 12, 33, 35, 1, true, nullptr},
    {Value::Name, 13, 33, 35, 13, true, nullptr},
    {Value::MinNum, 15, 33, 4, 10, false, "####"},
    {Value::MaxNum, 15, 64, 4, 10, false, "####"},
    {Value::MinOld, 16, 34, 3, 10, false, "###"},
    {Value::MaxOld, 16, 65, 3, 10, false, "###"},
    {Value::Aka, 17, 33, 18, 9, true, nullptr},
    {Value::Uplink, 18, 33, 18, 9, true, nullptr},
    {Value::AchtBit, 19, 33, 1, 11, false, nullptr},
    {Value::RepLink, 19, 65, 1, 11, false, nullptr},
    {Value::Origin, 20, 16, 52, 1, true, nullptr},
};

// The index in the form cannot replace this search, because fields may be left out: MinNum is
// field 2 for an echomail area but field 0 for netmail.
const FieldSpec& SpecOf(const FormField& field) {
  for (const FieldSpec& s : kFields)
    if (s.row == field.row && s.col == field.col) return s;
  return kFields[0];
}

// Returns a reference into the working copy, used for reading and writing alike. Call it only for
// the four number fields, since anything else ends up at maxOld.
int32_t& NumberOf(Value v) {
  CurrentAreaData& w = AreaEdit.work;
  switch (v) {
    case Value::MinNum:
      return w.minNum;
    case Value::MaxNum:
      return w.maxNum;
    case Value::MinOld:
      return w.minOld;
    default:
      return w.maxOld;
  }
}

// The blank takes the place of the sign, so 25 becomes " 25" and -5 stays "-5". ParseNumber trims
// it again.
std::string DecimalText(long long n) {
  return (n < 0 ? "" : " ") + std::to_string(n);
}

// A number field's text: blanks around an optional minus sign and digits.
bool ParseNumber(std::string_view text, long long& value) {
  std::string_view t = TrimRight(TrimLeft(text));
  value = 0;
  // A blank field is valid and counts as 0.
  if (t.empty()) return true;
  size_t at = t[0] == '-' ? 1 : 0;
  // A minus sign alone is no number.
  if (at == t.size()) return false;
  for (size_t i = at; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  value = DecimalValue(t);
  return true;
}

bool Yes(std::string_view text) {
  // A small "j" counts as "J", like in every yes/no field.
  return text == "J" || text == "j";
}

// Number fields are printed from the working copy, not from their text, so a new value must be
// stored before this call.
void ShowValue(const FormField& field) {
  const FieldSpec& shape = SpecOf(field);
  if (shape.tmpl != nullptr)
    PrintAt(field.row, field.col,
            FormatTemplate(shape.tmpl, {static_cast<long long>(NumberOf(shape.value))}), 15);
  else
    PrintAt(field.row, field.col, FormFieldShown(field), 15);
}

// Takes an edited field into the working copy; false edits it again.
bool TakeField(FormRecord& form, int index, int result) {
  FormField& field = form.fields[static_cast<size_t>(index)];
  // Nothing is checked here, so an invalid entry cannot keep the user in the form.
  if (result == 27) return true;  // the form is left without storing
  const FieldSpec& shape = SpecOf(field);
  CurrentAreaData& w = AreaEdit.work;
  switch (shape.value) {
    case Value::Description:
      w.description = FixedText(field.text, 35);
      break;
    case Value::Name:
      w.name = FixedText(field.text, 35);
      break;
    case Value::Origin:
      w.origin = FixedText(field.text, 52);
      break;
    case Value::MinNum:
    case Value::MaxNum:
    case Value::MinOld:
    case Value::MaxOld: {
      long long n = 0;
      // On failure the working copy keeps its former number and the field is edited again.
      if (!ParseNumber(field.text, n)) {
        Beep(3);
        return false;
      }
      NumberOf(shape.value) = static_cast<int32_t>(n);
      // Brings the text into the form FieldText gives it, so a blank entry turns into " 0".
      field.text = DecimalText(n);
      break;
    }
    case Value::Aka: {
      const int id = ReferenceId(field.text);
      // An echomail area is always carried under one of the point's AKAs.
      if (id == 0) {
        Beep(3);
        return false;
      }
      w.akaId = static_cast<int16_t>(id);
      break;
    }
    case Value::Uplink:
      // Unlike the AKA, an uplink of 0 is accepted.
      w.uplinkId = static_cast<int16_t>(ReferenceId(field.text));
      break;
    case Value::AchtBit:
      w.achtBit = Yes(field.text) ? 'I' : ' ';
      // Whatever was typed, the field then reads J or N; an entry other than J or j counts as N.
      field.text = Yes(field.text) ? "J" : "N";
      break;
    case Value::RepLink:
      w.toRepLink = Yes(field.text) ? 'T' : 'F';
      field.text = Yes(field.text) ? "J" : "N";
      break;
  }
  ShowValue(field);
  return true;
}

// The reverse of TakeField: what is returned here must be readable there. An akaId of 3 gives "A
// 3", which ReferenceId turns back into a number.
std::string FieldText(Value v) {
  const CurrentAreaData& w = AreaEdit.work;
  switch (v) {
    case Value::Description:
      return std::string(TrimRight(w.description));
    case Value::Name:
      return std::string(TrimRight(w.name));
    case Value::Origin:
      return std::string(TrimRight(w.origin));
    case Value::Aka:
      return "A" + DecimalText(w.akaId);
    case Value::Uplink:
      return "L" + DecimalText(w.uplinkId);
    case Value::AchtBit:
      return UpperAscii(w.achtBit) == 'I' ? "J" : "N";
    case Value::RepLink:
      return UpperAscii(w.toRepLink) == 'T' ? "J" : "N";
    default:
      return DecimalText(NumberOf(v));
  }
}

// Reads the field texts from AreaEdit.work, which must be filled beforehand.
FormRecord AreaForm(bool echo) {
  FormRecord form;
  form.title = "Kenndaten der Area";
  form.top = 10, form.left = 6, form.bottom = 23, form.right = 69;
  form.labelCol = 8;
  form.separatorRow = 21;
  form.questionRow = 22;
  form.downStaysOnLast = true;
  for (const FieldSpec& s : kFields) {
    if (s.echoOnly && !echo) continue;
    FormField f;
    f.row = s.row, f.col = s.col, f.width = s.width, f.maxLength = s.width, f.type = s.type;
    f.text = FieldText(s.value);
    f.check = TakeField;
    form.fields.push_back(f);
  }
  return form;
}

void DrawAreaForm(const FormRecord& form, bool echo) {
  DrawFrame(form.top, form.left, form.bottom, form.right, form.title, 23, true);
  PrintAt(12, 8, "Bezeichnung der Area   :", 23);
  if (echo) {
    PrintAt(13, 8, "Kennung der Area       :", 23);
    PrintAt(17, 8, "Adresse für diese Area :"_cp, 23);
    PrintAt(18, 8, Config.LinkCount < 2 ? "Exportieren" : "Uplink", 23);
    // Printed apart because the two labels differ in length; column 31 lines it up with the other
    // colons.
    PrintAt(18, 31, ":", 23);
    PrintAt(20, 8, "Origin:", 23);
  }
  // Starting at column 23, the colons fall on columns 31 and 62, just left of the number fields.
  const std::string limits = "minimal :" + Repeat(' ', 22) + "maximal :";
  PrintAt(15, 8, "Anzahl", 23);
  PrintAt(15, 23, limits, 23);
  PrintAt(16, 8, "Alter", 23);
  PrintAt(16, 23, limits, 23);
  PrintAt(19, 8, "Umlaute zugelassen?    :", 23);
  PrintAt(19, 44, "Antwortverketten? :", 23);
  // 62 dashes fill columns 7 to 68 between the borders at 6 and 69.
  PrintAt(21, 6, "├"_cp + Repeat("─"_cp, 62) + "╢"_cp, 23);

  // The netmail area's description is shown, not edited.
  if (!echo) PrintAt(12, 33, FixedText(AreaEdit.work.description, 35), 15);
  for (const FormField& f : form.fields) ShowValue(f);
}

void ClipBoardWarning() {
  int textRow = 0, textCol = 0;
  const int box = MessageBox("A C H T U N G",
                             "|       Das ClipBoard darf nicht verändert werden.|||Drücken Sie "
                             "bitte eine beliebige Taste, um fortzufahren.||"_cp,
                             textRow, textCol);
  GetKey();
  SaveScreen(box, 0, 0, 0, 0);
}

}  // namespace

void EditAreaSettings() {
  if (AreaEdit.formOpen) return;
  // Tested before the flag is set, so this early return leaves the form free to open later.
  if (CurrentArea == 2) {
    ClipBoardWarning();
    return;
  }
  AreaEdit.formOpen = true;
  // Must come before the copy, which would otherwise hold the settings of the area loaded earlier.
  LoadArea(CurrentUser);
  AreaEdit.work = AreaInfo;
  const bool echo = CurrentArea != 1;

  // Reaches one row and two columns beyond the frame that DrawAreaForm draws; both have to move
  // together.
  HeldRegion window = HoldScreen(10, 6, 24, 71);
  HeldRegion bottomRow = HoldScreen(ScreenRows, 1, ScreenRows, ScreenCols);
  PrintAt(
      ScreenRows, 1,
      FixedText("Bitte editieren Sie nun die Daten dieser Area.", static_cast<size_t>(ScreenCols)),
      79);
  FormRecord form = AreaForm(echo);
  DrawAreaForm(form, echo);
  if (EditForm(form)) {
    AreaInfo = AreaEdit.work;
    NoticeNotSupported();
  }
  RestoreHeld(bottomRow);
  RestoreHeld(window);
  AreaEdit.formOpen = false;
}

void RunAreaList(const std::vector<std::string>& list, const std::vector<int32_t>& numbers,
                 int& top, int& current) {
  // The shorter length counts, so that each selectable entry has an area number.
  const int n = static_cast<int>(std::min(list.size(), numbers.size()));
  for (;;) {
    // The highlight stays on an entry of the list and in the window.
    current = std::clamp(current, 1, std::max(n, 1));
    // With entry 10 highlighted, the first visible one may be 4 to 10, which keeps the highlight
    // within the seven rows.
    top = std::clamp(top, std::max(current - kListHeight + 1, 1), current);
    // Set anew in each round, because PickList takes the permitted keys in this string and returns
    // the pressed one in it.
    std::string exits = "\r,0\x1b";
    PickList(12, 27, list, "", kListHeight, exits, top, current, 1);
    if (exits == "\x1b") return;
    if (exits == "\r") {
      if (n == 0) {
        Beep(4);
        continue;
      }
      const int32_t area = numbers[static_cast<size_t>(current - 1)];
      // An entry numbered 0 stands for no area, so Enter leaves CurrentArea as it is.
      if (area == 0) continue;
      CurrentArea = area;
      EditAreaSettings();
    } else if (exits == "," && n == 0) {
      // Only deleting needs an entry; the key "0" brings the notice on an empty list too.
      Beep(4);
    } else {
      NoticeNotSupported();
    }
  }
}

void EditAreas() {
  if (AreaEdit.listOpen) return;
  AreaEdit.listOpen = true;
  HeldRegion window = HoldScreen(9, 25, 20, 65);
  PrintAt(ScreenRows, 1,
          FixedText(" Anwählen mit [Enter], Löschen mit [ENTF], Erzeugen mit [EINFG], Ende mit "
                    "[ESC]"_cp,
                    static_cast<size_t>(ScreenCols)),
          79);
  DrawFrame(9, 25, 19, 63, "", 23, true);
  PrintAt(10, 27, "Auswahl einer Area", 23);
  PrintAt(11, 25, "├"_cp + Repeat("─"_cp, 37) + "╢"_cp, 23);

  std::vector<std::string> list;
  std::vector<int32_t> numbers;
  // Fills both lists in step: the entry at a position in one belongs to the number at the same
  // position in the other.
  GenAreaList(-11, CurrentUser, list, numbers);
  int top = 1, current = 1;
  RunAreaList(list, numbers, top, current);

  RestoreHeld(window);
  AreaEdit.listOpen = false;
}
