// The AKA list and the AKA form.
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
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "ui/form.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

// Feeds the general list routine with the AKA records and runs the form that edits one of them.
// RunAkaMenu alternates the two: the list hands back an id, the form edits that record, and -1
// ends the round. The form works on a copy and changes Config only in its store step. AkaInUse
// supplies the reason why a record has to stay, looking at the links, an open link form and the
// areas.
std::vector<std::string> AkaLines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < AkaTotal(); ++i) {
    const AkaRecord& a = Config.Akas[i];
    // Seventeen columns of address and three of separator put the comment 20 columns further
    // right, matching the headings at 39 and 59.
    lines.push_back(FixedText(LinkOrAkaText(0, a.AkaId) + Repeat(' ', 10), 17) + " │ "_cp +
                    Shown(a.Comment));
  }
  return lines;
}

// The index must lie below AkaTotal. The count shrinks together with the list, because AkaTotal is
// taken from both.
void RemoveAka(size_t index) {
  Config.Akas.erase(Config.Akas.begin() + static_cast<long>(index));
  --Config.AkaCount;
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

// Description of the first area (above 2) whose own address only this AKA
// carries: LoadArea would find no AKA for it once the AKA is gone. Empty when
// none, or when the area table has not been read at start-up.
std::string AreaNeedingAka(size_t index) {
  const StoredAddress& own = Config.Akas[index].Address;
  // The NetId is left out because an area record supplies only zone, net, node and point.
  auto same4D = [&](const StoredAddress& a) {
    return a.Zone == own.Zone && a.Net == own.Net && a.Node == own.Node && a.Point == own.Point;
  };
  // A second record with the same four numbers can stand in for this one, so the area files need
  // not be opened.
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

std::string AkaInUse(size_t index) {
  const int id = Config.Akas[index].AkaId;
  // The choice in an open link form is not in Config yet, so the loop over the stored links would
  // miss it.
  if (LinkFormOpen && ListEditing.pending.linkAkaRef == id)
    return "|Diese AKA ist Main-AKA des Links,|der gerade bearbeitet wird.|"_cp;
  for (size_t i = 0; i < LinkTotal(); ++i) {
    const LinkRecord& k = Config.Links[i];
    if (k.AkaRef == id)
      return "|Diese AKA ist noch Main-AKA des Links|  "_cp + Shown(k.SystemName).substr(0, 32) +
             "|und kann nicht gelöscht werden.|"_cp;
  }
  // Comes last because it may read through the area table, while the tests above need only memory.
  if (std::string area = AreaNeedingAka(index); !area.empty())
    return "|Diese AKA ist noch Adresse der Area|  "_cp + area.substr(0, 40) +
           "|und kann nicht gelöscht werden.|"_cp;
  return "";
}

int AkaList(int& position) {
  // An open form holds its record's position in Config.Akas; deleting from the list meanwhile
  // would shift it. The -1 also ends RunAkaMenu.
  if (AkaFormOpen) return -1;
  return RunList(kAkaList, position);
}

void AkaForm(int akaId, std::string_view startText) {
  if (AkaFormOpen) {
    Beep(2);
    return;
  }
  FlagGuard open(AkaFormOpen);
  // SIZE_MAX marks a new record; the store step then appends instead of replacing.
  const size_t at = akaId != 0 ? AkaIndexOf(akaId) : SIZE_MAX;
  AkaRecord work;
  if (at != SIZE_MAX) {
    work = Config.Akas[at];
  } else {
    work.Comment = FixedText("Neu", 20);
  }

  HeldRegion bottom = SaveBottomRow();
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

  // Kept so that a form further out gets its own address back when this one closes.
  StoredAddress* outer = ListEditing.editedAddress;
  // The store step reads only comment and uplink from the fields, so the address has to reach the
  // working copy through this pointer.
  ListEditing.editedAddress = &work.Address;
  ListEditing.pending.akaUplink = work.UplinkId;
  ListEditing.pending.akaAddress = &work.Address;
  bool stored = RunParkedForm(
      form, [] {},
      [&]() -> bool {
        StoreFixed(work.Comment, form.fields[1].text);
        work.UplinkId = static_cast<int16_t>(ReferenceId(form.fields[2].text));
        // Taken before the first change, so that SaveOrUndo has the former state of all lists,
        // links included.
        ConfigRecord before = Config;
        if (at != SIZE_MAX) {
          Config.Akas[at] = work;
        } else {
          work.AkaId =
              SmallestFreeId(Config.Akas, AkaTotal(), [](const AkaRecord& r) { return r.AkaId; });
          // Drops records beyond the count, so the new one lands right behind those that count:
          // with a count of 2 and 5 records, it goes to index 2 and the count becomes 3.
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
  // The pointer leads to a local record and must not outlive this call.
  ListEditing.pending.akaAddress = nullptr;
  ListEditing.editedAddress = outer;
  RestoreHeld(bottom);
}

void RunAkaMenu() {
  for (int id; (id = AkaList(ListPosition.aka)) != -1;) AkaForm(id, "");
}
