// CONFIG.VLK: loading every format and section, its messages and exit codes,
// the start-up modes, saving with its progress bar, and the safe replacement
// of the file.
#include "config/config.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "config/companion.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"
#include "ui/windows.h"

namespace fs = std::filesystem;

namespace {

// --- the file as bytes, built here from the layout of the file -----------------

std::string I16(int v) {
  std::string s;
  AppendI16(s, static_cast<int16_t>(v));
  return s;
}
std::string Fix(std::string_view text, size_t width) {
  return FixedText(text, width);
}
std::string Counted(std::string_view text) {
  return I16(static_cast<int>(text.size())) + std::string(text);
}
std::string Section(int id, std::string_view content) {
  return I16(id) + I16(static_cast<int>(content.size())) + std::string(content);
}
const std::string kHeaderBytes =
    std::string("VELKO: binary configuration file. DO NOT EDIT!") + '\x1A';

using Sections = std::vector<std::pair<int, std::string>>;

std::string FileImage(int version, const Sections& sections, int counter) {
  std::string out = kHeaderBytes + I16(-1) + I16(4) + I16(version) + I16(counter);
  for (const auto& [id, content] : sections) out += Section(id, content);
  return out + I16(0) + I16(0);
}

std::string Address(int netId, int zone, int net, int node, int point) {
  return I16(netId) + I16(zone) + I16(net) + I16(node) + I16(point);
}
std::string NetworkBytes(int netId, std::string_view name, std::string_view domain,
                         std::string_view outbound, int zoneFrom, int zoneTo,
                         std::string_view nodelist) {
  return I16(netId) + Fix(name, 32) + Fix(domain, 32) + Fix(outbound, 8) + I16(zoneFrom) +
         I16(zoneTo) + Fix(nodelist, 8);
}
// 66 bytes; the 62-byte form of version 1 has no AkaRef and Compression.
std::string LinkBytes(int linkId, std::string_view name, const std::string& address,
                      const std::string& mainAka, int akaRef, int compression,
                      std::string_view password, bool version1 = false) {
  std::string out = I16(linkId) + Fix(name, 32) + address + mainAka;
  if (!version1) out += I16(akaRef) + I16(compression);
  return out + Fix(password, 8);
}
std::string AkaBytes(int akaId, std::string_view comment, const std::string& address, int uplink) {
  return I16(akaId) + Fix(comment, 20) + address + I16(uplink);
}

// A file's worth of valid sections 1 to 13 (one network, two links, two AKAs).
Sections FullSections() {
  std::string editor;
  for (int v = 1; v <= 14; ++v) editor += I16(v);
  return {
      {1, I16(2) + I16(1) + I16(2) + I16(2)},
      {2, NetworkBytes(1, "FidoNet", "fidonet.org", "OUT", 1, 6, "NODELIST")},
      {3,
       LinkBytes(1, "Boss", Address(1, 2, 2410, 208, 0), Address(1, 2, 2410, 208, 7), 1, 0,
                 "GEHEIM") +
           Counted("0221-555") +
           LinkBytes(2, "Zweiter", Address(1, 2, 240, 5, 0), Address(1, 2, 240, 5, 9), 2, 1, "") +
           Counted("")},
      {4, Counted("C:\\NODELIST\\NODELIST")},
      {5, Counted("2:240/*") + Counted("")},
      {6, Fix("Klaus", 32) + I16(-1) + I16(0) + Counted("ARC a") + Counted("ARC x") +
              Counted("C:\\QUORIX") + Counted("IN") + Counted("") + I16(60) + I16(-1) + I16(0) +
              "ABCDEFGH" + Counted(Fix("PS", 4)) + Counted(Fix("N", 1)) + Counted(Fix("9600", 5)) +
              Counted(Fix("", 50))},
      {7, Counted("ARC x") + "J" + "A" + I16(100) + I16(-1) + Fix("00", 8) + Fix("0221", 10)},
      {8, Fix("Point", 32) + Fix("Petra", 32) + I16(1) + Fix("19200", 5) + Fix("ATZ", 32) +
              Fix("ATDT", 10) + I16(15) + I16(3)},
      {9, Counted("UNZIP") + Fix("ALL.ZIP", 12) + Fix("ALL.LST", 12) + Fix("NEW.ZIP", 12) +
              Fix("NEW.LST", 12)},
      {10, Fix("AreaFix", 35) + Fix("PW", 20) + I16(-1) + I16(0) + Fix("AREAS.LST", 12)},
      {11, Counted("Gruss") + Counted("") + Counted("") + Counted("") + Counted("") + Counted("") +
               Counted("") + Counted("") + Counted("") + Counted("Ende")},
      {12, AkaBytes(1, "Haupt", Address(1, 2, 2410, 208, 7), 0) +
               AkaBytes(2, "Zweit", Address(1, 2, 240, 5, 9), 2)},
      {13, editor},
  };
}

Sections Without(Sections s, int id) {
  std::erase_if(s, [&](const auto& p) { return p.first == id; });
  return s;
}

// --- running ------------------------------------------------------------------

// A fresh program in a fresh, empty current directory (the home directory "").
std::string Fresh(std::string_view name) {
  ResetProcessState();
  std::string dir = MakeTempDir(name);
  ChangeDir(dir);
  return dir;
}

// Host file of CONFIG.VLK in dir, whatever case it was created in (as the
// directory lists it: Windows would find either spelling).
std::string ConfigHost(const std::string& dir) {
  for (const char* n : {"config.vlk", "CONFIG.VLK"})
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string() == n) return dir + "/" + n;
  return dir + "/config.vlk";
}

ProgramEnd RunLoad() {
  return EndOf([] { LoadConfig(); });
}

std::string Cp(std::string_view s) {
  return std::string(s);
}

// A companion installation in dir whose data the start-up modes import.
KitInstallation Installation(const std::string& dir) {
  KitInstallation kit;
  kit.homeDir = dir;
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"},
              {2, 2410, 208, 8, "weg", true},
              {21, 1, 2, 3, "Zweitnetz"}};
  return kit;
}

}  // namespace

// --- loading ---------------------------------------------------------------------

