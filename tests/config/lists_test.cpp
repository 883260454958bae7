// The link, network and AKA lists and forms, the address texts with their
// domain, the domain question, the address field's hooks, and the refusals
// that keep the lists consistent.
#include "config/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/addresses.h"
#include "config/companion.h"
#include "config/config.h"
#include "config/forms.h"
#include "export/routing.h"
#include "fido/address.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"
#include "ui/form.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

using namespace keys;
const std::string kClear = "\x19";  // Ctrl+Y at the start of a field empties it

// One key per entry: a single byte or a two-byte key text ("0" + code) is
// one key, a longer entry is typed byte by byte.
void Keys(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    if (k.size() == 1 || (k.size() == 2 && k[0] == '0'))
      KeyPush(k);
    else
      KeyType(k);
  }
}

NetworkRecord Net(int id, std::string_view name, std::string_view domain, int from, int to) {
  NetworkRecord n;
  n.NetId = static_cast<int16_t>(id);
  n.Name = FixedText(name, 32);
  n.Domain = FixedText(domain, 32);
  n.ZoneFrom = static_cast<int16_t>(from);
  n.ZoneTo = static_cast<int16_t>(to);
  return n;
}

StoredAddress Adr(int netId, int zone, int net, int node, int point) {
  return StoredAddress{static_cast<int16_t>(netId), static_cast<int16_t>(zone),
                       static_cast<int16_t>(net), static_cast<int16_t>(node),
                       static_cast<int16_t>(point)};
}

LinkRecord Link(int id, std::string_view name, StoredAddress address, StoredAddress mainAka,
                int akaRef = 0) {
  LinkRecord k;
  k.LinkId = static_cast<int16_t>(id);
  k.SystemName = FixedText(name, 32);
  k.Address = address;
  k.MainAka = mainAka;
  k.AkaRef = static_cast<int16_t>(akaRef);
  return k;
}

AkaRecord Aka(int id, std::string_view comment, StoredAddress address, int uplink = 0) {
  AkaRecord a;
  a.AkaId = static_cast<int16_t>(id);
  a.Comment = FixedText(comment, 20);
  a.Address = address;
  a.UplinkId = static_cast<int16_t>(uplink);
  return a;
}

void SetLists(std::vector<NetworkRecord> nets, std::vector<LinkRecord> links,
              std::vector<AkaRecord> akas) {
  Config.NetworkCount = static_cast<int16_t>(nets.size());
  Config.Networks = std::move(nets);
  Config.LinkCount = static_cast<int16_t>(links.size());
  Config.LinkPhone.assign(links.size(), "");
  Config.LinkRouting.assign(links.size(), "");
  Config.Links = std::move(links);
  Config.AkaCount = static_cast<int16_t>(akas.size());
  Config.Akas = std::move(akas);
}

class Lists : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    ResetProcessState();
    dir = MakeTempDir("lists");
    ChangeDir(dir);
    ConsoleEnterFullScreen();
    SetLists({Net(1, "Alle: 4D ohne Domain", "", 1, 999), Net(2, "FidoNet", "fidonet", 1, 6)},
             {Link(1, "Boss", Adr(0, 2, 240, 5853, 0), Adr(0, 2, 240, 5853, 7))},
             {Aka(1, "Haupt", Adr(0, 2, 240, 5853, 7))});
  }
  std::string ConfigFile() const {
    for (const char* n : {"config.vlk", "CONFIG.VLK"})
      if (HostFileExists(dir + "/" + n)) return ReadHostFile(dir + "/" + n);
    return "";
  }
  // The configuration as it loads back from the file.
  ConfigRecord Reloaded() const {
    ConfigRecord now = Config;
    ResetConfig();
    LoadConfig();
    ConfigRecord loaded = Config;
    Config = now;
    return loaded;
  }
  static bool ShownSomewhere(std::string_view text) {
    for (const ScreenSnapshot& s : Console.snapshots)
      for (int r = 1; r <= s.rows; ++r)
        if (SnapText(s, r, 1, s.cols).find(text) != std::string::npos) return true;
    return false;
  }
};

// --- texts ----------------------------------------------------------------------------------

TEST_F(Lists, AddressTextsWithTheirDomain) {
  struct Case {
    int netId;
    std::string want;
  };
  const Case cases[] = {
      {0, "2:240/5853.7"},
      {1, "2:240/5853.7"},
      {2, "2:240/5853.7@fidonet"},
      {9, "2:240/5853.7@ERROR"},
  };
  // the domain field's trailing blanks stay part of the text
  for (const Case& c : cases)
    EXPECT_EQ(TrimRight(AddressWithDomain(c.netId, 2, 240, 5853, 7)), c.want);
  EXPECT_EQ(AddressWithDomain(2, 1, 2, 3, 4), "1:2/3.4@" + FixedText("fidonet", 32));

  Config.Akas[0].Address.NetId = 2;
  EXPECT_EQ(TrimRight(LinkOrAkaText(0, 1)), "2:240/5853.7@fidonet");
  EXPECT_EQ(LinkOrAkaText(1, 1), "2:240/5853.0");
  EXPECT_EQ(LinkOrAkaText(1, 0), "<default>");
  EXPECT_EQ(LinkOrAkaText(0, 0), "<default>");
  EXPECT_EQ(EndOf([] { LinkOrAkaText(0, 4); }).message, "FEHLER: Unbekannte AKA-ID 4");
  EXPECT_EQ(EndOf([] { LinkOrAkaText(1, 4); }).code, 1);
}

