// Taking over the companion's BOSSNODE.KEY, QXE.CFG and AKA-LIST.DBF: every
// setting and conversion, the informing messages, and damaged files.
#include "config/companion.h"

#include <gtest/gtest.h>

#include "kit/kit.h"

#include <bit>
#include <cmath>
#include <functional>

#include "config/config.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/text.h"

namespace {

// Gives a test its own starting point: process state is reset, then a new temporary directory
// becomes the current one, where the importers look for the companion's files under relative
// names. Since the reset discards earlier settings, a test must call this before it touches
// Config. The returned path serves for writing the input files; tests for missing files ignore it
// and rely on the directory being empty.
std::string Fresh(std::string_view name) {
  ResetProcessState();
  std::string dir = MakeTempDir(name);
  ChangeDir(dir);
  return dir;
}

// Builds the expected form of a fixed-width setting: shorter text is filled up to the width,
// longer text is cut to it.
std::string Fix(std::string_view text, size_t width) {
  return FixedText(text, width);
}
// Makes an owning string of a _cp literal, so that it can be joined with + or kept in a table of
// cases.
std::string Cp(std::string_view s) {
  return std::string(s);
}

// Puts the image into dir as BOSSNODE.KEY and runs the import under EndOf. The tests read code -1
// as "the import returned normally" and 1 as "the program was ended with an error message". dir
// must already be the current directory, because the importer is given no path.
ProgramEnd ImportKey(const std::string& dir, std::string_view image) {
  WriteHostFile(dir + "/BOSSNODE.KEY", image);
  return EndOf([] { ImportBossnodeKey(); });
}

// Yields the eight bytes of the number with the low half first. For 12.25 the bits are
// 0x4028800000000000, so the half appended first is 0 and the second is 0x40288000.
std::string DoubleBytes(double d) {
  uint64_t bits = std::bit_cast<uint64_t>(d);
  std::string out;
  AppendU32(out, static_cast<uint32_t>(bits));
  AppendU32(out, static_cast<uint32_t>(bits >> 32));
  return out;
}

}  // namespace

// --- BOSSNODE.KEY ----------------------------------------------------------------

