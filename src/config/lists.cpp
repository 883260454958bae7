// The link, network and AKA lists and their forms.
#include "config/lists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "config/addresses.h"
#include "config/config.h"
#include "fido/address.h"
#include "fido/format.h"
#include "fido/routekey.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "ui/form.h"
#include "ui/input.h"
#include "ui/windows.h"

ListsState ListEditing;

namespace {

// ---------------------------------------------------------------- saved areas
//
// The lists and forms nest deeply (an area form, its AKA list, an AKA form,
// its link list, a link form, the domain question, the network list, a
// network form ...), deeper than the ten save slots of the window layer.
// While one of them is open, the region it saved is kept here instead of in
// a slot, and put back into a free slot only to be restored.
struct ParkedArea {
  SaveSlot slot;
};

ParkedArea Park(int handle) {
  ParkedArea parked{SaveSlots[static_cast<size_t>(handle - 1)]};
  SaveSlots[static_cast<size_t>(handle - 1)] = SaveSlot{};
  return parked;
}

ParkedArea SaveArea(int top, int left, int bottom, int right) {
  return Park(SaveScreen(0, top, left, bottom, right));
}

ParkedArea SaveBottomRow() {
  return SaveArea(Console.rows, 1, Console.rows, Console.cols);
}

void Restore(ParkedArea& parked) {
  if (parked.slot.top == 0) return;
  auto free = std::find_if(SaveSlots.begin(), SaveSlots.end(),
                           [](const SaveSlot& s) { return s.top == 0; });
  if (free == SaveSlots.end()) Fatal("FEHLER: Zu wenig Platz in SaveScreen.");
  *free = std::move(parked.slot);
  parked.slot = SaveSlot{};
  SaveScreen(static_cast<int>(free - SaveSlots.begin()) + 1, 0, 0, 0, 0);
}

// Sets a flag for the lifetime of a form, also when the program ends inside.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
};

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

template <typename Record, typename Id>
int16_t SmallestFreeId(const std::vector<Record>& list, size_t count, Id id) {
  std::set<int> used;
  for (size_t i = 0; i < count; ++i) used.insert(id(list[i]));
  int16_t n = 1;
  while (used.count(n) != 0) ++n;
  return n;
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

struct ListLayout {
  int saveTop, saveLeft, saveBottom, saveRight;
  int frameBottom, frameRight;
  int frameLeft;
  int ruleTeeCol;  // column of "┬" and "┴"
  int listCol, height;
  std::string blank;
  int askRow, askCol;
  std::string question;
};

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

struct ListKind {
  ListLayout layout;
  void (*drawHeading)();
  std::vector<std::string> (*lines)();
  size_t (*count)();
  int (*idAt)(size_t index);
  void (*edit)(int id);  // Alt+E
  void (*create)();      // Ins
  std::string (*inUse)(size_t index);
  void (*remove)(size_t index);
  bool growSelectsLast;  // Ins: a grown list selects its new last line
  int growTopDistance;   // first visible line this far above it
};

int RunList(const ListKind& kind, int& position) {
  const ListLayout& l = kind.layout;
  const bool cursorShown = Console.cursorVisible;
  const int cursorRow = Console.cursorRow, cursorCol = Console.cursorCol;
  SetCursor(0);
  ParkedArea area = SaveArea(l.saveTop, l.saveLeft, l.saveBottom, l.saveRight);
  ParkedArea bottom = SaveBottomRow();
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
  Restore(bottom);
  Restore(area);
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

std::vector<std::string> AkaLines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < AkaTotal(); ++i) {
    const AkaRecord& a = Config.Akas[i];
    lines.push_back(FixedText(LinkOrAkaText(0, a.AkaId) + Repeat(' ', 10), 17) + " │ "_cp +
                    Shown(a.Comment));
  }
  return lines;
}

std::vector<std::string> LinkLines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < LinkTotal(); ++i) {
    const LinkRecord& k = Config.Links[i];
    lines.push_back(FixedText(LinkOrAkaText(1, k.LinkId) + Repeat(' ', 10), 17) + " │ "_cp +
                    Shown(k.SystemName).substr(0, 20));
  }
  return lines;
}

