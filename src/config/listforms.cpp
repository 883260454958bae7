// What the link, network and AKA lists and their forms share.
#include "config/listforms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "config/addresses.h"
#include "config/config.h"
#include "config/lists.h"
#include "fido/address.h"
#include "fido/format.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "ui/form.h"
#include "ui/input.h"
#include "ui/windows.h"

// The lists and forms nest deeply (an area form, its AKA list, an AKA form,
// its link list, a link form, the domain question, the network list, a
// network form ...), deeper than the ten save slots of the window layer:
// while one of them is open, the window layer's HeldRegion keeps what it
// covers.

HeldRegion SaveBottomRow() {
  return HoldScreen(Console.rows, 1, Console.rows, Console.cols);
}

// ---------------------------------------------------------------- helpers

// What a fixed text field shows: never-filled zero bytes as blanks, no
// trailing blanks.
std::string Shown(std::string_view field) {
  std::string s(field);
  std::replace(s.begin(), s.end(), '\0', ' ');
  return std::string(TrimRight(s));
}

// Stores an edited text into a fixed field; an unchanged text leaves the
// field's bytes (zero bytes of a never-filled field included) alone.
void StoreFixed(std::string& field, const std::string& edited) {
  if (TrimRight(edited) != Shown(field)) field = FixedText(TrimRight(edited), field.size());
}

// A window with a text that waits for a key, as the refusals show.
void Refuse(std::string_view text) {
  Beep(2);
  int row = 0, col = 0;
  int handle = MessageBox("A C H T U N G", text, row, col);
  GetKey();
  SaveScreen(handle, 0, 0, 0, 0);
}

std::string Number3(int value) {
  std::string digits = std::to_string(std::clamp(value, 0, 999));
  return std::string(3 - digits.size(), '0') + digits;
}

std::string RightAligned3(int value) {
  std::string digits = std::to_string(value);
  return digits.size() >= 3 ? digits : std::string(3 - digits.size(), ' ') + digits;
}

std::string DomainOf(const NetworkRecord& n) {
  std::string d = n.Domain;
  std::replace(d.begin(), d.end(), '\0', ' ');
  return d;
}

size_t LinkIndexOf(int linkId) {
  for (size_t i = 0; i < LinkTotal(); ++i)
    if (Config.Links[i].LinkId == linkId) return i;
  return SIZE_MAX;
}
size_t AkaIndexOf(int akaId) {
  for (size_t i = 0; i < AkaTotal(); ++i)
    if (Config.Akas[i].AkaId == akaId) return i;
  return SIZE_MAX;
}
size_t NetworkIndexOf(int netId) {
  for (size_t i = 0; i < NetworkTotal(); ++i)
    if (Config.Networks[i].NetId == netId) return i;
  return SIZE_MAX;
}

// The point's address towards a link: the AKA its AkaRef names, else that of
// link 1.
void SetMainAka(LinkRecord& link, bool first) {
  if (link.AkaRef > 0) {
    size_t at = AkaIndexOf(link.AkaRef);
    if (at != SIZE_MAX) link.MainAka = Config.Akas[at].Address;
  } else if (link.AkaRef == 0 && !first && LinkTotal() > 0) {
    link.MainAka = Config.Links[0].MainAka;
  }
}

// Saves the configuration; when the file refuses the lists, Config goes back
// to what it was before.
bool SaveOrUndo(const ConfigRecord& before) {
  if (SaveConfig()) return true;
  Config = before;
  return false;
}

// ---------------------------------------------------------------- the list screens

namespace {

const std::string kHelpLine =
    " [ENTER] Auswählen │ [Alt][E] Edit │ [EINFG] Neu | [ENTF] Löschen | [ESC] Ende"_cp;

// Asks the delete question; true on " Ja ".
bool AskDelete(const ListLayout& layout) {
  int handle = SaveScreen(0, 16, 5, 23, 57);
  DrawFrame(16, 5, 22, 55, "A C H T U N G", 79, true);
  PrintAt(layout.askRow, layout.askCol, layout.question, 79);
  int choice = ChooseButton(YesNoLabels, 20, 23, 14, 79, 2, 2, nullptr);
  SaveScreen(handle, 0, 0, 0, 0);
  return choice == 1;
}

}  // namespace