TEST(ImportBossnodeKey, EveryNameFillsItsSetting) {
  // Names the conversion an entry goes through. The switch further down works out the expected
  // setting independently for each of them, so a new kind needs a case there as well.
  enum Conv { kFixed, kAsIs, kRounded, kNumberOfText, kJ, kByte1, kRaw };
  // One entry name with its input and the setting it must reach. Only the value that the
  // conversion reads has to be meaningful; the other two stay at "", 0 or false.
  struct Row {
    const char* name;
    Conv conv;
    // Used by kFixed alone; the other conversions leave it 0.
    size_t width;
    std::string text;  // character value
    double number;     // numeric value
    bool logical;
    // A function rather than a value, because the table is built before the import runs and the
    // setting has to be read after it.
    std::function<std::string()> setting;  // the setting, as text
  };
  auto n = [](int16_t v) { return std::to_string(v); };
  ConfigRecord& c = Config;
  // Returns a copy of the first link as it is at the moment of the call, so each row sees the
  // imported state and not the one from when the table was built.
  auto link = [] { return Config.Links[0]; };
  std::vector<Row> rows = {
      {"KEY_BNET", kRounded, 0, "", 241.5, false, [&] { return n(link().Address.Net); }},
      {"KEY_BNODE", kRounded, 0, "", 208.5, false, [&] { return n(link().Address.Node); }},
      {"KEY_BZONE", kRounded, 0, "", 2.4, false, [&] { return n(link().Address.Zone); }},
      {"KEY_BNAME", kFixed, 32, "Boss-System", 0, false, [&] { return link().SystemName; }},
      {"KEY_BSYSOP", kFixed, 32, std::string(40, 'S'), 0, false, [&] { return c.BossSysopName; }},
      {"KEY_BPHONE", kAsIs, 0, "49-30-1", 0, false, [&] { return c.LinkPhone[0]; }},
      {"KEY_4D", kJ, 0, "j", 0, false, [&] { return n(c.FourD); }},
      {"KEY_PNET", kRounded, 0, "", -3.5, false, [&] { return n(c.PointNet); }},
      {"KEY_PNAME", kFixed, 32, "Punkt", 0, false, [&] { return c.PointSystemName; }},
      {"KEY_PSYSOP", kFixed, 32, "Petra", 0, false, [&] { return c.PointSysopName; }},
      {"KEY_BPWD", kFixed, 8, "GEHEIMWORT", 0, false, [&] { return link().SessionPassword; }},
      {"KEY_PORT", kNumberOfText, 0, " 3 COM", 0, false, [&] { return n(c.ComPort); }},
      {"KEY_BBAUD", kFixed, 5, "2400", 0, false, [&] { return c.BaudRate; }},
      {"KEY_MINIT", kFixed, 32, "ATZ|", 0, false, [&] { return c.ModemInit; }},
      {"KEY_MPREFI", kFixed, 10, "ATDP", 0, false, [&] { return c.DialPrefix; }},
      {"KEY_POLLDL", kRounded, 0, "", 44.6, false, [&] { return n(c.PollInterval); }},
      {"KEY_ARCCMD", kAsIs, 0, "ARC a", 0, false, [&] { return c.ArcCommand; }},
      {"KEY_UNARCC", kAsIs, 0, "ARC x", 0, false, [&] { return c.UnarcCommand; }},
      {"KEY_LOGLEV", kNumberOfText, 0, "4.5", 0, false, [&] { return n(c.LogLevel); }},
      {"KEY_DATA", kAsIs, 0, "C:\\QUORIX", 0, false, [&] { return c.MessageBaseDir; }},
      {"KEY_INBOUN", kAsIs, 0, "IN", 0, false, [&] { return c.DiskPollInbound; }},
      {"KEY_OUTBOU", kAsIs, 0, "OUT", 0, false, [&] { return c.DiskPollOutbound; }},
      {"KEY_PAGELE", kRounded, 0, "", 72, false, [&] { return n(c.PrinterPageLength); }},
      {"KEY_MREPL", kByte1, 0, "", 0, true, [&] { return n(c.ReplyChainFts9); }},
      {"KEY_DELDUP", kByte1, 0, "", 0, true, [&] { return n(c.DeleteDupes); }},
      {"KEY_AREAMG", kFixed, 35, "AreaFix", 0, false, [&] { return c.AreaMgrName; }},
      {"KEY_AREAPW", kFixed, 20, "PW", 0, false, [&] { return c.AreaMgrPassword; }},
      {"KEY_AREAFI", kFixed, 12, "AREAS.BBS", 0, false, [&] { return c.AreaListFile; }},
      {"KEY_AREA4D", kJ, 0, "J", 0, false, [&] { return n(c.AreaMgr4D); }},
      {"KEY_AREAPL", kJ, 0, "JA", 0, false, [&] { return n(c.AreaMgrPlus); }},
      {"KEY_FARC", kAsIs, 0, "UNFARC", 0, false, [&] { return c.FilelistUnarc; }},
      {"KEY_AFILE", kFixed, 12, "A.ZIP", 0, false, [&] { return c.AllfilesArchive; }},
      {"KEY_TFILE", kFixed, 12, "A.TXT", 0, false, [&] { return c.AllfilesText; }},
      {"KEY_ANFILE", kFixed, 12, "N.ZIP", 0, false, [&] { return c.NewfilesArchive; }},
      {"KEY_TNFILE", kFixed, 12, "N.TXT", 0, false, [&] { return c.NewfilesText; }},
      {"KEY_NLSUPT", kFixed, 1, "Sx", 0, false, [&] { return c.NodelistSupport; }},
      {"KEY_NLLIM", kRounded, 0, "", -2.5, false, [&] { return n(c.NodelistLimit); }},
      {"KEY_NLFILE", kAsIs, 0, "NL\\NODELIST", 0, false, [&] { return c.NodelistPath; }},
      {"KEY_NLEXT", kFixed, 1, "E", 0, false, [&] { return c.NodelistExt; }},
      {"KEY_NLARC", kAsIs, 0, "UNNL", 0, false, [&] { return c.NodelistUnarc; }},
      {"KEY_NLSAM", kByte1, 0, "", 0, false, [&] { return n(c.SaveMailSupport); }},
      {"KEY_NLICOD", kFixed, 8, "0049", 0, false, [&] { return c.IntlPrefix; }},
      {"KEY_NLACOD", kFixed, 10, "030", 0, false, [&] { return c.AreaCode; }},
      {"KEY_EDTCOL", kRaw, 0, "", 12.25, false, [&] { return c.ImportEditorColours; }},
      {"KEY_ID", kFixed, 4, "VK", 0, false, [&] { return c.ImportId; }},
      {"KEY_KLUDGE", kFixed, 1, "K", 0, false, [&] { return c.ImportKludge; }},
      {"KEY_PBAUD", kFixed, 5, "14400", 0, false, [&] { return c.ImportPointBaud; }},
      {"KEY_SCAN", kFixed, 50, "SCAN", 0, false, [&] { return c.ImportScan; }},
  };
  std::string dir = Fresh("keyall");
  std::vector<KeyEntry> entries = DefaultBossnodeEntries();
  // The table has 48 rows. The other two entries, KEY_PNODE and KEY_MAKROS, keep their default
  // values here and have tests of their own below.
  ASSERT_EQ(entries.size(), 50u);
  for (const Row& r : rows) {
    // A reference into entries, so the assignments change the list from which the image is built.
    KeyEntry& e = FindEntry(entries, r.name);
    e.text = r.text;
    e.number = r.number;
    e.logical = r.logical;
  }
  ProgramEnd end = ImportKey(dir, BossnodeKeyImage(entries));
  // Stops here if the import ended the program, since every comparison below would then fail
  // without saying why; the end message is printed instead.
  ASSERT_EQ(end.code, -1) << end.message;
  EXPECT_EQ(Console.plainText, "") << "50 names, each once, unstirred: no message";
  // Rounding halves to the even neighbour.
  auto rounded = [](double d) { return std::to_string(static_cast<int>(std::nearbyint(d))); };
  for (const Row& r : rows) {
    std::string expected;
    switch (r.conv) {
      // "GEHEIMWORT" in 8 columns becomes "GEHEIMWO" and the 40 letters S become 32, while "PW" is
      // filled up to 20.
      case kFixed:
        expected = Fix(r.text, r.width);
        break;
      case kAsIs:
        expected = r.text;
        break;
      // The rows cover both directions of a half: 241.5 gives 242 but 208.5 gives 208, and -3.5
      // gives -4 but -2.5 gives -2. Rounding halves upwards or away from zero would fail at least
      // one of them.
      case kRounded:
        expected = rounded(r.number);
        break;
      // The number stands at the start of a text: leading blanks are skipped and reading stops at
      // the first character that does not belong to it, so " 3 COM" gives 3. A fraction is rounded
      // like a numeric entry, hence "4.5" gives 4.
      case kNumberOfText:
        expected = rounded(std::stod(r.text));
        break;
      // The whole text has to be J in either case; "j" counts as yes, "JA" does not. Yes is stored
      // as -1 and no as 0.
      case kJ:
        expected = UpperAscii(r.text) == "J" ? "-1" : "0";
        break;
      case kByte1:
        expected = r.logical ? "-1" : "0";
        break;
      // The number is neither rounded nor converted: the setting holds its eight bytes as they
      // are.
      case kRaw:
        expected = DoubleBytes(r.number);
        break;
    }
    EXPECT_EQ(r.setting(), expected) << r.name;
  }
  // The importer has to close its file itself. The tests repeat this check after refused files,
  // where closing is easier to forget.
  EXPECT_FALSE(HandleOpen(1));
}

