// Taking over the companion package's setup in the two start-up modes:
// BOSSNODE.KEY (a dBASE memory-variable file of 50 named settings), QXE.CFG
// (15 bytes of editor settings) and AKA-LIST.DBF (the table of additional
// addresses). Each reader fills its settings or ends the program with its
// message; damaged files end with a clear message, never a read past the data.
#include "config/companion.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"

namespace {

// Rounds to the nearest integer, halves to the even neighbour; false when the
// result is no 16-bit integer (or the value no number at all).
bool RoundToInt16(double x, int16_t& out) {
  if (!std::isfinite(x)) return false;
  double low = std::floor(x);
  double diff = x - low;
  double r = low;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(low, 2.0) != 0.0)) r = low + 1.0;
  if (r < -32768.0 || r > 32767.0) return false;
  out = static_cast<int16_t>(r);
  return true;
}

// --- BOSSNODE.KEY --------------------------------------------------------------

constexpr uint8_t kTypeCharacter = 0xC3, kTypeNumeric = 0xCE, kTypeLogical = 0xCC;

// The value last read of each type. An entry is read by the type byte in the
// file and converted by the conversion of its name, which takes the value of
// the type it expects.
struct KeyValues {
  std::string name;     // of the entry being stored, for messages
  std::string text;     // character value without its terminator
  std::string raw;      // numeric value: its 8 bytes
  double number = 0;    // numeric value
  uint8_t logical = 0;  // logical value
};

int16_t Rounded(const KeyValues& v) {
  int16_t n = 0;
  if (!RoundToInt16(v.number, n))
    Fatal(std::string("FEHLER: Ungültige Zahl in BOSSNODE.KEY ("_cp) + v.name + ").");
  return n;
}

int16_t NumberOfText(const KeyValues& v) {
  int16_t n = 0;
  if (!RoundToInt16(NumericValue(v.text), n))
    Fatal(std::string("FEHLER: Ungültige Zahl in BOSSNODE.KEY ("_cp) + v.name + ").");
  return n;
}

int16_t JTest(const KeyValues& v) {
  return UpperAscii(v.text) == "J" ? -1 : 0;
}
int16_t Byte1(const KeyValues& v) {
  return v.logical == 1 ? -1 : 0;
}

LinkRecord& FirstLink() {
  return Config.Links[0];
}

struct KeySetting {
  std::string_view name;
  void (*store)(const KeyValues&);
};

