/*
 * Resolves addresses and ids against the configured networks, AKAs and links. The three totals
 * bound the searches here, so records beyond the configured count are not seen. A failed search
 * ends differently by function: FindAka and FindLink end the program through Fatal, while the
 * others return a marker such as 0, -1 or "@ERROR" that the caller has to check.
 */
#include "config/addresses.h"

#include <algorithm>

#include "config/config.h"
#include "fido/address.h"
#include "fido/format.h"
#include "platform/program_end.h"
#include "platform/text.h"

namespace {

// A domain field counts as blank when it holds only blanks or never-filled zero bytes.
bool BlankField(std::string_view field) {
  return std::all_of(field.begin(), field.end(), [](char c) { return c == ' ' || c == '\0'; });
}

int16_t NetIdOfDomainByName(std::string_view domain, int16_t /*zone*/) {
  // Brought to the 32 characters of the stored field first, since the comparison covers the whole
  // field. An unknown domain gives -1.
  std::string wanted = FixedText(domain, 32);
  for (size_t i = 0; i < NetworkTotal(); ++i) {
    if (Config.Networks[i].Domain == wanted) return Config.Networks[i].NetId;
  }
  return -1;
}

// The records a count covers, never more than the list holds.
size_t Counted(int16_t count, size_t size) {
  // A negative count is raised to 0 before the cast; as size_t, -1 would become huge and the
  // minimum would be the full list.
  return std::min(size, static_cast<size_t>(std::max<int16_t>(count, 0)));
}

}  // namespace

size_t NetworkTotal() {
  return Counted(Config.NetworkCount, Config.Networks.size());
}
size_t LinkTotal() {
  return Counted(Config.LinkCount, Config.Links.size());
}
size_t AkaTotal() {
  return Counted(Config.AkaCount, Config.Akas.size());
}

std::string DomainSuffix(int netId) {
  // Id 0 stands for no network and gives no suffix, unlike an unknown id, which gives "@ERROR".
  if (netId == 0) return "";
  for (size_t i = 0; i < NetworkTotal(); ++i) {
    const NetworkRecord& n = Config.Networks[i];
    if (n.NetId != netId) continue;
    // A never-filled field holds zero bytes; they are no part of the domain.
    std::string_view field = n.Domain;
    field = field.substr(0, field.find('\0'));
    std::string_view domain = TrimLeft(field);
    return domain.empty() ? "" : "@" + std::string(domain);
  }
  return "@ERROR";
}

// Cuts the text from the outside in: domain, zone, net, then point, each step leaving the rest for
// the next. With 2:2410/208.7 as first AKA, "208.7" takes zone 2 and net 2410 from it and reads
// node 208, point 7.
void ParseAddressLoose(std::string_view text, NetIdLookup netIdOfDomain, int16_t& netId,
                       int16_t& zone, int16_t& net, int16_t& node, int16_t& point) {
  std::string_view a = text;
  size_t at = a.find('@');
  if (at != std::string_view::npos) {
    std::string_view domain = a.substr(at + 1);
    // Taken from the text before the domain is cut off and passed to the lookup; the lookup by
    // name ignores it.
    int16_t zoneOfText = Clamp16(DecimalValue(a));
    netId =
        netIdOfDomain ? netIdOfDomain(domain, zoneOfText) : NetIdOfDomainByName(domain, zoneOfText);
    a = a.substr(0, at);
  } else {
    netId = 0;
    // Without a domain the first network with a blank domain field applies, or 0 if there is none.
    for (size_t i = 0; i < NetworkTotal(); ++i) {
      if (BlankField(Config.Networks[i].Domain)) {
        netId = Config.Networks[i].NetId;
        break;
      }
    }
  }
  const StoredAddress first = AkaTotal() > 0 ? Config.Akas[0].Address : StoredAddress{};
  size_t colon = a.find(':');
  if (colon != std::string_view::npos) {
    zone = Clamp16(DecimalValue(a.substr(0, colon)));
    a = a.substr(colon + 1);
  } else {
    zone = first.Zone;
  }
  size_t slash = a.find('/');
  if (slash != std::string_view::npos) {
    net = Clamp16(DecimalValue(a.substr(0, slash)));
    a = a.substr(slash + 1);
  } else {
    net = first.Net;
  }
  size_t dot = a.find('.');
  if (dot != std::string_view::npos) {
    point = Clamp16(DecimalValue(a.substr(dot + 1)));
    a = a.substr(0, dot);
  } else {
    // A missing point is 0 and is not filled in from the first AKA as zone and net are.
    point = 0;
  }
  node = Clamp16(DecimalValue(a));
}

// Returns an index from 0 into Config.Akas, whereas FindLink counts from 1.
size_t FindAka(int akaId) {
  for (size_t i = 0; i < AkaTotal(); ++i) {
    if (Config.Akas[i].AkaId == akaId) return i;
  }
  Fatal("FEHLER: Unbekannte AKA-ID " + std::to_string(akaId));
}

// All four parts have to match. 0 means no AKA, which is why a slot with id 0 can never be a
// result.
int16_t AkaOfAreaAddress(int16_t zone, int16_t net, int16_t node, int16_t point) {
  for (size_t i = 0; i < AkaTotal(); ++i) {
    const AkaRecord& aka = Config.Akas[i];
    if (aka.AkaId == 0) continue;  // an empty slot
    const StoredAddress& a = aka.Address;
    if (a.Zone == zone && a.Net == net && a.Node == node && a.Point == point) return aka.AkaId;
  }
  return 0;
}

int16_t FindLink(int16_t linkId) {
  for (size_t i = 0; i < LinkTotal(); ++i)
    if (Config.Links[i].LinkId == linkId) return static_cast<int16_t>(i + 1);
  // The blank takes the place of a sign: 7 ends the message with "Uplink-ID 7", -7 with
  // "Uplink-ID-7".
  std::string number = linkId < 0 ? std::to_string(linkId) : " " + std::to_string(linkId);
  Fatal("FEHLER: Unbekannte Uplink-ID" + number);
}
