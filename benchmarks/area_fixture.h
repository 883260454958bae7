// The area benchmarks' shared fixture: an area table of netmail, clip-mail
// and count - 2 echomail areas whose descriptions come in no particular order
// (a few deleted, a few with umlauts), with or without their message tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/companion.h"
#include "platform/cp437.h"

namespace area_fixture {

inline std::vector<KitArea> Areas(int32_t count, bool withTables) {
  std::vector<KitArea> areas = DefaultAreas();
  // In code page 437, as the table holds its texts.
  static const std::string words[] = {"Technik", "Ärger"_cp,   "Sport", "Musik",
                                      "Politik", "Übersee"_cp, "Amiga", "Börse"_cp};
  uint32_t seed = 12345;
  for (int32_t n = 3; n <= count; ++n) {
    seed = seed * 1103515245u + 12345u;
    KitArea a;
    a.description = words[(seed >> 16) % 8];
    a.description += ' ';
    a.description += std::to_string(seed % 100000);
    a.name = "ECHO." + std::to_string(n);
    a.deleted = (seed >> 8) % 37 == 0;
    a.writeTable = withTables;
    areas.push_back(a);
  }
  return areas;
}

}  // namespace area_fixture
