// Addresses against the configured networks, links and AKAs: the records
// that count in each list, the domain of a network, typed addresses with
// optional parts, the AKA and link records by their identification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The records of each list that count: its count, never beyond the list.
size_t NetworkTotal();
size_t LinkTotal();
size_t AkaTotal();

// "@" + the domain of the network with this NetId (leading blanks removed,
// trailing ones kept); "" for NetId 0 or a blank domain; "@ERROR" when no
// network has the identification.
std::string DomainSuffix(int netId);

// The network of a typed domain (the text after "@") for an address of the
// given zone; -1 when the user chose to edit the address again. The network
// editor's NetIdOfDomain asks about a domain no network has.
using NetIdLookup = int16_t (*)(std::string_view domain, int16_t zone);

// Reads an address with optional parts: [zone:][net/]node[.point][@domain].
// Without "@" the NetId is that of the first network with a blank domain (0
// when none); with "@" netIdOfDomain decides (it may ask the user; -1 means
// the user wants to edit the address again); without one, the first network
// whose Domain (32 characters) equals the domain padded to 32 gives its
// NetId, and -1 when none does. A missing zone or net comes from the first
// AKA record, a missing point is 0. Numbers beyond 16 bits are clamped to
// -32768 … 32767.
void ParseAddressLoose(std::string_view text, NetIdLookup netIdOfDomain, int16_t& netId,
                       int16_t& zone, int16_t& net, int16_t& node, int16_t& point);

// Position (0-based, ready for Config.Akas[...]) of the AKA record with this
// AkaId; ends the program with "FEHLER: Unbekannte AKA-ID <id>" when none has it.
size_t FindAka(int akaId);

// AkaId of the first AKA (empty slots left out) with this zone, net, node and
// point; 0 when none has them. The area base finds an area's AKA this way.
int16_t AkaOfAreaAddress(int16_t zone, int16_t net, int16_t node, int16_t point);

// Index (1..LinkCount) of the first link record with this LinkId; ends the
// program with "FEHLER: Unbekannte Uplink-ID" and the number when none has it.
int16_t FindLink(int16_t linkId);