std::vector<std::string> NetworkLines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < NetworkTotal(); ++i) {
    const NetworkRecord& n = Config.Networks[i];
    lines.push_back(Number3(n.ZoneFrom) + "-" + Number3(n.ZoneTo) + " @" +
                    FixedText(DomainOf(n), 16) + " │ "_cp + Shown(n.Name).substr(0, 20));
  }
  return lines;
}

void RemoveAka(size_t index) {
  Config.Akas.erase(Config.Akas.begin() + static_cast<long>(index));
  --Config.AkaCount;
}
void RemoveLink(size_t index) {
  const long at = static_cast<long>(index);
  Config.Links.erase(Config.Links.begin() + at);
  if (index < Config.LinkPhone.size()) Config.LinkPhone.erase(Config.LinkPhone.begin() + at);
  if (index < Config.LinkRouting.size()) Config.LinkRouting.erase(Config.LinkRouting.begin() + at);
  --Config.LinkCount;
  ++LinkAkaChanges;
}
void RemoveNetwork(size_t index) {
  Config.Networks.erase(Config.Networks.begin() + static_cast<long>(index));
  --Config.NetworkCount;
}

const ListKind kAkaList{
    AkaOrLinkLayout("Wollen Sie diese AKA wirklich löschen?"_cp, 19),
    [] {
      PrintAt(9, 39, "AKA", 23);
      PrintAt(9, 59, "Kommentar", 23);
    },
    AkaLines,
    AkaTotal,
    [](size_t i) { return static_cast<int>(Config.Akas[i].AkaId); },
    [](int id) { AkaForm(id, ""); },
    [] { AkaForm(0, ""); },
    AkaInUse,
    RemoveAka,
    true,
    2,
};

const ListKind kLinkList{
    AkaOrLinkLayout("Wollen Sie diesen LINK wirklich löschen?"_cp, 18),
    [] {
      PrintAt(9, 39, "Link", 23);
      PrintAt(9, 59, "System", 23);
    },
    LinkLines,
    LinkTotal,
    [](size_t i) { return static_cast<int>(Config.Links[i].LinkId); },
    [](int id) { LinkForm(id); },
    [] { LinkForm(0); },
    LinkInUse,
    RemoveLink,
    false,
    3,
};

const ListKind kNetworkList{
    ListLayout{8, 26, 17, 79, 16, 77, 26, 54, 28, 5, Repeat(' ', 26) + "│"_cp + Repeat(' ', 21), 18,
               10, "Wollen Sie dieses Netz wirklich löschen?"_cp},
    [] { PrintAt(9, 28, "Zone     Domain             Kommentar", 23); },
    NetworkLines,
    NetworkTotal,
    [](size_t i) { return static_cast<int>(Config.Networks[i].NetId); },
    [](int id) { NetworkForm(id, "", 0); },
    [] { NetworkForm(0, "", 0); },
    NetworkInUse,
    RemoveNetwork,
    true,
    2,
};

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
  ParkedArea area = Park(OpenForm(form));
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
  Restore(area);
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

// Description of the first area (above 2) whose own address only this AKA
// carries: LoadArea would find no AKA for it once the AKA is gone. Empty when
// none, or when the area table has not been read at start-up.
std::string AreaNeedingAka(size_t index) {
  const StoredAddress& own = Config.Akas[index].Address;
  auto same4D = [&](const StoredAddress& a) {
    return a.Zone == own.Zone && a.Net == own.Net && a.Node == own.Node && a.Point == own.Point;
  };
  for (size_t i = 0; i < AkaTotal(); ++i)
    if (i != index && Config.Akas[i].AkaId != 0 && same4D(Config.Akas[i].Address)) return "";
  if (AreabaseTable.recordCount <= 2) return "";
  AreaFilesOpened opened = OpenAreaFiles();
  std::string found;
  for (int32_t area = 3; area <= AreabaseTable.recordCount && found.empty(); ++area) {
    std::string record = ReadAreaRecord(area);
    if (RecordDeleted(record)) continue;
    auto number = [&](std::string_view field) {
      return static_cast<int16_t>(NumericValue(FieldText(AreabaseTable, record, field)));
    };
    StoredAddress a{0, number("PZONE"), number("PNET"), number("PNODE"), number("PPOINT")};
    if (same4D(a)) found = Shown(FieldText(AreabaseTable, record, "AREADESC"));
  }
  CloseAreaFiles(opened);
  return found;
}


}  // namespace

// ---------------------------------------------------------------- the address field's hooks

