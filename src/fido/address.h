// FidoNet addresses: their text forms and reading typed addresses back. The
// lookups against the configured networks and AKAs are config/addresses.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The 4D text zone:net/node.point, each number in decimal without blanks (a
// negative one with its minus sign), the point always written: 2:240/5853.0.
std::string FormatAddress(int zone, int net, int node, int point);

// The text without a final ".0" (".10" stays).
std::string DropZeroPoint(std::string_view text);

// Reads a typed 4D address. The text is replaced by the status: "" for a valid
// address, "ADR" for anything else. Zone is read from at most three digits;
// net and node from at most six, reduced to 16 bits (v, v div 10 below 327670,
// else v div 100). The numbers are set as far as the text was read; a value
// that does not fit 16 bits is stored clamped and gives "ADR". A valid address
// written differently from its 4D text (leading zeros, a four-digit zone)
// returns the line "<as read> -> <4D text>" for the caller's "(SYS) Adresse
// korrekt übersetzt?" warning; otherwise the result is "".
std::string ParseAddressStrict(std::string& text, int16_t& zone, int16_t& net, int16_t& node,
                               int16_t& point);

// The nearest int16 value: numbers beyond 16 bits are clamped to -32768 … 32767.
int16_t Clamp16(long long v);
