// CONFIG.VLK: loading (with the two start-up modes), saving with its progress
// window, and the AKA lookup by address.
//
// The file is a header, a format marker, the format version and the save
// counter, then numbered sections in a fixed order, each with its content
// length, and a terminating section id 0. Reading and writing share one
// description of every section's fields (SectionFields), so the two can never
// drift apart.
#include "config/config.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"
#include "ui/windows.h"

ConfigRecord Config;
ConfigRunRecord ConfigRun;

void ResetConfig() {
  Config = ConfigRecord{};
  ConfigRun = ConfigRunRecord{};
}

namespace {

// Section ids in the only order in which they may appear, with the mark that
// loading prints for each (999 is reserved, carries nothing and has no mark).
struct SectionTag {
  int id;
  std::string_view mark;
};
constexpr std::array<SectionTag, 14> kSections = {{{1, "1"},
                                                   {2, "2"},
                                                   {3, "3"},
                                                   {4, "4"},
                                                   {5, "5"},
                                                   {6, "6"},
                                                   {7, "7"},
                                                   {8, "8"},
                                                   {9, "9"},
                                                   {10, "A"},
                                                   {11, "B"},
                                                   {12, "C"},
                                                   {13, "D"},
                                                   {999, ""}}};
static_assert(kSections.size() == 14);

// Placeholders of a new configuration until the companion's data or the
// settings forms replace them.
constexpr std::string_view kDefaultBossSysop = "Max Mustermann";
constexpr std::string_view kDefaultPointSysop = "Erika Mustermann";
constexpr std::string_view kDefaultAreaMgrPassword = "PASSWORT";
constexpr std::string_view kDefaultFilelistBase = "24100208";
static_assert(kDefaultAreaMgrPassword.size() == 8 && kDefaultFilelistBase.size() == 8);

// Where the fields of a section come from or go to: the open file while
// loading, a byte buffer while saving.
struct SectionIo {
  bool reading = false;
  int handle = 0;         // loading: the open CONFIG.VLK
  int16_t version = 2;    // format version of the file read or written
  bool versioned = true;  // the file carries the format marker
  std::string_view mark;  // of the section, for messages
  std::string out;        // saving: the section's content
};

std::string SectionName(std::string_view mark) {
  return std::string(mark.empty() ? "999" : mark);
}

// A file that ends inside its data.
[[noreturn]] void FileTooShort(int handle) {
  FileClose(handle);
  Fatal("FEHLER: Konfigurationsdatei ist unvollständig (sie endet mitten in den Daten)."_cp);
}

[[noreturn]] void InvalidCount(SectionIo& io) {
  FileClose(io.handle);
  Fatal(std::string("FEHLER: Ungültige Anzahl in Abschnitt "_cp) + SectionName(io.mark) +
        " der Konfigurationsdatei.");
}

std::string ReadExactly(int handle, size_t count) {
  std::string bytes = FileRead(handle, count);
  if (bytes.size() != count) FileTooShort(handle);
  return bytes;
}

int16_t ReadI16(int handle) {
  return GetI16(ReadExactly(handle, 2), 0);
}

// A fixed text of exactly its width: blank-padded or cut when it is not.
std::string Fixed(std::string_view text, size_t width) {
  return text.size() == width ? std::string(text) : FixedText(text, width);
}

void IoI16(SectionIo& io, int16_t& value) {
  if (io.reading)
    value = ReadI16(io.handle);
  else
    AppendI16(io.out, value);
}

// Fixed text (and the raw bytes of ImportEditorColours).
void IoFixed(SectionIo& io, std::string& field, size_t width) {
  if (io.reading)
    field = ReadExactly(io.handle, width);
  else
    io.out += Fixed(field, width);
}

void IoText(SectionIo& io, std::string& text) {
  if (io.reading)
    text = ReadConfigText(io.handle);
  else
    io.out += CountedText(text);
}

// A fixed field kept as counted text of its full width.
void IoFixedCounted(SectionIo& io, std::string& field, size_t width) {
  if (io.reading)
    field = Fixed(ReadConfigText(io.handle), width);
  else
    io.out += CountedText(Fixed(field, width));
}

void IoAddress(SectionIo& io, StoredAddress& a) {
  IoI16(io, a.NetId);
  IoI16(io, a.Zone);
  IoI16(io, a.Net);
  IoI16(io, a.Node);
  IoI16(io, a.Point);
}

void IoNetwork(SectionIo& io, NetworkRecord& n) {
  IoI16(io, n.NetId);
  IoFixed(io, n.Name, 32);
  IoFixed(io, n.Domain, 32);
  IoFixed(io, n.OutboundDir, 8);
  IoI16(io, n.ZoneFrom);
  IoI16(io, n.ZoneTo);
  IoFixed(io, n.NodelistName, 8);
}

void IoLink(SectionIo& io, LinkRecord& l) {
  IoI16(io, l.LinkId);
  IoFixed(io, l.SystemName, 32);
  IoAddress(io, l.Address);
  IoAddress(io, l.MainAka);
  if (io.reading && io.version == 1) {
    // Version 1 stored 62 bytes per link: the password followed the two
    // addresses directly. The AKA reference is resolved after loading.
    IoFixed(io, l.SessionPassword, 8);
    l.AkaRef = -1;
    l.Compression = 0;
    return;
  }
  IoI16(io, l.AkaRef);
  IoI16(io, l.Compression);
  IoFixed(io, l.SessionPassword, 8);
}

void IoAka(SectionIo& io, AkaRecord& a) {
  IoI16(io, a.AkaId);
  IoFixed(io, a.Comment, 20);
  IoAddress(io, a.Address);
  IoI16(io, a.UplinkId);
}

// Every list as long as its count says (negative counts as none).
void ResizeLists() {
  ConfigRecord& c = Config;
  auto count = [](int16_t n) { return static_cast<size_t>(n < 0 ? 0 : n); };
  c.Networks.resize(count(c.NetworkCount));
  c.Links.resize(count(c.LinkCount));
  c.LinkPhone.resize(count(c.LinkCount));
  c.LinkRouting.resize(count(c.LinkCount));
  c.Akas.resize(count(c.AkaCount));
  c.Macros.resize(10);
}

// The fields of one section, in file order.
void SectionFields(SectionIo& io, int id) {
  ConfigRecord& c = Config;
  switch (id) {
    case 1:
      IoI16(io, c.MailerType);
      IoI16(io, c.NetworkCount);
      IoI16(io, c.LinkCount);
      if (!io.reading || io.version > 0) IoI16(io, c.AkaCount);
      if (io.reading) {
        if (c.NetworkCount < 0 || c.LinkCount < 0 || c.AkaCount < 0) InvalidCount(io);
        ResizeLists();
      }
      break;
    case 2:
      for (NetworkRecord& n : c.Networks) IoNetwork(io, n);
      break;
    case 3:
      for (size_t i = 0; i < c.Links.size(); ++i) {
        IoLink(io, c.Links[i]);
        if (io.reading && !io.versioned)
          c.LinkPhone[i] = ReadExactly(io.handle, 140);
        else
          IoText(io, c.LinkPhone[i]);
      }
      break;
    case 4:
      IoText(io, c.NodelistPath);
      break;
    case 5:
      for (std::string& routing : c.LinkRouting) IoText(io, routing);
      break;
    case 6:
      IoFixed(io, c.BossSysopName, 32);
      IoI16(io, c.FourD);
      IoI16(io, c.PointNet);
      IoText(io, c.ArcCommand);
      IoText(io, c.UnarcCommand);
      IoText(io, c.MessageBaseDir);
      IoText(io, c.DiskPollInbound);
      IoText(io, c.DiskPollOutbound);
      IoI16(io, c.PrinterPageLength);
      IoI16(io, c.ReplyChainFts9);
      IoI16(io, c.DeleteDupes);
      IoFixed(io, c.ImportEditorColours, 8);
      IoFixedCounted(io, c.ImportId, 4);
      IoFixedCounted(io, c.ImportKludge, 1);
      IoFixedCounted(io, c.ImportPointBaud, 5);
      IoFixedCounted(io, c.ImportScan, 50);
      break;
    case 7:
      IoText(io, c.NodelistUnarc);
      IoFixed(io, c.NodelistSupport, 1);
      IoFixed(io, c.NodelistExt, 1);
      IoI16(io, c.NodelistLimit);
      IoI16(io, c.SaveMailSupport);
      IoFixed(io, c.IntlPrefix, 8);
      IoFixed(io, c.AreaCode, 10);
      break;
    case 8:
      IoFixed(io, c.PointSystemName, 32);
      IoFixed(io, c.PointSysopName, 32);
      IoI16(io, c.ComPort);
      IoFixed(io, c.BaudRate, 5);
      IoFixed(io, c.ModemInit, 32);
      IoFixed(io, c.DialPrefix, 10);
      IoI16(io, c.PollInterval);
      IoI16(io, c.LogLevel);
      break;
    case 9:
      IoText(io, c.FilelistUnarc);
      IoFixed(io, c.AllfilesArchive, 12);
      IoFixed(io, c.AllfilesText, 12);
      IoFixed(io, c.NewfilesArchive, 12);
      IoFixed(io, c.NewfilesText, 12);
      break;
    case 10:
      IoFixed(io, c.AreaMgrName, 35);
      IoFixed(io, c.AreaMgrPassword, 20);
      IoI16(io, c.AreaMgr4D);
      IoI16(io, c.AreaMgrPlus);
      IoFixed(io, c.AreaListFile, 12);
      break;
    case 11:
      for (std::string& macro : c.Macros) IoText(io, macro);
      break;
    case 12:
      if (io.reading) {
        // Empty slots (AkaId 0) are dropped while reading.
        size_t kept = 0;
        for (size_t i = 0; i < c.Akas.size(); ++i) {
          AkaRecord aka;
          IoAka(io, aka);
          if (aka.AkaId != 0) c.Akas[kept++] = aka;
        }
        c.Akas.resize(kept);
        c.AkaCount = static_cast<int16_t>(kept);
      } else {
        for (AkaRecord& aka : c.Akas) IoAka(io, aka);
      }
      break;
    case 13:
      for (int16_t* v : {&c.ImportEditorCode, &c.FoldQuotes, &c.ShowKludges, &c.MouseEnabled,
                         &c.LogoBlink, &c.ShowParagraphEnds, &c.ReaderStatusLineOff,
                         &c.InsertModeAtStart, &c.AutoPlayOff, &c.ScreenSaverMinutes,
                         &c.IgnorerEnabled, &c.IgnoreMode, &c.HighlightMode, &c.AutoCorrect})
        IoI16(io, *v);
      break;
    default:  // 999: reserved, no content
      break;
  }
}

// The settings of a section missing from the file.
void SectionDefaults(int id) {
  ConfigRecord& c = Config;
  switch (id) {
    case 1:
      c.MailerType = 1;
      c.NetworkCount = 1;
      c.LinkCount = 1;
      ResizeLists();
      break;
    case 2:
      if (!c.Networks.empty()) {
        NetworkRecord& n = c.Networks[0];
        n.NetId = 1;
        n.Name = FixedText("Alle: 4D ohne Domain", 32);
        n.Domain = Repeat(' ', 32);
        n.OutboundDir = FixedText("OUTBOUND", 8);
        n.ZoneFrom = 1;
        n.ZoneTo = 999;
        n.NodelistName = FixedText("NODEX", 8);
      }
      break;
    case 3:
      if (!c.Links.empty()) {
        c.Links[0] = LinkRecord{};
        c.Links[0].LinkId = 1;
        c.Links[0].Address.NetId = 1;
        c.Links[0].MainAka.NetId = 1;
        c.LinkPhone[0].clear();
      }
      break;
    case 4:
      c.NodelistPath.clear();
      break;
    case 5:
      for (std::string& routing : c.LinkRouting) routing.clear();
      break;
    case 6:
      c.BossSysopName = FixedText(kDefaultBossSysop, 32);
      c.FourD = -1;
      c.PointNet = 0;
      c.ArcCommand = "PKZIP -m";
      c.UnarcCommand = "PKUNZIP";
      c.MessageBaseDir = "C:\\MAILBASE\\";
      c.DiskPollInbound.clear();
      c.DiskPollOutbound.clear();
      c.PrinterPageLength = 66;
      c.ReplyChainFts9 = -1;
      c.DeleteDupes = 0;
      break;
    case 7:
      c.NodelistSupport = "N";
      c.NodelistExt = "A";
      c.NodelistLimit = 0;
      c.SaveMailSupport = 0;
      c.IntlPrefix = FixedText("00", 8);
      c.AreaCode = FixedText("49-30", 10);
      break;
    case 8:
      c.PointSystemName = FixedText("Velko-PointMailer (DemoSystem)", 32);
      c.PointSysopName = FixedText(kDefaultPointSysop, 32);
      c.ComPort = 2;
      c.BaudRate = FixedText("9600", 5);
      c.ModemInit = FixedText("ATZ|~~", 32);
      c.DialPrefix = FixedText("ATD", 10);
      c.PollInterval = 30;
      c.LogLevel = 5;
      break;
    case 9: {
      const std::string base(kDefaultFilelistBase);
      c.FilelistUnarc = "PKUNZIP";
      c.AllfilesArchive = FixedText(base + ".ZIP", 12);
      c.AllfilesText = FixedText(base + ".LST", 12);
      c.NewfilesArchive = FixedText("N" + base.substr(1) + ".ZIP", 12);
      c.NewfilesText = FixedText(base + ".New", 12);
      break;
    }
    case 10:
      c.AreaMgrName = FixedText("AreaMgr", 35);
      c.AreaMgrPassword = FixedText(kDefaultAreaMgrPassword, 20);
      c.AreaMgr4D = -1;
      break;
    case 11:
      for (std::string& macro : c.Macros) macro.clear();
      break;
    default:  // 12, 13 and 999 keep what they hold
      break;
  }
}

// Loading: the open file and how it is read.
struct LoadState {
  int handle = 0;
  bool versioned = false;  // the format marker was there
};

[[noreturn]] void LoadFail(LoadState& load, std::string_view line) {
  FileClose(load.handle);
  Fatal(line);
}

[[noreturn]] void LoadFail(LoadState& load, std::string_view line1, std::string_view line2) {
  FileClose(load.handle);
  Fatal(line1, line2);
}

// Reads the section whose id was just read and returns the id that follows it.
int16_t ReadSection(LoadState& load, const SectionTag& tag) {
  ConsolePrint(tag.mark);
  SectionIo io;
  io.reading = true;
  io.handle = load.handle;
  io.version = Config.FormatVersion;
  io.versioned = load.versioned;
  io.mark = tag.mark;
  // Sections 1 to 5 of a file without format marker carry no length.
  bool withLength = load.versioned || tag.id >= 6;
  int64_t end = 0;
  if (withLength) {
    int16_t length = ReadI16(load.handle);
    end = FileTell(load.handle) + length;
  }
  SectionFields(io, tag.id);
  if (withLength) {
    if (FileTell(load.handle) != end)
      LoadFail(load, "FEHLER: Abschnitt " + SectionName(tag.mark) +
                         std::string(" der Konfigurationsdatei hat eine falsche Länge."_cp));
    if (Config.FormatVersion >= 2) FileSeek(load.handle, end);
  }
  return ReadI16(load.handle);
}

// Reads sections first to last of kSections: present ones from the file,
// missing ones from their defaults.
void ReadSections(LoadState& load, size_t first, size_t last, int16_t& pending) {
  for (size_t i = first; i <= last; ++i) {
    if (pending == kSections[i].id)
      pending = ReadSection(load, kSections[i]);
    else
      SectionDefaults(kSections[i].id);
  }
}

// The contents of every section SaveConfig writes, in file order.
std::vector<std::pair<int, std::string>> SectionContents() {
  std::vector<std::pair<int, std::string>> sections;
  for (int id = 1; id <= 13; ++id) {
    if (id == 4 && Config.NodelistPath.empty()) continue;
    SectionIo io;
    SectionFields(io, id);
    sections.emplace_back(id, std::move(io.out));
  }
  return sections;
}

// What a section holds, for the message that refuses an oversized save.
std::string_view SectionContentName(int id) {
  switch (id) {
    case 2:
      return "Netze";
    case 3:
    case 5:
      return "Links";
    case 12:
      return "AKAs";
    default:
      return "Einstellungen";
  }
}

// One step of the save's progress bar: value v in half cells.
void DrawSaveBar(int row, int col, int v) {
  std::string bar = Repeat("█"_cp, static_cast<size_t>(v / 2));
  if (v % 2 != 0) bar += "▌"_cp;
  PrintAt(row, col, bar, 0x4E);
}

int16_t NextSaveCounter(int16_t counter) {
  int next = counter + 1;
  return static_cast<int16_t>(next > 32000 ? -32000 : next);
}

// Writes the whole file image to a new file beside CONFIG.VLK, flushes it and
// puts it in the old file's place. Returns 0 or the error code of the step
// that failed; a failure leaves CONFIG.VLK as it was.
int WriteReplacement(const std::vector<std::pair<int, std::string>>& sections, int16_t counter,
                     int barRow, int barCol) {
  const std::string temp = HomeDir + "CONFIG.TMP";
  // A file left by an interrupted save could carry other permissions: start anew.
  if (PathExists(temp)) DeletePath(temp);
  int out = 0;
  int code = OpenPath(temp, FileMode::CreateNew, true, out);
  if (code != 0) return code;
  std::string head(kConfigHeader);
  AppendI16(head, -1);
  AppendI16(head, 4);
  AppendI16(head, 2);
  AppendI16(head, counter);
  code = WriteHandle(out, head);
  int shown = -1;
  for (const auto& [id, content] : sections) {
    if (code != 0) break;
    std::string idBytes;
    AppendI16(idBytes, static_cast<int16_t>(id));
    code = WriteHandle(out, idBytes);
    int v = id * 55 / 13;
    if (v != shown) DrawSaveBar(barRow, barCol, v);
    shown = v;
    std::string rest;
    AppendI16(rest, static_cast<int16_t>(content.size()));
    rest += content;
    if (code == 0) code = WriteHandle(out, rest);
  }
  if (code == 0) code = WriteHandle(out, std::string(4, '\0'));  // id 0, length 0
  if (code == 0) code = FlushHandle(out);
  int closeCode = CloseHandle(out);
  if (code == 0) code = closeCode;
  if (code == 0) code = RenamePath(temp, FilePath(kKindConfig, kTypeVlk));
  if (code != 0) DeletePath(temp);
  return code;
}

}  // namespace