std::string AddressFieldText(bool link, int id) {
  return LinkOrAkaText(link ? 1 : 0, id);
}
int AddressFieldLookUp(bool link, std::string_view text) {
  return FindByAddressText(link ? 1 : 0, text);
}
int AddressFieldChoose(bool link, int startOn) {
  int& position = link ? ListPosition.link : ListPosition.aka;
  if (startOn != 0) position = startOn;
  return link ? LinkList(position) : AkaList(position);
}
int AddressFieldNewAka(std::string_view address) {
  AkaForm(0, address);
  return static_cast<int>(AkaTotal());
}

// ---------------------------------------------------------------- texts and lookups

std::string AddressWithDomain(int netId, int zone, int net, int node, int point) {
  return FormatAddress(zone, net, node, point) + DomainSuffix(netId);
}

std::string LinkOrAkaText(int kind, int id) {
  if (id == 0) return "<default>";
  const StoredAddress& a =
      kind != 0 ? Config.Links[static_cast<size_t>(FindLink(static_cast<int16_t>(id)) - 1)].Address
                : Config.Akas[FindAka(id)].Address;
  return AddressWithDomain(a.NetId, a.Zone, a.Net, a.Node, a.Point);
}

int NetIdOfAddressText(std::string& text) {
  size_t at = text.find('@');
  if (at == std::string::npos) return 0;
  std::string domain = text.substr(at + 1);
  int16_t zone = static_cast<int16_t>(std::clamp<long long>(DecimalValue(text), -32768, 32767));
  int16_t netId = NetIdOfDomain(domain, zone);
  if (netId != -1) text.resize(at);
  return netId;
}

int16_t NetIdOfDomain(std::string_view domain, int16_t zone) {
  const std::string wanted = FixedText(domain, 32);
  for (size_t i = 0; i < NetworkTotal(); ++i)
    if (DomainOf(Config.Networks[i]) == wanted) return Config.Networks[i].NetId;

  std::string text = "|Die eingegebene Domain|  " + std::string(domain.substr(0, 60)) + "|" +
                     "wurde bisher noch nicht verwendet.||" + "Möchten sie das Netz als|"_cp +
                     "  * als NEUES Netz speichern,|" + "  * nochmals BEARBEITEN oder|" +
                     "  * aus den bereits verwendeten|" + "    Netzen neu AUSWÄHLEN ?||"_cp;
  int row = 0, col = 0;
  int handle = MessageBox("Unbekannte Domain", text, row, col);
  int choice = ChooseButton({" Neu ", " Bearbeiten ", " Auswählen "_cp}, row + 11, col + 1, 15, 79,
                            3, 2, nullptr);
  SaveScreen(handle, 0, 0, 0, 0);
  if (choice == 1) {
    size_t before = NetworkTotal();
    NetworkForm(0, domain, zone);
    if (NetworkTotal() > before) return Config.Networks[NetworkTotal() - 1].NetId;
    choice = 3;
  }
  if (choice == 3) {
    int picked = NetworkList(ListPosition.network);
    if (picked != -1) return static_cast<int16_t>(picked);
  }
  return -1;
}

int FindByAddressText(int kind, std::string_view text) {
  if (TrimLeft(TrimRight(text)).empty()) return 0;
  int16_t netId = 0, zone = 0, net = 0, node = 0, point = 0;
  ParseAddressLoose(text, netId, zone, net, node, point);
  auto same = [&](const StoredAddress& a) {
    return a.Zone == zone && a.Net == net && a.Node == node && a.Point == point &&
           (a.NetId == netId || a.NetId == 0);
  };
  if (kind != 0) {
    for (size_t i = 0; i < LinkTotal(); ++i)
      if (same(Config.Links[i].Address)) return Config.Links[i].LinkId;
  } else {
    for (size_t i = 0; i < AkaTotal(); ++i)
      if (same(Config.Akas[i].Address)) return Config.Akas[i].AkaId;
  }
  return 0;
}

// ---------------------------------------------------------------- refusals

