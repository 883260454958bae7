// FidoNet addresses: their text forms, reading typed addresses back, and the
// lookup of an AKA record by its identification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The 4D text zone:net/node.point, each number in decimal without blanks (a
// negative one with its minus sign), the point always written: 2:240/5853.0.
std::string FormatAddress(int zone, int net, int node, int point);

// The text without a final ".0" (".10" stays).
std::string DropZeroPoint(std::string_view text);

// "@" + the domain of the network with this NetId (leading blanks removed,
// trailing ones kept); "" for NetId 0 or a blank domain; "@ERROR" when no
// network has the identification.
std::string DomainSuffix(int netId);

// Reads a typed 4D address. The text is replaced by the status: "" for a valid
// address, "ADR" for anything else. Zone is read from at most three digits;
// net and node from at most six, reduced to 16 bits (v, v div 10 below 327670,
// else v div 100). An address written differently from its 4D text (leading
// zeros, a four-digit zone) shows the "(SYS) Adresse korrekt übersetzt?"
// warning and waits for its key. The numbers are set as far as the text was
// read; a value that does not fit 16 bits is stored clamped and gives "ADR".
void ParseAddressStrict(std::string& text, int16_t& zone, int16_t& net, int16_t& node,
                        int16_t& point);

// Reads an address with optional parts: [zone:][net/]node[.point][@domain].
// Without "@" the NetId is that of the first network with a blank domain (0
// when none); with "@" NetIdOfDomainHook decides (it may ask the user; -1
// means the user wants to edit the address again). A missing zone or net comes
// from the first AKA record, a missing point is 0. Numbers beyond 16 bits are
// clamped to -32768 … 32767.
void ParseAddressLoose(std::string_view text, int16_t& netId, int16_t& zone, int16_t& net,
                       int16_t& node, int16_t& point);

// The network of a typed domain (the text after "@") for an address of the
// given zone; -1 when the user chose to edit the address again. Set by the
// network editor. Without it, the first network whose Domain (32 characters)
// equals the domain padded to 32 gives its NetId, and -1 when none does.
extern int16_t (*NetIdOfDomainHook)(std::string_view domain, int16_t zone);

// Position (0-based, ready for Config.Akas[...]) of the AKA record with this
// AkaId; ends the program with "FEHLER: Unbekannte AKA-ID <id>" when none has it.
size_t FindAka(int akaId);
