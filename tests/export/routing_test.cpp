// The routing table: key order, the generation from AKAs, links and routing
// patterns (conflicts, compaction, reduction, the 300-entry limit, the fatal
// lines), lookups, FindLink, ROUTING.LOG and the information window.
#include "export/routing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/addresses.h"
#include "config/config.h"
#include "export/routing_cases.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"

namespace {

using namespace routing_cases;

// Undoes KeyOf by reading two bytes per number, so 02 00 F0 00 gives {2, 240}. Testing at + 1
// against the size keeps an empty key and an odd last byte from being read past the end.
std::vector<int> Numbers(std::string_view key) {
  std::vector<int> out;
  for (size_t at = 0; at + 1 < key.size(); at += 2) out.push_back(GetI16(key, at));
  return out;
}
// Copies the rows out by value, so a later change of Routing does not alter a saved result.
// Entries count from 1; slot 0 is skipped.
std::vector<Row> Table() {
  std::vector<Row> rows;
  for (int i = 1; i <= Routing.count; ++i)
    rows.push_back({Numbers(Routing.entries[i].key), Routing.entries[i].target});
  return rows;
}
// The cast narrows to 16 bits, so rows written in the tests must stay within -32768 to 32767 to
// come back unchanged through Numbers.
std::string KeyOf(const std::vector<int>& n) {
  std::string key;
  for (int v : n) AppendI16(key, static_cast<int16_t>(v));
  return key;
}
// Stores the rows in the given order from slot 1 on, without sorting them or checking the limit;
// the caller keeps to 300 rows. DefaultRoute and RoutingReady stay as they were.
void SetTable(const std::vector<Row>& rows) {
  Routing.count = 0;
  for (const Row& row : rows)
    Routing.entries[++Routing.count] =
        RouteEntry{KeyOf(row.first), static_cast<int16_t>(row.second)};
}

// The keys are the distinct single numbers 1000 to 999 + n, so key 1000 is present for n above 0,
// while the zones 2 and 3 used by the limit tests are free.
std::vector<Row> Filled(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) rows.push_back({{1000 + i}, 1});
  return rows;
}

std::string Blanks(size_t n) {
  return std::string(n, ' ');
}

std::string Rule() {
  return std::string(78, '-') + "\r\n";
}
// The blanks are passed in by the caller and not computed here, so the expected padding is stated
// independently of the code that writes it.
std::string Head(const std::string& step, size_t blanks, const std::string& seconds) {
  return Rule() + step + Blanks(blanks) + "( " + seconds + " )\r\n" + Rule();
}
// The entry lines of the first ROUTING.LOG block of that step.
std::vector<std::string> BlockLines(const std::string& log, const std::string& step) {
  // The blank after the step name keeps a longer name with the same beginning from matching. A
  // step that is logged several times, such as "Komprimiert", gives its first block.
  size_t at = log.find(Rule() + step + " ");
  if (at == std::string::npos) return {"no block " + step};
  // The search starts behind the opening rule and so finds the closing one; adding its length puts
  // the position on the first entry line.
  at = log.find(Rule(), at + Rule().size()) + Rule().size();
  std::vector<std::string> lines;
  // An empty line ends the block: there the next line end lies at the start position itself. A
  // block without entries therefore gives an empty list.
  for (size_t end = log.find("\r\n", at); end != std::string::npos && end != at;
       at = end + 2, end = log.find("\r\n", at))
    lines.push_back(log.substr(at, end - at));
  return lines;
}

class RoutingTest : public ::testing::Test {
 protected:
  // Tests that loop over whole generations call this again for each case, so that links, table and
  // log of one case cannot reach the next. LogHostPath then points into the new directory.
  void SetUp() override {
    ResetProcessState();
    dir = MakeTempDir("routing");
    ChangeDir(dir);
    Config.MessageBaseDir = ".";
  }
  std::string LogHostPath() const { return dir + "/mailbase/incoming/routing.log"; }
  std::string dir;
};

// --- keys ----------------------------------------------------------------------