// The 50 names BOSSNODE.KEY may hold and the setting each one fills.
const std::array<KeySetting, 50> kKeySettings = {{
    {"KEY_BNET", [](const KeyValues& v) { FirstLink().Address.Net = Rounded(v); }},
    {"KEY_BNODE", [](const KeyValues& v) { FirstLink().Address.Node = Rounded(v); }},
    {"KEY_BZONE", [](const KeyValues& v) { FirstLink().Address.Zone = Rounded(v); }},
    {"KEY_BNAME", [](const KeyValues& v) { FirstLink().SystemName = FixedText(v.text, 32); }},
    {"KEY_BSYSOP", [](const KeyValues& v) { Config.BossSysopName = FixedText(v.text, 32); }},
    {"KEY_BPHONE", [](const KeyValues& v) { Config.LinkPhone[0] = v.text; }},
    {"KEY_4D", [](const KeyValues& v) { Config.FourD = JTest(v); }},
    {"KEY_PNET", [](const KeyValues& v) { Config.PointNet = Rounded(v); }},
    // Kept in the main AKA's node until the main AKA is completed.
    {"KEY_PNODE", [](const KeyValues& v) { FirstLink().MainAka.Node = Rounded(v); }},
    {"KEY_PNAME", [](const KeyValues& v) { Config.PointSystemName = FixedText(v.text, 32); }},
    {"KEY_PSYSOP", [](const KeyValues& v) { Config.PointSysopName = FixedText(v.text, 32); }},
    {"KEY_BPWD", [](const KeyValues& v) { FirstLink().SessionPassword = FixedText(v.text, 8); }},
    {"KEY_PORT", [](const KeyValues& v) { Config.ComPort = NumberOfText(v); }},
    {"KEY_BBAUD", [](const KeyValues& v) { Config.BaudRate = FixedText(v.text, 5); }},
    {"KEY_MINIT", [](const KeyValues& v) { Config.ModemInit = FixedText(v.text, 32); }},
    {"KEY_MPREFI", [](const KeyValues& v) { Config.DialPrefix = FixedText(v.text, 10); }},
    {"KEY_POLLDL", [](const KeyValues& v) { Config.PollInterval = Rounded(v); }},
    {"KEY_ARCCMD", [](const KeyValues& v) { Config.ArcCommand = v.text; }},
    {"KEY_UNARCC", [](const KeyValues& v) { Config.UnarcCommand = v.text; }},
    {"KEY_LOGLEV", [](const KeyValues& v) { Config.LogLevel = NumberOfText(v); }},
    {"KEY_DATA", [](const KeyValues& v) { Config.MessageBaseDir = v.text; }},
    {"KEY_INBOUN", [](const KeyValues& v) { Config.DiskPollInbound = v.text; }},
    {"KEY_OUTBOU", [](const KeyValues& v) { Config.DiskPollOutbound = v.text; }},
    {"KEY_PAGELE", [](const KeyValues& v) { Config.PrinterPageLength = Rounded(v); }},
    {"KEY_MREPL", [](const KeyValues& v) { Config.ReplyChainFts9 = Byte1(v); }},
    {"KEY_DELDUP", [](const KeyValues& v) { Config.DeleteDupes = Byte1(v); }},
    {"KEY_AREAMG", [](const KeyValues& v) { Config.AreaMgrName = FixedText(v.text, 35); }},
    {"KEY_AREAPW", [](const KeyValues& v) { Config.AreaMgrPassword = FixedText(v.text, 20); }},
    {"KEY_AREAFI", [](const KeyValues& v) { Config.AreaListFile = FixedText(v.text, 12); }},
    {"KEY_AREA4D", [](const KeyValues& v) { Config.AreaMgr4D = JTest(v); }},
    {"KEY_AREAPL", [](const KeyValues& v) { Config.AreaMgrPlus = JTest(v); }},
    {"KEY_FARC", [](const KeyValues& v) { Config.FilelistUnarc = v.text; }},
    {"KEY_AFILE", [](const KeyValues& v) { Config.AllfilesArchive = FixedText(v.text, 12); }},
    {"KEY_TFILE", [](const KeyValues& v) { Config.AllfilesText = FixedText(v.text, 12); }},
    {"KEY_ANFILE", [](const KeyValues& v) { Config.NewfilesArchive = FixedText(v.text, 12); }},
    {"KEY_TNFILE", [](const KeyValues& v) { Config.NewfilesText = FixedText(v.text, 12); }},
    {"KEY_NLSUPT", [](const KeyValues& v) { Config.NodelistSupport = FixedText(v.text, 1); }},
    {"KEY_NLLIM", [](const KeyValues& v) { Config.NodelistLimit = Rounded(v); }},
    {"KEY_NLFILE", [](const KeyValues& v) { Config.NodelistPath = v.text; }},
    {"KEY_NLEXT", [](const KeyValues& v) { Config.NodelistExt = FixedText(v.text, 1); }},
    {"KEY_NLARC", [](const KeyValues& v) { Config.NodelistUnarc = v.text; }},
    {"KEY_NLSAM", [](const KeyValues& v) { Config.SaveMailSupport = Byte1(v); }},
    {"KEY_NLICOD", [](const KeyValues& v) { Config.IntlPrefix = FixedText(v.text, 8); }},
    {"KEY_NLACOD", [](const KeyValues& v) { Config.AreaCode = FixedText(v.text, 10); }},
    {"KEY_EDTCOL", [](const KeyValues& v) { Config.ImportEditorColours = v.raw; }},
    {"KEY_ID", [](const KeyValues& v) { Config.ImportId = FixedText(v.text, 4); }},
    {"KEY_KLUDGE", [](const KeyValues& v) { Config.ImportKludge = FixedText(v.text, 1); }},
    {"KEY_MAKROS",
     [](const KeyValues& v) {
       // Ten macros of 200 characters each, one after the other.
       for (size_t i = 0; i < 10; ++i)
         Config.Macros[i] = i * 200 < v.text.size() ? v.text.substr(i * 200, 200) : "";
     }},
    {"KEY_PBAUD", [](const KeyValues& v) { Config.ImportPointBaud = FixedText(v.text, 5); }},
    {"KEY_SCAN", [](const KeyValues& v) { Config.ImportScan = FixedText(v.text, 50); }},
}};

const KeySetting* FindKeySetting(std::string_view name) {
  for (const KeySetting& s : kKeySettings)
    if (s.name == name) return &s;
  return nullptr;
}

