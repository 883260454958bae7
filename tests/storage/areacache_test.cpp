// The area cache AREABASE.VLK: its bytes against a slow reference that
// compares every record with every other one, the walk along the order, the
// progress window of a long build, and the start-up check of the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "config/config.h"
#include "fido/digits.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"

namespace {

KitArea Area(std::string description, bool deleted = false) {
  KitArea a;
  a.description = std::move(description);
  a.name = "ECHO";
  a.deleted = deleted;
  a.writeTable = false;
  return a;
}

// An installation with exactly these areas (area n = areas[n - 1]) in a
// fresh current directory, with the configuration pointing at its mailbase.
KitInstallation Install(const std::vector<KitArea>& areas, const char* name = "areacache") {
  ResetProcessState();
  KitInstallation kit;
  kit.homeDir = MakeTempDir(name);
  kit.areas = areas;
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  Config.MessageBaseDir = kit.messageBaseDir;
  return kit;
}

std::string CacheHostPath() {
  std::string host;
  EXPECT_EQ(HostPath(FilePath(kKindAreabase, kTypeVlk), host), 0);
  return host;
}

std::string CacheBytes() {
  return ReadHostFile(CacheHostPath());
}

// The cache as a plain build makes it: every present record's whole key
// (made character by character), the keys sorted as strings; each record's
// neighbours in that order are its predecessor and successor.
std::string ReferenceCache(const std::string& dbf) {
  const int32_t n = static_cast<int32_t>(GetU32(dbf, 4));
  const size_t headerLength = GetU16(dbf, 8), recordLength = GetU16(dbf, 10);
  auto head = [&](int32_t d) {
    return dbf.substr(headerLength + static_cast<size_t>(d) * recordLength, 36);
  };
  auto key = [&](int32_t d) {
    std::string k;
    for (unsigned char c : head(d)) {
      if (c >= 'a' && c <= 'z')
        k += static_cast<char>(c - 'a' + 'A');
      else if (c == 0x84 || c == 0x8E)
        k += "AE";
      else if (c == 0x94 || c == 0x99)
        k += "OE";
      else if (c == 0x81 || c == 0x9A)
        k += "UE";
      else
        k += static_cast<char>(c);
    }
    AppendU32(k, static_cast<uint32_t>(d));
    return k;
  };
  auto present = [&](int32_t d) { return head(d)[0] != '*'; };
  // Each present record's predecessor and successor: its neighbours in the
  // order of the keys (which differ in the record number at least).
  std::vector<std::pair<std::string, int32_t>> order;
  uint32_t crc = 0;
  for (int32_t d = 0; d < n; ++d) {
    crc = Crc16(head(d), crc);
    if (present(d)) order.emplace_back(key(d), d);
  }
  std::sort(order.begin(), order.end());
  std::vector<uint32_t> pred(static_cast<size_t>(n)), succ(static_cast<size_t>(n));
  for (size_t i = 0; i < order.size(); ++i) {
    const auto d = static_cast<size_t>(order[i].second);
    if (i > 0) pred[d] = static_cast<uint32_t>(order[i - 1].second + 1);
    if (i + 1 < order.size()) succ[d] = static_cast<uint32_t>(order[i + 1].second + 1);
  }
  const int32_t last = order.empty() ? 0 : order.back().second + 1;
  std::string out;
  for (int32_t d = 0; d < n; ++d) {
    AppendU32(out, pred[static_cast<size_t>(d)]);
    AppendU32(out, succ[static_cast<size_t>(d)]);
  }
  AppendU32(out, crc);
  PutU32(out, 0, static_cast<uint32_t>(last));
  return out;
}

// Areas from area 1 along the successors, as the cache leads.
std::vector<int32_t> WalkFromAreaOne(const std::string& cache) {
  std::vector<int32_t> walk;
  size_t n = (cache.size() - 4) / 8;
  for (int32_t a = 1; a > 0 && walk.size() <= n;
       a = static_cast<int32_t>(GetU32(cache, 8 * (a - 1) + 4)))
    walk.push_back(a);
  return walk;
}

}  // namespace