TEST_F(RoutingTest, KeysOrderByTheirLittleEndianBytesShorterFirst) {
  struct Case {
    std::vector<int> a, b;
    bool less;  // a before b
  };
  // The pair {2} and {2, 240} is tried in both directions, and equal keys must give false both
  // ways round, as a strict order demands. 2410 is 0x096A, stored as 6A 09, which is why it comes
  // before 240, stored as F0 00.
  const Case cases[] = {
      {{2}, {2, 240}, true},        // a proper prefix sorts first
      {{2, 240}, {2}, false},       //
      {{2, 240, 5, 0}, {3}, true},  // the first byte decides
      {{2, 256}, {2, 1}, true},     // 00 01 before 01 00: not numeric order
      {{2, 2410}, {2, 240}, true},  // 6A 09 before F0 00
      {{1}, {-1}, true},            // 01 00 before FF FF: bytes are unsigned
      {{2, 240}, {2, 240}, false},  // equal keys
      {{2, 240, 5}, {2, 240, 5, 0}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyLess(KeyOf(c.a), KeyOf(c.b)), c.less)
        << ::testing::PrintToString(c.a) << " " << ::testing::PrintToString(c.b);
}

// Covering compares whole numbers from the front, not decimal digits: 240 does not cover 2410,
// although the text "240" begins "2410". Lookup and reduction both rest on this relation.
TEST_F(RoutingTest, AKeyCoversItselfAndTheKeysThatBeginWithIt) {
  struct Case {
    std::vector<int> a, b;
    bool covers;
  };
  const Case cases[] = {
      {{2}, {2, 240, 5, 7}, true},
      {{2, 240}, {2, 240}, true},
      {{2, 240}, {2}, false},
      {{2, 240}, {2, 2410}, false},
      {{2, 240, 5}, {2, 240, 6, 0}, false},
      {{-1}, {-1, 0, 0, 0}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyCovers(KeyOf(c.a), KeyOf(c.b)), c.covers)
        << ::testing::PrintToString(c.a) << " " << ::testing::PrintToString(c.b);
  // The explicit length 4 is needed because the key contains zero bytes; a string built from the
  // literal alone would end after 02.
  EXPECT_EQ(RouteKey(2, 240), std::string("\x02\x00\xF0\x00", 4));
}

// --- whole generations ---------------------------------------------------------

TEST_F(RoutingTest, GenerationBuildsTheSortedReducedTable) {
  const std::vector<GenerationCase> cases = GenerationCases();
  for (const GenerationCase& c : cases) {
    // AKAs and links have to be in place before the generation starts, and the reset has to come
    // before both. The comparison of the tables includes the order of the rows.
    SetUp();
    SetAkas(c.akas);
    SetLinks(c.links);
    GenerateRoutingTable();
    EXPECT_EQ(Table(), c.table) << c.what;
    EXPECT_EQ(Routing.DefaultRoute, c.defaultRoute) << c.what;
    EXPECT_TRUE(Routing.RoutingReady) << c.what;
  }
}

// Runs the same patterns with single blanks and with leading, repeated and trailing ones. The
// second check pins the content too, since two equally wrong tables would also compare equal.
TEST_F(RoutingTest, BlanksBetweenPatternsDoNotMatter) {
  const char* texts[] = {"3:* 4:10/* 2:240/9.*", "   3:*     4:10/*  2:240/9.*   "};
  std::vector<Row> tables[2];
  for (int i = 0; i < 2; ++i) {
    SetUp();
    SetLinks({{1, "A", 2, 240, 5, 0, texts[i]}, {2, "B", 1, 105, 6, 0, ""}});
    GenerateRoutingTable();
    tables[i] = Table();
  }
  EXPECT_EQ(tables[0], tables[1]);
  // (1), (2) and the zone and net patterns; 2:240/9.* reduces under (2)
  EXPECT_EQ(tables[0], (std::vector<Row>{{{1}, 2}, {{2}, 1}, {{3}, 1}, {{4, 10}, 1}}));
}

TEST_F(RoutingTest, AmbiguousKeysStayDeletedUntilTheCompaction) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}, {2, "B", 2, 2410, 3, 0, ""}, {3, "C", 2, 300, 1, 0, ""}});
  // Repeats the link step of the generation by hand, without the compaction that follows it there,
  // so that entries with target 0 can still be seen in the table.
  for (const LinkRecord& l : Config.Links)
    AddAddressRoutes(l.LinkId, l.Address.Zone, l.Address.Net, l.Address.Node, l.Address.Point,
                     true);
  // Links 1 and 2 both claim zone 2 for different targets, which sets its entry to 0. Link 3
  // claims the zone once more and must not revive it; otherwise the zone would go to whichever
  // link came last.
  const std::vector<Row> expected = {
      {{2}, 0},         {{2, 240}, 1},       {{2, 240, 5}, 1},     {{2, 240, 5, 0}, 1},
      {{2, 2410}, 2},   {{2, 2410, 3}, 2},   {{2, 2410, 3, 0}, 2}, {{2, 300}, 3},
      {{2, 300, 1}, 3}, {{2, 300, 1, 0}, 3},
  };
  EXPECT_EQ(Table(), expected);
  // The same target again changes nothing, and the zone stays deleted.
  AddAddressRoutes(1, 2, 240, 5, 9, false);
  // With the last argument false no four-number key is made, so point 9 leaves no row. The three
  // shorter keys exist already, two with target 1 and the zone with 0.
  EXPECT_EQ(Table(), expected);
  // Target 0 (an AKA's "<default>") adds nothing.
  AddAddressRoutes(0, 7, 7, 7, 7, true);
  EXPECT_EQ(Table(), expected);
}