std::string RoutingTextProblem(std::string_view text, size_t own) {
  // What the other links already route is taken as it stands.
  std::set<std::string> keys;
  bool star = false;
  for (size_t i = 0; i < LinkTotal() && i < Config.LinkRouting.size(); ++i) {
    if (i == own) continue;
    for (std::string_view pattern : Patterns(Config.LinkRouting[i])) {
      std::string key;
      if (pattern == "*")
        star = true;
      else if (pattern.find(':') != std::string_view::npos && PatternKey(pattern, key))
        keys.insert(key);
    }
  }
  for (std::string_view pattern : Patterns(text)) {
    const std::string shown = "|Das Routing-Muster|  " + std::string(pattern.substr(0, 60)) + "|";
    std::string key;
    if (pattern == "*") {
      if (star) return shown + "ist schon als Default-Route vergeben.|";
      star = true;
    } else if (pattern.find(':') == std::string_view::npos || !PatternKey(pattern, key)) {
      return shown + "ist ungültig.|"_cp;
    } else if (!keys.insert(key).second) {
      return shown + "ist doppelt angegeben.|";
    }
  }
  return "";
}

std::string LinkInUse(size_t index) {
  if (LinkTotal() <= 1) return "|Der letzte Link kann nicht|gelöscht werden.|"_cp;
  const int id = Config.Links[index].LinkId;
  if (AkaFormOpen && ListEditing.pending.akaUplink == id)
    return "|Dieser Link ist Uplink der AKA,|die gerade bearbeitet wird.|"_cp;
  for (size_t i = 0; i < AkaTotal(); ++i) {
    const AkaRecord& a = Config.Akas[i];
    if (a.UplinkId == id)
      return "|Dieser Link ist noch Uplink der AKA|  "_cp +
             AddressWithDomain(a.Address.NetId, a.Address.Zone, a.Address.Net, a.Address.Node,
                               a.Address.Point) +
             "|und kann nicht gelöscht werden.|"_cp;
  }
  return "";
}

std::string AkaInUse(size_t index) {
  const int id = Config.Akas[index].AkaId;
  if (LinkFormOpen && ListEditing.pending.linkAkaRef == id)
    return "|Diese AKA ist Main-AKA des Links,|der gerade bearbeitet wird.|"_cp;
  for (size_t i = 0; i < LinkTotal(); ++i) {
    const LinkRecord& k = Config.Links[i];
    if (k.AkaRef == id)
      return "|Diese AKA ist noch Main-AKA des Links|  "_cp + Shown(k.SystemName).substr(0, 32) +
             "|und kann nicht gelöscht werden.|"_cp;
  }
  if (std::string area = AreaNeedingAka(index); !area.empty())
    return "|Diese AKA ist noch Adresse der Area|  "_cp + area.substr(0, 40) +
           "|und kann nicht gelöscht werden.|"_cp;
  return "";
}

std::string NetworkInUse(size_t index) {
  const int id = Config.Networks[index].NetId;
  for (const StoredAddress* open : {ListEditing.pending.akaAddress, ListEditing.pending.linkAddress})
    if (open != nullptr && open->NetId == id)
      return "|Dieses Netz gehört zu der Adresse,|die gerade bearbeitet wird.|"_cp;
  for (size_t i = 0; i < LinkTotal(); ++i) {
    const LinkRecord& k = Config.Links[i];
    if (k.Address.NetId == id || k.MainAka.NetId == id)
      return "|Dieses Netz ist noch Netz des Links|  "_cp + Shown(k.SystemName).substr(0, 32) +
             "|und kann nicht gelöscht werden.|"_cp;
  }
  for (size_t i = 0; i < AkaTotal(); ++i) {
    const AkaRecord& a = Config.Akas[i];
    if (a.Address.NetId == id)
      return "|Dieses Netz ist noch Netz der AKA|  "_cp +
             FormatAddress(a.Address.Zone, a.Address.Net, a.Address.Node, a.Address.Point) +
             "|und kann nicht gelöscht werden.|"_cp;
  }
  return "";
}

// ---------------------------------------------------------------- lists

int AkaList(int& position) {
  if (AkaFormOpen) return -1;
  return RunList(kAkaList, position);
}
int LinkList(int& position) {
  if (LinkFormOpen) return -1;
  return RunList(kLinkList, position);
}
int NetworkList(int& position) {
  if (NetworkFormOpen) return -1;
  return RunList(kNetworkList, position);
}

// ---------------------------------------------------------------- forms