int RunList(const ListKind& kind, int& position) {
  const ListLayout& l = kind.layout;
  const bool cursorShown = Console.cursorVisible;
  const int cursorRow = Console.cursorRow, cursorCol = Console.cursorCol;
  SetCursor(0);
  HeldRegion area = HoldScreen(l.saveTop, l.saveLeft, l.saveBottom, l.saveRight);
  HeldRegion bottom = SaveBottomRow();
  DrawFrame(8, l.frameLeft, l.frameBottom, l.frameRight, "", 23, true);
  kind.drawHeading();
  PrintAt(10, l.frameLeft,
          "├"_cp + Repeat("─"_cp, static_cast<size_t>(l.frameRight - l.frameLeft - 1)) + "╢"_cp,
          23);
  PrintAt(10, l.ruleTeeCol, "┬"_cp, 23);
  PrintAt(l.frameBottom, l.ruleTeeCol, "┴"_cp, 23);
  const int helpWidth = l.frameLeft == 26 ? std::min(80, Console.cols) : Console.cols;
  PrintAt(Console.rows, 1, FixedText(kHelpLine, static_cast<size_t>(std::max(helpWidth, 0))), 23);

  int current = std::max(position, 1);
  int top = std::max(current - 2, 1);
  int result = -1;
  for (;;) {
    std::vector<std::string> lines = kind.lines();
    // Each line as wide as the list, so that the highlight spans it.
    for (std::string& line : lines) line = FixedText(line, l.blank.size());
    const int n = static_cast<int>(lines.size());
    // The selection always lies inside the list.
    if (current > n) current = std::max(n, 1);
    if (current < 1) current = 1;
    if (top > current) top = current;
    if (current - top >= l.height) top = current - l.height + 1;
    if (top < 1) top = 1;
    std::string exits = std::string("\rE0,") + '\x1b';
    PickList(11, l.listCol, lines, l.blank, l.height, exits, top, current, 0);
    const char key = exits.empty() ? '\x1b' : exits[0];
    if (key == '\x1b') break;
    if ((key == '\r' || key == 'E' || key == ',') && n == 0) {
      Beep(2);
      continue;
    }
    const size_t index = static_cast<size_t>(current - 1);
    if (key == '\r') {
      result = kind.idAt(index);
      break;
    }
    if (key == 'E') {
      kind.edit(kind.idAt(index));
    } else if (key == '0') {
      size_t before = kind.count();
      kind.create();
      size_t after = kind.count();
      if (after > before || (!kind.growSelectsLast && static_cast<size_t>(current) > after)) {
        current = static_cast<int>(after);
        top = std::max(current - kind.growTopDistance, 1);
      }
    } else if (key == ',') {
      std::string blocker = kind.inUse(index);
      if (!blocker.empty()) {
        Refuse(blocker);
        continue;
      }
      if (AskDelete(l)) {
        ConfigRecord before = Config;
        kind.remove(index);
        if (SaveOrUndo(before) && current > static_cast<int>(kind.count())) {
          current = std::max(static_cast<int>(kind.count()), 1);
          if (top > 1) --top;
        }
      }
    }
  }
  RestoreHeld(bottom);
  RestoreHeld(area);
  Locate(cursorRow, cursorCol);
  SetCursor(cursorShown ? 1 : 0);
  position = current;
  return result;
}

// AKA and link lists share their look.
ListLayout AkaOrLinkLayout(std::string question, int askRow) {
  return ListLayout{8,
                    37,
                    16,
                    80,
                    15,
                    80,
                    37,
                    57,
                    39,
                    4,
                    Repeat(' ', 18) + "│"_cp + Repeat(' ', 21),
                    askRow,
                    10,
                    std::move(question)};
}