TEST(AreaCacheBuild, FastBuildWritesTheBytesOfTheSlowOne) {
  // Areas 1 and 2 sort first (their descriptions begin with blanks); the
  // others mix equal descriptions, umlauts, small letters, ß and deletions.
  std::vector<KitArea> handPicked = {
      Area("  Netmail"),  Area(" Clipboard"), Area("Zeitgeschehen"), Area("Älteres"),
      Area("Aerger"),     Area("aerger"),     Area("Übersicht"),     Area("Ueberblick"),
      Area("Öl"),         Area("Oel"),        Area("ß-Ecke"),        Area("Mailbox"),
      Area("Aaaa", true), Area("mailbox"),    Area("MAILBOX"),       Area("Zzz", true),
      Area(" Clipboard"), Area("Ärger"),      Area("ärger"),         Area("sse"),
      Area("Strasse"),    Area("Straße"),     Area("0815"),          Area("-Minus-"),
  };
  // Bytes above 0x7F whose low seven bits spell a small letter stay as they
  // are: ß (0xE1) sorts behind 0xD0, not before it as 0xC1 would. An Ä as
  // the 19th key byte: its E goes on beyond, so the key does not go on with
  // blanks only, and it sorts behind the plain A that comes after it.
  for (const char* high :
       {"Gro\xE1", "Gro\xD0", "Gro\xFAz", "Deutschsprachige \x8E", "Deutschsprachige A"})
    handPicked.push_back(Area(high));
  std::vector<std::vector<KitArea>> tables = {handPicked};

  // Tables from a fixed seed over an alphabet of the same kinds of characters.
  const std::string alphabet = std::string("aAbBzZ-0äÄöÖüÜß"_cp) + " ";  // the blank last
  std::mt19937 random(4711);
  for (int size : {1, 2, 3, 21, 60}) {
    std::vector<KitArea> areas;
    for (int n = 1; n <= size; ++n) {
      std::string description = n == 1 ? "  " : n == 2 ? " " : "";
      description += alphabet[random() % (alphabet.size() - 1)];  // never a blank first
      int length = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < length; ++i) description += alphabet[random() % alphabet.size()];
      areas.push_back(Area(description, n > 2 && random() % 5 == 0));
    }
    tables.push_back(areas);
  }
  // Many areas whose descriptions share long beginnings (a few stems, then
  // random tails): groups of equal leading bytes large enough to be split
  // byte by byte, down to ties in the first 16 bytes of the keys.
  {
    const std::vector<std::string> stems = {"Fido.Technik.", "Fido.Technik", "FIDO.tEchnik.",
                                            "Ärger im Netz "_cp};
    std::vector<KitArea> areas = {Area("  Netmail"), Area(" Clipboard")};
    for (int n = 3; n <= 600; ++n) {
      std::string description = stems[random() % stems.size()];
      int length = static_cast<int>(random() % 9);
      for (int i = 0; i < length; ++i) description += alphabet[random() % alphabet.size()];
      areas.push_back(Area(description, random() % 11 == 0));
    }
    tables.push_back(areas);
  }
  // Equal descriptions on more than 256 records, so that the record number's
  // bytes (least significant first) order them: spelled with umlauts and
  // without, so that equal key bytes come from heads of different lengths.
  {
    const std::vector<std::string> same = {"Politik 1", "Ärger 2"_cp, "Aerger 2", "AErger 2",
                                           "aerger 2",  "Öl"_cp,      "Oel",      "Straße"_cp};
    std::vector<KitArea> areas = {Area("  Netmail"), Area(" Clipboard")};
    for (int n = 3; n <= 700; ++n)
      areas.push_back(Area(same[random() % same.size()], random() % 13 == 0));
    tables.push_back(areas);
  }
  // Long descriptions equal in their first 19 key bytes and more: few among
  // many others (their heads are read again one by one), and all of them
  // (read again in one pass over the table), a few of them equal throughout.
  for (int shared : {6, 300}) {
    std::vector<KitArea> areas = {Area("  Netmail"), Area(" Clipboard")};
    for (int n = 3; n <= 302; ++n) {
      std::string description;
      if (n - 3 < shared) {
        description =
            random() % 2 == 0 ? "Deutschsprachige Diskussion " : "Deutschsprachige Diskussion";
        if (random() % 4 != 0) description += alphabet[random() % (alphabet.size() - 1)];
      } else {
        for (int i = 0; i < 6; ++i) description += alphabet[random() % (alphabet.size() - 1)];
      }
      areas.push_back(Area(description, random() % 17 == 0));
    }
    tables.push_back(areas);
  }
  // More records than a block of heads holds, nearly all of them in one
  // group by their first byte and sharing the next four.
  {
    std::vector<KitArea> areas = {Area("  Netmail"), Area(" Clipboard")};
    for (int n = 3; n <= 4000; ++n) {
      std::string description = n % 9 == 0 ? "Zeit " : "Fido ";
      for (int i = 0; i < 5; ++i) description += alphabet[random() % alphabet.size()];
      areas.push_back(Area(description, random() % 19 == 0));
    }
    tables.push_back(areas);
  }
  // Area 2 deleted: the order goes from area 1 straight on to the others.
  tables.push_back({Area("  Netmail"), Area(" Clip", true), Area("b"), Area("a")});
  tables.push_back({});  // no records at all

  for (size_t t = 0; t < tables.size(); ++t) {
    KitInstallation kit = Install(tables[t]);
    std::string dbf = ReadHostFile(MailbaseHostDir(kit) + "AREABASE.DBF");
    BuildAreaCache();
    EXPECT_TRUE(AreaCacheValid);
    std::string cache = CacheBytes();
    EXPECT_EQ(cache.size(), 8 * tables[t].size() + 4) << "table " << t;
    EXPECT_EQ(cache, ReferenceCache(dbf)) << "table " << t;
  }
}