void AkaForm(int akaId, std::string_view startText) {
  if (AkaFormOpen) {
    Beep(2);
    return;
  }
  FlagGuard open(AkaFormOpen);
  const size_t at = akaId != 0 ? AkaIndexOf(akaId) : SIZE_MAX;
  AkaRecord work;
  if (at != SIZE_MAX) {
    work = Config.Akas[at];
  } else {
    work.Comment = FixedText("Neu", 20);
  }

  ParkedArea bottom = SaveBottomRow();
  PrintAt(Console.rows, 1,
          FixedText(" Bitte editieren Sie nun die AKA-Adresse.", static_cast<size_t>(Console.cols)),
          79);
  FormRecord form = BaseForm("AKA-Adresse", 13, 21, 20, 78, 21, 80, 23, 18, 19, 50, true);
  const StoredAddress& a = work.Address;
  std::string address =
      !startText.empty()
          ? std::string(startText)
          : std::string(TrimRight(AddressWithDomain(a.NetId, a.Zone, a.Net, a.Node, a.Point)));
  form.fields.push_back(Field(15, 34, address, 40, 50, 8));
  form.fields.back().label = "Adresse  :";
  form.fields.back().check = CheckAddressField;
  form.fields.push_back(Field(16, 34, Shown(work.Comment), 20, 20, 1));
  form.fields.back().label = "Kommentar:";
  form.fields.push_back(Field(17, 34, "L " + std::to_string(work.UplinkId), 40, 50, 9));
  form.fields.back().label = "Uplink   :";
  form.fields.back().check = [](FormRecord& f, int index, int) {
    ListEditing.pending.akaUplink = ReferenceId(f.fields[static_cast<size_t>(index)].text);
    return true;
  };

  StoredAddress* outer = ListEditing.editedAddress;
  ListEditing.editedAddress = &work.Address;
  ListEditing.pending.akaUplink = work.UplinkId;
  ListEditing.pending.akaAddress = &work.Address;
  bool stored = RunParkedForm(
      form, [] {},
      [&]() -> bool {
        StoreFixed(work.Comment, form.fields[1].text);
        work.UplinkId = static_cast<int16_t>(ReferenceId(form.fields[2].text));
        ConfigRecord before = Config;
        if (at != SIZE_MAX) {
          Config.Akas[at] = work;
        } else {
          work.AkaId =
              SmallestFreeId(Config.Akas, AkaTotal(), [](const AkaRecord& r) { return r.AkaId; });
          Config.Akas.resize(AkaTotal());
          Config.Akas.push_back(work);
          ++Config.AkaCount;
        }
        // The links that name this AKA use its address towards their systems.
        for (size_t i = 0; i < LinkTotal(); ++i)
          if (Config.Links[i].AkaRef == work.AkaId) Config.Links[i].MainAka = work.Address;
        ++LinkAkaChanges;
        return SaveOrUndo(before);
      });
  (void)stored;
  ListEditing.pending.akaUplink = 0;
  ListEditing.pending.akaAddress = nullptr;
  ListEditing.editedAddress = outer;
  Restore(bottom);
}