// ---------------------------------------------------------------- address fields

// What an address field takes, as the help row says it when it refuses one.
const std::string kAllowedAddress = "Zone:Netz/Node.Point@Domain, Zone ab 1, jede Zahl bis 32767";

// After an address field: the domain, then the 4D address. false edits the
// field again (the text keeps what was typed).
bool CheckAddressField(FormRecord& form, int index, int result) {
  FormField& field = form.fields[static_cast<size_t>(index)];
  if (result == 27) return true;  // the form is left; nothing to read
  std::string text(TrimRight(field.text));
  int netId = NetIdOfAddressText(text);
  if (netId == -1) return false;
  // Numbers the record's 16 bits cannot hold are refused, not shortened.
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (v <= INT16_MAX) v = v * 10 + (text[i] - '0');
      ++i;
    }
    if (v > INT16_MAX) {
      Beep(2);
      ShowAllowed(kAllowedAddress);
      return false;
    }
  }
  std::string status = text;
  int16_t zone = 0, net = 0, node = 0, point = 0;
  const std::string translated = ParseAddressStrict(status, zone, net, node, point);
  if (!translated.empty()) WarningBox("(SYS) Adresse korrekt übersetzt? |"_cp + translated + "|");
  // Zone 0 and numbers the 16 bits of the record cannot hold are refused.
  if (!status.empty() || zone < 1 || net < 0 || node < 0 || point < 0) {
    Beep(2);
    ShowAllowed(kAllowedAddress);
    return false;
  }
  StoredAddress& a = *ListEditing.editedAddress;
  a = StoredAddress{static_cast<int16_t>(netId), zone, net, node, point};
  field.text = std::string(TrimRight(AddressWithDomain(a.NetId, a.Zone, a.Net, a.Node, a.Point)));
  PrintAt(field.row, field.col, FormFieldShown(field), field.attr);
  return true;
}

// The form's question row and label column as the form protocol wants them.
FormRecord BaseForm(std::string title, int top, int left, int bottom, int right, int saveBottom,
                    int saveRight, int labelCol, int separatorRow, int questionRow, int blank,
                    bool downStays) {
  FormRecord form;
  form.title = std::move(title);
  form.top = top;
  form.left = left;
  form.bottom = bottom;
  form.right = right;
  form.saveBottom = saveBottom;
  form.saveRight = saveRight;
  form.labelCol = labelCol;
  form.separatorRow = separatorRow;
  form.questionRow = questionRow;
  form.questionBlank = blank;
  form.downStaysOnLast = downStays;
  return form;
}

FormField Field(int row, int col, std::string text, int width, int maxLength, int type) {
  FormField f;
  f.row = row;
  f.col = col;
  f.text = std::move(text);
  f.width = width;
  f.maxLength = maxLength;
  f.type = type;
  return f;
}

// Runs a form whose saved region is kept outside the save slots; true on " Speichern ".
bool RunParkedForm(FormRecord& form, const std::function<void()>& drawExtra,
                   const std::function<bool()>& store) {
  HeldRegion area = HoldSlot(OpenForm(form));
  drawExtra();
  bool saved = false;
  while (EditForm(form)) {
    if (store()) {
      saved = true;
      break;
    }
    // The record could not be stored: the fields are edited again.
    PrintAt(form.questionRow, form.labelCol,
            Repeat(' ', static_cast<size_t>(std::max(form.questionBlank, 0))), 23);
  }
  RestoreHeld(area);
  return saved;
}

// A typed number of a numeric field; false when the text is no number of
// at most max.
bool NumberOf(std::string_view text, int max, int& value) {
  std::string_view t = TrimLeft(TrimRight(text));
  if (t.empty() || t.size() > 5) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  long long v = DecimalValue(t);
  if (v > max) return false;
  value = static_cast<int>(v);
  return true;
}

// The patterns of a routing text: separated by one or more blanks.
std::vector<std::string_view> Patterns(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = 0;
  for (;;) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}