TEST(LoadConfig, MessagesAndExitCodes) {
  std::string valid = FileImage(2, FullSections(), 5);
  std::string broken = valid;
  broken[3] = 'X';
  std::string format0 = kHeaderBytes + I16(1) + I16(1) + I16(1) + I16(1) + I16(0);
  std::string cutInSection3 = valid.substr(0, 55 + 4 + 8 + 4 + 86 + 4 + 30);
  Sections longer = FullSections();
  longer[7].second += "x";  // section 8 one byte longer than its fields
  std::string wrongLength = FileImage(2, longer, 5);
  Sections negative = FullSections();
  negative[0].second = I16(2) + I16(-1) + I16(2) + I16(2);
  Sections badText = FullSections();
  badText[3].second = I16(-3);
  const std::string refuse3 =
      Cp("FEHLER: Konfigurationsdatei zerstört. Datei 'CONFIG.VLK' löschen oder umbe-"_cp) +
      "\nnennen und Programm mit Parameter '/NewConfig' erneut starten.\n";
  struct Case {
    const char* what;
    std::string file;
    bool newConfig, readCompanion;
    std::string shown;  // console text after "Lese CONFIG.VLK: 0"
  } cases[] = {
      {"broken header", broken, false, false, refuse3},
      {"broken header before /NewConfig", broken, true, false, refuse3},
      {"header only", kHeaderBytes, false, false,
       Cp("FEHLER: Konfigurationsdatei ist unvollständig (sie endet mitten in den Daten).\n"_cp)},
      {"/NewConfig with a valid file", valid, true, false,
       "FEHLER: Parameter '/NewConfig' angegeben, obwohl 'CONFIG.VLK' existiert.\n"},
      {"version 3", FileImage(3, FullSections(), 5), false, false,
       "FEHLER: Konfiguarionsdatei mit unbekanntem (neuem) Format.\n"},
      {"format 0 without /ReadQuorixData", format0, false, false,
       "FEHLER: Veraltete Konfigurationsdatei vorgefunden.\n"
       "Programm mit Parameter '/ReadQuorixData' erneut starten.\n"},
      {"/ReadQuorixData with companion data present", valid, false, true,
       "12345FEHLER: Parameter '/ReadQuorixData' angegeben, obwohl die Daten bereits ein-\n"
       "gebunden sind.\n"},
      {"/ReadQuorixData with only 999 after 5", FileImage(2, {{999, ""}}, 5), false, true,
       "FEHLER: Parameter '/ReadQuorixData' angegeben, obwohl die Daten bereits ein-\n"
       "gebunden sind.\n"},
      {"section 14", FileImage(2, {{1, I16(1) + I16(0) + I16(0) + I16(0)}, {14, "abc"}}, 5), false,
       false, "1FEHLER: Unbekannte Daten in der Konfigurationsdatei.\n"},
      {"section 2 after 3",
       FileImage(2, {{1, I16(1) + I16(0) + I16(0) + I16(0)}, {3, ""}, {2, ""}}, 5), false, false,
       "13FEHLER: Unbekannte Daten in der Konfigurationsdatei.\n"},
      {"999 with content", FileImage(2, {{999, "ab"}}, 5), false, false,
       Cp("FEHLER: Abschnitt 999 der Konfigurationsdatei hat eine falsche Länge.\n"_cp)},
      {"section longer than its fields", wrongLength, false, false,
       Cp("12345678FEHLER: Abschnitt 8 der Konfigurationsdatei hat eine falsche Länge.\n"_cp)},
      {"file ends inside section 3", cutInSection3, false, false,
       Cp("123FEHLER: Konfigurationsdatei ist unvollständig (sie endet mitten in den Daten).\n"_cp)},
      {"negative count", FileImage(2, negative, 5), false, false,
       Cp("1FEHLER: Ungültige Anzahl in Abschnitt 1 der Konfigurationsdatei.\n"_cp)},
      {"negative text length", FileImage(2, badText, 5), false, false,
       Cp("1234FEHLER: Ungültige Textlänge in der Konfigurationsdatei.\n"_cp)},
  };
  for (const Case& c : cases) {
    std::string dir = Fresh("cfgmsg");
    WriteHostFile(dir + "/CONFIG.VLK", c.file);
    NewConfigRequested = c.newConfig;
    ReadCompanionRequested = c.readCompanion;
    ProgramEnd end = RunLoad();
    EXPECT_EQ(end.code, 1) << c.what;
    EXPECT_EQ(Console.plainText, "Lese CONFIG.VLK: 0" + c.shown) << c.what;
    EXPECT_EQ(ReadHostFile(dir + "/CONFIG.VLK"), c.file) << c.what << ": file changed";
    EXPECT_FALSE(HandleOpen(1)) << c.what << ": file left open";
  }
}

TEST(LoadConfig, MissingFileIsReportedAndNotLeftBehind) {
  std::string dir = Fresh("cfgmissing");
  ProgramEnd end = RunLoad();
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(Console.plainText,
            "Lese CONFIG.VLK: 0FEHLER: Keine Velko!-Konfigurationsdatei 'CONFIG.VLK' gefunden.\n"
            "Bitte mit Parameter '/NewConfig' starten.\n");
  EXPECT_TRUE(fs::is_empty(dir)) << "the empty file that opening created must be gone";
}

TEST(LoadConfig, MarksOfTheSectionsRead) {
  struct {
    Sections sections;
    std::string marks;
  } cases[] = {
      {FullSections(), "0123456789ABCD"},
      {Without(FullSections(), 4), "012356789ABCD"},
      {{{1, I16(1) + I16(1) + I16(1) + I16(0)}, {999, ""}}, "01"},
  };
  for (const auto& c : cases) {
    std::string dir = Fresh("cfgmarks");
    WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, c.sections, 7));
    EXPECT_EQ(RunLoad().code, -1);
    EXPECT_EQ(Console.plainText, "Lese CONFIG.VLK: " + c.marks + " Ok.\n");
    EXPECT_FALSE(HandleOpen(1));
  }
}

