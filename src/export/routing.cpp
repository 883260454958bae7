/*
 * Builds and queries the table that decides which link a mail address leaves through. A lookup
 * compares the change counter and rebuilds a missing or stale table before it scans for the
 * longest covering key. The build gathers keys from AKAs, then links, then routing patterns, and
 * afterwards compacts, sorts and reduces them. These steps share the global Routing record and
 * encode their state in the sign of each target, so their order matters. Faulty patterns and a
 * full table end the program, while a log that cannot be written does not stop the build.
 */
#include "export/routing.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "config/addresses.h"
#include "config/config.h"
#include "fido/digits.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"
#include "ui/windows.h"

RoutingTableRecord Routing;

// The fresh record has RoutingReady false, so the next MatchRoute call generates the table again.
void ResetRouting() {
  Routing = RoutingTableRecord{};
}

namespace {

// The routing failures end the program after an empty line.
[[noreturn]] void RoutingFatal(std::string_view message) {
  EndProgram(1, {"", message});
}

// |target| in 16 bits (targets are LinkIds, far from the int16 edge).
int16_t Positive(int16_t target) {
  // A positive target passes unchanged, so compaction can run over the same entries repeatedly.
  return static_cast<int16_t>(std::abs(static_cast<int>(target)));
}
int16_t Negated(int16_t target) {
  return static_cast<int16_t>(-static_cast<int>(target));
}

// Position (1..count) of the entry with this key, 0 when there is none.
int FindEntry(std::string_view key) {
  // Slot 0 is never used, which leaves position 0 free to mean "not found".
  for (int i = 1; i <= Routing.count; ++i)
    if (Routing.entries[i].key == key) return i;
  return 0;
}

// Checks neither the limit nor duplicates: callers must first make sure that count is below
// kRouteLimit and that the key is not in the table yet.
void Append(std::string key, int16_t target, RouteOrigin origin) {
  ++Routing.count;
  Routing.entries[Routing.count] = RouteEntry{std::move(key), target, std::move(origin)};
}

// One seven-character field of a log line: the key's number at that place,
// or " *" when the key is shorter.
std::string LogNumber(std::string_view key, size_t index) {
  // The number at index needs 2 * (index + 1) bytes, so a four-byte key (zone and net) yields
  // numbers for 0 and 1 and the star for 2 and 3.
  if (key.size() < 2 * (index + 1)) return FixedText(" *", 7);
  int16_t n = GetI16(key, 2 * index);
  // The blank stands where a minus sign would, so 240 and -1 start their digits in the same
  // column.
  std::string text = n < 0 ? std::to_string(n) : " " + std::to_string(n);
  return FixedText(text, 7);
}

std::string SystemNameOf(int16_t linkId) {
  return FixedText(Config.Links[static_cast<size_t>(FindLink(linkId) - 1)].SystemName, 32);
}

}  // namespace

// One pass over the table ticks off the keys already present; only the rest are appended, so keys
// stay unique. If link 5 claims 2:240/1 and link 7 then claims 2:250/1, the shared zone key 2
// drops to target 0 while both net keys survive. A third claimant cannot revive it, because 0
// differs from its target too.
void AddAddressRoutes(int16_t target, int16_t zone, int16_t net, int16_t node, int16_t point,
                      bool hasPoint, const RouteOrigin& origin) {
  if (target == 0) return;
  FindLink(target);
  std::string keys[4] = {RouteKey(zone), RouteKey(zone, net), RouteKey(zone, net, node),
                         RouteKey(zone, net, node, point)};
  bool remaining[4] = {true, true, true, hasPoint};
  int newCount = hasPoint ? 4 : 3;
  for (int i = 1; i <= Routing.count; ++i) {
    RouteEntry& entry = Routing.entries[i];
    for (int j = 0; j < 4; ++j) {
      if (!remaining[j] || entry.key != keys[j]) continue;
      // Two links claim the key: neither keeps it.
      if (entry.target != target) entry.target = 0;
      remaining[j] = false;
      --newCount;
      break;
    }
  }
  // Checked before the first append, so the table never takes only part of an address. Deleted
  // entries still count until the next compaction.
  if (Routing.count + newCount > kRouteLimit) RoutingFatal("FEHLER: Zu viele Routings.");
  for (int j = 0; j < 4; ++j)
    if (remaining[j]) Append(keys[j], target, origin);
}

