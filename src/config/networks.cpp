// The network list, the network form and the question about an unknown domain.
#include "config/lists.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/addresses.h"
#include "config/config.h"
#include "config/listforms.h"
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

namespace {

// Builds one line per network in record order, so a line's place is also its index in
// Config.Networks. The column bar falls 26 places in (3 + 1 + 3 for the zones, 2 for " @", 16 for
// the domain, 1 blank), which is where the layout's blank line and the frame's tees have it.
std::vector<std::string> NetworkLines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < NetworkTotal(); ++i) {
    const NetworkRecord& n = Config.Networks[i];
    lines.push_back(Number3(n.ZoneFrom) + "-" + Number3(n.ZoneTo) + " @" +
                    FixedText(DomainOf(n), 16) + " │ "_cp + Shown(n.Name).substr(0, 20));
  }
  return lines;
}

// NetworkCount is kept beside the vector, so both must shrink together. RunList asks NetworkInUse
// first and puts the old Config back when saving fails.
void RemoveNetwork(size_t index) {
  Config.Networks.erase(Config.Networks.begin() + static_cast<long>(index));
  --Config.NetworkCount;
}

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

}  // namespace

int16_t NetIdOfDomain(std::string_view domain, int16_t zone) {
  // Padded to the field's 32 characters, because DomainOf returns the whole field with its
  // trailing blanks.
  const std::string wanted = FixedText(domain, 32);
  for (size_t i = 0; i < NetworkTotal(); ++i)
    if (DomainOf(Config.Networks[i]) == wanted) return Config.Networks[i].NetId;

  std::string text = "|Die eingegebene Domain|  " + std::string(domain.substr(0, 60)) + "|" +
                     "wurde bisher noch nicht verwendet.||" + "Möchten sie das Netz als|"_cp +
                     "  * als NEUES Netz speichern,|" + "  * nochmals BEARBEITEN oder|" +
                     "  * aus den bereits verwendeten|" + "    Netzen neu AUSWÄHLEN ?||"_cp;
  int row = 0, col = 0;
  int handle = MessageBox("Unbekannte Domain", text, row, col);
  // The buttons are placed relative to the row and col that MessageBox hands back, so the window
  // has to be drawn first.
  int choice = ChooseButton({" Neu ", " Bearbeiten ", " Auswählen "_cp}, row + 11, col + 1, 15, 79,
                            3, 2, nullptr);
  SaveScreen(handle, 0, 0, 0, 0);
  if (choice == 1) {
    // NetworkForm returns nothing, so a grown count is the sign that the network was saved. New
    // records are appended, which makes the last one the new one.
    size_t before = NetworkTotal();
    NetworkForm(0, domain, zone);
    if (NetworkTotal() > before) return Config.Networks[NetworkTotal() - 1].NetId;
    // A form left without saving leads on to the list of known networks.
    choice = 3;
  }
  if (choice == 3) {
    int picked = NetworkList(ListPosition.network);
    if (picked != -1) return static_cast<int16_t>(picked);
  }
  return -1;
}

std::string NetworkInUse(size_t index) {
  const int id = Config.Networks[index].NetId;
  // Addresses in open forms are not in Config yet, so the pending pointers are checked before the
  // stored records.
  for (const StoredAddress* open :
       {ListEditing.pending.akaAddress, ListEditing.pending.linkAddress})
    if (open != nullptr && open->NetId == id)
      return "|Dieses Netz gehört zu der Adresse,|die gerade bearbeitet wird.|"_cp;
  for (size_t i = 0; i < LinkTotal(); ++i) {
    const LinkRecord& k = Config.Links[i];
    // MainAka holds its own copy of an address, so its network counts as used along with that of
    // the link's Address.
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

int NetworkList(int& position) {
  // An open network form holds the index of its record; deleting from a list opened above it would
  // shift that index.
  if (NetworkFormOpen) return -1;
  return RunList(kNetworkList, position);
}

// Edits a working copy and touches Config only in the store step, so leaving the form with Esc
// changes nothing.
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

  // The bottom row is held before the hint overwrites it and is given back after the form has
  // closed.
  HeldRegion bottom = SaveBottomRow();
  PrintAt(
      Console.rows, 1,
      FixedText(" Hinweis: Die Domain ist casesensitiv => groß- und KLEIN-Schreibung beachten."_cp,
                static_cast<size_t>(Console.cols)),
      79);
  FormRecord form = BaseForm("Daten verfügbarer Fido-kompatibler-Netzwerke"_cp, 14, 6, 22, 64, 23,
                             66, 8, 20, 21, 55, true);
  // The order of the fields matters: the zone check and the store step reach them by index, 0 to
  // 5.
  form.fields.push_back(Field(15, 31, Shown(work.Name), 32, 32, 1));
  form.fields.push_back(Field(16, 31, Shown(work.Domain), 32, 32, 1));
  form.fields.push_back(Field(17, 31, RightAligned3(work.ZoneFrom), 3, 3, 10));
  form.fields.push_back(Field(17, 37, RightAligned3(work.ZoneTo), 3, 3, 10));
  form.fields.push_back(Field(18, 31, Shown(work.OutboundDir), 8, 8, 10));
  form.fields.push_back(Field(19, 31, Shown(work.NodelistName), 8, 8, 10));
  // The zone fields keep ZoneFrom <= ZoneTo, each moving the other along.
  auto zoneCheck = [](FormRecord& f, int index, int result) {
    // 27 is Esc: the form is being left, so the value is not checked.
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
    // With the range 2 to 5, typing 7 as the start also makes the end 7; typing 1 as the end then
    // pulls the start down to 1. A neighbour that holds no valid number is left alone.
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
        // The zone texts are right-aligned, so their leading blanks are removed before the
        // conversion.
        work.ZoneFrom = static_cast<int16_t>(DecimalValue(TrimLeft(form.fields[2].text)));
        work.ZoneTo = static_cast<int16_t>(DecimalValue(TrimLeft(form.fields[3].text)));
        StoreFixed(work.OutboundDir, form.fields[4].text);
        StoreFixed(work.NodelistName, form.fields[5].text);
        ConfigRecord before = Config;
        if (at != SIZE_MAX) {
          Config.Networks[at] = work;
        } else {
          // Gaps are filled first: with 1, 2 and 4 taken, the new network gets 3.
          work.NetId = SmallestFreeId(Config.Networks, NetworkTotal(),
                                      [](const NetworkRecord& r) { return r.NetId; });
          // Cuts the vector to the counted records, so that the new one lands directly behind
          // them.
          Config.Networks.resize(NetworkTotal());
          Config.Networks.push_back(work);
          ++Config.NetworkCount;
        }
        // On false, Config is as it was before and RunParkedForm lets the fields be edited again;
        // the next attempt picks the identification anew.
        return SaveOrUndo(before);
      });
  RestoreHeld(bottom);
}

void RunNetworkMenu() {
  // The list reopens after each form on the line it was left on, since RunList writes the position
  // back.
  for (int id; (id = NetworkList(ListPosition.network)) != -1;) NetworkForm(id, "", 0);
}