// The AKA has point 7, yet its rows stop at the node. This is checked in the log because the
// finished table cannot show it: the net and node keys route like zone 2 and are reduced away.
TEST_F(RoutingTest, AkaEntriesNeverHaveAPoint) {
  SetLinks({{1, "A", 1, 105, 6, 0, ""}});
  SetAkas({{2, 240, 5, 7, 1}});
  GenerateRoutingTable();
  // The name of the link fills a field of 32 columns: one letter and 31 blanks.
  const std::string a = " -> A" + Blanks(31);
  EXPECT_EQ(BlockLines(ReadHostFile(LogHostPath()), "AKA eingebunden"),
            (std::vector<std::string>{" 2     : *     / *     . *     " + a,
                                      " 2     : 240   / *     . *     " + a,
                                      " 2     : 240   / 5     . *     " + a}));
}

TEST_F(RoutingTest, CompactionMovesTheLastEntryIntoEachHole) {
  // The first hole takes the last entry, 6; the deleted 5 and 4 then drop off the end, which
  // leaves 6, 2, 3. The order is lost by this, so a sort has to follow. The target -3 of an
  // explicit entry becomes a plain 3.
  SetTable({{{1}, 0}, {{2}, -3}, {{3}, 5}, {{4}, 0}, {{5}, 0}, {{6}, 7}});
  CompactRoutes();
  EXPECT_EQ(Table(), (std::vector<Row>{{{6}, 7}, {{2}, 3}, {{3}, 5}}));
  // A table with nothing but deleted entries must end up empty, with no entry left to move into
  // the holes.
  SetTable({{{1}, 0}, {{2}, 0}});
  CompactRoutes();
  EXPECT_TRUE(Table().empty());
}

// Reduction looks at the keys directly behind a key that it covers, so it depends on a sorted
// table. It sets targets to 0 and leaves the rows in place for a later compaction.
TEST_F(RoutingTest, ReductionDeletesRunsThatRouteLikeTheirKey) {
  struct Case {
    const char* what;
    std::vector<Row> before, after;
  };
  // In the second case key 2 covers three rows, one of them with target 2, so that run stays
  // whole. Key 2:240 is then examined by itself; its run is just 2:240/5 with the same target 1,
  // which is deleted.
  const Case cases[] = {
      {"a whole run like its key",
       {{{2}, 1}, {{2, 240}, 1}, {{2, 240, 5}, 1}, {{3}, 2}},
       {{{2}, 1}, {{2, 240}, 0}, {{2, 240, 5}, 0}, {{3}, 2}}},
      {"one other target keeps the run; the inner key still reduces",
       {{{2}, 1}, {{2, 2410}, 2}, {{2, 240}, 1}, {{2, 240, 5}, 1}},
       {{{2}, 1}, {{2, 2410}, 2}, {{2, 240}, 1}, {{2, 240, 5}, 0}}},
      {"a run at the end of the table",
       {{{1}, 3}, {{2}, 1}, {{2, 240}, 1}},
       {{{1}, 3}, {{2}, 1}, {{2, 240}, 0}}},
      {"keys that are not covered end the run",
       {{{2, 2410}, 1}, {{2, 240}, 1}},
       {{{2, 2410}, 1}, {{2, 240}, 1}}},
  };
  for (const Case& c : cases) {
    SetTable(c.before);
    ReduceRoutes();
    EXPECT_EQ(Table(), c.after) << c.what;
  }
}

// --- lookups -------------------------------------------------------------------

TEST_F(RoutingTest, LookupTakesTheLongestCoveringKeyThenTheDefault) {
  SetTable({{{2}, 1}, {{2, 240}, 2}, {{2, 240, 5}, 3}, {{2, 240, 5, 7}, 4}, {{-1, 256}, 5}});
  // Marks the hand-made table as finished. Without this the first FindRoute would start a
  // generation and replace these rows.
  Routing.RoutingReady = true;
  // The two results differ just where no key covers the address: -1 without a default route, 9
  // with one. A covering key wins over the default in both passes.
  struct Case {
    int16_t zone, net, node, point;
    int16_t withoutDefault, withDefault;
  };
  const Case cases[] = {
      {2, 240, 5, 7, 4, 4},   // the four-number key
      {2, 240, 5, 0, 3, 3},   // its node
      {2, 240, 6, 0, 2, 2},   // the net
      {2, 2410, 3, 0, 1, 1},  // the zone
      {1, 1, 1, 0, -1, 9},    // nothing covers it
      {-1, 256, 0, 0, 5, 5},  // negative numbers
      {-1, 1, 0, 0, -1, 9},   //
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindRoute(c.zone, c.net, c.node, c.point), c.withoutDefault)
        << c.zone << ":" << c.net << "/" << c.node << "." << c.point;
  Routing.DefaultRoute = 9;
  for (const Case& c : cases)
    EXPECT_EQ(FindRoute(c.zone, c.net, c.node, c.point), c.withDefault)
        << c.zone << ":" << c.net << "/" << c.node << "." << c.point;
}