TEST_F(Lists, ListLines) {
  SetLists({Net(1, "Alle: 4D ohne Domain", "", 1, 999),
            Net(3, "Ein sehr langer Netzname hier", "amiganet", 5, 5)},
           {Link(1, "Boss mit einem langen Systemnamen", Adr(3, 39, 160, 1, 0), {}),
            Link(2, "Zwei", Adr(0, 2, 2, 3, 0), {})},
           {Aka(1, "Haupt", Adr(0, 2, 240, 5853, 7), 0)});
  int position = 1;
  Keys({kEsc});
  EXPECT_EQ(NetworkList(position), -1);
  const ScreenSnapshot& nets = Console.snapshots.back();
  EXPECT_EQ(SnapText(nets, 9, 28, 37), "Zone     Domain             Kommentar");
  const std::string first = "001-999 @" + Repeat(' ', 16) + " │ Alle: 4D ohne Domain"_cp;
  const std::string second =
      "005-005 @" + FixedText("amiganet", 16) + " │ "_cp + "Ein sehr langer Netz";
  EXPECT_EQ(SnapText(nets, 11, 28, static_cast<int>(first.size())), first);
  EXPECT_EQ(SnapText(nets, 12, 28, static_cast<int>(second.size())), second);
  EXPECT_EQ(SnapText(nets, 13, 28, 48), Repeat(' ', 26) + "│"_cp + Repeat(' ', 21));
  EXPECT_EQ(SnapText(nets, 10, 26, 3), "├──"_cp);
  EXPECT_EQ(SnapText(nets, 10, 54, 1), "┬"_cp);
  EXPECT_EQ(SnapText(nets, 16, 54, 1), "┴"_cp);
  EXPECT_EQ(SnapText(nets, 25, 1, 30), " [ENTER] Auswählen │ [Alt][E] "_cp);

  Keys({kEsc});
  EXPECT_EQ(LinkList(position), -1);
  const ScreenSnapshot& links = Console.snapshots.back();
  EXPECT_EQ(SnapText(links, 9, 39, 4), "Link");
  EXPECT_EQ(SnapText(links, 9, 59, 6), "System");
  EXPECT_EQ(SnapText(links, 11, 39, 40), "39:160/1.0@amigan │ Boss mit einem lange"_cp);
  EXPECT_EQ(SnapText(links, 12, 39, 40), "2:2/3.0           │ Zwei"_cp + Repeat(' ', 16));
  EXPECT_EQ(SnapText(links, 13, 39, 40), Repeat(' ', 18) + "│"_cp + Repeat(' ', 21));

  Keys({kEsc});
  EXPECT_EQ(AkaList(position), -1);
  const ScreenSnapshot& akas = Console.snapshots.back();
  EXPECT_EQ(SnapText(akas, 9, 39, 3), "AKA");
  EXPECT_EQ(SnapText(akas, 9, 59, 9), "Kommentar");
  EXPECT_EQ(SnapText(akas, 11, 39, 25), "2:240/5853.7      │ Haupt"_cp);
  // the screen is as before once a list is left
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(ScreenRow(r), Repeat(' ', 80)) << r;
}

TEST_F(Lists, TheHighlightSpansTheListWidth) {
  // Texts shorter than their columns: the lines are padded to the width of the list.
  SetLists({Net(1, "Alle: 4D ohne Domain", "", 1, 999), Net(2, "Fido", "fidonet", 1, 6)},
           {Link(1, "Boss", Adr(0, 2, 240, 5853, 0), Adr(0, 2, 240, 5853, 7)),
            Link(2, "Zwei", Adr(0, 2, 2, 3, 0), {})},
           {Aka(1, "Haupt", Adr(0, 2, 240, 5853, 7)), Aka(2, "", Adr(0, 2, 240, 5853, 8))});
  struct Case {
    const char* name;
    int (*list)(int&);
    int col, width;
  };
  const Case cases[] = {
      {"links", LinkList, 39, 40},
      {"AKAs", AkaList, 39, 40},
      {"networks", NetworkList, 28, 48},
  };
  for (const Case& c : cases) {
    for (int selected = 1; selected <= 2; ++selected) {
      Console.snapshots.clear();
      int position = selected;
      Keys({kEsc});
      c.list(position);
      const ScreenSnapshot& shot = Console.snapshots.back();
      for (int row = 11; row <= 12; ++row) {
        // One mark per cell of the list's width: # highlighted (15), - plain (23).
        std::string marks;
        for (int col = c.col; col < c.col + c.width; ++col) {
          const uint8_t attr = SnapAttr(shot, row, col);
          marks += attr == 15 ? '#' : attr == 23 ? '-' : '?';
        }
        EXPECT_EQ(marks,
                  std::string(static_cast<size_t>(c.width), row - 10 == selected ? '#' : '-'))
            << c.name << ", line " << selected << " selected, row " << row;
      }
      EXPECT_EQ(SnapAttr(shot, 11, c.col + c.width), 23) << c.name;  // the frame's inside
    }
  }
}

TEST_F(Lists, LinkFormMasksThePasswordFieldAsThePointFormDoes) {
  const std::string passwords[] = {"GEHEIM", "ABCDEFGH", "X"};
  for (const std::string& password : passwords) {
    Config.Links[0].SessionPassword = FixedText(password, 8);
    Console.snapshots.clear();
    Keys({kEsc});
    LinkForm(1);
    const std::string link = SnapText(Console.snapshots.front(), 15, 25, 9);
    EXPECT_EQ(link, Repeat('*', 8) + " ") << password;

    Console.snapshots.clear();
    Keys({kEsc});
    EditPointData();
    EXPECT_EQ(SnapText(Console.snapshots.front(), 14, 31, 9), link) << password;
  }
}

// --- domains ----------------------------------------------------------------------------------