TEST(LoadConfig, FieldsLandInTheirSettings) {
  std::string dir = Fresh("cfgfields");
  WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, FullSections(), 7));
  ASSERT_EQ(RunLoad().code, -1);
  const ConfigRecord& c = Config;
  EXPECT_EQ(c.FormatVersion, 2);
  EXPECT_EQ(c.SaveCounter, 7);
  EXPECT_EQ(c.MailerType, 2);
  ASSERT_EQ(c.Links.size(), 2u);
  ASSERT_EQ(c.LinkPhone.size(), 2u);
  ASSERT_EQ(c.LinkRouting.size(), 2u);
  ASSERT_EQ(c.Networks.size(), 1u);
  ASSERT_EQ(c.Akas.size(), 2u);
  EXPECT_EQ(c.Networks[0].Domain, Fix("fidonet.org", 32));
  EXPECT_EQ(c.Networks[0].ZoneTo, 6);
  EXPECT_EQ(c.Links[0].MainAka, (StoredAddress{1, 2, 2410, 208, 7}));
  EXPECT_EQ(c.Links[1].Compression, 1);
  EXPECT_EQ(c.Links[1].AkaRef, 2);
  EXPECT_EQ(c.LinkPhone[0], "0221-555");
  EXPECT_EQ(c.LinkRouting[0], "2:240/*");
  EXPECT_EQ(c.NodelistPath, "C:\\NODELIST\\NODELIST");
  EXPECT_EQ(c.MessageBaseDir, "C:\\QUORIX");
  EXPECT_EQ(c.DiskPollInbound, "IN");
  EXPECT_EQ(c.PrinterPageLength, 60);
  EXPECT_EQ(c.ImportEditorColours, "ABCDEFGH");
  EXPECT_EQ(c.ImportId, "PS  ");
  EXPECT_EQ(c.ImportScan, Fix("", 50));
  EXPECT_EQ(c.NodelistSupport, "J");
  EXPECT_EQ(c.SaveMailSupport, -1);
  EXPECT_EQ(c.AreaCode, Fix("0221", 10));
  EXPECT_EQ(c.LogLevel, 3);
  EXPECT_EQ(c.NewfilesText, Fix("NEW.LST", 12));
  EXPECT_EQ(c.AreaListFile, Fix("AREAS.LST", 12));
  EXPECT_EQ(c.Macros[0], "Gruss");
  EXPECT_EQ(c.Macros[9], "Ende");
  EXPECT_EQ(c.Akas[1].UplinkId, 2);
  EXPECT_EQ(c.Akas[1].Comment, Fix("Zweit", 20));
  EXPECT_EQ(c.ImportEditorCode, 1);
  EXPECT_EQ(c.ScreenSaverMinutes, 10);
  EXPECT_EQ(c.AutoCorrect, 14);
}

TEST(LoadConfig, MissingSectionsTakeTheirDefaults) {
  std::string dir = Fresh("cfgdefaults");
  // Only the reserved section: every setting from its default.
  WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, {{999, ""}}, 3));
  ASSERT_EQ(RunLoad().code, -1);
  EXPECT_EQ(Console.plainText, "Lese CONFIG.VLK: 0 Ok.\n");
  const ConfigRecord& c = Config;
  EXPECT_EQ(c.MailerType, 1);
  EXPECT_EQ(c.NetworkCount, 1);
  EXPECT_EQ(c.LinkCount, 1);
  EXPECT_EQ(c.AkaCount, 0);
  EXPECT_TRUE(c.Akas.empty());
  EXPECT_EQ(c.Networks[0].Name, Fix("Alle: 4D ohne Domain", 32));
  EXPECT_EQ(c.Networks[0].Domain, std::string(32, ' '));
  EXPECT_EQ(c.Networks[0].NodelistName, Fix("NODEX", 8));
  EXPECT_EQ(c.Networks[0].ZoneFrom, 1);
  EXPECT_EQ(c.Networks[0].ZoneTo, 999);
  EXPECT_EQ(c.Links[0].LinkId, 1);
  EXPECT_EQ(c.Links[0].Address, (StoredAddress{1, 0, 0, 0, 0}));
  EXPECT_EQ(c.Links[0].MainAka, (StoredAddress{1, 0, 0, 0, 0}));
  EXPECT_EQ(c.Links[0].SystemName, std::string(32, '\0'));
  EXPECT_EQ(c.LinkPhone[0], "");
  EXPECT_EQ(c.FourD, -1);
  EXPECT_EQ(c.ArcCommand, "PKZIP -m");
  EXPECT_EQ(c.UnarcCommand, "PKUNZIP");
  EXPECT_EQ(c.MessageBaseDir, "C:\\MAILBASE\\");
  EXPECT_EQ(c.PrinterPageLength, 66);
  EXPECT_EQ(c.ReplyChainFts9, -1);
  EXPECT_EQ(c.ImportId, std::string(4, '\0'));
  EXPECT_EQ(c.ImportEditorColours, std::string(8, '\0'));
  EXPECT_EQ(c.NodelistSupport, "N");
  EXPECT_EQ(c.NodelistExt, "A");
  EXPECT_EQ(c.IntlPrefix, Fix("00", 8));
  EXPECT_EQ(c.AreaCode, Fix("49-30", 10));
  EXPECT_EQ(c.PointSystemName, Fix("Velko-PointMailer (DemoSystem)", 32));
  EXPECT_EQ(c.ComPort, 2);
  EXPECT_EQ(c.BaudRate, Fix("9600", 5));
  EXPECT_EQ(c.ModemInit, Fix("ATZ|~~", 32));
  EXPECT_EQ(c.DialPrefix, Fix("ATD", 10));
  EXPECT_EQ(c.PollInterval, 30);
  EXPECT_EQ(c.LogLevel, 5);
  EXPECT_EQ(c.FilelistUnarc, "PKUNZIP");
  // The four file-list names share one eight-digit base name.
  std::string base = c.AllfilesArchive.substr(0, 8);
  EXPECT_EQ(base.find_first_not_of("0123456789"), std::string::npos) << base;
  EXPECT_EQ(c.AllfilesArchive, base + ".ZIP");
  EXPECT_EQ(c.AllfilesText, base + ".LST");
  EXPECT_EQ(c.NewfilesArchive, "N" + base.substr(1) + ".ZIP");
  EXPECT_EQ(c.NewfilesText, base + ".New");
  EXPECT_EQ(c.AreaMgrName, Fix("AreaMgr", 35));
  std::string password(TrimRight(c.AreaMgrPassword));
  EXPECT_EQ(password.size(), 8u);
  EXPECT_EQ(c.AreaMgr4D, -1);
  EXPECT_EQ(c.AreaMgrPlus, 0);
  EXPECT_EQ(c.AreaListFile, std::string(12, '\0'));
  for (const std::string& m : c.Macros) EXPECT_EQ(m, "");
  EXPECT_NE(TrimRight(c.BossSysopName), "");
  EXPECT_NE(TrimRight(c.PointSysopName), "");
}