bool SaveConfigFile(bool interactive) {
  ResizeLists();
  std::vector<std::pair<int, std::string>> sections = SectionContents();
  for (const auto& [id, content] : sections) {
    if (content.size() < kSectionLimit) continue;
    std::string what(SectionContentName(id));
    if (!interactive)
      Fatal("FEHLER: Konfiguration nicht gespeichert, die Liste der " + what +
            std::string(" ist zu lang für CONFIG.VLK."_cp));
    WarningBox("Die Konfiguration wurde NICHT gespeichert:|die Liste der " + what +
               std::string(" ist zu lang für die Datei CONFIG.VLK.|"_cp) +
               std::string("Bitte Einträge löschen und erneut speichern."_cp));
    return false;
  }

  int handle = FileOpen(kKindConfig, kTypeVlk, kMethodUpdate);
  if (handle < 1) return false;  // the user broke off; the notice has been shown
  int row = 0, col = 0;
  int box = MessageBox("INFO", "Speichere Konfiguration ...|", row, col);
  auto close = [&] {
    FileClose(handle);
    SaveScreen(box, 0, 0, 0, 0);
  };
  if (FileLength(handle) > 0 && FileReadAt(handle, 0, kConfigHeader.size()) != kConfigHeader) {
    close();
    Fatal("FEHLER: Konfigurationsdatei 'CONFIG.VLK' zerstört."_cp);
  }
  int16_t counter = NextSaveCounter(Config.SaveCounter);
  int code = WriteReplacement(sections, counter, row + 1, col);
  close();
  if (code != 0)
    Fatal("FEHLER: Konfiguration konnte nicht gespeichert werden (Code:" + NumberText(code) + "'" +
          ErrorText(code) + "').");
  Config.SaveCounter = counter;
  Config.FormatVersion = 2;
  return true;
}