// The table is built on demand: the first FindRoute runs the generation, writes the log and sets
// RoutingReady, and later lookups use the stored result.
TEST_F(RoutingTest, TheFirstLookupGeneratesTheTableOnce) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}, {2, "B", 2, 2410, 3, 0, "*"}});
  EXPECT_FALSE(Routing.RoutingReady);
  EXPECT_EQ(FindRoute(2, 240, 5, 0), 1);
  EXPECT_TRUE(Routing.RoutingReady);
  EXPECT_EQ(FindRoute(2, 999, 1, 0), 2);  // the default route
  EXPECT_TRUE(HostFileExists(LogHostPath()));
  // Later changes of the links take effect only in the next run.
  SetLinks({{1, "A", 2, 240, 5, 0, ""}});
  // With the log removed, a second generation would betray itself by writing it again. It would
  // also lose the default route, since link B with its "*" is gone from the new list.
  std::filesystem::remove(LogHostPath());
  EXPECT_EQ(FindRoute(2, 999, 1, 0), 2);
  EXPECT_FALSE(HostFileExists(LogHostPath()));
}

// A single link claims its whole zone, because no other link disputes the zone key. So 2:1/1 goes
// to link 1 although its net is unknown, while zone 1 has neither key nor default and gives -1.
TEST_F(RoutingTest, OneLinkWithoutDefaultLeavesOtherZonesUnrouted) {
  SetLinks({{1, "Boss", 2, 240, 5, 0, ""}});
  EXPECT_EQ(FindRoute(1, 1, 1, 0), -1);
  EXPECT_EQ(FindRoute(2, 1, 1, 0), 1);
}

// --- FindLink ------------------------------------------------------------------

TEST_F(RoutingTest, FindLinkGivesTheFirstRecordWithTheId) {
  // The result is the position in the list, counted from 1, and not the id: id 4 stands at
  // position 1. Of the two records with id 7 the earlier one, position 2, is found.
  SetLinks({{4, "A", 2, 240, 5, 0, ""},
            {7, "B", 2, 240, 6, 0, ""},
            {7, "C", 2, 240, 7, 0, ""},
            {9, "D", 2, 240, 8, 0, ""}});
  EXPECT_EQ(FindLink(4), 1);
  EXPECT_EQ(FindLink(7), 2);
  EXPECT_EQ(FindLink(9), 4);
  Config.LinkCount = 3;  // a count below the list: the records behind it are not there
  struct Case {
    int16_t id;
    const char* message;
  };
  // The number is printed with a leading column for its sign, blank or minus, which is why -3
  // follows "ID" without a gap.
  const Case cases[] = {{9, "FEHLER: Unbekannte Uplink-ID 9"},
                        {0, "FEHLER: Unbekannte Uplink-ID 0"},
                        {-3, "FEHLER: Unbekannte Uplink-ID-3"}};
  for (const Case& c : cases) {
    ProgramEnd end = EndOf([&] { FindLink(c.id); });
    EXPECT_EQ(end.code, 1) << c.id;
    EXPECT_EQ(end.message, c.message) << c.id;
  }
}

// --- fatal lines ---------------------------------------------------------------

struct FatalCase {
  const char* what;
  std::vector<AkaSpec> akas;
  std::vector<LinkSpec> links;
  // The text is expected without the empty line that may be printed before it; the next test
  // checks that on the console.
  std::string message;
};