TEST(AreaCacheBuild, AreaSortingBeforeNetmailIsStillReached) {
  // "Allgemein" and "Brett" sort before "Netmail" and "Clipboard": a walk
  // from area 1 along a purely sorted order would never reach them.
  std::vector<KitArea> areas = {Area("Netmail"),   Area("Clipboard"), Area("Zeitung"),
                                Area("Allgemein"), Area("Weg", true), Area("Brett"),
                                Area("Ohne")};
  KitInstallation kit = Install(areas);
  std::string dbf = ReadHostFile(MailbaseHostDir(kit) + "AREABASE.DBF");
  std::vector<int32_t> lost = WalkFromAreaOne(ReferenceCache(dbf));
  EXPECT_LT(lost.size(), 6u) << "the fixture shows the fault of a purely sorted order";

  BuildAreaCache();
  std::string cache = CacheBytes();
  // Netmail and clip-mail head the order, the others follow by description.
  EXPECT_EQ(WalkFromAreaOne(cache), (std::vector<int32_t>{1, 2, 4, 6, 7, 3}));
  EXPECT_EQ(GetU32(cache, 0), 3u) << "area 1's first slot names the last area";
  EXPECT_EQ(cache.substr(8 * 4, 8), std::string(8, '\0')) << "the deleted area has no slots";
  EXPECT_EQ(GetU32(cache, 8 * 7), GetU32(ReferenceCache(dbf), 8 * 7)) << "the same check value";

  // The walk through NextArea and PrevArea on the open cache.
  AreaCacheHandle = FileOpen(kKindAreabase, kTypeVlk, kMethodRead);
  ASSERT_GT(AreaCacheHandle, 0);
  EXPECT_EQ(NextArea(0), 0);
  EXPECT_EQ(PrevArea(0), 0);
  EXPECT_EQ(PrevArea(1), 3) << "the last area";
  EXPECT_EQ(NextArea(3), 0);
  EXPECT_EQ(PrevArea(2), 1);
  EXPECT_EQ(PrevArea(4), 2);
  EXPECT_EQ(NextArea(5), 0);
  EXPECT_EQ(PrevArea(5), 0);
  std::vector<int32_t> backwards;
  for (int32_t a = PrevArea(1); a > 0 && a != 1; a = PrevArea(a)) backwards.push_back(a);
  EXPECT_EQ(backwards, (std::vector<int32_t>{3, 7, 6, 4, 2}));
  FileClose(AreaCacheHandle);
}

