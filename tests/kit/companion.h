// Writers of companion installations for tests and the demo point: the
// boss-node key file, the editor settings file, the user table and, in the
// mailbase, the area table, the AKA table and the message tables with their
// memo files. A test describes only what its fixture needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// --- files -------------------------------------------------------------------
// A fresh, empty directory under the temp dir. On Windows its path starts with
// a drive letter, which the file layer takes as a DOS drive: the kit maps that
// drive onto itself (VELKO_DRIVE_C=C:\) unless a mapping is set already.
std::string MakeTempDir(std::string_view name);
void WriteHostFile(const std::string& path, std::string_view bytes);  // creates parent dirs
std::string ReadHostFile(const std::string& path);
bool HostFileExists(const std::string& path);
void ChangeDir(const std::string& path);
// Environment variables of this process (the drive mappings VELKO_DRIVE_X).
void SetEnvVar(const std::string& name, const std::string& value);
void UnsetEnvVar(const std::string& name);
// Another program holds a host file, reading (others may read as well) or
// writing (nobody else may open it), the way the file layer's share modes
// meet it on this system. Returns a token for ReleaseHostFile, or -1 when a
// holder of the file refuses it; a file that cannot be opened throws.
int HoldHostFile(const std::string& path, bool writing);
void ReleaseHostFile(int token);
// A symbolic link at `link` to `target`; false when the host does not let this
// process make one (Windows without the right to).
bool MakeHostSymlink(const std::string& target, const std::string& link);
// Sets the time the file was last written to that many seconds ago.
void SetHostFileAge(const std::string& path, int64_t seconds);
// Another process that runs and does nothing until it is ended (at the latest
// when this record goes, or when this process ends); its id, and the host's
// token for it.
struct IdleProcess {
  int pid = 0;
  intptr_t token = 0;
  IdleProcess(int id, intptr_t hostToken) : pid(id), token(hostToken) {}
  IdleProcess(const IdleProcess&) = delete;
  IdleProcess& operator=(const IdleProcess&) = delete;
  ~IdleProcess();
};
IdleProcess StartIdleProcess();
// Ends it and waits until it is gone: its id names no running process then.
void EndIdleProcess(IdleProcess& process);
// While it lives, the file accesses of this process are checked as those of
// an ordinary user: run as root (whom no mode bits stop), the process takes
// the identity of "nobody" for them. active tells whether the mode bits now
// count (false when the identity could not be taken). Windows: nothing
// changes; the read-only attribute stops every user.
struct AsOrdinaryUser {
  AsOrdinaryUser();
  ~AsOrdinaryUser();
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
  bool active = false;
  bool switched = false;
};

// --- dBASE images --------------------------------------------------------------
struct KitField {
  std::string name{};
  char type = 'C';  // C, N, D, L, M
  int length = 1;
};
// A table image: header, descriptors, terminator 0x0D, records, end mark 0x1A.
// Values are padded or cut to their field's length (numbers right-aligned).
std::string DbfImage(uint8_t version, const std::vector<KitField>& fields,
                     const std::vector<std::vector<std::string>>& records,
                     const std::vector<bool>& deleted = {});
// A memo file image holding the texts; blocks receives each text's first block number
// (0 for an empty text, which takes no block). Each text ends with two 0x1A bytes.
std::string DbtImage(const std::vector<std::string>& texts, std::vector<int32_t>& blocks);

// --- BOSSNODE.KEY ----------------------------------------------------------------
struct KeyEntry {
  std::string name{};
  uint8_t type = 0xC3;   // 0xC3 character, 0xCE numeric, 0xCC logical
  std::string text{};    // character value
  double number = 0;     // numeric value
  bool logical = false;  // logical value
};
// All 50 names with plausible values of a German point (zone 2).
std::vector<KeyEntry> DefaultBossnodeEntries();
// The entry of that name; a name not in the list throws std::invalid_argument.
KeyEntry& FindEntry(std::vector<KeyEntry>& entries, std::string_view name);
// The file image; stirred changes descriptor bytes 12-15 of the second entry. An
// entry of another type byte is written as its descriptor alone.
std::string BossnodeKeyImage(const std::vector<KeyEntry>& entries, bool eofByte = true,
                             bool stirred = false);

// --- QXE.CFG (15 bytes) -----------------------------------------------------------
std::string QxeCfgImage();  // plausible editor settings

// --- the installation --------------------------------------------------------------
struct KitUser {
  std::string name{};
  std::string code{};  // identification as typed; stored scrambled
  bool deleted = false;
  std::string combined{};
  bool privBeep = false;
};
struct KitAka {
  int zone = 2, net = 0, node = 0, point = 0;
  std::string comment{};
  bool deleted = false;
};