TEST_F(RoutingTest, FatalConditionsOfTheGeneration) {
  const FatalCase cases[] = {
      {"AKA uplink names a deleted link",
       {{2, 241, 1, 0, 3}},
       {{1, "A", 2, 240, 5, 0, ""}},
       "FEHLER: Unbekannte Uplink-ID 3"},
      {"second default route, other link",
       {},
       {{1, "A", 2, 240, 5, 0, "*"}, {2, "B", 1, 105, 6, 0, "*"}},
       "FEHLER: Zwei Default-Routes angegeben."},
      {"second default route, one text",
       {},
       {{1, "A", 2, 240, 5, 0, "* 3:* *"}},
       "FEHLER: Zwei Default-Routes angegeben."},
      {"same pattern in two links",
       {},
       {{1, "A", 2, 240, 5, 0, "3:10/*"}, {2, "B", 1, 105, 6, 0, "3:10/*"}},
       "FEHLER: Pattern doppelt: 3:10/*"},
      {"same pattern twice in one text, on an automatic key",
       {},
       {{1, "A", 2, 240, 5, 0, "2:240/* 2:240/*"}},
       "FEHLER: Pattern doppelt: 2:240/*"},
      {"node without point part",
       {},
       {{1, "A", 2, 240, 5, 0, "2:240/5"}},
       "FEHLER: Pattern: 2:240/5"},
      {"zone and net only", {}, {{1, "A", 2, 240, 5, 0, "2:240"}}, "FEHLER: Pattern: 2:240"},
      {"no colon", {}, {{1, "A", 2, 240, 5, 0, "2:* fidonet"}}, "FEHLER: Pattern: fidonet"},
      {"net beyond 16 bits",
       {},
       {{1, "A", 2, 240, 5, 0, "2:32768/*"}},
       "FEHLER: Pattern: 2:32768/*"},
      {"point beyond 16 bits",
       {},
       {{1, "A", 2, 240, 5, 0, "2:1/1.-32769"}},
       "FEHLER: Pattern: 2:1/1.-32769"},
  };
  for (const FatalCase& c : cases) {
    SetUp();
    SetAkas(c.akas);
    SetLinks(c.links);
    // The lookup is what starts the generation, so the address itself does not matter. The ready
    // mark must stay false when the generation breaks off, or a half-built table would be used for
    // routing.
    ProgramEnd end = EndOf([] { FindRoute(2, 240, 5, 0); });
    EXPECT_EQ(end.code, 1) << c.what;
    EXPECT_EQ(end.message, c.message) << c.what;
    EXPECT_FALSE(Routing.RoutingReady) << c.what;
  }
}

// The routing failures print an empty line before their message; an unknown
// link (through FindLink) does not.
TEST_F(RoutingTest, RoutingFailuresBeginWithAnEmptyLine) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}});
  struct Case {
    std::function<void()> run;
    std::string printed;
  };
  // AddRoutePattern takes one pattern and does not split at blanks, so "* *" is a malformed
  // pattern here, not two default routes. In a link's text the same characters would be split
  // first.
  const Case cases[] = {
      {[] { AddRoutePattern(1, "2:240"); }, "\nFEHLER: Pattern: 2:240\n"},
      {[] { AddRoutePattern(1, "* *"); }, "\nFEHLER: Pattern: * *\n"},
      {[] {
         AddRoutePattern(1, "*");
         AddRoutePattern(1, "*");
       },
       "\nFEHLER: Zwei Default-Routes angegeben.\n"},
      {[] {
         AddRoutePattern(1, "3:*");
         AddRoutePattern(1, "3:*");
       },
       "\nFEHLER: Pattern doppelt: 3:*\n"},
      {[] {
         SetTable(Filled(300));
         AddRoutePattern(1, "3:*");
       },
       "\nFEHLER: Zu viele Routings.\n"},
      {[] { AddAddressRoutes(5, 2, 240, 5, 0, true); }, "FEHLER: Unbekannte Uplink-ID 5\n"},
  };
  for (const Case& c : cases) {
    // Resets the routing but keeps the link and the console. Without it the default route or the
    // pattern 3:* of one case would make the next one fail for another reason.
    ResetRouting();
    ConsolePrint("before");
    ConsoleNewLine();
    // The console text grows from case to case, so the expected output is this state plus the new
    // lines. Printing a finished line first makes sure that an empty line comes from the failure
    // itself.
    const std::string before = Console.plainText;
    ProgramEnd end = EndOf(c.run);
    EXPECT_EQ(end.code, 1) << c.printed;
    EXPECT_EQ(Console.plainText, before + c.printed);
  }
}

TEST_F(RoutingTest, PatternNumbersAreReadFromTheStartOfTheirText) {
  struct Case {
    const char* pattern;
    std::vector<int> key;
  };
  const Case cases[] = {
      {"2:*", {2}},
      {"2:240/*", {2, 240}},
      {"2:240/5.*", {2, 240, 5}},
      {"2:240/5.7", {2, 240, 5, 7}},
      {"x:*", {0}},                       // no number counts as 0
      {"2x:240y/5z.7w", {2, 240, 5, 7}},  // reading stops at the first other character
      {"-1:-32768/*", {-1, -32768}},
      {"2:240/5.7.6", {2, 240, 5, 8}},  // the point text 7.6, to the nearest integer
  };
  for (const Case& c : cases) {
    SetUp();
    AddRoutePattern(3, c.pattern);
    // A pattern is stored with the negated link id, here -3 for link 3. The sign marks the entry
    // as explicit until the compaction turns it positive.
    EXPECT_EQ(Table(), (std::vector<Row>{{c.key, -3}})) << c.pattern;
  }
}