// The lists the readers fill have room for what they store.
void EnsureFirstLink() {
  Config.Macros.resize(10);
  if (!Config.Links.empty()) return;
  Config.LinkCount = 1;
  Config.Links.resize(1);
  Config.LinkPhone.resize(1);
  Config.LinkRouting.resize(1);
  Config.Links[0].LinkId = 1;
  Config.Links[0].Address.NetId = 1;
  Config.Links[0].MainAka.NetId = 1;
}

// --- AKA-LIST.DBF --------------------------------------------------------------

// A failure closes the open list first.
[[noreturn]] void AkaFail(int& handle, std::string_view line) {
  FileClose(handle);
  Fatal(line);
}

DbfLayout AkaListLayout() {
  DbfLayout layout;
  layout.version = 3;
  layout.fields = {{"AKAZONE", 5}, {"AKANET", 5}, {"AKANODE", 5}, {"AKAPOINT", 5}, {"COMMENT", 20}};
  layout.fieldCount = 5;
  layout.msgVersion = "FEHLER: Falsche Datenbank-Version der AKA-Liste.";
  layout.msgUnknown = "FEHLER: AKA-Liste enthält unbekannte Daten."_cp;
  layout.msgLength = "FEHLER: Feldlängen in AKA-Liste stimmen nicht."_cp;
  layout.msgIncomplete = "FEHLER: AKA-Liste ist unvollständig."_cp;
  return layout;
}

int16_t AkaNumber(int& handle, const DbfLayout& layout, std::string_view record,
                  std::string_view field) {
  int16_t n = 0;
  if (!RoundToInt16(NumericValue(FieldText(layout, record, field)), n))
    AkaFail(handle, "FEHLER: AKA-Liste enthält eine ungültige Adresse."_cp);
  return n;
}

}  // namespace

void ImportBossnodeKey() {
  int handle = FileOpen(kKindBossnode, kTypeKey, kMethodRead);
  if (handle < 1) Fatal("FEHLER: BOSSNODE.KEY konnte nicht geöffnet werden."_cp);
  EnsureFirstLink();
  // The file is read whole and closed before its entries are looked at.
  const std::string data = FileReadAt(handle, 0, static_cast<size_t>(FileLength(handle)));
  FileClose(handle);
  const std::string damaged =
      "FEHLER: BOSSNODE.KEY ist beschädigt (ein Eintrag reicht über das "
      "Dateiende hinaus)."_cp;

  KeyValues values;
  values.raw = ZeroText(8);
  std::string dust;  // descriptor bytes 12-15 and 18-31 of the first entry
  bool stirred = false;
  int entries = 0;
  size_t pos = 0;
  do {
    if (data.size() - pos < 32) Fatal(damaged);
    const std::string_view descriptor = std::string_view(data).substr(pos, 32);
    pos += 32;
    std::string_view name = descriptor.substr(0, 11);
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    const uint8_t type = static_cast<uint8_t>(descriptor[11]);
    const size_t left = data.size() - pos;
    if (type == kTypeCharacter) {
      int16_t length = GetI16(descriptor, 16);
      if (length < 0 || static_cast<size_t>(length) > left) Fatal(damaged);
      values.text = data.substr(pos, static_cast<size_t>(length));
      if (!values.text.empty()) values.text.pop_back();  // the terminating zero byte
      pos += static_cast<size_t>(length);
    } else if (type == kTypeNumeric) {
      if (left < 8) Fatal(damaged);
      values.raw = data.substr(pos, 8);
      uint64_t bits = GetU32(values.raw, 0) | (static_cast<uint64_t>(GetU32(values.raw, 4)) << 32);
      values.number = std::bit_cast<double>(bits);
      pos += 8;
    } else if (type == kTypeLogical) {
      if (left < 1) Fatal(damaged);
      values.logical = static_cast<uint8_t>(data[pos]);
      pos += 1;
    } else {
      Fatal("FEHLER: Unbekannte Daten in BOSSNODE.KEY aufgestöbert."_cp);
    }

    const KeySetting* setting = FindKeySetting(name);
    if (setting == nullptr) Fatal("FEHLER: Unbekannte Daten in BOSSNODE.KEY");
    values.name = std::string(name);
    setting->store(values);

    std::string entryDust =
        std::string(descriptor.substr(12, 4)) + std::string(descriptor.substr(18, 14));
    if (entries == 0)
      dust = entryDust;
    else if (entryDust != dust)
      stirred = true;
    ++entries;
  } while (data.size() - pos >= 2);  // a single byte left is the end-of-file mark

  if (stirred) {
    ConsolePrint("INFO: Der Staub in BOSSNODE.KEY ist aufgewirbelt.");
    ConsoleNewLine();
  }
  if (entries < 50) {
    ConsolePrint("FEHLER: BOSSNODE.KEY unvollständig."_cp);
    ConsoleNewLine();
  }
  if (entries > 50) {
    ConsolePrint("FEHLER: BOSSNODE.KEY enthält doppelte Daten."_cp);
    ConsoleNewLine();
  }

  // The main AKA: a 4D point hangs below its boss node, a point of a point
  // net is a node of that net.
  LinkRecord& link = FirstLink();
  const int16_t pointNode = link.MainAka.Node;
  if (Config.FourD != 0) {
    link.MainAka.Point = pointNode;
    link.MainAka.Node = link.Address.Node;
    link.MainAka.Net = link.Address.Net;
  } else {
    link.MainAka.Net = Config.PointNet;
    link.MainAka.Point = 0;
  }
  link.MainAka.Zone = link.Address.Zone;
}

