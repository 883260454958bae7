// The configuration record and its three lists, as CONFIG.VLK holds them.
//
// Settings keep their names. Fixed texts are std::strings of exactly their
// width (blank-padded when filled, zero bytes while never filled); counted texts
// are std::strings of any length. Flags are int16: -1 yes, 0 no.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A stored FidoNet address: the network record it belongs to and 4D + point.
struct StoredAddress {
  int16_t NetId = 0;
  int16_t Zone = 0, Net = 0, Node = 0, Point = 0;
  bool operator==(const StoredAddress&) const = default;
};

inline std::string ZeroText(size_t width) {
  return std::string(width, '\0');
}

struct NetworkRecord {  // 86 bytes in the file
  int16_t NetId = 0;
  std::string Name = ZeroText(32);
  std::string Domain = ZeroText(32);
  std::string OutboundDir = ZeroText(8);
  int16_t ZoneFrom = 0, ZoneTo = 0;
  std::string NodelistName = ZeroText(8);
  bool operator==(const NetworkRecord&) const = default;
};

struct LinkRecord {  // 66 bytes in the file
  int16_t LinkId = 0;
  std::string SystemName = ZeroText(32);
  StoredAddress Address;
  StoredAddress MainAka;
  int16_t AkaRef = 0;  // AkaId of the AKA equal to MainAka; 0 none; -1 still to be resolved
  int16_t Compression = 0;
  std::string SessionPassword = ZeroText(8);
  bool operator==(const LinkRecord&) const = default;
};

struct AkaRecord {    // 34 bytes in the file
  int16_t AkaId = 0;  // 0 marks an empty slot
  std::string Comment = ZeroText(20);
  StoredAddress Address;
  int16_t UplinkId = 0;  // LinkId of the uplink for this AKA, 0 = default
  bool operator==(const AkaRecord&) const = default;
};

struct ConfigRecord {
  // File header
  int16_t FormatVersion = 2;
  int16_t SaveCounter = -32000;

  // Section 1 and the lists (the counts always equal the list sizes after loading)
  int16_t MailerType = 0;
  int16_t NetworkCount = 0, LinkCount = 0, AkaCount = 0;
  std::vector<NetworkRecord> Networks = std::vector<NetworkRecord>(1);
  std::vector<LinkRecord> Links = std::vector<LinkRecord>(1);
  std::vector<std::string> LinkPhone = std::vector<std::string>(1);    // one per link
  std::vector<std::string> LinkRouting = std::vector<std::string>(1);  // one per link
  std::vector<AkaRecord> Akas = std::vector<AkaRecord>(1);

  // Section 4
  std::string NodelistPath;

  // Section 6
  std::string BossSysopName = ZeroText(32);
  int16_t FourD = 0, PointNet = 0;
  std::string ArcCommand, UnarcCommand, MessageBaseDir, DiskPollInbound, DiskPollOutbound;
  int16_t PrinterPageLength = 0, ReplyChainFts9 = 0, DeleteDupes = 0;
  std::string ImportEditorColours = ZeroText(8);
  std::string ImportId = ZeroText(4), ImportKludge = ZeroText(1), ImportPointBaud = ZeroText(5),
              ImportScan = ZeroText(50);

  // Section 7
  std::string NodelistUnarc;
  std::string NodelistSupport = ZeroText(1), NodelistExt = ZeroText(1);
  int16_t NodelistLimit = 0, SaveMailSupport = 0;
  std::string IntlPrefix = ZeroText(8), AreaCode = ZeroText(10);

  // Section 8
  std::string PointSystemName = ZeroText(32), PointSysopName = ZeroText(32);
  int16_t ComPort = 0;
  std::string BaudRate = ZeroText(5), ModemInit = ZeroText(32), DialPrefix = ZeroText(10);
  int16_t PollInterval = 0, LogLevel = 0;

  // Section 9
  std::string FilelistUnarc;
  std::string AllfilesArchive = ZeroText(12), AllfilesText = ZeroText(12),
              NewfilesArchive = ZeroText(12), NewfilesText = ZeroText(12);

  // Section 10 ("A")
  std::string AreaMgrName = ZeroText(35), AreaMgrPassword = ZeroText(20);
  int16_t AreaMgr4D = 0, AreaMgrPlus = 0;
  std::string AreaListFile = ZeroText(12);

  // Section 11 ("B")
  std::vector<std::string> Macros = std::vector<std::string>(10);

  // Section 13 ("D"): editor settings
  int16_t ImportEditorCode = 0, FoldQuotes = 0, ShowKludges = 0, MouseEnabled = 0, LogoBlink = 0,
          ShowParagraphEnds = 0, ReaderStatusLineOff = 0, InsertModeAtStart = 0, AutoPlayOff = 0,
          ScreenSaverMinutes = 0, IgnorerEnabled = 0, IgnoreMode = 0, HighlightMode = 0,
          AutoCorrect = 0;

  bool operator==(const ConfigRecord&) const = default;
};

// The loaded configuration: what CONFIG.VLK holds, from LoadConfig to the
// end of the run (the editors change it and SaveConfig writes it back).
extern ConfigRecord Config;

// How the run came to its configuration and what it changed of it since.
struct ConfigRunRecord {
  // Start-up switches, set by the command line before LoadConfig runs.
  bool newConfigRequested = false;      // /NewConfig
  bool readCompanionRequested = false;  // /ReadQuorixData
  // How often the links or AKAs were changed (their forms and lists count
  // it): the routing table, built from them, is built anew once it moved.
  int linkAkaChanges = 0;
};
extern ConfigRunRecord ConfigRun;
// The names the program uses for its fields.
inline bool& NewConfigRequested = ConfigRun.newConfigRequested;
inline bool& ReadCompanionRequested = ConfigRun.readCompanionRequested;
inline int& LinkAkaChanges = ConfigRun.linkAkaChanges;

void ResetConfig();  // a fresh Config, both switches off, no changes counted

// Reads CONFIG.VLK from the home directory into Config, with the checks of
// the start-up modes, or ends the program with its message. LoadConfig
// (config/companion.h) runs it and then what the start-up modes take over.
void ReadConfigFile();
// Writes Config and its lists to CONFIG.VLK, with the progress window. The new
// file is written beside the old one and then put in its place, so a failed
// save never leaves a half-written configuration. A list too long for the
// file is refused with a warning window; the result tells whether the file
// was written.
bool SaveConfig();
// SaveConfig; interactive shows the refusal of an oversized list in a
// warning window, otherwise (start-up modes) it ends the program.
bool SaveConfigFile(bool interactive);
// AkaId of the first AKA whose five address words equal the arguments, else 0.
int16_t FindAkaByAddress(int16_t netId, int16_t zone, int16_t net, int16_t node, int16_t point);

// The first 47 bytes of every CONFIG.VLK: the header text and 0x1A.
inline constexpr std::string_view kConfigHeader =
    "VELKO: binary configuration file. DO NOT EDIT!\x1A";
static_assert(kConfigHeader.size() == 47);
// The content of one section must stay below this many bytes (its length is int16).
inline constexpr size_t kSectionLimit = 32768;

// Counted text: an int16 byte count, then that many bytes, no terminator.
std::string CountedText(std::string_view text);
// Reads a counted text from the current position of the open file; a negative
// count or a file that ends too early ends the program with a clear message.
std::string ReadConfigText(int handle);
// Writes the counted text at the current position of the open file.
void WriteConfigText(int handle, std::string_view text);