// A pattern overrides an automatic key of another link, where a conflict between two addresses
// would delete it. The row keeps its place, its target changes from 1 to -2, and the longer key
// 2:240 is untouched.
TEST_F(RoutingTest, AnAutomaticKeyBecomesExplicitInItsPlace) {
  SetTable({{{1}, 2}, {{2}, 1}, {{2, 240}, 1}});
  AddRoutePattern(2, "2:*");
  EXPECT_EQ(Table(), (std::vector<Row>{{{1}, 2}, {{2}, -2}, {{2, 240}, 1}}));
  AddRoutePattern(2, "");  // an empty pattern is ignored
  EXPECT_EQ(Table().size(), 3u);
}

// --- the 300-entry limit -------------------------------------------------------

TEST_F(RoutingTest, TheTableHoldsAtMost300Entries) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}});
  struct Case {
    const char* what;
    int filled;
    std::function<void()> add;
    bool fails;
  };
  // A link address needs up to four keys, an AKA address three, and keys already present need no
  // room. 296 + 4 and 297 + 3 just reach 300. For 1000:1/1 the zone key exists already, so two are
  // new: 298 + 2 fits, 299 + 2 does not.
  const Case cases[] = {
      {"four keys up to 300", 296, [] { AddAddressRoutes(1, 2, 240, 5, 0, true); }, false},
      {"four keys beyond 300", 297, [] { AddAddressRoutes(1, 2, 240, 5, 0, true); }, true},
      {"three AKA keys up to 300", 297, [] { AddAddressRoutes(1, 2, 240, 5, 0, false); }, false},
      {"keys already there do not count", 298, [] { AddAddressRoutes(1, 1000, 1, 1, 1, false); },
       false},
      {"only the new keys count", 299, [] { AddAddressRoutes(1, 1000, 1, 1, 1, false); }, true},
      {"a pattern as entry 300", 299, [] { AddRoutePattern(1, "3:*"); }, false},
      {"a pattern as entry 301", 300, [] { AddRoutePattern(1, "3:*"); }, true},
      {"a pattern on a key of a full table", 300, [] { AddRoutePattern(1, "1000:*"); }, false},
  };
  for (const Case& c : cases) {
    SetTable(Filled(c.filled));
    ProgramEnd end = EndOf(c.add);
    if (c.fails) {
      EXPECT_EQ(end.code, 1) << c.what;
      EXPECT_EQ(end.message, "FEHLER: Zu viele Routings.") << c.what;
    } else {
      // The code -1 says that the call returned without ending the program.
      EXPECT_EQ(end.code, -1) << c.what;
      EXPECT_LE(Routing.count, kRouteLimit) << c.what;
    }
  }
}