TEST(LoadConfig, EmptyAkaSlotsVanishAndTheNextSaveIsShorter) {
  std::string dir = Fresh("cfgakas");
  Sections s = FullSections();
  s[0].second = I16(2) + I16(1) + I16(2) + I16(4);
  s[11].second = AkaBytes(1, "eins", Address(1, 2, 2, 2, 1), 0) +
                 AkaBytes(0, "leer", Address(0, 0, 0, 0, 0), 0) +
                 AkaBytes(3, "drei", Address(1, 2, 2, 2, 3), 0) +
                 AkaBytes(0, "", Address(0, 0, 0, 0, 0), 0);
  WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, s, 1));
  ASSERT_EQ(RunLoad().code, -1);
  EXPECT_EQ(Config.AkaCount, 2);
  ASSERT_EQ(Config.Akas.size(), 2u);
  EXPECT_EQ(Config.Akas[0].AkaId, 1);
  EXPECT_EQ(Config.Akas[1].AkaId, 3);
  ASSERT_TRUE(SaveConfig());
  Sections expected = FullSections();
  expected[0].second = I16(2) + I16(1) + I16(2) + I16(2);
  expected[11].second = AkaBytes(1, "eins", Address(1, 2, 2, 2, 1), 0) +
                        AkaBytes(3, "drei", Address(1, 2, 2, 2, 3), 0);
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), FileImage(2, expected, 2));
}

TEST(LoadConfig, Version1LinksAreConvertedAndTheirAkasResolved) {
  std::string dir = Fresh("cfgv1");
  Sections s = FullSections();
  s[2].second =
      LinkBytes(1, "Boss", Address(1, 2, 2410, 208, 0), Address(1, 2, 240, 5, 9), 0, 0, "GEHEIM",
                true) +
      Counted("0221-555") +
      LinkBytes(2, "Zweiter", Address(1, 2, 240, 5, 0), Address(1, 3, 3, 3, 3), 0, 0, "PW2", true) +
      Counted("");
  WriteHostFile(dir + "/CONFIG.VLK", FileImage(1, s, 1));
  ASSERT_EQ(RunLoad().code, -1);
  EXPECT_EQ(Console.plainText, "Lese CONFIG.VLK: 0123456789ABCD Ok.\n");
  ASSERT_EQ(Config.Links.size(), 2u);
  EXPECT_EQ(Config.Links[0].SessionPassword, Fix("GEHEIM", 8));
  EXPECT_EQ(Config.Links[1].SessionPassword, Fix("PW2", 8));
  EXPECT_EQ(Config.Links[0].Compression, 0);
  EXPECT_EQ(Config.LinkPhone[0], "0221-555");
  // The first link's main AKA is AKA 2; no AKA has the second one's address.
  EXPECT_EQ(Config.Links[0].AkaRef, 2);
  EXPECT_EQ(Config.Links[1].AkaRef, 0);
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), FileImage(1, s, 1))
      << "loading leaves the file as it is";
}

TEST(LoadConfig, Format0FileOnlyWithReadQuorixData) {
  std::string dir = Fresh("cfgv0");
  std::string phone = Fix("0221-4711", 140);
  std::string file =
      kHeaderBytes + I16(1) + I16(1) + I16(1) + I16(2) + I16(2) +
      NetworkBytes(1, "FidoNet", "", "OUT", 1, 6, "NODELIST") + I16(3) +
      LinkBytes(1, "Alt", Address(1, 2, 1, 1, 0), Address(1, 2, 1, 1, 1), 0, 0, "A") + phone +
      LinkBytes(2, "Zweiter Alt", Address(1, 2, 9, 9, 0), Address(1, 2, 9, 9, 1), 0, 0, "B") +
      phone + I16(5) + Counted("") + Counted("2:*") + I16(0);
  WriteHostFile(dir + "/CONFIG.VLK", file);
  EXPECT_EQ(RunLoad().code, 1);  // refused without the switch (see MessagesAndExitCodes)

  ResetProcessState();
  ChangeDir(dir);
  WriteInstallation(Installation(dir));
  ReadCompanionRequested = true;
  ProgramEnd end = RunLoad();
  EXPECT_EQ(end.code, 0) << end.message;
  EXPECT_EQ(end.message, "Neue Konfigurationsdatei wurde gespeichert.");
  EXPECT_EQ(Console.plainText.substr(0, 24), "Lese CONFIG.VLK: 01235 O");

  // Now a current file: it loads without any switch and keeps the old lists.
  ResetProcessState();
  ChangeDir(dir);
  std::string saved = ReadHostFile(ConfigHost(dir));
  EXPECT_EQ(saved.substr(47, 6), I16(-1) + I16(4) + I16(2));
  ASSERT_EQ(RunLoad().code, -1);
  ASSERT_EQ(Config.LinkCount, 2);
  EXPECT_EQ(Config.Links[1].SystemName, Fix("Zweiter Alt", 32));
  EXPECT_EQ(Config.LinkPhone[1], phone);
  EXPECT_EQ(Config.LinkRouting[1], "2:*");
  EXPECT_EQ(Config.Links[0].SystemName, Fix("Mailbox am Stadtpark", 32));  // imported
  EXPECT_EQ(Config.SaveCounter, -31999);
}

TEST(LoadConfig, ReadQuorixDataBringsTheCompanionDataIn) {
  std::string dir = Fresh("cfgread");
  WriteHostFile(dir + "/CONFIG.VLK",
                FileImage(2, {FullSections()[0], FullSections()[1], FullSections()[2]}, 41));
  WriteInstallation(Installation(dir));
  ReadCompanionRequested = true;
  ProgramEnd end = RunLoad();
  ASSERT_EQ(end.code, 0) << end.message;
  ResetProcessState();
  ChangeDir(dir);
  ASSERT_EQ(RunLoad().code, -1);
  EXPECT_EQ(Config.SaveCounter, 42);
  EXPECT_EQ(Config.MailerType, 2);
  EXPECT_EQ(Config.Links[1].SystemName, Fix("Zweiter", 32));
  EXPECT_EQ(Config.BossSysopName, Fix("Klaus Reinhardt", 32));
  EXPECT_EQ(Config.AkaCount, 2);
}

