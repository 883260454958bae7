// The routing table: which link (uplink) a FidoNet address leaves through.
//
// The table is built at the first lookup, and again at the first one after an
// edit of the links or AKAs (LinkAkaChanges), from the AKAs (each
// routes towards its UplinkId), the links (each routes its own address towards
// itself) and the links' routing texts (patterns that override both). Keys two
// links claim are dropped, keys a shorter key already routes the same way are
// removed, and the table stays sorted. Every generation traces its steps into
// ROUTING.LOG in the mailbase's INCOMING directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fido/routekey.h"  // the keys and the patterns' keys

// Hard limit of entries in the table.
inline constexpr int kRouteLimit = 300;

// One entry: a key of one to four int16 numbers in byte form (each number two
// bytes little-endian, so 2, 4, 6 or 8 bytes) and its target. After the
// generation the target is a positive LinkId; while it runs, -n marks an entry
// set by a pattern for LinkId n, and 0 an entry deleted at the next compaction.
// Where an entry's key and target came from: the source the generation took
// it from last (a pattern that overrides an automatic key takes its place).
enum RouteSource : int {
  kRouteFromNone = 0,     // set by hand (tests) or unknown
  kRouteFromAka = 1,      // an AKA's address, towards its UplinkId
  kRouteFromLink = 2,     // a link's own address
  kRouteFromPattern = 3,  // a pattern of a link's routing text
};
struct RouteOrigin {
  int source = kRouteFromNone;
  int index = 0;        // the AKA's or link's position in its list (from 1)
  std::string pattern;  // the pattern as written, for kRouteFromPattern
};

struct RouteEntry {
  std::string key;
  int16_t target = 0;
  RouteOrigin origin{};
};

struct RoutingTableRecord {
  std::array<RouteEntry, kRouteLimit + 1> entries;  // positions 1..300 (0 unused)
  int count = 0;                                    // entries in use
  int16_t DefaultRoute = 0;                         // LinkId of the "*" pattern, 0 none
  bool RoutingReady = false;                        // generated in this run
  int builtAtChange = 0;          // LinkAkaChanges when it was generated: later edits make it stale
  bool RoutingLogEnabled = true;  // the generation writes ROUTING.LOG
  bool RoutingLogRefused = false;  // this generation found ROUTING.LOG refused (its window shown)
  int defaultRouteLink = 0;        // position of the link whose "*" set DefaultRoute, 0 none
};
extern RoutingTableRecord Routing;

// An empty table, not yet generated, log writing on.
void ResetRouting();

// LinkId of the uplink for the address, by the longest key that covers it,
// else DefaultRoute, else -1. Generates the table first when it is not ready.
int16_t FindRoute(int16_t zone, int16_t net, int16_t node, int16_t point);

// The lookup of FindRoute with what decided it: the entry whose key matched
// (its position, 0 when none did), or the default route.
struct RouteMatch {
  int16_t target = -1;  // LinkId, or -1: no route
  int entry = 0;        // position of the matching entry, 0 none
  bool byDefault = false;
};
RouteMatch MatchRoute(int16_t zone, int16_t net, int16_t node, int16_t point);

// The uplink the export sends routed mail for the address through: with one
// link (or none) the first link record, without the routing table; with
// several, the routing table's answer. The export and the route explanation
// of the log viewer both ask here.
struct UplinkChoice {
  int16_t target = -1;    // LinkId, or -1 when no route matches
  bool onlyLink = false;  // one link: the table was not asked
  RouteMatch match;       // with several links: what the table answered
};
UplinkChoice ChooseUplink(int16_t zone, int16_t net, int16_t node, int16_t point);

// --- the steps of the generation (FindRoute runs them; tests call them) ----

void GenerateRoutingTable();

// Adds (zone), (zone, net), (zone, net, node) and, when hasPoint, the key with
// the point, towards target; keys another target already holds become deleted.
// Target 0 adds nothing.
// The entries it adds carry the origin.
void AddAddressRoutes(int16_t target, int16_t zone, int16_t net, int16_t node, int16_t point,
                      bool hasPoint, const RouteOrigin& origin = RouteOrigin{});
// One pattern of a routing text: "*", "z:*", "z:n/*", "z:n/f.*" or "z:n/f.p";
// linkIndex is the position of the link whose text holds it.
void AddRoutePattern(int16_t target, std::string_view pattern, int linkIndex = 0);
// The position (from 1) of the link whose "*" pattern set DefaultRoute, 0 none.
int DefaultRouteLink();
// Drops deleted entries (the last entry takes the place) and makes targets positive.
void CompactRoutes();
// Ascending key order.
void SortRoutes();
// Deletes the entries that the key before them routes the same way.
void ReduceRoutes();

// Appends one block (the step and the table) to ROUTING.LOG; the empty step
// deletes the file.
void WriteRoutingLog(std::string_view step);
// The log line of one entry (without CR LF).
std::string RoutingLogLine(const RouteEntry& entry);
// Seconds since midnight as the log writes them: with their fraction, at most
// seven significant digits.
std::string SecondsText(long long millisecondsSinceMidnight);