TEST(AreaCacheBuild, ProgressWindowOnlyAboveTwentyAreas) {
  for (int count : {20, 21, 600}) {
    std::vector<KitArea> areas = DefaultAreas();
    for (int n = 3; n <= count; ++n) areas.push_back(Area("Echo " + std::to_string(n)));
    Install(areas);
    ConsoleEnterFullScreen();
    std::vector<Cell> before = Console.cells;
    // A picture of the screen before every file operation: the last one
    // before the cache is written shows the finished bar.
    Files.operationHook = [] { ConsoleSnapshot(); };
    BuildAreaCache();
    Files.operationHook = nullptr;
    EXPECT_EQ(Console.cells, before) << count << ": the window is closed again";

    std::string text = "Sortiere " + std::to_string(count) + " Areas ...";
    int textRow = 0, textCol = 0;
    const ScreenSnapshot* shown = nullptr;
    for (const ScreenSnapshot& shot : Console.snapshots)
      for (int r = 1; r <= shot.rows && !shown; ++r) {
        std::string row = SnapText(shot, r, 1, shot.cols);
        size_t at = row.find(text);
        if (at != std::string::npos) {
          shown = &shot;
          textRow = r;
          textCol = static_cast<int>(at) + 1;
        }
      }
    if (count <= 20) {
      EXPECT_EQ(shown, nullptr) << count << ": no window";
      continue;
    }
    ASSERT_NE(shown, nullptr) << count;
    const ScreenSnapshot& last = Console.snapshots.back();
    EXPECT_NE(SnapText(last, textRow - 1, 1, 80).find("INFO"), std::string::npos);
    // The bar: (2 x 22 - 1) half cells for 21 areas, (2 x 23 - 1) for 600;
    // after the last record 43 x 20 / 21 = 40 and 45 x 599 / 600 = 44 half cells.
    int full = count == 21 ? 20 : 22;
    EXPECT_EQ(SnapText(last, textRow + 1, textCol, full), Repeat("█"_cp, full)) << count;
    EXPECT_EQ(SnapAttr(last, textRow + 1, textCol), 78);
    EXPECT_EQ(SnapAttr(last, textRow + 1, textCol + full - 1), 78);
    EXPECT_EQ(SnapText(last, textRow + 1, textCol + full, 1), " ") << count;
  }
}

