// The link, network and AKA lists as the rest of the program sees them: the
// address texts with their domain, the lookup of a link or AKA by a typed
// address, the address field's hooks, and their state. The lists themselves
// and their forms are links.cpp, networks.cpp and akas.cpp.
#include "config/lists.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "config/addresses.h"
#include "config/config.h"
#include "fido/address.h"
#include "fido/format.h"
#include "platform/text.h"

ListsState ListEditing;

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

int FindByAddressText(int kind, std::string_view text) {
  if (TrimLeft(TrimRight(text)).empty()) return 0;
  int16_t netId = 0, zone = 0, net = 0, node = 0, point = 0;
  ParseAddressLoose(text, NetIdOfDomain, netId, zone, net, node, point);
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

void ResetLists() {
  ListEditing = ListsState{};
}