// The point's own main address depends on KEY_4D. With J it is the boss's zone, net and node with
// KEY_PNODE as the point, 2:241/208.7. With N it is KEY_PNET as the net and KEY_PNODE as the node,
// 2:5000/7 with point 0.
TEST(ImportBossnodeKey, MainAkaOfFourDAndPointNet) {
  struct {
    std::string fourD;
    StoredAddress mainAka;
  } cases[] = {
      {"J", {3, 2, 241, 208, 7}},
      {"N", {3, 2, 5000, 7, 0}},
  };
  for (const auto& c : cases) {
    std::string dir = Fresh("keyaka");
    std::vector<KeyEntry> entries = DefaultBossnodeEntries();
    FindEntry(entries, "KEY_4D").text = c.fourD;
    FindEntry(entries, "KEY_BZONE").number = 2;
    FindEntry(entries, "KEY_BNET").number = 241;
    FindEntry(entries, "KEY_BNODE").number = 208;
    FindEntry(entries, "KEY_PNODE").number = 7;
    FindEntry(entries, "KEY_PNET").number = 5000;
    // No entry of BOSSNODE.KEY supplies the network number, so the import must not clear what is
    // already there. The value 3 differs from the 0 after a reset and would reveal it.
    Config.Links[0].MainAka.NetId = 3;  // stays as it is
    ASSERT_EQ(ImportKey(dir, BossnodeKeyImage(entries)).code, -1);
    EXPECT_EQ(Config.Links[0].MainAka, c.mainAka) << c.fourD;
    // The boss's own address is the same for both values of KEY_4D and has point 0.
    EXPECT_EQ(Config.Links[0].Address, (StoredAddress{0, 2, 241, 208, 0}));
  }
}