// Each link lies in a zone of its own, so no keys are shared and 75 * 4 fills the table to exactly
// 300 before the reduction. The size during the generation is what counts, not the 75 entries left
// at the end.
TEST_F(RoutingTest, SeventyFiveLinksFillTheTableAndAnAkaMoreIsTooMany) {
  std::vector<LinkSpec> links;
  for (int16_t i = 1; i <= 75; ++i) links.push_back({i, "L", i, 1, 1, 0, ""});
  SetLinks(links);
  GenerateRoutingTable();
  EXPECT_EQ(Routing.count, 75);  // each zone reduces to its zone key
  EXPECT_EQ(FindRoute(75, 9, 9, 9), 75);

  SetUp();
  SetLinks(links);
  // AKAs are entered before the links. Zone 80 is used by no link, so its three keys are new and 3
  // + 74 * 4 = 299 entries stand before the last link, whose four keys no longer fit.
  SetAkas({{80, 1, 1, 0, 1}});
  ProgramEnd end = EndOf([] { GenerateRoutingTable(); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: Zu viele Routings.");
}

// --- ROUTING.LOG ---------------------------------------------------------------

TEST_F(RoutingTest, LogTracesEveryStepOfTheGeneration) {
  // The old text must be gone from the result: a generation starts a new log, and its steps are
  // then appended to it.
  WriteHostFile(LogHostPath(), "old log of an earlier run\r\n");
  ClockSet(2001, 5, 6, 12, 34, 56);
  // 12:34:56 is 45296 seconds after midnight, and 250 ms more give 45296.25. The clock stands
  // still during the test, so the heads all carry the same time.
  ClockAdvance(250);
  SetLinks({{1, "Boss", 2, 240, 5, 0, ""}});
  GenerateRoutingTable();

  const std::string boss = "Boss" + Blanks(28) + "\r\n";
  const std::string zone = " 2     : *     / *     . *      -> ";
  const std::string net = " 2     : 240   / *     . *      -> ";
  const std::string node = " 2     : 240   / 5     . *      -> ";
  const std::string point = " 2     : 240   / 5     . 0      -> ";
  const std::string all = zone + boss + net + boss + node + boss + point + boss + "\r\n";
  const std::string reduced =
      zone + boss + net + "<deleted>\r\n" + node + "<deleted>\r\n" + point + "<deleted>\r\n\r\n";
  const std::string s = "45296.25";
  // Without AKAs the first block holds nothing but its closing empty line. The reduced block still
  // lists the deleted rows; they vanish with the compaction after it, and the table is sorted once
  // more because compaction may change the order.
  const std::string expected =
      Head("AKA eingebunden", 13, s) + "\r\n" + Head("BOSSe eingebunden", 11, s) + all +  //
      Head("Komprimiert", 3, s) + all +                                                   //
      Head("ROUTE-INFO eingebunden", 6, s) + all + Head("Komprimiert", 3, s) + all +      //
      Head("Sortiert", 6, s) + all +                                                      //
      Head("Reduziert", 5, s) + reduced + Head("Komprimiert", 3, s) + zone + boss + "\r\n" +
      Head("Sortiert", 6, s) + zone + boss + "\r\n";
  EXPECT_EQ(ReadHostFile(LogHostPath()), expected);
}

TEST_F(RoutingTest, LogShowsDeletedAndExplicitEntries) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}, {2, "B", 2, 2410, 3, 0, "2:* -3:-1/-2.*"}});
  GenerateRoutingTable();
  const std::string log = ReadHostFile(LogHostPath());
  const std::string a = " -> A" + Blanks(31), b = " -> B" + Blanks(31);
  // This block is written before the compaction, so the disputed zone still has its row. The
  // numbers have a sign column in front, blank for positive ones.
  const std::vector<std::string> links = {
      " 2     : *     / *     . *      -> <deleted>",  // both links claim the zone
      " 2     : 240   / *     . *     " + a,          " 2     : 240   / 5     . *     " + a,
      " 2     : 240   / 5     . 0     " + a,          " 2     : 2410  / *     . *     " + b,
      " 2     : 2410  / 3     . *     " + b,          " 2     : 2410  / 3     . 0     " + b,
  };
  EXPECT_EQ(BlockLines(log, "BOSSe eingebunden"), links);
  // The compaction moved the last entry into the deleted one's place; the
  // patterns follow, explicit with "!", negative numbers with their sign.
  const std::vector<std::string> patterns = {
      " 2     : 2410  / 3     . 0     " + b,       " 2     : 240   / *     . *     " + a,
      " 2     : 240   / 5     . *     " + a,       " 2     : 240   / 5     . 0     " + a,
      " 2     : 2410  / *     . *     " + b,       " 2     : 2410  / 3     . *     " + b,
      " 2     : *     / *     . *     " + b + "!", "-3     :-1     /-2     . *     " + b + "!",
  };
  EXPECT_EQ(BlockLines(log, "ROUTE-INFO eingebunden"), patterns);
}