void LinkForm(int linkId) {
  if (LinkFormOpen) {
    Beep(2);
    return;
  }
  FlagGuard open(LinkFormOpen);
  if (linkId == 0 && Config.LinkCount > kLinkLimit - 1) {
    Beep(2);
    int row = 0, col = 0;
    int handle = MessageBox("A C H T U N G",
                            "Es können nur maximal 1600 Links|definiert werden."_cp, row, col);
    GetKey();
    SaveScreen(handle, 0, 0, 0, 0);
    return;
  }
  const size_t at = linkId != 0 ? LinkIndexOf(linkId) : SIZE_MAX;
  LinkRecord work;
  std::string phone, routing;
  if (at != SIZE_MAX) {
    work = Config.Links[at];
    if (at < Config.LinkPhone.size()) phone = Config.LinkPhone[at];
    if (at < Config.LinkRouting.size()) routing = Config.LinkRouting[at];
  } else {
    work.SystemName = FixedText("Neu", 32);
  }

  FormRecord form = BaseForm("Links", 9, 2, 19, 58, 20, 60, 4, 17, 18, 53, false);
  form.colonCol = 23;
  const StoredAddress& a = work.Address;
  form.fields.push_back(Field(11, 25, Shown(work.SystemName), 32, 32, 1));
  form.fields.back().label = "Angerufenes System";
  form.fields.push_back(Field(12, 25, phone, 32, 140, 12));
  form.fields.back().label = "  Telefonnummer";
  form.fields.push_back(Field(
      13, 25, std::string(TrimRight(AddressWithDomain(a.NetId, a.Zone, a.Net, a.Node, a.Point))),
      32, 32, 8));
  form.fields.back().label = "  Adresse";
  form.fields.back().check = CheckAddressField;
  form.fields.push_back(Field(14, 25, "A " + std::to_string(work.AkaRef), 32, 32, 9));
  form.fields.back().label = "Ihre Main-AKA";
  // The whole fixed field, as the point form shows it: one asterisk for
  // each of its eight characters, whatever the password's length.
  form.fields.push_back(Field(15, 25, work.SessionPassword, 8, 8, 13));
  form.fields.back().label = "Session-Password";
  form.fields.back().masked = true;
  form.fields.push_back(Field(16, 25, routing, 32, 200, 1));
  form.fields.back().label = "Routing-Override";
  form.fields.back().check = [](FormRecord& f, int index, int result) {
    if (result == 27) return true;
    FormField& field = f.fields[static_cast<size_t>(index)];
    std::string problem = RoutingTextProblem(field.text, ListEditing.editedLinkIndex);
    if (problem.empty()) return true;
    Refuse(problem);
    ShowAllowed("durch Blanks getrennte Muster wie 2:* 2:240/* 2:240/5853.* oder *");
    return false;
  };
  // AkaRef: the AKA field answers without its letter; keep it an AKA reference.
  form.fields[3].check = [](FormRecord& f, int index, int) {
    FormField& field = f.fields[static_cast<size_t>(index)];
    field.text = "A " + std::to_string(ReferenceId(field.text));
    ListEditing.pending.linkAkaRef = ReferenceId(field.text);
    return true;
  };

  StoredAddress* outer = ListEditing.editedAddress;
  ListEditing.editedAddress = &work.Address;
  const size_t outerIndex = ListEditing.editedLinkIndex;
  ListEditing.editedLinkIndex = at;
  ListEditing.pending.linkAkaRef = work.AkaRef;
  ListEditing.pending.linkAddress = &work.Address;
  RunParkedForm(
      form,
      [&] {
        PrintAt(15, 36, "Komprimierung :", 23);
        PrintAt(15, 52, std::to_string(work.Compression), 8);
      },
      [&]() -> bool {
        StoreFixed(work.SystemName, form.fields[0].text);
        StoreFixed(work.SessionPassword, form.fields[4].text);
        work.AkaRef = static_cast<int16_t>(ReferenceId(form.fields[3].text));
        ConfigRecord before = Config;
        size_t place = at;
        if (place == SIZE_MAX) {
          work.LinkId = SmallestFreeId(Config.Links, LinkTotal(),
                                       [](const LinkRecord& r) { return r.LinkId; });
          place = LinkTotal();
          Config.Links.resize(place);
          Config.LinkPhone.resize(place);
          Config.LinkRouting.resize(place);
          Config.Links.push_back(work);
          Config.LinkPhone.emplace_back();
          Config.LinkRouting.emplace_back();
          ++Config.LinkCount;
        }
        SetMainAka(work, place == 0);
        Config.Links[place] = work;
        Config.LinkPhone[place] = std::string(TrimRight(form.fields[1].text));
        Config.LinkRouting[place] = std::string(TrimRight(form.fields[5].text));
        ++LinkAkaChanges;
        return SaveOrUndo(before);
      });
  ListEditing.pending.linkAkaRef = 0;
  ListEditing.pending.linkAddress = nullptr;
  ListEditing.editedLinkIndex = outerIndex;
  ListEditing.editedAddress = outer;
}