TEST(LoadConfig, ReadQuorixDataWithoutBossnodeKey) {
  std::string dir = Fresh("cfgnokey");
  std::string file = FileImage(2, {FullSections()[0]}, 1);
  WriteHostFile(dir + "/CONFIG.VLK", file);
  ReadCompanionRequested = true;
  ProgramEnd end = RunLoad();
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: BOSSNODE.KEY konnte nicht geöffnet werden."_cp);
  EXPECT_EQ(ReadHostFile(dir + "/CONFIG.VLK"), file);
}

// --- the start-up mode /NewConfig ------------------------------------------------

namespace {
std::string Text(std::vector<KeyEntry>& e, std::string_view name) {
  return FindEntry(e, name).text;
}
int Num(std::vector<KeyEntry>& e, std::string_view name) {
  return static_cast<int>(std::nearbyint(FindEntry(e, name).number));
}
int Flag(bool b) {
  return b ? -1 : 0;
}
int J(std::vector<KeyEntry>& e, std::string_view name) {
  return Flag(Text(e, name) == "J");
}

// The whole file a /NewConfig run must write for the installation: the
// defaults of a new configuration, overwritten by the companion's data.
std::string ExpectedNewConfig(const KitInstallation& kit) {
  std::vector<KeyEntry> e = kit.bossnode;
  FindEntry(e, "KEY_DATA").text = kit.messageBaseDir;
  const std::string qxe = QxeCfgImage();
  std::vector<const KitAka*> akas;
  std::vector<int> ids;
  for (size_t i = 0; i < kit.akas.size(); ++i)
    if (!kit.akas[i].deleted) {
      akas.push_back(&kit.akas[i]);
      ids.push_back(static_cast<int>(i) + 1);
    }
  bool fourD = Text(e, "KEY_4D") == "J";
  int zone = Num(e, "KEY_BZONE"), net = Num(e, "KEY_BNET"), node = Num(e, "KEY_BNODE");
  int pnode = Num(e, "KEY_PNODE");
  std::string mainAka =
      fourD ? Address(1, zone, net, node, pnode) : Address(1, zone, Num(e, "KEY_PNET"), pnode, 0);
  uint64_t colours = std::bit_cast<uint64_t>(FindEntry(e, "KEY_EDTCOL").number);
  std::string colourBytes;
  AppendU32(colourBytes, static_cast<uint32_t>(colours));
  AppendU32(colourBytes, static_cast<uint32_t>(colours >> 32));
  std::string macros;
  std::string allMacros = Text(e, "KEY_MAKROS");
  for (size_t i = 0; i < 10; ++i)
    macros += Counted(i * 200 < allMacros.size() ? allMacros.substr(i * 200, 200) : "");
  std::string akaBytes;
  for (size_t i = 0; i < akas.size(); ++i)
    akaBytes += AkaBytes(ids[i], akas[i]->comment,
                         Address(0, akas[i]->zone, akas[i]->net, akas[i]->node, akas[i]->point), 0);
  auto yes = [&](size_t i) { return I16(static_cast<uint8_t>(qxe[i]) == 255 ? -1 : 0); };
  auto byte = [&](size_t i) { return I16(static_cast<uint8_t>(qxe[i])); };

  Sections s = {
      {1, I16(1) + I16(1) + I16(1) + I16(static_cast<int>(akas.size()))},
      {2,
       NetworkBytes(1, "Alle: 4D ohne Domain", std::string(32, ' '), "OUTBOUND", 1, 999, "NODEX")},
      {3, LinkBytes(1, Text(e, "KEY_BNAME"), Address(1, zone, net, node, 0), mainAka, 0, 0,
                    Text(e, "KEY_BPWD")) +
              Counted(Text(e, "KEY_BPHONE"))},
      {4, Counted(Text(e, "KEY_NLFILE"))},
      {5, Counted("")},
      {6, Fix(Text(e, "KEY_BSYSOP"), 32) + I16(Flag(fourD)) + I16(Num(e, "KEY_PNET")) +
              Counted(Text(e, "KEY_ARCCMD")) + Counted(Text(e, "KEY_UNARCC")) +
              Counted(Text(e, "KEY_DATA")) + Counted(Text(e, "KEY_INBOUN")) +
              Counted(Text(e, "KEY_OUTBOU")) + I16(Num(e, "KEY_PAGELE")) +
              I16(Flag(FindEntry(e, "KEY_MREPL").logical)) +
              I16(Flag(FindEntry(e, "KEY_DELDUP").logical)) + colourBytes +
              Counted(Fix(Text(e, "KEY_ID"), 4)) + Counted(Fix(Text(e, "KEY_KLUDGE"), 1)) +
              Counted(Fix(Text(e, "KEY_PBAUD"), 5)) + Counted(Fix(Text(e, "KEY_SCAN"), 50))},
      {7, Counted(Text(e, "KEY_NLARC")) + Fix(Text(e, "KEY_NLSUPT"), 1) +
              Fix(Text(e, "KEY_NLEXT"), 1) + I16(Num(e, "KEY_NLLIM")) +
              I16(Flag(FindEntry(e, "KEY_NLSAM").logical)) + Fix(Text(e, "KEY_NLICOD"), 8) +
              Fix(Text(e, "KEY_NLACOD"), 10)},
      {8, Fix(Text(e, "KEY_PNAME"), 32) + Fix(Text(e, "KEY_PSYSOP"), 32) +
              I16(std::stoi(Text(e, "KEY_PORT"))) + Fix(Text(e, "KEY_BBAUD"), 5) +
              Fix(Text(e, "KEY_MINIT"), 32) + Fix(Text(e, "KEY_MPREFI"), 10) +
              I16(Num(e, "KEY_POLLDL")) + I16(std::stoi(Text(e, "KEY_LOGLEV")))},
      {9, Counted(Text(e, "KEY_FARC")) + Fix(Text(e, "KEY_AFILE"), 12) +
              Fix(Text(e, "KEY_TFILE"), 12) + Fix(Text(e, "KEY_ANFILE"), 12) +
              Fix(Text(e, "KEY_TNFILE"), 12)},
      {10, Fix(Text(e, "KEY_AREAMG"), 35) + Fix(Text(e, "KEY_AREAPW"), 20) +
               I16(J(e, "KEY_AREA4D")) + I16(J(e, "KEY_AREAPL")) + Fix(Text(e, "KEY_AREAFI"), 12)},
      {11, macros},
      {12, akaBytes},
      {13, byte(0) + yes(1) + yes(2) + yes(3) + yes(4) + yes(5) + yes(6) + yes(7) + yes(8) +
               I16(GetI16(qxe, 9) / 1092) + yes(11) + byte(12) + byte(13) + yes(14)},
  };
  if (Text(e, "KEY_NLFILE").empty()) s = Without(s, 4);
  return FileImage(2, s, -31999);
}
}  // namespace

