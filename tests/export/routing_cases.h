// The routing cases that the routing table's tests generate and the route
// explanation of the log viewer is checked against: links, AKAs, and the
// table each gives after the generation.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "platform/text.h"

namespace routing_cases {

// One link as a test writes it down. routing holds its patterns in one text, separated by one or
// more blanks.
struct LinkSpec {
  int16_t id;
  std::string name;
  int16_t zone, net, node, point;
  std::string routing;
};
// uplink is the id of a link in the same case, or 0 for an AKA without one. The AKA gets its own
// id from SetAkas.
struct AkaSpec {
  int16_t zone, net, node, point;
  int16_t uplink;
};

// Links, LinkPhone and LinkRouting belong together by index, so all three are emptied and then
// grow by one entry per link.
inline void SetLinks(const std::vector<LinkSpec>& links) {
  Config.Links.clear();
  Config.LinkPhone.clear();
  Config.LinkRouting.clear();
  for (const LinkSpec& want : links) {
    LinkRecord link;
    link.LinkId = want.id;
    link.SystemName = FixedText(want.name, 32);
    link.Address = StoredAddress{1, want.zone, want.net, want.node, want.point};
    Config.Links.push_back(link);
    // Empty, but needed to keep the phone list in step with the links.
    Config.LinkPhone.push_back("");
    Config.LinkRouting.push_back(want.routing);
  }
  Config.LinkCount = static_cast<int16_t>(links.size());
}

inline void SetAkas(const std::vector<AkaSpec>& akas) {
  Config.Akas.clear();
  // Ids are given from 1 in list order, unlike the links, which bring their own.
  int16_t id = 1;
  for (const AkaSpec& want : akas) {
    AkaRecord aka;
    aka.AkaId = id++;
    aka.Address = StoredAddress{1, want.zone, want.net, want.node, want.point};
    aka.UplinkId = want.uplink;
    Config.Akas.push_back(aka);
  }
  Config.AkaCount = static_cast<int16_t>(akas.size());
}

// A table as numbers: each key's numbers and its target, in table order.
using Row = std::pair<std::vector<int>, int>;

struct GenerationCase {
  const char* what;
  std::vector<AkaSpec> akas;
  std::vector<LinkSpec> links;
  // Rows stand in the table's own order, which is not numeric: nets 300, 2410 and 240 follow each
  // other like that. It fits a comparison by low byte first (0x2C, 0x6A, 0xF0), so do not sort
  // rows by eye.
  std::vector<Row> table;  // after the generation
  // The id of the link with the pattern "*", or 0 when no link has it.
  int16_t defaultRoute;
};

// A key is dropped when a shorter one already leads to the same link, and a key claimed by two
// links goes unless a pattern decides it. With A at 2:240/5 and B at 2:2410/3 both claim zone 2,
// so {2} goes and each net stays. In the last case {2, 240, 6} stays although {2} also leads to B,
// because its point 0 goes to A.
inline std::vector<GenerationCase> GenerationCases() {
  return {
      {"one link: everything reduces to its zone",
       {},
       {{1, "Boss", 2, 240, 5, 0, ""}},
       {{{2}, 1}},
       0},
      {"two links in one zone: the zone is dropped",
       {},
       {{1, "A", 2, 240, 5, 0, ""}, {2, "B", 2, 2410, 3, 0, ""}},
       {{{2, 2410}, 2}, {{2, 240}, 1}},
       0},
      {"a third link in the zone does not bring the zone back",
       {},
       {{1, "A", 2, 240, 5, 0, ""}, {2, "B", 2, 2410, 3, 0, ""}, {3, "C", 2, 300, 1, 0, ""}},
       {{{2, 300}, 3}, {{2, 2410}, 2}, {{2, 240}, 1}},
       0},
      {"an AKA with UplinkId 0 adds nothing",
       {{2, 241, 1, 0, 0}},
       {{1, "A", 2, 240, 5, 0, ""}, {2, "B", 1, 105, 6, 0, ""}},
       {{{1}, 2}, {{2}, 1}},
       0},
      {"an AKA routes its zone, net and node towards its uplink",
       {{21, 100, 3, 7, 2}},
       {{1, "A", 2, 240, 5, 0, ""}, {2, "B", 1, 105, 6, 0, ""}},
       {{{1}, 2}, {{2}, 1}, {{21}, 2}},
       0},
      {"an AKA and its own uplink agree on the keys",
       {{2, 240, 7, 0, 1}},
       {{1, "A", 2, 240, 5, 0, ""}, {2, "B", 1, 105, 6, 0, ""}},
       {{{1}, 2}, {{2}, 1}},
       0},
      {"pattern 2:* on B overrides A's zone; A keeps its net",
       {},
       {{1, "A", 2, 240, 5, 0, ""}, {2, "B", 1, 105, 6, 0, "2:*"}},
       {{{1}, 2}, {{2}, 2}, {{2, 240}, 1}},
       0},
      {"a pattern gives a key that two links claimed",
       {},
       {{1, "A", 2, 240, 5, 0, "2:*"}, {2, "B", 2, 2410, 3, 0, ""}},
       // (2) sees B's run when the table is reduced, so A's net stays
       {{{2}, 1}, {{2, 2410}, 2}, {{2, 240}, 1}},
       0},
      {"net, node and point patterns; the default route",
       {},
       {{1, "A", 2, 240, 5, 0, "3:*   4:10/* 2:240/9.* 2:240/5.7"}, {2, "B", 2, 2410, 3, 0, "*"}},
       {{{2, 2410}, 2}, {{2, 240}, 1}, {{3}, 1}, {{4, 10}, 1}},
       2},
      {"a link point: the point key reduces under the node",
       {},
       {{1, "A", 2, 240, 5, 3, ""}, {2, "B", 2, 240, 6, 0, ""}},
       {{{2, 240, 5}, 1}, {{2, 240, 6}, 2}},
       0},
      {"the last run of the sorted table is reduced too",
       {},
       {{1, "A", 1, 1, 1, 0, ""}, {2, "B", 2, 240, 5, 0, ""}},
       {{{1}, 1}, {{2}, 2}},
       0},
      {"a point routed otherwise keeps its node's entry",
       {},
       {{1, "A", 2, 240, 5, 0, "2:240/6.0"}, {2, "B", 2, 240, 6, 0, "2:*"}},
       {{{2}, 2}, {{2, 240, 5}, 1}, {{2, 240, 6}, 2}, {{2, 240, 6, 0}, 1}},
       0},
  };
}

}  // namespace routing_cases