void NetworkForm(int netId, std::string_view domain, int zone) {
  if (NetworkFormOpen) {
    Beep(2);
    return;
  }
  FlagGuard open(NetworkFormOpen);
  const size_t at = NetworkIndexOf(netId);
  NetworkRecord work;
  if (at != SIZE_MAX) {
    work = Config.Networks[at];
  } else {
    work.Name = FixedText("Neu", 32);
    work.ZoneFrom = work.ZoneTo = 1;
  }
  if (!domain.empty()) {
    work.Domain = FixedText(domain, 32);
    work.ZoneFrom = work.ZoneTo = static_cast<int16_t>(zone);
  }

  ParkedArea bottom = SaveBottomRow();
  PrintAt(
      Console.rows, 1,
      FixedText(" Hinweis: Die Domain ist casesensitiv => groß- und KLEIN-Schreibung beachten."_cp,
                static_cast<size_t>(Console.cols)),
      79);
  FormRecord form = BaseForm("Daten verfügbarer Fido-kompatibler-Netzwerke"_cp, 14, 6, 22, 64, 23,
                             66, 8, 20, 21, 55, true);
  form.fields.push_back(Field(15, 31, Shown(work.Name), 32, 32, 1));
  form.fields.push_back(Field(16, 31, Shown(work.Domain), 32, 32, 1));
  form.fields.push_back(Field(17, 31, RightAligned3(work.ZoneFrom), 3, 3, 10));
  form.fields.push_back(Field(17, 37, RightAligned3(work.ZoneTo), 3, 3, 10));
  form.fields.push_back(Field(18, 31, Shown(work.OutboundDir), 8, 8, 10));
  form.fields.push_back(Field(19, 31, Shown(work.NodelistName), 8, 8, 10));
  // The zone fields keep ZoneFrom <= ZoneTo, each moving the other along.
  auto zoneCheck = [](FormRecord& f, int index, int result) {
    if (result == 27) return true;
    FormField& from = f.fields[2];
    FormField& to = f.fields[3];
    FormField& field = f.fields[static_cast<size_t>(index)];
    int value = 0;
    if (!NumberOf(field.text, 999, value)) {
      Beep(2);
      ShowAllowed("0 bis 999");
      return false;
    }
    field.text = RightAligned3(value);
    int other = 0;
    FormField& otherField = index == 2 ? to : from;
    if (NumberOf(otherField.text, 999, other) && (index == 2 ? other < value : other > value)) {
      otherField.text = RightAligned3(value);
      PrintAt(otherField.row, otherField.col, FormFieldShown(otherField), 15);
    }
    PrintAt(field.row, field.col, FormFieldShown(field), 15);
    return true;
  };
  form.fields[2].check = zoneCheck;
  form.fields[3].check = zoneCheck;

  RunParkedForm(
      form,
      [&] {
        PrintAt(15, 8, "Netzwerk-Name  ", 23);
        PrintAt(16, 8, "Netzwerk-Domain", 23);
        PrintAt(17, 8, "Zonen-Bereich", 23);
        PrintAt(18, 8, "Outbound-Verzeichnis :", 23);
        PrintAt(19, 8, "V7-Nodelist-Name", 23);
        PrintAt(15, 29, ":", 23);
        PrintAt(19, 29, ":", 23);
        PrintAt(16, 29, ":@", 23);
        PrintAt(17, 29, ":     -", 23);
        // the values stand inside the labels' row
        for (const FormField& field : form.fields)
          PrintAt(field.row, field.col, FormFieldShown(field), 15);
        SetColor(7);
      },
      [&]() -> bool {
        StoreFixed(work.Name, form.fields[0].text);
        StoreFixed(work.Domain, form.fields[1].text);
        work.ZoneFrom = static_cast<int16_t>(DecimalValue(TrimLeft(form.fields[2].text)));
        work.ZoneTo = static_cast<int16_t>(DecimalValue(TrimLeft(form.fields[3].text)));
        StoreFixed(work.OutboundDir, form.fields[4].text);
        StoreFixed(work.NodelistName, form.fields[5].text);
        ConfigRecord before = Config;
        if (at != SIZE_MAX) {
          Config.Networks[at] = work;
        } else {
          work.NetId = SmallestFreeId(Config.Networks, NetworkTotal(),
                                      [](const NetworkRecord& r) { return r.NetId; });
          Config.Networks.resize(NetworkTotal());
          Config.Networks.push_back(work);
          ++Config.NetworkCount;
        }
        return SaveOrUndo(before);
      });
  Restore(bottom);
}

// ---------------------------------------------------------------- menu actions

void RunLinkMenu() {
  for (int id; (id = LinkList(ListPosition.link)) != -1;) LinkForm(id);
}
void RunAkaMenu() {
  for (int id; (id = AkaList(ListPosition.aka)) != -1;) AkaForm(id, "");
}
void RunNetworkMenu() {
  for (int id; (id = NetworkList(ListPosition.network)) != -1;) NetworkForm(id, "", 0);
}

void ResetLists() {
  ListEditing = ListsState{};
}