// Missing entries, duplicate entries and a stirred file are reported on the console, yet the
// import runs to its end. When two reports apply, the one about stirring comes first.
TEST(ImportBossnodeKey, InformingMessagesDoNotStopTheImport) {
  std::vector<KeyEntry> all = DefaultBossnodeEntries();
  // Leaves out the last entry, so 49 of the 50 names are present.
  std::vector<KeyEntry> fewer(all.begin(), all.end() - 1);
  std::vector<KeyEntry> more = all;
  more.push_back(FindEntry(all, "KEY_BSYSOP"));
  // A text different from the first KEY_BSYSOP, so that the check below can tell which of the two
  // was kept.
  more.back().text = "Zweiter Sysop";
  const std::string stir = "INFO: Der Staub in BOSSNODE.KEY ist aufgewirbelt.\n";
  const std::string few = Cp("FEHLER: BOSSNODE.KEY unvollständig.\n"_cp);
  const std::string dup = Cp("FEHLER: BOSSNODE.KEY enthält doppelte Daten.\n"_cp);
  struct {
    // A pointer, so that the loop can recognise the list with the duplicate by its address.
    const std::vector<KeyEntry>* entries;
    bool stirred;
    std::string shown;
  } cases[] = {
      {&all, true, stir},         {&fewer, false, few},      {&more, false, dup},
      {&fewer, true, stir + few}, {&more, true, stir + dup},
  };
  for (const auto& c : cases) {
    std::string dir = Fresh("keymsg");
    // The second argument adds the end mark, the third marks the file as stirred.
    ProgramEnd end = ImportKey(dir, BossnodeKeyImage(*c.entries, true, c.stirred));
    EXPECT_EQ(end.code, -1) << c.shown;
    EXPECT_EQ(Console.plainText, c.shown);
    EXPECT_EQ(Config.PointSysopName, Fix("Petra Sommer", 32)) << "the import went on";
    if (c.entries == &more) {
      EXPECT_EQ(Config.BossSysopName, Fix("Zweiter Sysop", 32)) << "the later value wins";
    }
  }
}

