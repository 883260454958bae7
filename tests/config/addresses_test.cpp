// Addresses against the configured networks and AKAs: a network's domain,
// typed addresses with optional parts, the AKA lookup.
#include "config/addresses.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "frame/program.h"
#include "kit/kit.h"
#include "platform/program_end.h"
#include "platform/text.h"

namespace {

// The domain is stored exactly as passed, so a test chooses the padding itself: blanks, zero bytes
// or a mixture.
NetworkRecord Network(int netId, std::string domain) {
  NetworkRecord n;
  n.NetId = static_cast<int16_t>(netId);
  n.Domain = domain;
  return n;
}

AkaRecord Aka(int akaId, StoredAddress address) {
  AkaRecord a;
  a.AkaId = static_cast<int16_t>(akaId);
  a.Address = address;
  return a;
}

void SetNetworks(std::vector<NetworkRecord> networks) {
  Config.Networks = std::move(networks);
  // Counted from Config.Networks, as the argument has been moved from. The lookups go by this
  // count, so it must be set together with the records.
  Config.NetworkCount = static_cast<int16_t>(Config.Networks.size());
}

void SetAkas(std::vector<AkaRecord> akas) {
  Config.Akas = std::move(akas);
  Config.AkaCount = static_cast<int16_t>(Config.Akas.size());
}

TEST(DomainSuffix, DomainOfTheNetworkWithItsTrailingBlanks) {
  ResetProcessState();
  // The records differ in how the domain field is filled, and -7 shows that a negative ID is found
  // like others. "  amiganet" padded to 32 loses its two leading blanks in the result, which
  // leaves 30 characters.
  SetNetworks({Network(1, FixedText("fidonet", 32)), Network(2, FixedText("  amiganet", 32)),
               Network(3, std::string(32, ' ')), Network(4, std::string(32, '\0')),
               Network(5, std::string("zyx") + std::string(29, '\0')),
               Network(-7, FixedText("neg", 32))});
  struct Case {
    int id;
    int netId;
    std::string want;
  };
  // Network 0 gives an empty suffix although no record has that ID, whereas the unknown IDs 6 and
  // 32767 give "@ERROR".
  const Case cases[] = {
      {1, 0, ""},
      {2, 1, "@" + FixedText("fidonet", 32)},
      {3, 2, "@" + FixedText("amiganet", 30)},  // leading blanks go, trailing ones stay
      {4, 3, ""},                               // blank domain
      {5, 4, ""},                               // never-filled domain
      {6, 5, "@zyx"},                           // the zero bytes are no part of it
      {7, 6, "@ERROR"},
      {8, -7, "@" + FixedText("neg", 32)},
      {9, 32767, "@ERROR"},
  };
  for (const Case& c : cases) EXPECT_EQ(DomainSuffix(c.netId), c.want) << "case " << c.id;

  Config.NetworkCount = 1;  // only the counted records are the table
  EXPECT_EQ(DomainSuffix(2), "@ERROR");
}

// The hook has no parameter for a test's own data, so it records its arguments here. The record
// outlives a test and must be cleared before use.
struct HookCall {
  std::string domain;
  int zone = 0;
  int calls = 0;
} hookCall;

int16_t RecordingHook(std::string_view domain, int16_t zone) {
  hookCall.domain = domain;
  hookCall.zone = zone;
  ++hookCall.calls;
  // No network in the test that uses this hook has ID 9, so a 9 in the result must come from here.
  return 9;
}

TEST(ParseAddressLoose, MissingPartsFromNetworksAndFirstAka) {
  struct Case {
    int id;
    std::string text;
    int netId, zone, net, node, point;
  };
  // Missing zone and net come from the first AKA, 2 and 241, but missing node and point become 0,
  // not its 99 and 7. A part whose separator is typed counts as given: ":/." yields zone and net
  // 0. Without a domain, the first network with a blank one is taken, so 3 and not 4.
  const Case cases[] = {
      {1, "2:240/5853.7", 3, 2, 240, 5853, 7},
      {2, "5853", 3, 2, 241, 5853, 0},
      {3, "100/5", 3, 2, 100, 5, 0},
      {4, "5.3", 3, 2, 241, 5, 3},
      {5, "1:2/3.4@fidonet", 1, 1, 2, 3, 4},
      {6, "1:2/3@Fidonet", -1, 1, 2, 3, 0},  // domains are compared case-sensitively
      {7, "", 3, 2, 241, 0, 0},
      {8, ":/.", 3, 0, 0, 0, 0},
      {9, "2:99999/1", 3, 2, 32767, 1, 0},  // beyond 16 bits: the nearest bound
      {10, "2:-99999/1", 3, 2, -32768, 1, 0},
      {11, "-2:-3/-4.-5", 3, -2, -3, -4, -5},
      {12, "2:240/5.1.2", 3, 2, 240, 5, 1},
      {13, "x:y/z.w", 3, 0, 0, 0, 0},
      {14, "@fidonet", 1, 2, 241, 0, 0},
      {15, "2:240/5@fidonet@x", -1, 2, 240, 5, 0},  // the domain is all after the first "@"
  };
  for (const Case& c : cases) {
    ResetProcessState();
    SetNetworks({Network(1, FixedText("fidonet", 32)), Network(3, std::string(32, ' ')),
                 Network(4, std::string(32, ' '))});
    // The second AKA differs in zone and net, so taking the defaults from the wrong record would
    // show.
    SetAkas({Aka(5, {1, 2, 241, 99, 7}), Aka(6, {1, 3, 300, 1, 0})});
    // None of these values is expected in any case, so an output the call leaves untouched fails
    // the test.
    int16_t netId = 77, zone = 11, net = 22, node = 33, point = 44;
    // the lookup by name, without the network editor's question
    ParseAddressLoose(c.text, nullptr, netId, zone, net, node, point);
    EXPECT_EQ(netId, c.netId) << "case " << c.id;
    EXPECT_EQ(zone, c.zone) << "case " << c.id;
    EXPECT_EQ(net, c.net) << "case " << c.id;
    EXPECT_EQ(node, c.node) << "case " << c.id;
    EXPECT_EQ(point, c.point) << "case " << c.id;
  }
}

TEST(ParseAddressLoose, NeverFilledDomainCountsAsBlankAndNoneGivesZero) {
  ResetProcessState();
  SetNetworks({Network(1, FixedText("fidonet", 32)), Network(8, std::string(32, '\0'))});
  SetAkas({});
  int16_t netId = 77, zone = 11, net = 22, node = 33, point = 44;
  ParseAddressLoose("5", nullptr, netId, zone, net, node, point);
  EXPECT_EQ(netId, 8);
  EXPECT_EQ(zone, 0);  // no AKA record to take zone and net from
  EXPECT_EQ(net, 0);
  EXPECT_EQ(node, 5);

  // No network with a blank domain is left. netId still holds 8 from the call before, so the 0
  // shows that the call writes it.
  SetNetworks({Network(1, FixedText("fidonet", 32))});
  ParseAddressLoose("5", nullptr, netId, zone, net, node, point);
  EXPECT_EQ(netId, 0);
}

TEST(ParseAddressLoose, DomainGoesToTheLookupItIsGiven) {
  ResetProcessState();
  SetNetworks({Network(1, FixedText("fidonet", 32))});
  hookCall = {};
  int16_t netId = 0, zone = 0, net = 0, node = 0, point = 0;
  ParseAddressLoose("39:160/1@amiganet", RecordingHook, netId, zone, net, node, point);
  EXPECT_EQ(hookCall.calls, 1);
  EXPECT_EQ(hookCall.domain, "amiganet");
  // The hook receives the zone typed in the address, and the domain without its "@".
  EXPECT_EQ(hookCall.zone, 39);
  EXPECT_EQ(netId, 9);
  EXPECT_EQ(zone, 39);
  EXPECT_EQ(node, 1);
}

TEST(FindAka, PositionOfTheRecordOrFatal) {
  ResetProcessState();
  // ID 1 occurs twice, at positions 1 and 3 counted from 0; the first one must be returned.
  SetAkas({Aka(3, {}), Aka(1, {}), Aka(7, {}), Aka(1, {})});
  const std::pair<int, size_t> found[] = {{3, 0}, {1, 1}, {7, 2}};
  for (const auto& [id, want] : found) EXPECT_EQ(FindAka(id), want) << id;

  for (int missing : {5, 0, -1, 32767}) {
    // An unknown ID ends the program; EndOf hands that end back as a value, so its code and
    // message can be compared.
    ProgramEnd end = EndOf([&] { FindAka(missing); });
    EXPECT_EQ(end.code, 1) << missing;
    EXPECT_EQ(end.message, "FEHLER: Unbekannte AKA-ID " + std::to_string(missing)) << missing;
  }

  // AKA 7 stands at position 2 and was found above; with a count of 2, just positions 0 and 1
  // belong to the table.
  Config.AkaCount = 2;  // records past the count are not in the table
  EXPECT_EQ(EndOf([] { FindAka(7); }).code, 1);
}

}  // namespace