TEST_F(Lists, NetIdOfAddressText) {
  struct Case {
    std::string text;
    std::vector<std::string> keys;  // answers to the domain question
    int want;
    std::string rest;
  };
  const Case cases[] = {
      {"2:240/5", {}, 0, "2:240/5"},
      {"2:240/5@fidonet", {}, 2, "2:240/5"},
      {"2:240/5@FidoNet", {kEsc}, -1, "2:240/5@FidoNet"},  // case counts; Esc: edit again
      {"2:240/5@FidoNet", {"b"}, -1, "2:240/5@FidoNet"},
      {"2:240/5@FidoNet", {"a", kDown, kEnter}, 2, "2:240/5"},  // picked from the list
      {"2:240/5@FidoNet", {"a", kEsc}, -1, "2:240/5@FidoNet"},
  };
  for (const Case& c : cases) {
    Keys(c.keys);
    std::string text = c.text;
    EXPECT_EQ(NetIdOfAddressText(text), c.want) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
  EXPECT_TRUE(ShownSomewhere("Unbekannte Domain"));
  EXPECT_TRUE(ShownSomewhere("  FidoNet"));
}

TEST_F(Lists, UnknownDomainCreatesItsNetwork) {
  // " Neu ": the network form opens with the domain and the zone as range.
  Keys({"n", kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, "s"});
  std::string text = "39:160/1@amiganet";
  EXPECT_EQ(NetIdOfAddressText(text), 3);
  EXPECT_EQ(text, "39:160/1");
  ASSERT_EQ(Config.NetworkCount, 3);
  EXPECT_EQ(Config.Networks[2].Domain, FixedText("amiganet", 32));
  EXPECT_EQ(Config.Networks[2].ZoneFrom, 39);
  EXPECT_EQ(Config.Networks[2].ZoneTo, 39);
  EXPECT_EQ(Config.Networks[2].Name, FixedText("Neu", 32));
  EXPECT_EQ(Reloaded(), Config);

  // Leaving the new form without saving falls through to the list.
  Keys({"n", kEsc, kEsc});
  text = "39:160/1@other";
  EXPECT_EQ(NetIdOfAddressText(text), -1);
  EXPECT_EQ(Config.NetworkCount, 3);
}

// --- lists ------------------------------------------------------------------------------------

TEST_F(Lists, NewRecordsTakeTheSmallestFreeId) {
  SetLists({Net(1, "A", "", 1, 999), Net(3, "C", "c", 3, 3)},
           {Link(1, "Boss", Adr(0, 2, 240, 1, 0), Adr(0, 2, 240, 1, 7)),
            Link(3, "Drei", Adr(0, 2, 240, 3, 0), {})},
           {Aka(3, "x", Adr(0, 2, 240, 1, 7))});
  Keys({kIns, kEnter, kEnter, kClear, "2:240/2", kEnter, kEnter, kEnter, kEnter, "s", kEsc});
  int position = 1;
  EXPECT_EQ(LinkList(position), -1);
  Keys({kIns, kClear, "2:240/1.9", kEnter, kEnter, kEnter, "s", kEsc});
  EXPECT_EQ(AkaList(position), -1);
  Keys({kIns, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, "s", kEsc});
  EXPECT_EQ(NetworkList(position), -1);
  ASSERT_EQ(Config.LinkCount, 3);
  EXPECT_EQ(Config.Links[2].LinkId, 2);
  EXPECT_EQ(Config.Links[2].Address, Adr(0, 2, 240, 2, 0));
  ASSERT_EQ(Config.AkaCount, 2);
  EXPECT_EQ(Config.Akas[1].AkaId, 1);
  EXPECT_EQ(Config.Akas[1].Address, Adr(0, 2, 240, 1, 9));  // no "@": no network
  ASSERT_EQ(Config.NetworkCount, 3);
  EXPECT_EQ(Config.Networks[2].NetId, 2);
  EXPECT_EQ(Reloaded(), Config);
}

TEST_F(Lists, EnterChoosesAndPositionComesBack) {
  SetLists(Config.Networks,
           {Link(1, "A", Adr(0, 2, 1, 1, 0), {}), Link(4, "B", Adr(0, 2, 1, 2, 0), {}),
            Link(2, "C", Adr(0, 2, 1, 3, 0), {})},
           Config.Akas);
  int position = 1;
  Keys({kDown, kDown, kEnter});
  EXPECT_EQ(LinkList(position), 2);
  EXPECT_EQ(position, 3);
  Keys({kUp, kEnter});
  EXPECT_EQ(LinkList(position), 4);
  position = 9;  // a position beyond the list stays inside it
  Keys({kEnter});
  EXPECT_EQ(LinkList(position), 2);
  EXPECT_EQ(position, 3);
}

TEST_F(Lists, EmptyListsBeep) {
  SetLists({}, Config.Links, {});
  for (const std::string& key : {kEnter, kAltE, kDel}) {
    int before = Console.bells;
    Keys({key, kEsc});
    int position = 1;
    EXPECT_EQ(AkaList(position), -1);
    EXPECT_EQ(Console.bells, before + 1);
    Keys({key, kEsc});
    EXPECT_EQ(NetworkList(position), -1);
    EXPECT_EQ(Console.bells, before + 2);
    EXPECT_EQ(position, 1);
  }
  EXPECT_EQ(ConfigFile(), "");  // nothing saved
}

TEST_F(Lists, DeleteMovesTheLinksBehindWithTheirTexts) {
  SetLists(Config.Networks,
           {Link(1, "A", Adr(0, 2, 1, 1, 0), {}), Link(2, "B", Adr(0, 2, 1, 2, 0), {}),
            Link(3, "C", Adr(0, 2, 1, 3, 0), {})},
           Config.Akas);
  Config.LinkPhone = {"111", "222", "333"};
  Config.LinkRouting = {"1:*", "2:*", "3:*"};
  int position = 2;
  Keys({kDel, kEsc, kDel, "n", kDel, "j", kEsc});  // Esc and "Nein" keep it; lower-case "j" deletes
  EXPECT_EQ(LinkList(position), -1);
  ASSERT_EQ(Config.LinkCount, 2);
  EXPECT_EQ(Config.Links[1].LinkId, 3);
  EXPECT_EQ(Config.LinkPhone, (std::vector<std::string>{"111", "333"}));
  EXPECT_EQ(Config.LinkRouting, (std::vector<std::string>{"1:*", "3:*"}));
  EXPECT_TRUE(ShownSomewhere("Wollen Sie diesen LINK wirklich löschen?"_cp));
  EXPECT_EQ(Reloaded(), Config);

  // the last line deleted: the selection moves onto the new last line
  Keys({kEnd, kDel, "j", kEnter});
  EXPECT_EQ(LinkList(position), 1);
  EXPECT_EQ(position, 1);
}

TEST_F(Lists, DeletesThatWouldLeaveDanglingReferencesAreRefused) {
  SetLists({Net(1, "A", "", 1, 999), Net(2, "F", "fidonet", 1, 6), Net(3, "Frei", "frei", 7, 7)},
           {Link(1, "Boss", Adr(0, 2, 240, 1, 0), Adr(0, 2, 240, 1, 7)),
            Link(2, "Uplink", Adr(2, 2, 240, 2, 0), Adr(0, 2, 240, 1, 8), 2)},
           {Aka(1, "x", Adr(0, 2, 240, 1, 7), 2), Aka(2, "y", Adr(0, 2, 240, 1, 8)),
            Aka(3, "frei", Adr(0, 2, 240, 1, 9))});
  const ConfigRecord before = Config;
  struct Case {
    int list;  // 0 AKAs, 1 links, 2 networks
    int line;
    std::string why;
  };
  const Case cases[] = {
      {1, 2, "Uplink der AKA"},      // link 2 is AKA 1's uplink
      {0, 2, "Main-AKA des Links"},  // AKA 2 is link 2's AkaRef
      {2, 2, "Netz des Links"},      // network 2 is link 2's address network
  };
  for (const Case& c : cases) {
    Console.snapshots.clear();
    int position = c.line;
    Keys({kDel, "x", kEsc});  // the refusal waits for a key
    if (c.list == 0) AkaList(position);
    if (c.list == 1) LinkList(position);
    if (c.list == 2) NetworkList(position);
    EXPECT_TRUE(ShownSomewhere(c.why)) << c.why;
    EXPECT_FALSE(ShownSomewhere("wirklich")) << c.why;
    EXPECT_EQ(Config, before) << c.why;
  }
  EXPECT_EQ(ConfigFile(), "");

  // Records nobody names can go.
  int position = 3;
  Keys({kDel, "j", kEsc});
  AkaList(position);
  EXPECT_EQ(Config.AkaCount, 2);
  position = 3;
  Keys({kDel, "j", kEsc});
  NetworkList(position);
  EXPECT_EQ(Config.NetworkCount, 2);
}

TEST_F(Lists, AnAkaThatAnAreaNeedsStays) {
  KitInstallation kit;
  kit.homeDir = dir;
  KitArea echo;
  echo.description = "Fido Deutsch";
  echo.name = "FIDO.GER";
  echo.pZone = 2, echo.pNet = 240, echo.pNode = 5853, echo.pPoint = 8;
  kit.areas.push_back(echo);
  WriteInstallation(kit);
  Config.MessageBaseDir = ".";
  int handle = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
  ASSERT_GT(handle, 0);
  AreabaseTable = AreabaseLayout();
  ValidateTable(handle, AreabaseTable);
  FileClose(handle);
  Config.Akas = {Aka(1, "Haupt", Adr(0, 2, 240, 5853, 7)), Aka(2, "Area", Adr(0, 2, 240, 5853, 8)),
                 Aka(3, "Zwilling", Adr(2, 2, 240, 5853, 7))};
  Config.AkaCount = 3;
  struct Case {
    int line;
    bool refused;  // AKA 2 alone carries the area's address; AKA 1 has a twin
  };
  for (const Case c : {Case{2, true}, Case{1, false}}) {
    Console.snapshots.clear();
    int position = c.line;
    Keys({kDel, c.refused ? "x" : "n", kEsc});
    AkaList(position);
    EXPECT_EQ(ShownSomewhere("Adresse der Area"), c.refused) << c.line;
    EXPECT_EQ(ShownSomewhere("  Fido Deutsch"), c.refused) << c.line;
    EXPECT_EQ(ShownSomewhere("wirklich"), !c.refused) << c.line;
  }
  EXPECT_EQ(Config.AkaCount, 3);
  EXPECT_EQ(AreabaseHandle, 0);  // the table is closed again
}

TEST_F(Lists, WhatAnOpenFormNamesCannotBeDeleted) {
  Config.Akas.push_back(Aka(2, "zweite", Adr(0, 2, 240, 5853, 8)));
  Config.AkaCount = 2;
  // The link form's AKA field picks AKA 2 (not stored yet); from the field
  // again, F8 and Del on AKA 2 in the list are refused.
  Keys({kEnter, kEnter, kEnter, kF8, kDown, kEnter, kEnter, kUp, kF8, kDel, "x", kEsc, kEsc});
  LinkForm(1);
  EXPECT_TRUE(ShownSomewhere("der gerade bearbeitet wird."));
  EXPECT_EQ(Config.AkaCount, 2);
  EXPECT_EQ(ConfigFile(), "");
}

TEST_F(Lists, TheLastLinkCannotBeDeleted) {
  int position = 1;
  Keys({kDel, "x", kEsc});
  EXPECT_EQ(LinkList(position), -1);
  EXPECT_EQ(Config.LinkCount, 1);
  EXPECT_TRUE(ShownSomewhere("Der letzte Link kann nicht"));
  EXPECT_EQ(ConfigFile(), "");
}

TEST_F(Lists, TenLinksAtMost) {
  std::vector<LinkRecord> links;
  for (int i = 1; i <= 10; ++i) links.push_back(Link(i, "L", Adr(0, 2, 1, i, 0), {}));
  SetLists(Config.Networks, links, Config.Akas);
  int position = 1;
  Keys({kIns, "x", kEsc});
  EXPECT_EQ(LinkList(position), -1);
  EXPECT_TRUE(ShownSomewhere("Es können nur maximal 1600 Links"_cp));
  EXPECT_EQ(Config.LinkCount, 10);
  EXPECT_FALSE(LinkFormOpen);
  // an existing link can still be edited
  Keys({kClear, "Neu benannt", kEnter, kEsc});
  LinkForm(10);
  Keys({kClear, "Neu benannt", kEnter, kPgDn, "s"});
  LinkForm(10);
  EXPECT_EQ(Config.Links[9].SystemName, FixedText("Neu benannt", 32));
}

// --- forms ------------------------------------------------------------------------------------

TEST_F(Lists, LinkFormStoresAddressMainAkaAndRouting) {
  Keys({kClear, "Neuer Link", kEnter, "0815", kEnter, kClear, "2:240/1@fidonet", kEnter, kEnter,
        "geheim", kEnter, "2:* 1:2/*", kEnter, "s"});
  LinkForm(0);
  ASSERT_EQ(Config.LinkCount, 2);
  const LinkRecord& k = Config.Links[1];
  EXPECT_EQ(k.LinkId, 2);
  EXPECT_EQ(k.SystemName, FixedText("Neuer Link", 32));
  EXPECT_EQ(k.Address, Adr(2, 2, 240, 1, 0));
  EXPECT_EQ(k.AkaRef, 0);
  EXPECT_EQ(k.MainAka, Config.Links[0].MainAka);  // AkaRef 0: the point's address of link 1
  EXPECT_EQ(k.SessionPassword, FixedText("GEHEIM", 8));
  EXPECT_EQ(Config.LinkPhone[1], "0815");
  EXPECT_EQ(Config.LinkRouting[1], "2:* 1:2/*");
  EXPECT_EQ(Reloaded(), Config);
  // The form showed the password masked and the address with its domain.
  bool masked = false, domain = false;
  for (const ScreenSnapshot& s : Console.snapshots) {
    masked = masked || SnapText(s, 15, 25, 8) == "******  ";
    domain = domain || SnapText(s, 13, 25, 20) == "2:240/1.0@fidonet   ";
  }
  EXPECT_TRUE(masked);
  EXPECT_TRUE(domain);
  for (const ScreenSnapshot& s : Console.snapshots)
    EXPECT_EQ(SnapText(s, 15, 25, 8).find("geheim"), std::string::npos);
}

TEST_F(Lists, MainAkaFollowsTheAkaItsReferenceNames) {
  Config.Akas.push_back(Aka(2, "zweite", Adr(0, 21, 1, 2, 3)));
  Config.AkaCount = 2;
  // A new link naming AKA 2 by its address.
  Keys({kEnter, kEnter, kClear, "2:240/9", kEnter, "21:1/2.3", kEnter, kEnter, kEnter, "s"});
  LinkForm(0);
  ASSERT_EQ(Config.LinkCount, 2);
  EXPECT_EQ(Config.Links[1].AkaRef, 2);
  EXPECT_EQ(Config.Links[1].MainAka, Adr(0, 21, 1, 2, 3));
  // The AKA's address changes: the link follows.
  Keys({kClear, "21:1/2.4", kEnter, kEnter, kEnter, "s"});
  AkaForm(2, "");
  EXPECT_EQ(Config.Links[1].MainAka, Adr(0, 21, 1, 2, 4));
  EXPECT_EQ(Reloaded(), Config);
}

TEST_F(Lists, AddressFieldRefusesWhatTheRecordCannotHold) {
  const std::vector<std::string> bad = {"0:240/1",   "2:40000/1", "2:240/99999", "2:240/1.40000",
                                        "40000:1/1", "keine",     "2:240"};
  for (const std::string& text : bad) {
    Console.bells = 0;
    // the refused text is edited again; Esc then leaves the form
    Keys({kClear, text, kEnter, kEsc});
    AkaForm(0, "");
    EXPECT_EQ(Config.AkaCount, 1) << text;
    EXPECT_GE(Console.bells, 1) << text;
  }
  EXPECT_EQ(ConfigFile(), "");
}

TEST_F(Lists, AnAddressWrittenOtherwiseIsShownAsTranslatedBeforeItIsTaken) {
  // The warning waits for a key (the Enter after the address), then the
  // address is taken in its 4D form.
  Keys({kClear, "2:0240/7", kEnter, kEnter, kEnter, kEnter, "s"});
  AkaForm(0, "");
  EXPECT_TRUE(ShownSomewhere("W A R N U N G"));
  EXPECT_TRUE(ShownSomewhere("(SYS) Adresse korrekt übersetzt?"_cp));
  EXPECT_TRUE(ShownSomewhere("2:0240/7 -> 2:240/7.0"));
  ASSERT_EQ(Config.AkaCount, 2);
  EXPECT_EQ(Config.Akas[1].Address, Adr(0, 2, 240, 7, 0));
}

TEST_F(Lists, RefusedValuesSayWhatIsAllowedUntilTheNextKey) {
  const std::string address = "Zone:Netz/Node.Point@Domain, Zone ab 1, jede Zahl bis 32767";
  struct Case {
    const char* name;
    void (*form)();
    std::vector<std::string> keys;  // up to the refused value (and the key that closes a window)
    std::string allowed;
    int fieldRow;
  };
  const Case cases[] = {
      {"AKA address with zone 0", [] { AkaForm(0, ""); }, {kClear, "0:240/1", kEnter}, address, 15},
      {"AKA address with a number too big",
       [] { AkaForm(0, ""); },
       {kClear, "2:40000/1", kEnter},
       address,
       15},
      {"link address that is none",
       [] { LinkForm(1); },
       {kEnter, kEnter, kClear, "keine", kEnter},
       address,
       13},
      {"network zone",
       [] { NetworkForm(2, "", 0); },
       {kEnter, kEnter, kClear, "x", kEnter},
       "0 bis 999",
       17},
      {"routing pattern, after the window that names it",
       [] { LinkForm(1); },
       {kEnter, kEnter, kEnter, kEnter, kEnter, "foo", kEnter, " "},
       "durch Blanks getrennte Muster wie 2:* 2:240/* 2:240/5853.* oder *",
       16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console.snapshots.clear();
    const int bells = Console.bells;
    Keys(c.keys);
    const size_t refused = Keyboard.queue.size();  // the wait after the refusal
    Keys({kHome, kEsc});                           // Esc leaves these fields as they stand
    c.form();
    EXPECT_FALSE(KeyAvailable());
    ASSERT_GT(Console.snapshots.size(), refused + 1);
    const ScreenSnapshot& waiting = Console.snapshots[refused];
    EXPECT_EQ(SnapText(waiting, 25, 1, 80), FixedText(" Erlaubt: " + c.allowed, 80));
    EXPECT_EQ(SnapAttr(waiting, 25, 80), 79);
    EXPECT_EQ(waiting.cursorRow, c.fieldRow);
    // The next key gives the row back as the form showed it.
    const ScreenSnapshot& first = Console.snapshots.front();
    const ScreenSnapshot& after = Console.snapshots[refused + 1];
    EXPECT_EQ(SnapText(after, 25, 1, 80), SnapText(first, 25, 1, 80));
    EXPECT_EQ(SnapAttr(after, 25, 1), SnapAttr(first, 25, 1));
    EXPECT_EQ(Console.bells, bells + 1);  // the bell as before
  }
  EXPECT_EQ(ConfigFile(), "");
}

TEST_F(Lists, RoutingPatternsTheTableWouldRejectAreRefused) {
  Config.LinkRouting[0] = "2:* *";
  struct Case {
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"", false},       {"1:*", false},        {"3:5/* 3:6/7.* 3:6/7.1", false},
      {"x:*", false},  // read as zone 0, as the table reads it
      {"*", true},       {"2:*", true},         {"1:* 1:*", true},
      {"foo", true},     {"1:2", true},         {"1:2/3", true},
      {"99999:*", true}, {"1:2/3.4 bar", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!RoutingTextProblem(c.text, SIZE_MAX).empty(), c.refused) << c.text;
    // the same text on link 1 itself is checked without its old routing
    EXPECT_EQ(!RoutingTextProblem(c.text, 0).empty(), c.refused && c.text != "*" && c.text != "2:*")
        << c.text;
  }
  // In the form the refused text is edited again.
  Keys({kEnter, kEnter, kClear, "2:240/7", kEnter, kEnter, kEnter, "2:*", kEnter, "x", kClear,
        "3:*", kEnter, "s"});
  LinkForm(0);
  ASSERT_EQ(Config.LinkCount, 2);
  EXPECT_EQ(Config.LinkRouting[1], "3:*");
  EXPECT_TRUE(ShownSomewhere("ist doppelt angegeben."));
  Routing.RoutingLogEnabled = false;
  GenerateRoutingTable();  // what was stored the table can read
  EXPECT_EQ(FindRoute(3, 1, 1, 0), 2);
}

TEST_F(Lists, NetworkFormZoneRange) {
  struct Case {
    std::vector<std::string> keys;
    int from, to;
  };
  const Case cases[] = {
      {{kEnter, kEnter, kClear, "10", kEnter, kEnter, kEnter, kEnter, "s"}, 10, 10},
      {{kEnter, kEnter, kEnter, kClear, "0", kEnter, kEnter, kEnter, "s"}, 0, 0},
      {{kEnter, kEnter, kClear, "x", kEnter, kClear, "3", kEnter, kEnter, kEnter, kEnter, "s"},
       3,
       3},
  };
  for (const Case& c : cases) {
    Config.Networks[1].ZoneFrom = 1;
    Config.Networks[1].ZoneTo = 2;
    Keys(c.keys);
    NetworkForm(2, "", 0);
    EXPECT_EQ(Config.Networks[1].ZoneFrom, c.from);
    EXPECT_EQ(Config.Networks[1].ZoneTo, c.to);
  }
  EXPECT_EQ(Reloaded(), Config);
}

TEST_F(Lists, FormsShowTheirLayout) {
  Keys({kEsc});
  AkaForm(1, "");
  const ScreenSnapshot& aka = Console.snapshots.front();
  EXPECT_EQ(SnapText(aka, 13, 21, 20), "╒═╡ AKA-Adresse ╞═══"_cp);
  EXPECT_EQ(SnapText(aka, 15, 23, 24), "Adresse  : 2:240/5853.7 "_cp);
  EXPECT_EQ(SnapText(aka, 16, 23, 17), "Kommentar: Haupt ");
  EXPECT_EQ(SnapText(aka, 17, 23, 21), "Uplink   : <default> ");
  EXPECT_EQ(SnapText(aka, 25, 1, 41), " Bitte editieren Sie nun die AKA-Adresse.");
  EXPECT_EQ(SnapAttr(aka, 25, 1), 79);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(ScreenRow(r), Repeat(' ', 80)) << r;

  Console.snapshots.clear();
  Keys({kEsc});
  LinkForm(1);
  const ScreenSnapshot& link = Console.snapshots.front();
  EXPECT_EQ(SnapText(link, 11, 4, 35), "Angerufenes System : Boss          "_cp);
  EXPECT_EQ(SnapText(link, 14, 4, 30), "Ihre Main-AKA      : <default>"_cp);
  EXPECT_EQ(SnapText(link, 15, 36, 17), "Komprimierung : 0");
  EXPECT_EQ(SnapAttr(link, 15, 52), 8);

  Console.snapshots.clear();
  Keys({kEsc});
  NetworkForm(1, "", 0);
  const ScreenSnapshot& net = Console.snapshots.front();
  EXPECT_EQ(SnapText(net, 17, 8, 33), "Zonen-Bereich" + Repeat(' ', 8) + ":   1 - 999 ");
  EXPECT_EQ(SnapText(net, 16, 29, 3), ":@ ");
  EXPECT_EQ(SnapText(net, 25, 1, 9), " Hinweis:");
}

// --- the address field (type 9) on the real lists ------------------------------------------------

int EditReference(std::string& text) {
  return EditField(17, 33, text, 15, 18, 30, "8293EC", 9, false);
}

TEST_F(Lists, AddressFieldFlows) {
  Config.Akas.push_back(Aka(2, "zweite", Adr(2, 2, 240, 5853, 8)));
  Config.AkaCount = 2;
  struct Case {
    std::string name, start;
    std::vector<std::string> keys;
    std::string result;
  };
  const Case cases[] = {
      {"known AKA kept", "A 2", {kEnter}, " 2"},
      {"typed AKA", "A 0", {"2:240/5853.7", kEnter}, " 1"},
      {"typed with domain", "A 0", {"2:240/5853.8@fidonet", kEnter}, " 2"},
      {"empty means none, no question", "A 1", {kClear, kEnter}, " 0"},
      {"Esc keeps the reference", "A 1", {kClear, "9:9/9", kEsc}, " 1"},
      {"F8 picks from the AKA list", "A 0", {kF8, kDown, kEnter, kEnter}, " 2"},
      {"F8 on the link list", "L 0", {kF8, kEnter, kEnter}, " 1"},
      {"unknown link is none", "L 1", {kClear, "9:9/9", kEnter}, " 0"},
      {"unknown AKA, Auswaehlen", "A 0", {"9:9/9", kEnter, "a", kDown, kEnter}, " 2"},
      {"unknown AKA, Bearbeiten", "A 0", {"9:9/9", kEnter, "b", kHome, kClear, kEnter}, " 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys(c.keys);
    std::string text = c.start;
    EXPECT_EQ(EndOf([&] { EditReference(text); }).code, -1);
    EXPECT_EQ(text, c.result);
    EXPECT_EQ(Config.AkaCount, 2) << c.name;
  }
  EXPECT_EQ(ConfigFile(), "");
}

TEST_F(Lists, TheFieldsCursorComesBackAfterF8) {
  Keys({kF8, kEsc, kRight, kEnter});
  std::string text = "A 1";
  EditReference(text);
  ASSERT_GE(Console.snapshots.size(), 3u);
  EXPECT_FALSE(Console.snapshots[1].cursorVisible);  // in the list
  EXPECT_TRUE(Console.snapshots[2].cursorVisible);   // back in the field
  EXPECT_EQ(Console.snapshots[2].cursorRow, 17);
}

TEST_F(Lists, UnknownAddressNeuCreatesTheAka) {
  // " Neu " opens the AKA form with the typed address; the list then starts
  // on the new last AKA.
  Keys({"2:240/5853.3", kEnter, "n", kEnter, kEnter, kEnter, "s", kEnter});
  std::string text = "A 0";
  EditReference(text);
  ASSERT_EQ(Config.AkaCount, 2);
  EXPECT_EQ(Config.Akas[1].Address, Adr(0, 2, 240, 5853, 3));
  EXPECT_EQ(text, " 2");
  EXPECT_EQ(Reloaded(), Config);
}

TEST_F(Lists, FieldsKeepTheirValueWhenEditedAgain) {
  // Up from the comment back to the address, and from the question's
  // " Korrigieren " back to the first field: the address with its domain and
  // the uplink reference are shown again and kept.
  Config.Akas[0].UplinkId = 1;
  Keys({kClear, "2:240/5853.6@fidonet", kEnter, kUp, kEnter, kEnter, kUp, kEnter, kEnter, "k",
        kEnter, kEnter, kEnter, "s"});
  AkaForm(1, "");
  EXPECT_EQ(Config.Akas[0].Address, Adr(2, 2, 240, 5853, 6));
  EXPECT_EQ(Config.Akas[0].UplinkId, 1);
  bool shown = false;
  for (const ScreenSnapshot& s : Console.snapshots)
    shown = shown || SnapText(s, 15, 34, 21) == "2:240/5853.6@fidonet ";
  EXPECT_TRUE(shown);
  EXPECT_EQ(Reloaded(), Config);
}

TEST_F(Lists, FormOpenFlagsRefuseAReopening) {
  // From the link form's AKA field: F8 opens the AKA list, Alt+E the AKA
  // form, its uplink F8 the link list, which refuses (the link form is open).
  Keys({kEnter, kEnter, kEnter, kF8, kAltE, kEnter, kEnter, kF8, kEsc, kEsc, kEsc, kEsc});
  LinkForm(1);
  EXPECT_FALSE(AkaFormOpen || LinkFormOpen || NetworkFormOpen);
  // the link list was never drawn inside the AKA form
  bool linkList = false;
  for (const ScreenSnapshot& s : Console.snapshots)
    linkList = linkList || SnapText(s, 9, 39, 4) == "Link";
  EXPECT_FALSE(linkList);
}

TEST_F(Lists, NeuInsideAnOpenAkaFormIsRefused) {
  // AKA form -> uplink F8 -> link list -> Alt+E link form -> its AKA field
  // with an unknown address -> " Neu ": the AKA form is open already, so it
  // beeps, the AKA list refuses too, and the address is edited again.
  Keys({kEnter, kEnter, kF8, kAltE, kEnter, kEnter, kEnter, "9:9/9", kEnter, "n", kHome, kClear,
        kEnter, kEsc, kEsc, kEsc, kEsc});
  const int bells = Console.bells;
  AkaForm(1, "");
  EXPECT_EQ(Console.bells, bells + 1);
  EXPECT_EQ(Config.AkaCount, 1);
  EXPECT_FALSE(AkaFormOpen || LinkFormOpen || NetworkFormOpen);
  int forms = 0;  // snapshots showing a second AKA form over the link form
  for (const ScreenSnapshot& s : Console.snapshots)
    forms += SnapText(s, 11, 4, 18) == "Angerufenes System" &&
             SnapText(s, 13, 21, 20) == "╒═╡ AKA-Adresse ╞═══"_cp;
  EXPECT_EQ(forms, 0);
}

TEST_F(Lists, AListTooLongForTheFileIsRefused) {
  // 963 AKAs of 34 bytes fill the section; the 964th cannot be saved.
  std::vector<AkaRecord> akas;
  for (int i = 1; i <= 963; ++i) akas.push_back(Aka(i, "", Adr(0, 2, 240, 1, i)));
  SetLists(Config.Networks, Config.Links, akas);
  Keys({kClear, "2:240/2.1", kEnter, kEnter, kEnter, "s", "x", kEsc});
  AkaForm(0, "");
  EXPECT_EQ(Config.AkaCount, 963);
  EXPECT_EQ(Config.Akas.size(), 963u);
  EXPECT_EQ(ConfigFile(), "");
  // one less fits
  Config.Akas.pop_back();
  Config.AkaCount = 962;
  Keys({kClear, "2:240/2.1", kEnter, kEnter, kEnter, "s"});
  AkaForm(0, "");
  EXPECT_EQ(Config.AkaCount, 963);
  EXPECT_EQ(Reloaded(), Config);
}

TEST_F(Lists, DeepestChainOfWindowsKeepsTheSaveSlots) {
  // Six slots already taken by the windows beneath (an area list and form,
  // the menus).
  for (int i = 0; i < 6; ++i) SaveScreen(0, 1, 1, 2, 2);
  Config.Akas[0].UplinkId = 1;
  // area field F8 -> AKA list -> Alt+E AKA form -> uplink F8 -> link list ->
  // Alt+E link form -> address with an unknown domain -> " Auswählen " ->
  // network list -> Alt+E network form (saved) -> Esc list -> the domain is
  // asked again -> " Neu " network form saved -> link saved -> back out.
  Keys({kF8,                  // AKA list
        kAltE,                // AKA form
        kEnter, kEnter, kF8,  // uplink: link list
        kAltE,                // link form
        kEnter, kEnter, kClear, "2:240/5853@neu",
        kEnter,               // unknown domain
        "a",                  // Auswählen: network list
        kAltE,  kPgDn,  "s",  // network form: straight to the question, saved
        kEsc,                 // list left: edit the address again
        kEnter, "n",    kEnter, kEnter,
        kEnter, kEnter, kEnter, kEnter,
        "s",                          // Neu: network saved
        kEnter, kEnter, kEnter, "s",  // the rest of the link form, saved
        kEsc,                         // link list left (uplink keeps its value)
        kEnter, "a",                  // AKA form: Abbruch at the question
        kEsc,                         // AKA list left
        kEnter});
  std::string text = "A 1";
  EXPECT_EQ(EndOf([&] { EditReference(text); }).code, -1);
  EXPECT_EQ(text, " 1");
  ASSERT_EQ(Config.NetworkCount, 3);
  EXPECT_EQ(Config.Networks[2].Domain, FixedText("neu", 32));
  EXPECT_EQ(Config.Links[0].Address, Adr(3, 2, 240, 5853, 0));
  int used = 0;
  for (const SaveSlot& s : SaveSlots) used += s.top != 0;
  EXPECT_EQ(used, 6);
}

TEST_F(Lists, AFreshProgramHasTheListsHooksInstalled) {
  EXPECT_NE(AddressHooks.addressText, nullptr);
  EXPECT_NE(AddressHooks.lookUp, nullptr);
  EXPECT_NE(AddressHooks.choose, nullptr);
  EXPECT_NE(AddressHooks.newAka, nullptr);
  // With the network editor's lookup, ParseAddressLoose asks the domain question
  Keys({kEsc});
  int16_t netId = 0, zone = 0, net = 0, node = 0, point = 0;
  ParseAddressLoose("2:240/1@unbekannt", NetIdOfDomain, netId, zone, net, node, point);
  EXPECT_EQ(netId, -1);
  EXPECT_TRUE(ShownSomewhere("Unbekannte Domain"));
  EXPECT_EQ(FindByAddressText(0, "2:240/5853.7"), 1);
  EXPECT_EQ(FindByAddressText(1, "2:240/5853"), 1);
  EXPECT_EQ(FindByAddressText(1, "5853"), 1);  // zone and net of the first AKA
  EXPECT_EQ(FindByAddressText(0, ""), 0);
  EXPECT_EQ(FindByAddressText(0, "2:240/5853.1"), 0);
}

}  // namespace