TEST(NewConfig, WritesTheExactFileLayout) {
  for (bool withNodelist : {false, true}) {
    std::string dir = Fresh("cfgnew");
    KitInstallation kit = Installation(dir);
    if (!withNodelist) FindEntry(kit.bossnode, "KEY_NLFILE").text = "";
    FindEntry(kit.bossnode, "KEY_MAKROS").text = std::string(210, 'm');
    WriteInstallation(kit);
    NewConfigRequested = true;
    ProgramEnd end = RunLoad();
    EXPECT_EQ(end.code, 0) << end.message;
    EXPECT_EQ(end.message, "Neue Konfigurationsdatei wurde gespeichert.");
    const std::string& shown = Console.plainText;
    EXPECT_EQ(shown.substr(0, 23), "Lese CONFIG.VLK: 0 Ok.\n");
    EXPECT_EQ(shown.substr(shown.size() - 44), "Neue Konfigurationsdatei wurde gespeichert.\n");
    EXPECT_EQ(ReadHostFile(ConfigHost(dir)), ExpectedNewConfig(kit))
        << "with nodelist " << withNodelist;
    EXPECT_FALSE(HandleOpen(1));
  }
}

TEST(NewConfig, FileIsReadableByItsOwnerOnly) {
  std::string dir = Fresh("cfgmode");
  WriteInstallation(Installation(dir));
  NewConfigRequested = true;
  ASSERT_EQ(RunLoad().code, 0);
  // Windows keeps no permission bits: a new file takes the access list of
  // its directory, and only the save itself is checked there.
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(stat(ConfigHost(dir).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A later save replaces the file and keeps it private, even over a file
  // whose permissions were widened.
  ASSERT_EQ(chmod(ConfigHost(dir).c_str(), 0644), 0);
#endif
  ResetProcessState();
  ChangeDir(dir);
  ASSERT_EQ(RunLoad().code, -1);
  ASSERT_TRUE(SaveConfig());
#ifndef _WIN32
  ASSERT_EQ(stat(ConfigHost(dir).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

TEST(NewConfig, SecondRunRefusedAndFileUnchanged) {
  std::string dir = Fresh("cfgtwice");
  WriteInstallation(Installation(dir));
  NewConfigRequested = true;
  ASSERT_EQ(RunLoad().code, 0);
  std::string first = ReadHostFile(ConfigHost(dir));
  ResetProcessState();
  ChangeDir(dir);
  NewConfigRequested = true;
  ProgramEnd end = RunLoad();
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(Console.plainText,
            "Lese CONFIG.VLK: 0FEHLER: Parameter '/NewConfig' angegeben, obwohl 'CONFIG.VLK' "
            "existiert.\n");
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), first);
}

TEST(NewConfig, ImportErrorLeavesTheEmptyFile) {
  std::string dir = Fresh("cfgqxe");
  KitInstallation kit = Installation(dir);
  kit.writeQxe = false;
  WriteInstallation(kit);
  NewConfigRequested = true;
  ProgramEnd end = RunLoad();
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "QXE.CFG kann nicht gelesen werden.");
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), "");
}

// --- saving --------------------------------------------------------------------------

TEST(SaveConfig, RoundTripGivesTheSameConfigAndTheSameBytes) {
  for (const Sections& s : {FullSections(), Without(FullSections(), 4)}) {
    std::string dir = Fresh("cfgtrip");
    WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, s, 5));
    ASSERT_EQ(RunLoad().code, -1);
    ASSERT_TRUE(SaveConfig());
    EXPECT_EQ(ReadHostFile(ConfigHost(dir)), FileImage(2, s, 6));
    ConfigRecord saved = Config;
    ResetConfig();
    ASSERT_EQ(RunLoad().code, -1);
    EXPECT_TRUE(Config == saved);
  }
}

TEST(SaveConfig, ChangedSettingsSurviveTheRoundTrip) {
  std::string dir = Fresh("cfgchange");
  WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, FullSections(), 5));
  ASSERT_EQ(RunLoad().code, -1);
  Config.Links.push_back(Config.Links[0]);
  Config.Links[2].LinkId = 3;
  Config.LinkPhone.push_back("0");
  Config.LinkRouting.push_back("*");
  Config.LinkCount = 3;
  Config.Akas.pop_back();
  Config.AkaCount = 1;
  Config.NodelistPath.clear();
  Config.ImportScan = "kurz";  // a fixed field filled with shorter text
  Config.Macros[4] = std::string(200, 'x');
  ASSERT_TRUE(SaveConfig());
  ConfigRecord saved = Config;
  saved.ImportScan = Fix("kurz", 50);
  ResetConfig();
  ASSERT_EQ(RunLoad().code, -1);
  EXPECT_EQ(Console.plainText.substr(Console.plainText.rfind("Lese")),
            "Lese CONFIG.VLK: 012356789ABCD Ok.\n");
  EXPECT_TRUE(Config == saved);
}

TEST(SaveConfig, CounterWrapsAbove32000) {
  struct {
    int before, after;
  } cases[] = {{32000, -32000}, {31999, 32000}, {-32000, -31999}, {-1, 0}};
  for (const auto& c : cases) {
    std::string dir = Fresh("cfgcounter");
    WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, FullSections(), c.before));
    ASSERT_EQ(RunLoad().code, -1);
    ASSERT_TRUE(SaveConfig());
    EXPECT_EQ(ReadHostFile(ConfigHost(dir)).substr(53, 2), I16(c.after)) << c.before;
    EXPECT_EQ(Config.SaveCounter, c.after);
  }
}