void AddRoutePattern(int16_t target, std::string_view pattern, int linkIndex) {
  if (pattern.empty()) return;
  std::string key;
  // The lone star takes no table slot: it is kept in DefaultRoute, which MatchRoute consults only
  // after no key has matched.
  if (pattern.find(':') == std::string_view::npos) {
    if (pattern != "*") RoutingFatal("FEHLER: Pattern: " + std::string(pattern));
    if (Routing.DefaultRoute != 0) RoutingFatal("FEHLER: Zwei Default-Routes angegeben.");
    Routing.DefaultRoute = target;
    Routing.defaultRouteLink = linkIndex;
    return;
  }
  if (!PatternKey(pattern, key)) RoutingFatal("FEHLER: Pattern: " + std::string(pattern));
  RouteOrigin origin{kRouteFromPattern, linkIndex, std::string(pattern)};
  if (int at = FindEntry(key); at != 0) {
    RouteEntry& entry = Routing.entries[at];
    // A negative target means a pattern already set this key in this generation, so a repeat is
    // fatal even when it names the same link. Positive targets come from addresses and are
    // overridden.
    if (entry.target < 0) RoutingFatal("FEHLER: Pattern doppelt: " + std::string(pattern));
    entry.target = Negated(target);
    entry.origin = std::move(origin);
    return;
  }
  // Only a new key needs a slot; overriding an existing one above works even in a full table.
  if (Routing.count >= kRouteLimit) RoutingFatal("FEHLER: Zu viele Routings.");
  Append(std::move(key), Negated(target), std::move(origin));
}

void CompactRoutes() {
  int i = 1;
  while (i <= Routing.count) {
    RouteEntry& entry = Routing.entries[i];
    if (entry.target == 0) {
      // The last entry fills the gap and i stays put, because the moved entry may itself be
      // deleted and must be examined next. Targets 5, 0, -7 become 5, 7. This breaks any sorting,
      // so SortRoutes has to follow where order matters.
      entry = std::move(Routing.entries[Routing.count]);
      entry.target = Positive(entry.target);
      Routing.entries[Routing.count] = RouteEntry{};
      --Routing.count;
    } else {
      entry.target = Positive(entry.target);
      ++i;
    }
  }
}

void SortRoutes() {
  auto first = Routing.entries.begin() + 1;
  std::sort(first, first + Routing.count,
            [](const RouteEntry& a, const RouteEntry& b) { return KeyLess(a.key, b.key); });
}

// Needs a sorted table with positive targets. Covered entries go only if all of them share the
// covering key's target. With 2 to link 5, 2:240 to link 7 and 2:240/1 to link 5, nothing is
// deleted: without the last entry, 2:240/1 would fall to link 7.
void ReduceRoutes() {
  for (int i = 1; i <= Routing.count; ++i) {
    const RouteEntry& entry = Routing.entries[i];
    if (entry.target == 0) continue;
    // The entries that this key covers follow it directly in sorted order.
    int end = i + 1;
    bool same = true;
    while (end <= Routing.count && KeyCovers(entry.key, Routing.entries[end].key)) {
      if (Routing.entries[end].target != entry.target) same = false;
      ++end;
    }
    if (!same) continue;
    for (int j = i + 1; j < end; ++j) Routing.entries[j].target = 0;
  }
}