TEST_F(RoutingTest, SecondsSinceMidnightHaveAtMostSevenDigits) {
  struct Case {
    long long ms;
    const char* text;
  };
  // Seven significant digits are kept and zeros at the end dropped. 45296.255 has eight and rounds
  // to 45296.26, 86399.999 rounds up to 86400, while 9999.999 has just seven and stays exact.
  const Case cases[] = {
      {45296250, "45296.25"}, {45296000, "45296"},  {45296255, "45296.26"}, {45296254, "45296.25"},
      {3723456, "3723.456"},  {3723450, "3723.45"}, {500, "0.5"},           {0, "0"},
      {86399999, "86400"},    {59999, "59.999"},    {9999999, "9999.999"},  {99999996, "100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsText(c.ms), c.text) << c.ms;
}

TEST_F(RoutingTest, StepLinePadsToTheNextColumnOfFourteen) {
  SetLinks({{1, "A", 2, 240, 5, 0, ""}});
  ClockSet(2001, 5, 6, 0, 0, 7);
  Routing.count = 0;
  struct Case {
    const char* step;
    size_t blanks;
  };
  // The bracket starts at the next multiple of 14 behind the name. 13 characters need one blank;
  // 14 characters end exactly on a column and get 14 more, up to 28; 15 need 13 to reach 28.
  const Case cases[] = {
      {"x", 13}, {"13 characters", 1}, {"14 characters!", 14}, {"15 characters!!", 13}};
  for (const Case& c : cases) {
    // Writing a step appends to the log, so the file of the previous case has to go before the
    // whole content can be compared.
    std::filesystem::remove(LogHostPath());
    WriteRoutingLog(c.step);
    EXPECT_EQ(ReadHostFile(LogHostPath()), Head(c.step, c.blanks, "7") + "\r\n") << c.step;
  }
}

// With logging off the old file must be neither extended nor deleted, and the lookup must still
// build its table.
TEST_F(RoutingTest, LogWritingCanBeSwitchedOff) {
  Routing.RoutingLogEnabled = false;
  WriteHostFile(LogHostPath(), "kept");
  SetLinks({{1, "A", 2, 240, 5, 0, ""}});
  EXPECT_EQ(FindRoute(2, 1, 1, 0), 1);
  EXPECT_EQ(ReadHostFile(LogHostPath()), "kept");
}

// A ROUTING.LOG that cannot be opened (here a directory of that name) only
// prints its line after each broken-off conflict; the table is built anyway.
TEST_F(RoutingTest, UnwritableLogOnlyPrintsItsLine) {
  std::filesystem::create_directories(LogHostPath());
  SetLinks({{1, "A", 2, 240, 5, 0, ""}, {2, "B", 2, 2410, 3, 0, ""}});
  // The key has to be queued before the lookup, because the window waits for it inside the call.
  // The empty queue checked below shows that it was taken.
  KeyPush(std::string(1, '\r'));  // acknowledges the one window that says why
  EXPECT_EQ(FindRoute(2, 240, 1, 0), 1);
  EXPECT_TRUE(Routing.RoutingReady);
  EXPECT_TRUE(Keyboard.queue.empty());
  EXPECT_NE(Console.plainText.find("Dateifehler"), std::string::npos);
  const std::string line = "FEHLER: ROUTING.LOG kann nicht geschrieben werden.\n";
  size_t count = 0;
  for (size_t at = Console.plainText.find(line); at != std::string::npos;
       at = Console.plainText.find(line, at + 1))
    ++count;
  EXPECT_EQ(count, 9u);  // every step but the first, which only deletes
}

// --- the information window ----------------------------------------------------

std::pair<int, int> FindOnScreen(std::string_view text) {
  // Rows and columns count from 1, so {0, 0} can stand for text that is not on the screen.
  for (int r = 1; r <= Console.rows; ++r) {
    size_t at = ScreenRow(r).find(text);
    if (at != std::string::npos) return {r, static_cast<int>(at) + 1};
  }
  return {0, 0};
}

TEST_F(RoutingTest, InfoWindowShowsTheProgressWhileTheTableIsBuilt) {
  ConsoleEnterFullScreen();
  SetAkas({{21, 1, 1, 0, 2}});
  SetLinks({{1, "A", 2, 240, 5, 0, "3:*"}, {2, "B", 1, 105, 6, 0, "4:*"}});
  const std::vector<Cell> before = Console.cells;
  std::vector<std::string> bars;
  bool titled = false;
  // The screen is sampled at file operations, which during the generation come from writing the
  // log. Progress that is drawn and overwritten between two operations is not seen.
  Files.operationHook = [&] {
    auto [row, col] = FindOnScreen("Generiere Routing-Tabelle");
    if (row == 0) return;
    titled = titled || ScreenRow(row - 1).find("INFO") != std::string::npos;
    // The bar lies one row below the text, starts in the same column and is 25 cells wide. Equal
    // neighbouring samples are stored once, so the number of file operations does not matter.
    std::string bar(TrimRight(ScreenText(row + 1, col, 25)));
    if (bars.empty() || bars.back() != bar) bars.push_back(bar);
  };
  EXPECT_EQ(FindRoute(3, 1, 1, 0), 1);
  // The hook refers to local variables of this test and must be removed before they go out of
  // scope.
  Files.operationHook = nullptr;
  // The bar counts in half cells, 50 for the full 25 cells: 9 is four full blocks and a half one,
  // 29 is fourteen and a half, 30 is fifteen.
  auto blocks = [](int full, bool half) {
    return std::string(static_cast<size_t>(full), '\xDB') + (half ? "\xDD" : "");
  };
  // 1 AKA and 2 links: 1*29/3, 3*29/3 (the steps between are never written
  // to the log), 30 after the compaction, 30+20*2/2 after the patterns.
  EXPECT_EQ(bars, (std::vector<std::string>{"", blocks(4, true), blocks(14, true),
                                            blocks(15, false), blocks(25, false)}));
  EXPECT_TRUE(titled);
  EXPECT_EQ(Console.cells, before);  // the window is closed again
}

}  // namespace