void ImportEditorConfig() {
  int handle = FileOpen(kKindQxe, kTypeCfg, kMethodRead);
  std::string bytes;
  if (handle >= 1 && FileLength(handle) == 15) bytes = FileReadAt(handle, 0, 15);
  FileClose(handle);
  if (bytes.size() != 15) Fatal("QXE.CFG kann nicht gelesen werden.");
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  auto yes = [&](size_t i) { return static_cast<int16_t>(byte(i) == 255 ? -1 : 0); };
  ConfigRecord& c = Config;
  c.ImportEditorCode = byte(0);
  c.FoldQuotes = yes(1);
  c.ShowKludges = yes(2);
  c.MouseEnabled = yes(3);
  c.LogoBlink = yes(4);
  c.ShowParagraphEnds = yes(5);
  c.ReaderStatusLineOff = yes(6);
  c.InsertModeAtStart = yes(7);
  c.AutoPlayOff = yes(8);
  c.ScreenSaverMinutes = static_cast<int16_t>(GetI16(bytes, 9) / 1092);  // timer ticks per minute
  c.IgnorerEnabled = yes(11);
  c.IgnoreMode = byte(12);
  c.HighlightMode = byte(13);
  c.AutoCorrect = yes(14);
}

void ImportAkaList() {
  int handle = FileOpen(kKindAkaList, kTypeDbf, kMethodRead);
  if (handle < 1) Fatal("AKA-LIST.DBF konnte nicht geöffnet werden."_cp);
  DbfLayout layout = AkaListLayout();
  ValidateTable(handle, layout);

  // ValidateTable has made sure that records and fields lie inside the file;
  // the count must also fit the AKA list.
  if (layout.recordCount > 32767)
    AkaFail(handle, "FEHLER: AKA-Liste enthält zu viele Einträge."_cp);

  Config.AkaCount = static_cast<int16_t>(layout.recordCount);
  Config.Akas.clear();
  Config.Akas.reserve(static_cast<size_t>(Config.AkaCount));
  for (int32_t i = 1; i <= layout.recordCount; ++i) {
    std::string record = ReadRecord(handle, layout, i);
    if (RecordDeleted(record)) continue;
    AkaRecord aka;
    aka.AkaId = static_cast<int16_t>(i);
    aka.Address.Zone = AkaNumber(handle, layout, record, "AKAZONE");
    aka.Address.Net = AkaNumber(handle, layout, record, "AKANET");
    aka.Address.Node = AkaNumber(handle, layout, record, "AKANODE");
    aka.Address.Point = AkaNumber(handle, layout, record, "AKAPOINT");
    aka.Comment = FieldText(layout, record, "COMMENT");
    Config.Akas.push_back(aka);
  }
  FileClose(handle);
  Config.AkaCount = static_cast<int16_t>(Config.Akas.size());
}

void LoadConfig() {
  ReadConfigFile();
  const bool startUpMode = NewConfigRequested || ReadCompanionRequested;
  if (startUpMode) {
    ImportBossnodeKey();
    ImportEditorConfig();
    ImportAkaList();
  }
  if (!Config.Links.empty() && Config.Links[0].AkaRef == -1) {
    for (LinkRecord& link : Config.Links) {
      const StoredAddress& a = link.MainAka;
      link.AkaRef = FindAkaByAddress(a.NetId, a.Zone, a.Net, a.Node, a.Point);
    }
  }
  if (startUpMode) {
    SaveConfigFile(false);
    EndProgram(0, {"Neue Konfigurationsdatei wurde gespeichert."});
  }
}