// Rounds half up at the last place kept, then strips trailing zeros. 12345678 ms has five whole
// digits, leaving two places: unit is 10, scale 100, rounded 1234568, giving "12345.68". Times
// within a day have at most five whole digits, so places stays at 2 or 3.
std::string SecondsText(long long ms) {
  long long whole = ms / 1000;
  int digits = 0;
  for (long long w = whole; w > 0; w /= 10) ++digits;
  // Seven significant digits leave 7 - digits places for the fraction (at most three).
  int places = std::min(3, 7 - digits);
  long long unit = 1;
  for (int k = places; k < 3; ++k) unit *= 10;
  long long scale = 1;
  for (int k = 0; k < places; ++k) scale *= 10;
  long long rounded = (ms + unit / 2) / unit;
  std::string text = std::to_string(rounded / scale);
  std::string fraction = std::to_string(rounded % scale);
  // Restores leading zeros lost in the number conversion: 5050 ms leaves 50 of three places, which
  // becomes "050" and finally "5.05".
  fraction = std::string(static_cast<size_t>(places) - fraction.size(), '0') + fraction;
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// The exclamation mark and "<deleted>" appear only in blocks written before a compaction, which
// removes both states.
std::string RoutingLogLine(const RouteEntry& entry) {
  std::string line = LogNumber(entry.key, 0) + ":" + LogNumber(entry.key, 1) + "/" +
                     LogNumber(entry.key, 2) + "." + LogNumber(entry.key, 3) + " -> ";
  if (entry.target > 0)
    line += SystemNameOf(entry.target);
  else if (entry.target < 0)
    line += SystemNameOf(Positive(entry.target)) + "!";
  else
    line += "<deleted>";
  return line;
}

void WriteRoutingLog(std::string_view step) {
  if (!Routing.RoutingLogEnabled) return;
  // A log that cannot be written at all (a directory, no right) is shown
  // once in its window; the later steps of the generation only say so.
  int handle =
      Routing.RoutingLogRefused ? kFileRefused : FileOpen(kKindRouting, kTypeLog, kMethodAppend);
  if (handle == kFileRefused) Routing.RoutingLogRefused = true;
  // The handle is closed before the file is deleted. A refusal found here is already remembered
  // for the steps that follow.
  if (step.empty()) {
    if (handle > 0) FileClose(handle);
    DeletePath(FilePath(kKindRouting, kTypeLog));
    return;
  }
  if (handle < 1) {
    ConsolePrint("FEHLER: ROUTING.LOG kann nicht geschrieben werden.");
    ConsoleNewLine();
    return;
  }
  ClockReading now = ClockNow();
  long long ms = ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
  const std::string rule = Repeat('-', 78) + "\r\n";
  std::string block = rule;
  block += step;
  // Pads to the next multiple of 14 with at least one blank: "Sortiert" (8) gets 6, "AKA
  // eingebunden" (15) gets 13.
  block += Repeat(' ', (step.size() / 14 + 1) * 14 - step.size());
  block += "( " + SecondsText(ms) + " )\r\n";
  block += rule;
  for (int i = 1; i <= Routing.count; ++i) block += RoutingLogLine(Routing.entries[i]) + "\r\n";
  block += "\r\n";
  FileWrite(handle, block);
  FileClose(handle);
}

void GenerateRoutingTable() {
  Routing.RoutingLogRefused = false;
  int row = 0, col = 0;
  int box = MessageBox("INFO", "Generiere Routing-Tabelle|", row, col);
  auto progress = [&](long long v) { PrintAt(row + 1, col, BarText(v)); };

  const size_t links = LinkTotal(), akas = AkaTotal();
  // Zero only when both loops below are empty, so the divisions by it never see zero. With 2 AKAs
  // and 3 links the bar runs 5, 11, 17, 23, 29.
  const long long sources = static_cast<long long>(links + akas);

  Routing.count = 0;
  WriteRoutingLog("");

  for (size_t i = 1; i <= akas; ++i) {
    progress(static_cast<long long>(i) * 29 / sources);
    const AkaRecord& aka = Config.Akas[i - 1];
    AddAddressRoutes(aka.UplinkId, aka.Address.Zone, aka.Address.Net, aka.Address.Node, 0, false,
                     RouteOrigin{kRouteFromAka, static_cast<int>(i), ""});
  }
  WriteRoutingLog("AKA eingebunden");

  for (size_t i = 1; i <= links; ++i) {
    progress(static_cast<long long>(akas + i) * 29 / sources);
    const LinkRecord& link = Config.Links[i - 1];
    AddAddressRoutes(link.LinkId, link.Address.Zone, link.Address.Net, link.Address.Node,
                     link.Address.Point, true,
                     RouteOrigin{kRouteFromLink, static_cast<int>(i), ""});
  }
  WriteRoutingLog("BOSSe eingebunden");

  // Dropping contested keys now frees their slots before the patterns count against the limit.
  CompactRoutes();
  progress(30);
  WriteRoutingLog("Komprimiert");

  for (size_t i = 1; i <= links; ++i) {
    progress(30 + 20 * static_cast<long long>(i) / static_cast<long long>(links));
    std::string_view text =
        i <= Config.LinkRouting.size() ? std::string_view(Config.LinkRouting[i - 1]) : "";
    // Patterns are separated by one or more blanks.
    size_t at = 0;
    while (at < text.size()) {
      if (text[at] == ' ') {
        ++at;
        continue;
      }
      size_t end = text.find(' ', at);
      if (end == std::string_view::npos) end = text.size();
      AddRoutePattern(Config.Links[i - 1].LinkId, text.substr(at, end - at), static_cast<int>(i));
      at = end;
    }
  }
  WriteRoutingLog("ROUTE-INFO eingebunden");

  // Compaction must precede the reduction, which compares targets: a pattern's -5 would not equal
  // an address entry's 5. Sorting puts covered keys behind their covering key. The reduction
  // leaves zeros, and removing them disturbs the order, hence the second compaction and sort.
  CompactRoutes();
  WriteRoutingLog("Komprimiert");
  SortRoutes();
  WriteRoutingLog("Sortiert");
  ReduceRoutes();
  WriteRoutingLog("Reduziert");
  CompactRoutes();
  WriteRoutingLog("Komprimiert");
  SortRoutes();
  WriteRoutingLog("Sortiert");

  SaveScreen(box, 0, 0, 0, 0);
  // Set last, together with the change counter that MatchRoute compares to detect later edits.
  Routing.RoutingReady = true;
  Routing.builtAtChange = LinkAkaChanges;
}

RouteMatch MatchRoute(int16_t zone, int16_t net, int16_t node, int16_t point) {
  if (!Routing.RoutingReady || Routing.builtAtChange != LinkAkaChanges) GenerateRoutingTable();
  const std::string key = RouteKey(zone, net, node, point);
  // Length of the best key so far in bytes; real keys have at least two, so 0 after the loop means
  // none matched.
  size_t best = 0;
  RouteMatch match;
  for (int i = 1; i <= Routing.count; ++i) {
    const RouteEntry& entry = Routing.entries[i];
    if (entry.key.size() > best && KeyCovers(entry.key, key)) {
      match.target = entry.target;
      match.entry = i;
      best = entry.key.size();
    }
  }
  if (best == 0 && Routing.DefaultRoute != 0) {
    match.target = Routing.DefaultRoute;
    match.byDefault = true;
  }
  return match;
}

int16_t FindRoute(int16_t zone, int16_t net, int16_t node, int16_t point) {
  return MatchRoute(zone, net, node, point).target;
}

UplinkChoice ChooseUplink(int16_t zone, int16_t net, int16_t node, int16_t point) {
  UplinkChoice choice;
  // This path never generates the table, so a faulty routing text cannot end the program here.
  // Without a link record the target stays -1.
  if (Config.LinkCount <= 1) {
    choice.onlyLink = true;
    if (!Config.Links.empty()) choice.target = Config.Links[0].LinkId;
    return choice;
  }
  choice.match = MatchRoute(zone, net, node, point);
  choice.target = choice.match.target;
  return choice;
}

// Reads the record as it stands and does not trigger a generation, unlike MatchRoute.
int DefaultRouteLink() {
  return Routing.DefaultRoute != 0 ? Routing.defaultRouteLink : 0;
}