// One long text is dealt out to ten macros in pieces of 200 characters. 450 characters give 200,
// 200 and 50 and leave seven macros empty; of 2100 characters the last 100 find no place and are
// dropped without an error.
TEST(ImportBossnodeKey, MacrosAre200CharactersEach) {
  struct {
    size_t length;
    std::vector<size_t> sizes;
  } cases[] = {
      {450, {200, 200, 50, 0, 0, 0, 0, 0, 0, 0}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {200, {200, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {2100, {200, 200, 200, 200, 200, 200, 200, 200, 200, 200}},
  };
  for (const auto& c : cases) {
    std::string dir = Fresh("keymacro");
    std::string text;
    // The letters repeat every 26 characters, which does not divide 200, so a piece cut at a
    // slightly wrong place differs: the second macro has to begin with 's'.
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    std::vector<KeyEntry> entries = DefaultBossnodeEntries();
    FindEntry(entries, "KEY_MAKROS").text = text;
    // Old contents in all ten macros, so that an empty one proves it was cleared and not merely
    // left alone.
    for (std::string& m : Config.Macros) m = "alt";
    ASSERT_EQ(ImportKey(dir, BossnodeKeyImage(entries)).code, -1);
    for (size_t i = 0; i < 10; ++i) {
      ASSERT_EQ(Config.Macros[i].size(), c.sizes[i]) << c.length << " macro " << i + 1;
      // For an empty macro the start may lie beyond the text, as 400 does in a text of 200, and
      // substr would throw.
      if (c.sizes[i] > 0) {
        EXPECT_EQ(Config.Macros[i], text.substr(i * 200, 200));
      }
    }
  }
}

// A single byte after the last entry is let through, here the end mark, and a missing end mark is
// accepted too. Two bytes or more are read as the start of another entry and must make sense as
// one.
TEST(ImportBossnodeKey, BytesAfterTheLastEntry) {
  std::vector<KeyEntry> entries = DefaultBossnodeEntries();
  const std::string image = BossnodeKeyImage(entries, false);
  // An entry with a numeric value is a 32-byte descriptor followed by 8 bytes of value.
  std::string unknownName = image.substr(0, 32 + 8);  // a copy of the first entry, renamed
  // The length is given explicitly because the name ends in a zero byte, at which a plain literal
  // would stop.
  unknownName.replace(0, 8, std::string("KEY_XYZ\0", 8));
  struct {
    const char* what;
    std::string file;
    int code;
    // Compared in full, because two refusals begin alike: an unknown name ends after the file
    // name, while a zeroed descriptor gets the longer text with "aufgestöbert".
    std::string message;
  } cases[] = {
      {"no end mark", image, -1, ""},
      {"one end mark", image + '\x1A', -1, ""},
      {"two bytes", image + "\x1A\x1A", 1,
       Cp("FEHLER: BOSSNODE.KEY ist beschädigt (ein Eintrag reicht über das Dateiende hinaus)."_cp)},
      {"a zeroed descriptor", image + std::string(33, '\0'), 1,
       Cp("FEHLER: Unbekannte Daten in BOSSNODE.KEY aufgestöbert."_cp)},
      {"an unknown name", image + unknownName, 1, "FEHLER: Unbekannte Daten in BOSSNODE.KEY"},
  };
  for (const auto& c : cases) {
    std::string dir = Fresh("keytail");
    ProgramEnd end = ImportKey(dir, c.file);
    EXPECT_EQ(end.code, c.code) << c.what;
    EXPECT_EQ(end.message, c.message) << c.what;
    if (c.code == -1) {
      EXPECT_EQ(Console.plainText, "") << c.what;
    }
    EXPECT_FALSE(HandleOpen(1)) << c.what;
  }
}

// Each damage must end the program with code 1 and a message of its own kind, and the file must be
// closed. The cuts fall inside a descriptor (20 of 32 bytes), inside a number (5 of 8 bytes) and
// inside a text (3 bytes into the value).
TEST(ImportBossnodeKey, DamagedFilesEndWithAClearMessage) {
  std::vector<KeyEntry> entries = DefaultBossnodeEntries();
  const std::string image = BossnodeKeyImage(entries);
  // KEY_BNAME (fourth entry, 3 x 40 bytes in): a character value.
  const size_t bname = 3 * 40;
  std::string tooLong = image;
  // The length word of a character entry is at offset 16 of its descriptor; 0x7000 claims 28672
  // bytes, far more than the file has.
  PutU16(tooLong, bname + 16, 0x7000);
  std::string negative = image;
  // Read as a signed word this is -16, a length that would move the reading position backwards if
  // it were accepted.
  PutU16(negative, bname + 16, 0xFFF0);
  std::vector<KeyEntry> unknownType = entries;
  FindEntry(unknownType, "KEY_BSYSOP").type = 0xC4;
  std::vector<KeyEntry> huge = entries;
  FindEntry(huge, "KEY_BNET").number = 1e9;
  std::vector<KeyEntry> notANumber = entries;
  // NaN compares false with every limit, so a test for "too small or too large" alone lets it
  // pass.
  FindEntry(notANumber, "KEY_PAGELE").number = std::nan("");
  std::vector<KeyEntry> bigText = entries;
  // The same 16-bit limit, but reached through an entry whose number is written as text.
  FindEntry(bigText, "KEY_PORT").text = "99999";
  const std::string damaged =
      Cp("FEHLER: BOSSNODE.KEY ist beschädigt (ein Eintrag reicht über das Dateiende hinaus)."_cp);
  struct {
    const char* what;
    std::string file;
    std::string message;
  } cases[] = {
      {"empty file", "", damaged},
      {"cut inside a descriptor", image.substr(0, 20), damaged},
      {"cut inside a numeric value", image.substr(0, 32 + 5), damaged},
      {"cut inside a character value", image.substr(0, bname + 32 + 3), damaged},
      {"character length beyond the file", tooLong, damaged},
      {"negative character length", negative, damaged},
      {"unknown type byte", BossnodeKeyImage(unknownType),
       Cp("FEHLER: Unbekannte Daten in BOSSNODE.KEY aufgestöbert."_cp)},
      {"number beyond 16 bits", BossnodeKeyImage(huge),
       Cp("FEHLER: Ungültige Zahl in BOSSNODE.KEY (KEY_BNET)."_cp)},
      {"not a number", BossnodeKeyImage(notANumber),
       Cp("FEHLER: Ungültige Zahl in BOSSNODE.KEY (KEY_PAGELE)."_cp)},
      {"text number beyond 16 bits", BossnodeKeyImage(bigText),
       Cp("FEHLER: Ungültige Zahl in BOSSNODE.KEY (KEY_PORT)."_cp)},
  };
  // Confirms the offset on which the altered images rest: the length word there is one more than
  // the length of the text. If the kit's layout changed, this fails first and points to the
  // fixture, not to the importer.
  ASSERT_EQ(GetU16(image, bname + 16), FindEntry(entries, "KEY_BNAME").text.size() + 1)
      << "fixture layout";
  for (const auto& c : cases) {
    std::string dir = Fresh("keybad");
    ProgramEnd end = ImportKey(dir, c.file);
    EXPECT_EQ(end.code, 1) << c.what;
    EXPECT_EQ(end.message, c.message) << c.what;
    EXPECT_FALSE(HandleOpen(1)) << c.what;
  }
}

TEST(ImportBossnodeKey, MissingFile) {
  Fresh("keymissing");
  ProgramEnd end = EndOf([] { ImportBossnodeKey(); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: BOSSNODE.KEY konnte nicht geöffnet werden."_cp);
}

// --- QXE.CFG -----------------------------------------------------------------------

TEST(ImportEditorConfig, SettingsFromTheFifteenBytes) {
  std::string dir = Fresh("qxe");
  std::string bytes = QxeCfgImage();
  // Must hold before the bytes are changed by index, the highest being 13, and read up to 14.
  ASSERT_EQ(bytes.size(), 15u);
  bytes[0] = 7;
  bytes[2] = '\xFE';  // only 255 means yes
  bytes[3] = '\xFF';
  bytes[12] = 9;
  // 200 as an unsigned byte; taken as signed it would arrive as -56.
  bytes[13] = '\xC8';
  WriteHostFile(dir + "/QXE.CFG", bytes);
  ASSERT_EQ(EndOf([] { ImportEditorConfig(); }).code, -1);
  // The cast to uint8_t is needed because char may be signed, and then the byte 0xFF would be -1
  // and never equal 255.
  auto yes = [&](size_t i) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) == 255 ? -1 : 0);
  };
  const ConfigRecord& c = Config;
  EXPECT_EQ(c.ImportEditorCode, 7);
  EXPECT_EQ(c.FoldQuotes, yes(1));
  // Byte 2 was set to 0xFE, so any test for "not zero" would wrongly switch this on.
  EXPECT_EQ(c.ShowKludges, 0);
  EXPECT_EQ(c.MouseEnabled, -1);
  EXPECT_EQ(c.LogoBlink, yes(4));
  EXPECT_EQ(c.ShowParagraphEnds, yes(5));
  EXPECT_EQ(c.ReaderStatusLineOff, yes(6));
  EXPECT_EQ(c.InsertModeAtStart, yes(7));
  EXPECT_EQ(c.AutoPlayOff, yes(8));
  // Bytes 9 and 10 form one 16-bit number, which is why the next flag is byte 11.
  EXPECT_EQ(c.ScreenSaverMinutes, GetI16(bytes, 9) / 1092);
  EXPECT_EQ(c.IgnorerEnabled, yes(11));
  EXPECT_EQ(c.IgnoreMode, 9);
  EXPECT_EQ(c.HighlightMode, 200);
  EXPECT_EQ(c.AutoCorrect, yes(14));
  EXPECT_FALSE(HandleOpen(1));
}

// 1092 ticks make a minute, and the division drops the remainder towards zero: 1091 gives 0, 32767
// gives 30, and -2185 gives -2 where rounding down would give -3.
TEST(ImportEditorConfig, ScreenSaverTicksToMinutes) {
  struct {
    int ticks, minutes;
  } cases[] = {{3276, 3}, {1091, 0}, {1092, 1}, {0, 0}, {32767, 30}, {-2185, -2}};
  for (const auto& c : cases) {
    std::string dir = Fresh("qxesaver");
    std::string bytes = QxeCfgImage();
    // The cast keeps the bit pattern of a negative count; -2185 is written as 63351 and has to be
    // read back as signed.
    PutU16(bytes, 9, static_cast<uint16_t>(c.ticks));
    WriteHostFile(dir + "/QXE.CFG", bytes);
    ASSERT_EQ(EndOf([] { ImportEditorConfig(); }).code, -1);
    EXPECT_EQ(Config.ScreenSaverMinutes, c.minutes) << c.ticks;
  }
}

TEST(ImportEditorConfig, OnlyExactlyFifteenBytes) {
  for (size_t size : {0, 14, 16, 100}) {
    std::string dir = Fresh("qxesize");
    // FixedText cuts the valid image for 0 and 14 bytes and lengthens it for 16 and 100, so the
    // size is what makes the file wrong.
    WriteHostFile(dir + "/QXE.CFG", FixedText(QxeCfgImage(), size));
    ProgramEnd end = EndOf([] { ImportEditorConfig(); });
    EXPECT_EQ(end.code, 1) << size;
    EXPECT_EQ(end.message, "QXE.CFG kann nicht gelesen werden.") << size;
    // The size has to be checked before the first setting is stored.
    EXPECT_EQ(Config.ImportEditorCode, 0) << size;
    EXPECT_FALSE(HandleOpen(1));
  }
  // A missing file gives the same message as one of the wrong size.
  Fresh("qxemissing");
  EXPECT_EQ(EndOf([] { ImportEditorConfig(); }).message, "QXE.CFG kann nicht gelesen werden.");
}

// --- AKA-LIST.DBF ----------------------------------------------------------------------

namespace {
// The fields a valid list has, with type and width. Their positions matter to the tests, which
// pick them by index to reorder, widen or repeat them.
const std::vector<KitField> kAkaFields = {{"AKAZONE", 'N', 5},
                                          {"AKANET", 'N', 5},
                                          {"AKANODE", 'N', 5},
                                          {"AKAPOINT", 'N', 5},
                                          {"COMMENT", 'C', 20}};

// Stores the image where ImportAkaList looks for it, in MAILBASE below the message base directory.
// The setting "." makes that the current directory, so Fresh must have run before, both to change
// there and because its reset would undo the setting.
ProgramEnd ImportAkas(const std::string& dir, std::string_view image) {
  Config.MessageBaseDir = ".";
  WriteHostFile(dir + "/MAILBASE/AKA-LIST.DBF", image);
  return EndOf([] { ImportAkaList(); });
}
}  // namespace

// An AKA's number is its record's position in the table, counted from 1 with deleted records
// included. With the second of three deleted, the result is two AKAs numbered 1 and 3.
TEST(ImportAkaList, RecordsBecomeAkasDeletedOnesKeepTheirNumber) {
  std::vector<std::vector<std::string>> records = {{"2", "2410", "208", "7", "Haupt"},
                                                   {"2", "2410", "208", "8", "weg"},
                                                   {"21", "1", "2", "3.5", "Zweitnetz"}};
  // The same table with its fields in another order.
  std::vector<KitField> shuffled = {kAkaFields[4], kAkaFields[2], kAkaFields[0], kAkaFields[3],
                                    kAkaFields[1]};
  std::vector<std::vector<std::string>> shuffledRecords;
  for (const auto& r : records) shuffledRecords.push_back({r[4], r[2], r[0], r[3], r[1]});
  for (const std::string& image : {DbfImage(3, kAkaFields, records, {false, true, false}),
                                   DbfImage(3, shuffled, shuffledRecords, {false, true, false})}) {
    std::string dir = Fresh("akalist");
    // Five old entries, more than the table supplies, show that the list is replaced and not added
    // to or partly overwritten.
    Config.Akas.assign(5, AkaRecord{9, Fix("alt", 20), {1, 1, 1, 1, 1}, 1});
    Config.AkaCount = 5;
    ASSERT_EQ(ImportAkas(dir, image).code, -1);
    EXPECT_EQ(Config.AkaCount, 2);
    ASSERT_EQ(Config.Akas.size(), 2u);
    EXPECT_EQ(Config.Akas[0], (AkaRecord{1, Fix("Haupt", 20), {0, 2, 2410, 208, 7}, 0}));
    // The point "3.5" is rounded to 4. The network number and the uplink do not come from the
    // table and are 0.
    EXPECT_EQ(Config.Akas[1], (AkaRecord{3, Fix("Zweitnetz", 20), {0, 21, 1, 2, 4}, 0}));
    EXPECT_FALSE(HandleOpen(1));
  }
}

// A table without records is valid and empties the list.
TEST(ImportAkaList, EmptyTable) {
  std::string dir = Fresh("akaempty");
  ASSERT_EQ(ImportAkas(dir, DbfImage(3, kAkaFields, {})).code, -1);
  EXPECT_EQ(Config.AkaCount, 0);
  EXPECT_TRUE(Config.Akas.empty());
}

TEST(ImportAkaList, RefusedTables) {
  std::vector<std::vector<std::string>> one = {{"2", "240", "5", "0", "x"}};
  std::vector<KitField> wideComment = kAkaFields;
  // Index 4 is COMMENT, whose width must be 20.
  wideComment[4].length = 30;
  std::vector<KitField> sixth = kAkaFields;
  // An unknown sixth name is reported as unknown data, while a known name repeated as the sixth
  // field, built next, is reported as an incomplete list.
  sixth.push_back({"UPLINK", 'N', 5});
  std::vector<KitField> sixthKnown = kAkaFields;
  sixthKnown.push_back(kAkaFields[0]);
  std::vector<KitField> four(kAkaFields.begin(), kAkaFields.end() - 1);
  std::vector<KitField> twice = four;
  // Five known fields by count, but COMMENT is missing and AKAZONE appears twice; merely counting
  // the fields would accept this table.
  twice.push_back(kAkaFields[0]);
  std::string good = DbfImage(3, kAkaFields, one);
  std::string moreRecords = good;
  PutU32(moreRecords, 4, 5);  // five records declared, one there
  std::string farHeader = good;
  // The header length is where the records begin, so 60000 places them beyond the end of this
  // small file.
  PutU16(farHeader, 8, 60000);
  std::string shortRecords = good;
  // The fields need 4 x 5 + 20 bytes and the deletion mark one more, 41 in all; with 20, reading
  // the later fields would leave the record.
  PutU16(shortRecords, 10, 20);  // records shorter than their fields
  const std::string incomplete = Cp("FEHLER: AKA-Liste ist unvollständig."_cp);
  struct {
    const char* what;
    std::string file;
    std::string message;  // empty: any "FEHLER: " line
  } cases[] = {
      {"version byte", DbfImage(0x83, kAkaFields, one),
       "FEHLER: Falsche Datenbank-Version der AKA-Liste."},
      {"COMMENT 30 wide", DbfImage(3, wideComment, one),
       Cp("FEHLER: Feldlängen in AKA-Liste stimmen nicht."_cp)},
      {"a sixth field", DbfImage(3, sixth, one),
       Cp("FEHLER: AKA-Liste enthält unbekannte Daten."_cp)},
      {"a known field once more", DbfImage(3, sixthKnown, one), incomplete},
      {"four fields", DbfImage(3, four, one), incomplete},
      {"a field twice, one missing", DbfImage(3, twice, one), incomplete},
      {"cut inside the descriptors", good.substr(0, 32 + 32 * 2 + 10), incomplete},
      {"record count beyond the file", moreRecords, ""},
      {"header length beyond the file", farHeader, ""},
      {"records shorter than the fields", shortRecords, ""},
      {"an address beyond 16 bits", DbfImage(3, kAkaFields, {{"2", "99999", "1", "0", "x"}}),
       Cp("FEHLER: AKA-Liste enthält eine ungültige Adresse."_cp)},
  };
  for (const auto& c : cases) {
    std::string dir = Fresh("akabad");
    ProgramEnd end = ImportAkas(dir, c.file);
    EXPECT_EQ(end.code, 1) << c.what;
    // For damaged sizes the exact wording is left open; it only has to be an error line, and the
    // failure output shows the one that came.
    if (c.message.empty()) {
      EXPECT_EQ(end.message.substr(0, 8), "FEHLER: ") << c.what << ": " << end.message;
    } else {
      EXPECT_EQ(end.message, c.message) << c.what;
    }
  }
}

TEST(ImportAkaList, MoreRecordsThanTheListCanHold) {
  std::string dir = Fresh("akamany");
  // One record more than the 32767 a signed 16-bit count can hold.
  std::vector<std::vector<std::string>> records(32768, {"2", "240", "5", "1", "x"});
  ProgramEnd end = ImportAkas(dir, DbfImage(3, kAkaFields, records));
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, Cp("FEHLER: AKA-Liste enthält zu viele Einträge."_cp));
}

TEST(ImportAkaList, MissingFile) {
  Fresh("akamissing");
  // Set here because this test does not go through ImportAkas, which would also create the file.
  Config.MessageBaseDir = ".";
  ProgramEnd end = EndOf([] { ImportAkaList(); });
  EXPECT_EQ(end.code, 1);
  // Unlike the message for a missing BOSSNODE.KEY, this one has no "FEHLER: " in front.
  EXPECT_EQ(end.message, "AKA-LIST.DBF konnte nicht geöffnet werden."_cp);
}