// --- message areas -------------------------------------------------------------------
// Netmail and clip-mail tables carry 26 fields (with addresses and CRSH, KILL,
// RREQ), echomail tables 15. The kind decides the fields; the area's position
// in KitInstallation::areas (from 1) decides the file name.
enum class KitAreaKind { Netmail, Clip, Echomail };

struct KitMessage {
  std::string from{}, to{}, subject{};  // code page 437
  std::string dateText{};   // text part of DATUM (17); empty: made from writeDate/writeTime
  uint16_t attributes = 0;  // attribute word, last two bytes of DATUM (8 = sent)
  int destZone = 0, destNet = 0, destNode = 0, destPoint = 0;  // netmail and clip-mail only
  int fromZone = 0, fromNet = 0, fromNode = 0, fromPoint = 0;
  std::string writeDate = "19970505", writeTime = "14:30:00";  // YYYYMMDD, HH:MM:SS
  std::string arriveDate{}, arriveTime{};  // YYYYMMDD; "HH:MM" (text part of ARRIVETIME, 6)
  uint16_t readMask = 0;                   // last two bytes of ARRIVETIME: bit u-1 = read by user u
  int32_t reply = 0, up = 0;               // message numbers of the answer and of the answered one
  bool sent = false, priv = false, recv = false;
  bool crash = false, kill = false, rreq = false;  // netmail and clip-mail only
  bool waiting = false;    // QMSG: written here and waiting for export (with sent false)
  std::string body{};      // memo text, lines ended by CR; empty: no memo block
  int32_t bodyBlock = -1;  // -1: the block the body was stored in; else written as is
  bool deleted = false;
};

struct KitArea {
  KitAreaKind kind = KitAreaKind::Echomail;
  std::string description{};  // AREADESC
  std::string name{};         // AREANAME, the echo tag
  std::string origin{};       // ORIGIN text
  int maxNum = 0, minNum = 0, maxOld = 0, minOld = 0, statMonth = 0;
  int totMsgs = -1;                        // -1: the number of message records
  std::vector<int> lastRead{}, newMsgs{};  // per user u (index u, 0 = nobody); missing slots 0
  int pZone = 0, pFake = 0, pNet = 0, pNode = 0, pPoint = 0;  // own address of the area
  bool toExport = false;                                      // TOEXPORT: messages wait for export
  char toRepLink = ' ', achtBit = ' ', netType = ' ';
  bool deleted = false;                // deletion flag of the AREABASE.DBF record
  bool writeTable = true;              // write the message table and memo file
  std::vector<KitMessage> messages{};  // message numbers from 1
};
// Area 1 netmail "Netmail", area 2 clip-mail "Clipboard", both empty.
std::vector<KitArea> DefaultAreas();

// --- the installation --------------------------------------------------------------
struct KitInstallation {
  std::string homeDir{};             // host directory of the home directory
  std::string messageBaseDir = ".";  // KEY_DATA (DOS path); "." = the home directory itself
  std::vector<KeyEntry> bossnode = DefaultBossnodeEntries();
  std::vector<KitUser> users = {{"Petra Sommer", "GEHEIM"}};
  std::vector<KitAka> akas{};
  std::vector<KitArea> areas = DefaultAreas();  // area n = areas[n - 1]
  bool writeBossnode = true, writeQxe = true, writeUserlist = true, writeAkaList = true,
       writeAreabase = true;
  bool makeIncomingDir = true;  // the mailbase's INCOMING directory, as the companion has it
};
// Writes the installation's files below homeDir (the companion's upper-case names):
// BOSSNODE.KEY (KEY_DATA set to messageBaseDir), QXE.CFG, USERLIST.DBF and, in the
// mailbase directory, AKA-LIST.DBF, AREABASE.DBF, every area's table and memo file
// and the INCOMING directory.
void WriteInstallation(const KitInstallation& kit);

// Host directory of the mailbase: messageBaseDir (relative to homeDir) + MAILBASE/.
std::string MailbaseHostDir(const KitInstallation& kit);
// File name without extension of area n's table: NET-MAIL, CLIPMAIL, AREA0003 …
std::string AreaTableName(int area);

// The images WriteInstallation writes, for tests that change a byte or two.
std::string UserlistImage(const std::vector<KitUser>& users);
std::string AkaListImage(const std::vector<KitAka>& akas);
std::string AreabaseImage(const std::vector<KitArea>& areas);
void MessageTableImages(const KitArea& area, std::string& dbf, std::string& dbt);
// Fields of the message tables: 26 for netmail and clip-mail, 15 for echomail.
std::vector<KitField> MessageTableFields(KitAreaKind kind);
std::vector<KitField> AreabaseFields();
