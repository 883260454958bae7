// The link list and the link form.
#include "config/lists.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <set>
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

#include "fido/routekey.h"

namespace {

// Lists the links, edits or adds one, and guards against deleting a link that is still needed.
// RunList drives the list through the callbacks in kLinkList; LinkForm works on a copy of the
// record and touches Config only in its save callback. Phone numbers and routing texts live in
// vectors beside Config.Links, matched by index, and may be shorter than it. Field checks learn
// which link is being edited through ListEditing, which LinkForm sets before running the form and
// resets afterwards.
std::vector<std::string> LinkLines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < LinkTotal(); ++i) {
    const LinkRecord& k = Config.Links[i];
    lines.push_back(FixedText(LinkOrAkaText(1, k.LinkId) + Repeat(' ', 10), 17) + " │ "_cp +
                    Shown(k.SystemName).substr(0, 20));
  }
  return lines;
}

void RemoveLink(size_t index) {
  const long at = static_cast<long>(index);
  // The entry goes from all three vectors at the same index, so the later links keep their own
  // phone number and routing text. The two side vectors are tested first because they may end
  // before this index.
  Config.Links.erase(Config.Links.begin() + at);
  if (index < Config.LinkPhone.size()) Config.LinkPhone.erase(Config.LinkPhone.begin() + at);
  if (index < Config.LinkRouting.size()) Config.LinkRouting.erase(Config.LinkRouting.begin() + at);
  --Config.LinkCount;
  ++LinkAkaChanges;
}

// The callbacks mix two kinds of number: the form is opened by link id, with 0 for a new link,
// while LinkInUse and RemoveLink take the position in the list. RemoveLink makes no test of its
// own, so LinkInUse has to be asked first.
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

}  // namespace

std::string RoutingTextProblem(std::string_view text, size_t own) {
  // What the other links already route is taken as it stands.
  std::set<std::string> keys;
  bool star = false;
  for (size_t i = 0; i < LinkTotal() && i < Config.LinkRouting.size(); ++i) {
    // The link's own saved patterns are left out, or its unchanged text would clash with itself. A
    // new link passes SIZE_MAX, which matches no position, so it is compared with all others.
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
  // The uplink chosen in an open AKA form is not in Config yet, so the loop over the saved AKAs
  // would miss it. Uplinks are compared by link id, since positions shift when a link is deleted.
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

int LinkList(int& position) {
  // With a link form already open the list is not started; -1 is also the value that ends the loop
  // in RunLinkMenu.
  if (LinkFormOpen) return -1;
  return RunList(kLinkList, position);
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
  // SIZE_MAX marks a new link here and again in the save callback, where it decides between
  // appending and overwriting.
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
    // Leaving with Esc (27) skips the test, so an invalid text cannot hold the user in the field.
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
  // The address field is not read back by the save callback; the address is taken from
  // work.Address, which the checks reach through this pointer. The previous pointer and index are
  // kept and put back after the form.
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
        // The snapshot must precede the append below, so that undoing a failed save also removes
        // the new entry.
        ConfigRecord before = Config;
        size_t place = at;
        if (place == SIZE_MAX) {
          work.LinkId = SmallestFreeId(Config.Links, LinkTotal(),
                                       [](const LinkRecord& r) { return r.LinkId; });
          place = LinkTotal();
          // All three vectors are brought to the same length before the new entry is added. With 5
          // links and 3 phone numbers, two empty numbers are filled in, and the new link gets
          // index 5 everywhere.
          Config.Links.resize(place);
          Config.LinkPhone.resize(place);
          Config.LinkRouting.resize(place);
          Config.Links.push_back(work);
          Config.LinkPhone.emplace_back();
          Config.LinkRouting.emplace_back();
          ++Config.LinkCount;
        }
        // Runs before the record is stored, so that what it sets in work reaches Config too;
        // position 0, the first link, is passed as a special case.
        SetMainAka(work, place == 0);
        Config.Links[place] = work;
        Config.LinkPhone[place] = std::string(TrimRight(form.fields[1].text));
        Config.LinkRouting[place] = std::string(TrimRight(form.fields[5].text));
        ++LinkAkaChanges;
        return SaveOrUndo(before);
      });
  ListEditing.pending.linkAkaRef = 0;
  // The pointer refers to the local record work, so it must be cleared before this function
  // returns.
  ListEditing.pending.linkAddress = nullptr;
  ListEditing.editedLinkIndex = outerIndex;
  ListEditing.editedAddress = outer;
}

void RunLinkMenu() {
  // The list comes back after each form at the remembered position, until it returns -1.
  for (int id; (id = LinkList(ListPosition.link)) != -1;) LinkForm(id);
}