TEST(SaveConfig, ProgressBarInTheInfoBox) {
  std::string dir = Fresh("cfgbar");
  WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, FullSections(), 5));
  ASSERT_EQ(RunLoad().code, -1);
  ConsoleEnterFullScreen();
  ConsoleClear();
  // The screen as each file operation of the save begins.
  std::vector<std::string> bars;
  int boxRow = 0, boxCol = 0;
  std::string title;
  bool attrOk = true;
  Files.operationHook = [&] {
    for (int row = 1; row <= 25 && boxRow == 0; ++row) {
      size_t at = ScreenRow(row).find("Speichere Konfiguration ...");
      if (at != std::string::npos) {
        boxRow = row;
        boxCol = static_cast<int>(at) + 1;
        title = ScreenText(boxRow - 1, boxCol - 2, 12);
      }
    }
    if (boxRow == 0) return;
    std::string bar;
    for (int col = boxCol; col < boxCol + 28; ++col) {
      uint8_t ch = ConsoleCharAt(boxRow + 1, col);
      if (ch != 0xDB && ch != 0xDD) break;
      if (ConsoleAttrAt(boxRow + 1, col) != 0x4E) attrOk = false;
      bar += static_cast<char>(ch);
    }
    if (!bar.empty() && (bars.empty() || bars.back() != bar)) bars.push_back(bar);
  };
  ASSERT_TRUE(SaveConfig());
  Files.operationHook = nullptr;
  ASSERT_NE(boxRow, 0) << "no INFO box";
  EXPECT_EQ(title, Cp("╒═╡ INFO ╞══"_cp));
  std::vector<std::string> expected;
  for (int k = 1; k <= 13; ++k) {
    int v = k * 55 / 13;
    std::string bar = Repeat(Cp("█"_cp), static_cast<size_t>(v / 2)) + (v % 2 ? Cp("▌"_cp) : "");
    expected.push_back(bar);
  }
  EXPECT_EQ(bars, expected);
  EXPECT_TRUE(attrOk) << "bar not yellow on red";
  EXPECT_EQ(ScreenRow(boxRow), std::string(80, ' ')) << "box not closed";
  EXPECT_EQ(SaveSlots[0].top, 0);
}

TEST(SaveConfig, BrokenHeaderIsNotOverwritten) {
  std::string dir = Fresh("cfgsavebroken");
  WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, FullSections(), 5));
  ASSERT_EQ(RunLoad().code, -1);
  std::string broken = "velko" + ReadHostFile(ConfigHost(dir)).substr(5);
  WriteHostFile(ConfigHost(dir), broken);
  ProgramEnd end = EndOf([] { SaveConfig(); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: Konfigurationsdatei 'CONFIG.VLK' zerstört."_cp);
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), broken);
}

TEST(SaveConfig, NewFileReplacesTheOldOneWhole) {
  std::string dir = Fresh("cfgreplace");
  // A longer old file: nothing of it stays behind the new terminator.
  std::string old = FileImage(2, FullSections(), 5) + std::string(300, 'z');
  WriteHostFile(dir + "/CONFIG.VLK", old);
  ASSERT_EQ(RunLoad().code, -1);
  Config.Links.resize(1);
  Config.LinkPhone.resize(1);
  Config.LinkRouting.resize(1);
  Config.LinkCount = 1;
  ASSERT_TRUE(SaveConfig());
  std::string now = ReadHostFile(ConfigHost(dir));
  EXPECT_EQ(now.substr(now.size() - 4), I16(0) + I16(0));
  ResetConfig();
  ASSERT_EQ(RunLoad().code, -1);
  EXPECT_EQ(Config.LinkCount, 1);
  ASSERT_TRUE(SaveConfig());
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)).size(), now.size());
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{fs::path(ConfigHost(dir)).filename().string()}));
}

TEST(SaveConfig, OldFileStaysLockedWhileTheNewOneIsWritten) {
  std::string dir = Fresh("cfglock");
  WriteHostFile(dir + "/CONFIG.VLK", FileImage(2, FullSections(), 5));
  ASSERT_EQ(RunLoad().code, -1);
  const std::string host = ConfigHost(dir);
  // Another program asks for a shared lock on CONFIG.VLK at every file
  // operation while the save holds it (up to the replacement).
  int attempts = 0, refused = 0;
  Files.operationHook = [&] {
    if (!HandleOpen(1) || HandlePath(1) != "CONFIG.VLK") return;
    ++attempts;
    int held = HoldHostFile(host, false);
    if (held < 0)
      ++refused;
    else
      ReleaseHostFile(held);
  };
  ASSERT_TRUE(SaveConfig());
  Files.operationHook = nullptr;
  EXPECT_GT(attempts, 3);
  EXPECT_EQ(refused, attempts);
}

TEST(SaveConfig, HeldByAnotherProgramAndBrokenOff) {
  std::string dir = Fresh("cfgheld");
  std::string file = FileImage(2, FullSections(), 5);
  WriteHostFile(dir + "/CONFIG.VLK", file);
  ASSERT_EQ(RunLoad().code, -1);
  // Another program writes CONFIG.VLK; the user breaks the retries off.
  int held = HoldHostFile(ConfigHost(dir), true);
  ASSERT_GE(held, 0);
  KeyPush("x");  // breaks off
  KeyPush("y");  // closes the notice
  EXPECT_FALSE(SaveConfig());
  EXPECT_TRUE(Keyboard.queue.empty());
  EXPECT_EQ(Config.SaveCounter, 5);

  ResetProcessState();
  ChangeDir(dir);
  KeyPush("x");
  KeyPush("y");
  ProgramEnd end = RunLoad();
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: CONFIG.VLK konnte nicht geöffnet werden."_cp);
  ReleaseHostFile(held);
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), file);
}