std::string CountedText(std::string_view text) {
  std::string out;
  AppendI16(out, static_cast<int16_t>(text.size()));
  out += text;
  return out;
}

std::string ReadConfigText(int handle) {
  int16_t count = ReadI16(handle);
  if (count < 0) {
    FileClose(handle);
    Fatal("FEHLER: Ungültige Textlänge in der Konfigurationsdatei."_cp);
  }
  return ReadExactly(handle, static_cast<size_t>(count));
}

void WriteConfigText(int handle, std::string_view text) {
  FileWrite(handle, CountedText(text));
}

int16_t FindAkaByAddress(int16_t netId, int16_t zone, int16_t net, int16_t node, int16_t point) {
  const StoredAddress wanted{netId, zone, net, node, point};
  size_t count =
      std::min(Config.Akas.size(), static_cast<size_t>(std::max<int16_t>(Config.AkaCount, 0)));
  for (size_t i = 0; i < count; ++i)
    if (Config.Akas[i].Address == wanted) return Config.Akas[i].AkaId;
  return 0;
}

bool SaveConfig() {
  return SaveConfigFile(true);
}

void ReadConfigFile() {
  LoadState load;
  load.handle = FileOpen(kKindConfig, kTypeVlk, kMethodUpdate);
  ConsolePrint("Lese " + HomeDir + "CONFIG.VLK: 0");
  if (load.handle < 1) Fatal("FEHLER: CONFIG.VLK konnte nicht geöffnet werden."_cp);
  Config.SaveCounter = -32000;

  int16_t pending = 0;
  if (FileLength(load.handle) == 0) {
    if (!NewConfigRequested) {
      // Opening created the file: remove it again so the next start finds none.
      FileClose(load.handle);
      DeletePath(FilePath(kKindConfig, kTypeVlk));
      Fatal("FEHLER: Keine Velko!-Konfigurationsdatei '" + HomeDir + "CONFIG.VLK' gefunden.",
            "Bitte mit Parameter '/NewConfig' starten.");
    }
  } else {
    if (FileRead(load.handle, kConfigHeader.size()) != kConfigHeader)
      LoadFail(load,
               "FEHLER: Konfigurationsdatei zerstört. Datei 'CONFIG.VLK' löschen oder umbe-"_cp,
               "nennen und Programm mit Parameter '/NewConfig' erneut starten.");
    if (NewConfigRequested)
      LoadFail(load, "FEHLER: Parameter '/NewConfig' angegeben, obwohl 'CONFIG.VLK' existiert.");
    int16_t marker = ReadI16(load.handle);
    if (marker == -1) {
      load.versioned = true;
      ReadI16(load.handle);  // length of the header section, always 4
      Config.FormatVersion = ReadI16(load.handle);
      if (Config.FormatVersion > 2)
        LoadFail(load, "FEHLER: Konfiguarionsdatei mit unbekanntem (neuem) Format.");
      Config.SaveCounter = ReadI16(load.handle);
      pending = ReadI16(load.handle);
    } else {
      if (!ReadCompanionRequested)
        LoadFail(load, "FEHLER: Veraltete Konfigurationsdatei vorgefunden.",
                 "Programm mit Parameter '/ReadQuorixData' erneut starten.");
      Config.FormatVersion = 0;
      pending = marker;
    }
  }

  ReadSections(load, 0, 4, pending);
  // Sections from 6 on hold the companion's data: it is already in the file.
  if (pending > 0 && ReadCompanionRequested)
    LoadFail(load, "FEHLER: Parameter '/ReadQuorixData' angegeben, obwohl die Daten bereits ein-",
             "gebunden sind.");
  ReadSections(load, 5, kSections.size() - 1, pending);
  if (pending != 0) LoadFail(load, "FEHLER: Unbekannte Daten in der Konfigurationsdatei.");
  ConsolePrint(" Ok.");
  ConsoleNewLine();
  FileClose(load.handle);
}