TEST(AreaCacheBuild, CacheThatCannotBeWrittenEndsTheProgram) {
  Install(DefaultAreas());
  BuildAreaCache();
  int held = 0;
  ASSERT_EQ(OpenPath(CacheHostPath(), FileMode::Update, false, held), 0);
  ConsoleEnterFullScreen();
  KeyPush("x");  // breaks off the retries
  KeyPush("x");  // acknowledges the notice
  ProgramEnd end = EndOf([] { BuildAreaCache(); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "Fehler: Kann AREABASE.VLK nicht schreiben.");
}

// A read that fails while the table is scanned ends the program with the
// file, the code and its text, in the build as in the check.
TEST(AreaCacheBuild, FailingReadOfTheTableEndsTheProgram) {
  struct Case {
    const char* what;
    void (*run)();
  } cases[] = {
      {"build", [] { BuildAreaCache(); }},
      {"check", [] { CheckAreaCache(AreabaseHandle, AreaCacheHandle); }},
  };
  for (const Case& c : cases) {
    Install({Area("  Netmail"), Area(" Clipboard"), Area("Technik")});
    BuildAreaCache();
    AreabaseHandle = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
    AreaCacheHandle = FileOpen(kKindAreabase, kTypeVlk, kMethodRead);
    ASSERT_GT(AreabaseHandle, 0);
    ASSERT_GT(AreaCacheHandle, 0);
    // The build opens the cache anew, the check reads its check value: then
    // the first read of the table fails.
    Files.faultCountdown = 2;
    Files.faultCode = kErrDeviceIo;
    ProgramEnd end = EndOf(c.run);
    EXPECT_TRUE(Files.faultHit) << c.what;
    EXPECT_EQ(end.code, 1) << c.what;
    EXPECT_EQ(end.message,
              "FEHLER: Lesefehler in .\\MAILBASE\\AREABASE.DBF (Code: 57 'Device I/O error')")
        << c.what;
  }
}

namespace {
// A configured point (with /NewConfig) whose area table holds these areas.
KitInstallation ConfiguredPoint(const std::vector<KitArea>& areas) {
  KitInstallation kit = Install(areas, "areacache-start");
  ProgramEnd made = EndOf([] { VelkoMain({"/NewConfig"}); });
  EXPECT_EQ(made.code, 0) << made.message;
  ResetProcessState();
  return kit;
}
ProgramEnd RunStartUp() {
  ResetProcessState();
  return EndOf([] { StartUp(); });
}
}  // namespace

TEST(AreaCacheStartUp, MissingStaleFittingAndUnopenableCache) {
  std::vector<KitArea> five = DefaultAreas();
  for (const char* d : {"Cebit", "Atari", "Basic"}) five.push_back(Area(d));
  KitInstallation kit = ConfiguredPoint(five);
  const std::string table = MailbaseHostDir(kit) + "AREABASE.DBF";

  // No cache yet: it does not fit, and nothing is created by the check.
  ProgramEnd end = RunStartUp();
  ASSERT_EQ(end.code, -1) << end.message;
  EXPECT_FALSE(AreaCacheValid);
  EXPECT_FALSE(HostFileExists(CacheHostPath()));

  // Built once, it fits at the next start.
  BuildAreaCache();
  end = RunStartUp();
  ASSERT_EQ(end.code, -1) << end.message;
  EXPECT_TRUE(AreaCacheValid);
  EXPECT_EQ(AreabaseHandle, 0) << "the table is closed after the check";

  // The same number of records with another first field: the check value differs.
  std::vector<KitArea> renamed = five;
  renamed[3].description = "Amiga";
  WriteHostFile(table, AreabaseImage(renamed));
  end = RunStartUp();
  ASSERT_EQ(end.code, -1) << end.message;
  EXPECT_FALSE(AreaCacheValid);
  // A change behind the first 36 bytes of a record leaves the cache fitting.
  BuildAreaCache();
  renamed[3].origin = "Anderer Ursprung";
  WriteHostFile(table, AreabaseImage(renamed));
  EXPECT_TRUE((RunStartUp(), AreaCacheValid));

  // A cache written for a longer table is rebuilt to the right length.
  std::vector<KitArea> three(renamed.begin(), renamed.begin() + 3);
  WriteHostFile(table, AreabaseImage(three));
  ASSERT_EQ(CacheBytes().size(), 8u * 5 + 4);
  end = RunStartUp();
  ASSERT_EQ(end.code, -1) << end.message;
  EXPECT_FALSE(AreaCacheValid);
  BuildAreaCache();
  EXPECT_EQ(CacheBytes().size(), 8u * 3 + 4);
  EXPECT_TRUE((RunStartUp(), AreaCacheValid));

  // A cache held by another writer: the retries are broken off, the start ends.
  const std::string cacheHost = CacheHostPath();
  ResetProcessState();
  int held = 0;
  ASSERT_EQ(OpenPath(cacheHost, FileMode::Update, false, held), 0);
  KeyPush("x");  // breaks off the retries
  KeyPush("x");  // acknowledges the notice
  end = EndOf([] { StartUp(); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: AREABASE.VLK kann nicht geöffnet werden."_cp);
}