TEST(SaveConfig, FailureAtAnyStepKeepsTheOldFile) {
  std::string dir = Fresh("cfgfault");
  std::string old = FileImage(2, FullSections(), 5);
  WriteHostFile(dir + "/CONFIG.VLK", old);
  ASSERT_EQ(RunLoad().code, -1);
  ConfigRecord loaded = Config;
  ASSERT_TRUE(SaveConfig());
  std::string fresh = ReadHostFile(ConfigHost(dir));
  int failures = 0;
  for (int n = 1;; ++n) {
    ResetProcessState();
    ChangeDir(dir);
    fs::remove(ConfigHost(dir));
    WriteHostFile(dir + "/CONFIG.VLK", old);
    Config = loaded;
    Files.faultCountdown = n;
    Files.faultCode = kErrPermission;
    ProgramEnd end = EndOf([] {
      // A refused open shows the conflict dialog, whose retry needs no key here.
      SaveConfig();
    });
    bool hit = Files.faultHit;
    Files.faultCountdown = 0;
    ResetFiles();  // closed as the program's end closes them (Windows reads no held file)
    std::string now = ReadHostFile(ConfigHost(dir));
    EXPECT_TRUE(now == old || now == fresh) << "fault at operation " << n;
    if (end.code == 1) {
      ++failures;
      EXPECT_EQ(end.message.substr(0, 8), "FEHLER: ") << n;
    }
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1) << "fault at operation " << n << " left a file behind";
    if (!hit) break;
    ASSERT_LT(n, 200);
  }
  EXPECT_GT(failures, 3);
}

TEST(SaveConfig, ListTooLongForItsSectionIsRefused) {
  std::string dir = Fresh("cfglong");
  std::string old = FileImage(2, FullSections(), 5);
  WriteHostFile(dir + "/CONFIG.VLK", old);
  ASSERT_EQ(RunLoad().code, -1);
  ConsoleEnterFullScreen();
  // 963 AKAs of 34 bytes still fit one section, 964 do not.
  Config.Akas.resize(963, Config.Akas[0]);
  Config.AkaCount = 963;
  ASSERT_TRUE(SaveConfig());
  std::string fits = ReadHostFile(ConfigHost(dir));
  ResetConfig();
  ASSERT_EQ(RunLoad().code, -1);
  EXPECT_EQ(Config.AkaCount, 963);

  Config.Akas.resize(964, Config.Akas[0]);
  Config.AkaCount = 964;
  KeyPush("\r");
  EXPECT_FALSE(SaveConfig());
  EXPECT_TRUE(Keyboard.queue.empty()) << "the warning waits for a key";
  ASSERT_FALSE(Console.snapshots.empty());
  const ScreenSnapshot& shot = Console.snapshots.back();
  std::string screen;
  for (const Cell& cell : shot.cells) screen += static_cast<char>(cell.ch);
  EXPECT_NE(screen.find("W A R N U N G"), std::string::npos);
  EXPECT_NE(screen.find("NICHT gespeichert"), std::string::npos);
  EXPECT_NE(screen.find("die Liste der AKAs ist zu lang"), std::string::npos);
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), fits);
  EXPECT_EQ(Config.SaveCounter, 6) << "a refused save counts nothing";

  // Links: their section grows with the phone numbers.
  Config.Akas.resize(1);
  Config.AkaCount = 1;
  Config.Links.resize(480, Config.Links[0]);
  Config.LinkPhone.assign(480, std::string(10, '5'));
  Config.LinkRouting.assign(480, "");
  Config.LinkCount = 480;
  KeyPush("\r");
  EXPECT_FALSE(SaveConfig());
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), fits);
}

TEST(SaveConfig, ListTooLongInAStartUpModeEndsTheProgram) {
  std::string dir = Fresh("cfglongnew");
  KitInstallation kit = Installation(dir);
  kit.akas.assign(964, KitAka{2, 240, 1, 1, "x"});
  WriteInstallation(kit);
  NewConfigRequested = true;
  ProgramEnd end = RunLoad();
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(
      end.message,
      "FEHLER: Konfiguration nicht gespeichert, die Liste der AKAs ist zu lang für CONFIG.VLK."_cp);
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)), "");
}

// --- lookups and the counted text ------------------------------------------------------

TEST(FindAkaByAddress, FirstOfAllFiveWordsWins) {
  ResetProcessState();
  Config.Akas = {AkaRecord{4, Fix("", 20), {1, 2, 240, 5, 7}, 0},
                 AkaRecord{9, Fix("", 20), {2, 2, 240, 5, 7}, 0},
                 AkaRecord{5, Fix("", 20), {1, 2, 240, 5, 7}, 0}};
  Config.AkaCount = 3;
  struct {
    StoredAddress a;
    int id;
  } cases[] = {
      {{1, 2, 240, 5, 7}, 4}, {{2, 2, 240, 5, 7}, 9}, {{3, 2, 240, 5, 7}, 0},
      {{1, 2, 240, 5, 0}, 0}, {{1, 1, 240, 5, 7}, 0}, {{0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindAkaByAddress(c.a.NetId, c.a.Zone, c.a.Net, c.a.Node, c.a.Point), c.id)
        << c.a.NetId << " " << c.a.Point;
}

TEST(CountedText, CodecOnAnOpenFile) {
  std::string dir = Fresh("cfgcodec");
  EXPECT_EQ(CountedText("abc"), std::string("\x03\x00", 2) + "abc");
  EXPECT_EQ(CountedText(""), std::string(2, '\0'));
  int h = FileOpen(kKindConfig, kTypeVlk, kMethodUpdate);
  ASSERT_GT(h, 0);
  const std::string texts[] = {"Hallo", "", std::string(300, 'q'), Cp("Grüße"_cp)};
  for (const std::string& t : texts) WriteConfigText(h, t);
  FileSeek(h, 0);
  for (const std::string& t : texts) EXPECT_EQ(ReadConfigText(h), t);
  FileClose(h);
  EXPECT_EQ(ReadHostFile(ConfigHost(dir)).size(), 4 * 2 + 5 + 300 + 5u);

  // A count beyond the end of the file is no text.
  WriteHostFile(ConfigHost(dir), I16(10) + "kurz");
  h = FileOpen(kKindConfig, kTypeVlk, kMethodUpdate);
  ProgramEnd end = EndOf([&] { ReadConfigText(h); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message,
            "FEHLER: Konfigurationsdatei ist unvollständig (sie endet mitten in den Daten)."_cp);
}
