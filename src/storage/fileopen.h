// The one routine through which every data file is opened: files are named by
// kind and type, opened with one of four access methods, with missing
// directories created and sharing conflicts retried once per second.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// What the storage layer knows of the installation for the run: the home
// directory the start-up found, two settings of the loaded configuration,
// and the way from an area's own address to its AKA. The program sets the
// last three up at start-up (InstallHooks) with pointers to the
// configuration's own fields, so that an edit in the settings form counts at
// once; storage never reads the configuration itself.
struct StorageSettingsRecord {
  std::string homeDir;                          // "" (current directory) or e.g. "C:\QUORIX\"
  const std::string* messageBaseDir = nullptr;  // MessageBaseDir: MAILBASE\ lies below it
  const int16_t* mailerType = nullptr;          // MailerType: outbound extensions and names
  // AkaId of the AKA with the area's zone, net, node and point (0 none).
  int16_t (*akaOfAddress)(int16_t zone, int16_t net, int16_t node, int16_t point) = nullptr;
};
extern StorageSettingsRecord StorageSettings;
// The name the program uses for the home directory.
inline std::string& HomeDir = StorageSettings.homeDir;
// The settings as they stand ("" and 0 while none are set up).
std::string_view MessageBaseDirSetting();
int MailerTypeSetting();

// File kinds (n >= 3 is an area number).
enum : int {
  kKindNetmail = 1,
  kKindClipmail = 2,
  kKindAreabase = -2,
  kKindUserlist = -4,
  kKindAkaList = -5,
  kKindRouting = -6,
  kKindMailpack = -7,
  kKindConfig = -8,
  kKindExportJournal = -10,  // Velko's journal of exported messages (home directory)
  kKindBossnode = -97,
  kKindQxe = -98,
};
// File types.
enum : int {
  kTypeDbf = -1,
  kTypeVlk = -2,
  kTypeDbt = -3,
  kTypeLog = -4,
  kTypePk = -6,
  kTypePacket = -7,  // kind is then an uplink's LinkId
  kTypeCfg = -8,
  kTypeKey = -9,
  kTypeBat = -10,
  kTypeJnl = -11,
};
// Access methods.
enum : int { kMethodRead = 1, kMethodCreate = 2, kMethodUpdate = 3, kMethodAppend = 4 };

// What FileOpen returns when it could not open the file because of anything
// but another program holding it (no right to write, a directory or a
// symbolic link at the name, ...): a window has named the file and the reason.
inline constexpr int kFileRefused = -2;

// A positive handle; -1 when the user broke off a sharing conflict;
// kFileRefused; -99 when method 1 found no file.
int FileOpen(int kind, int type, int method);
// The same for a file that the caller names itself (a DOS path, with the exact
// part of the outbound from exactFrom on).
int FileOpenPath(std::string_view path, int method, size_t exactFrom = kNoExactPart);
// Closes the file and sets the handle variable to 0; returns 0.
int FileClose(int& handle);
// Creates every missing directory of the path's directory part (from
// exactFrom on named exactly in lower case, as the file layer takes it).
void GeneratePath(std::string_view path, size_t exactFrom = kNoExactPart);
// Where the exact part of a path in the outbound begins: with MailerType 2 to
// 4, for a path in or beside the outbound directory MAILBASE\OUTGOING of the
// message base (zone directories "OUTGOING.zzz" included), the offset behind
// "OUTGOING"; kNoExactPart for every other path. The mailers of those schemes
// look for lower-case names only, so packets, point and zone directories and
// busy flags are found and created there in lower case; a companion's file
// whose name differs only in case is left alone.
size_t OutboundExactFrom(std::string_view path);
std::string ErrorText(int code);
std::string FourDigits(long n);
// The DOS path that FileOpen composes for a kind and type (not for packets).
std::string FilePath(int kind, int type);

// Read-ahead for a run that reads tables and memo files front to back (the
// export): while it is on, reads of files opened by method 1 are served from
// a block of kReadAheadBytes read at once, one block per file. Off, every read
// goes to the file, so that what another program has just written is seen.
inline constexpr size_t kReadAheadBytes = 256 << 10;
struct ReadAheadBlock {
  int handle = 0;     // the file (0: the slot is free)
  int64_t start = 0;  // where the block begins in the file
  std::string bytes;  // what the file held there (shorter at its end)
};
struct ReadAheadRecord {
  bool on = false;
  std::vector<bool> readOnly;          // by handle: opened by method 1
  std::vector<ReadAheadBlock> blocks;  // at most a few, one per file
};
extern ReadAheadRecord ReadAhead;
// Turns read-ahead on or off; either way the blocks read so far are dropped.
void FileReadAheadOn(bool on);

// Reading and writing on an open handle. Reads return fewer bytes at the end
// of the file. A failing write is fatal with a clear message (nothing is
// reported as written that was not).
std::string FileRead(int handle, size_t count);
std::string FileReadAt(int handle, int64_t pos, size_t count);
void FileWrite(int handle, std::string_view bytes);
void FileWriteAt(int handle, int64_t pos, std::string_view bytes);
void FileSeek(int handle, int64_t pos);
int64_t FileTell(int handle);
int64_t FileLength(int handle);
void FileFlush(int handle);  // data on the disk before it returns

// Packet files (type -7) are named and headed by the packet writer, whose
// routines the program installs at start-up (InstallHooks).
// PacketNameHook gives the path without extension (directory included) for an
// uplink; PacketHeaderHook checks or writes the header of the opened packet.
// Set for the process's life; ResetFileOpen clears them.
struct PacketHooksRecord {
  std::string (*name)(int uplinkId) = nullptr;
  void (*header)(int handle, int uplinkId) = nullptr;
};
extern PacketHooksRecord PacketHooks;
inline auto& PacketNameHook = PacketHooks.name;
inline auto& PacketHeaderHook = PacketHooks.header;

// Creates the flag file at the DOS path exclusively, holding this process's
// id ("<pid>\r\n") from the moment it appears, and keeps it open: the handle,
// or -1 when the user broke off. A file of that name that exists already, or
// that another program creates at the same moment, is a sharing conflict,
// with the conflict dialog and its retries once per second, and is never
// written. Missing directories are created; in the outbound the flag is named
// exactly in lower case (OutboundExactFrom). A stale flag is removed and made
// anew at once: one that names no running process (this process's own id
// included: a flag held open, as Velko holds its own, is never judged, so one
// with this id was left by an earlier process of it), one older than 12
// hours, and one without a process id that is older than a minute; staleNote
// then holds the one line that says so (at most 46 columns for a flag name of
// 8.3; "" otherwise).
// kFileRefused when the flag cannot be made for another reason than another
// program's flag (a window has said why).
int FileCreateFlag(std::string_view path, std::string& staleNote);
// Removes the flag at the DOS path when it is stale (as FileCreateFlag judges
// it), without waiting and without a dialog; note then holds the one line
// that says so. Whether no flag is there any more.
bool RemoveStaleFlag(std::string_view path, std::string& note);

void ResetFileOpen();  // home directory "", no open files, no hooks, no settings
