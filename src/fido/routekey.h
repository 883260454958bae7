// Routing keys: the byte form of one to four address numbers (zone, net,
// node, point; each two bytes little-endian), their order, and the key of a
// routing pattern as the links' routing texts write them. The routing table
// is made of such keys; the link form checks its patterns with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Byte form of a key of 1 to 4 numbers.
std::string RouteKey(int16_t zone);
std::string RouteKey(int16_t zone, int16_t net);
std::string RouteKey(int16_t zone, int16_t net, int16_t node);
std::string RouteKey(int16_t zone, int16_t net, int16_t node, int16_t point);
// Whether b's byte form begins with a's (a key covers itself).
bool KeyCovers(std::string_view a, std::string_view b);
// Byte-wise unsigned order, a proper prefix first.
bool KeyLess(std::string_view a, std::string_view b);

// The routing key of a pattern with ":" ("z:*", "z:n/*", "z:n/f.*", "z:n/f.p");
// false when the routing table could not read it (the link form refuses it then).
bool PatternKey(std::string_view pattern, std::string& key);
