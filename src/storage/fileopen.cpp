// FileOpen and its helpers: paths composed from kind and type, the four access
// methods, missing directories created, and the conflict dialog that retries a
// file held by another program once per second.
#include "storage/fileopen.h"

#include <algorithm>
#include <functional>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

PacketHooksRecord PacketHooks;
StorageSettingsRecord StorageSettings;

ReadAheadRecord ReadAhead;

void ResetFileOpen() {
  ReadAhead = ReadAheadRecord{};
  PacketHooks = PacketHooksRecord{};
  StorageSettings = StorageSettingsRecord{};
}

std::string_view MessageBaseDirSetting() {
  return StorageSettings.messageBaseDir ? std::string_view(*StorageSettings.messageBaseDir) : "";
}

int MailerTypeSetting() {
  return StorageSettings.mailerType ? *StorageSettings.mailerType : 0;
}

std::string FourDigits(long n) {
  std::string text = "000" + std::to_string(n);
  return text.substr(text.size() - 4);
}

std::string ErrorText(int code) {
  switch (code) {
    case 24:
      return "Device timeout";
    case 25:
      return "Device fault";
    case 27:
      return "Out of paper";
    case 51:
      return "Internal error";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 54:
      return "Bad file mode";
    case 55:
      return "File already open";
    case 57:
      return "Device I/O error";
    case 58:
      return "File already exists";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 63:
      return "Bad record number";
    case 64:
      return "Bad file name";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk-media error";
    case 73:
      return "Feature unavalilable";
    case 74:
      return "Rename across disks";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "unbekannt";
  }
}

namespace {

// Forgets the block read ahead from the file of the handle.
void DropReadAhead(int handle) {
  for (ReadAheadBlock& b : ReadAhead.blocks)
    if (b.handle == handle) b = ReadAheadBlock{};
}

// The block read ahead from the file of the handle, refilled from pos when it
// does not hold count bytes from there (or the file's end).
const ReadAheadBlock& ReadAheadFrom(int handle, int64_t pos, size_t count);

// " 70 'Permission denied'": the code and its text as the messages show them.
std::string CodeText(int code) {
  return NumberText(code) + "'" + ErrorText(code) + "'";
}

std::string Extension(int type) {
  switch (type) {
    case kTypeDbf:
      return "DBF";
    case kTypeVlk:
      return "VLK";
    case kTypeDbt:
      return "DBT";
    case kTypeLog:
      return "LOG";
    case kTypePk:
      return "PK";
    case kTypePacket:
      return MailerTypeSetting() == 1 ? "QXT" : "OUT";
    case kTypeCfg:
      return "CFG";
    case kTypeKey:
      return "KEY";
    case kTypeBat:
      return "BAT";
    case kTypeJnl:
      return "JNL";
    default:
      Fatal("FEHLER: in FileOpen, unbekannter Dateityp:" + NumberText(type));
  }
}

std::string MailbaseDir() {
  return std::string(TrimRight(MessageBaseDirSetting())) + "\\MAILBASE\\";
}

// Directory and base name of a file kind.
void KindName(int kind, std::string& dir, std::string& base) {
  dir = MailbaseDir();
  if (kind >= 3) {
    base = "AREA" + FourDigits(kind);
    return;
  }
  switch (kind) {
    case kKindNetmail:
      base = "NET-MAIL";
      return;
    case kKindClipmail:
      base = "CLIPMAIL";
      return;
    case 0:
      Fatal("FEHLER: in FileOpen, Datei Null");
    case kKindAreabase:
      base = "AREABASE";
      return;
    case kKindUserlist:
      base = "USERLIST";
      dir = HomeDir;
      return;
    case kKindAkaList:
      base = "AKA-LIST";
      return;
    case kKindRouting:
      base = "ROUTING";
      dir += "INCOMING\\";
      return;
    case kKindMailpack:
      base = "MAILPACK";
      dir = HomeDir;
      return;
    case kKindConfig:
      base = "CONFIG";
      dir = HomeDir;
      return;
    case kKindExportJournal:
      base = "EXPORT";
      dir = HomeDir;
      return;
    case kKindBossnode:
      base = "BOSSNODE";
      dir = HomeDir;
      return;
    case kKindQxe:
      base = "QXE";
      dir = HomeDir;
      return;
    default:
      Fatal("FEHLER: in FileOpen, unbekannte Dateiart:" + NumberText(kind));
  }
}

// The four method lines of the conflict dialog, each followed by "|".
std::string_view MethodLines(int method) {
  switch (method) {
    case kMethodRead:
      return "Die Datei kann nicht eröffnet werden, da ein anderer Benutzer|"
             "sie schon zur alleinigen Benutzung eröffnet hat.  Der Versuch|"
             "wird nun 1 mal pro Sekunde wiederholt, bis er erfolgreich war|"
             "oder von Ihnen per Tastendruck abgebrochen wird.|"_cp;
    case kMethodCreate:
      return "Die Datei kann nicht (neu) erzeugt werden, da ein anderer|"
             "Benutzer sie schon verwendet.  Der Versuch wird nun 1 mal|"
             "pro Sekunde wiederholt,  bis er erfolgreich war  oder von|"
             "von Ihnen per Tastendruck abgebrochen wird.|"_cp;
    default:
      return "Die Datei kann nicht beschrieben werden, da ein anderer|"
             "Benutzer sie schon eröffnet hat. Der Versuch wird nun 1|"
             "mal pro Sekunde wiederholt, bis er erfolgreich war oder|"
             "von Ihnen per Tastendruck abgebrochen wird.|"_cp;
  }
}

// The conflict dialog while it is open.
struct ConflictDialog {
  int window = 0;  // SaveScreen handle of the message box
  int counterRow = 0, counterCol = 0;
  StatusClockRecord savedClock;
};

void OpenConflictDialog(ConflictDialog& d, std::string_view text) {
  TickStop();
  d.savedClock = StatusClock;
  int textRow = 0, textCol = 0;
  d.window = MessageBox("Zugriffskonflikt", text, textRow, textCol);
  d.counterRow = textRow + 8;          // the line "Wiederholversuche :"
  d.counterCol = textCol + 19;         // just behind its colon
  StatusClock.row = d.counterRow - 9;  // the dialog's top frame line
  StatusClock.col = d.counterCol + 24;
  StatusClock.attr = 79;
  StatusClock.leftBracket = 0xB5;   // ╡
  StatusClock.rightBracket = 0xC6;  // ╞
  ShowClock();
  TickStart();
}

void CloseConflictDialog(ConflictDialog& d) {
  TickStop();
  StatusClock = d.savedClock;
  SaveScreen(d.window, 0, 0, 0, 0);
  if (StatusClock.row != 0) {
    ShowClock();
    TickStart();
  }
}

int TryOpen(const std::string& path, int method, bool ownerOnly, int& handle, size_t exactFrom,
            FileRefusal& why) {
  FileMode mode = method == kMethodRead     ? FileMode::Read
                  : method == kMethodCreate ? FileMode::CreateNew
                                            : FileMode::Update;
  int code = OpenPath(path, mode, ownerOnly, handle, exactFrom, &why);
  if (code != 0 || method != kMethodAppend) return code;
  // Append: behind the last byte, over a trailing end-of-file mark.
  int64_t length = 0;
  std::string last;
  code = LengthHandle(handle, length);
  if (code == 0 && length > 0) {
    code = SeekHandle(handle, length - 1);
    if (code == 0) code = ReadHandle(handle, 1, last);
    if (code == 0 && last == "\x1a") code = SeekHandle(handle, length - 1);
  }
  if (code == 0 && length == 0) code = SeekHandle(handle, 0);
  if (code != 0) CloseHandle(handle);
  return code;
}

// A handle the caller passed must be open; anything else is a fault of the program.
void RequireOpen(int handle, const char* routine) {
  if (!HandleOpen(handle))
    Fatal(std::string("FEHLER: in ") + routine + ", Datei" + NumberText(handle) +
          std::string("ist nicht eröffnet."_cp));
}

[[noreturn]] void ReadFailed(int handle, int code) {
  Fatal("FEHLER: Lesefehler in " + HandlePath(handle) + " (Code:" + CodeText(code) + ")");
}

[[noreturn]] void WriteFailed(int handle, int code) {
  Fatal("FEHLER: Schreibfehler in " + HandlePath(handle) + " (Code:" + CodeText(code) + ")");
}

}  // namespace

std::string FilePath(int kind, int type) {
  std::string ext = Extension(type);
  if (type == kTypePacket) Fatal("FEHLER: in FilePath, Paketdateien benennt der Paketschreiber.");
  std::string dir, base;
  KindName(kind, dir, base);
  return dir + base + "." + ext;
}

void GeneratePath(std::string_view path, size_t exactFrom) {
  size_t i = path.find_last_of("\\/");
  if (i == std::string_view::npos)
    Fatal("Fehler: Pfad zu " + std::string(path) + " konnte nicht erzeugt werden.");
  std::string_view parent = path.substr(0, i);
  int code = MakeDirectory(parent, exactFrom);
  if (code == kErrPathNotFound) {
    GeneratePath(parent, exactFrom);
    code = MakeDirectory(parent, exactFrom);
  }
  if (code > 0) Fatal("Fehler: Nummer" + NumberText(code) + "bei GeneratePath.");
}

size_t OutboundExactFrom(std::string_view path) {
  if (MailerTypeSetting() < 2 || MailerTypeSetting() > 4) return kNoExactPart;
  const std::string base = MailbaseDir() + "OUTGOING";
  if (path.size() <= base.size()) return kNoExactPart;
  for (size_t i = 0; i < base.size(); ++i) {
    char a = path[i], b = base[i];
    if (a == '/') a = '\\';
    if (b == '/') b = '\\';
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return kNoExactPart;
  }
  char next = path[base.size()];
  return next == '.' || next == '\\' || next == '/' ? base.size() : kNoExactPart;
}

namespace {

// What the refusal window says of the reason, in the user's words.
std::string RefusalReason(int code, FileRefusal why, bool writing) {
  switch (why) {
    case FileRefusal::NoRight:
      return writing ? "kein Schreibrecht" : "kein Leserecht";
    case FileRefusal::ReadOnly:
      return std::string("Datenträger schreibgeschützt"_cp);
    case FileRefusal::Directory:
      return "ist ein Verzeichnis";
    case FileRefusal::Device:
      return std::string("ist keine gewöhnliche Datei"_cp);
    case FileRefusal::SymbolicLink:
      return "ist ein symbolischer Verweis";
    case FileRefusal::None:
      break;
  }
  switch (code) {
    case kErrFileNotFound:
      return "nicht vorhanden";
    case kErrDeviceIo:
      return "Ein-/Ausgabefehler";
    case kErrDiskFull:
      return "Datenträger voll";
    case kErrBadFileName:
      return std::string("ungültiger Dateiname"_cp);
    case kErrTooManyFiles:
      return "zu viele offene Dateien";
    case kErrDeviceUnavailable:
      return "Laufwerk nicht zugeordnet";
    case kErrNotReady:
      return "Laufwerk nicht bereit";
    case kErrPathNotFound:
      return "Verzeichnis nicht vorhanden";
    default:
      return std::string("nicht zugänglich"_cp);
  }
}

// The longest file name the refusal window shows whole, so that the window
// fits an 80-column screen; of a longer one the end, where the file's own
// name is.
constexpr size_t kShownPathLimit = 58;

// The window that says why a file cannot be opened, for any failure that
// no retry cures: the file's full name, the reason and the code; closed by a
// key, the screen beneath restored.
void ShowRefusal(std::string_view path, std::string_view lead, int code, FileRefusal why,
                 bool writing) {
  std::string shown(path);
  if (shown.size() > kShownPathLimit)
    shown = "..." + shown.substr(shown.size() - kShownPathLimit + 3);
  std::string text = "|Datei : " + shown + "|Grund : " + RefusalReason(code, why, writing) +
                     "|        (Code:" + CodeText(code) + ")||" + std::string(lead) +
                     "||Weiter mit beliebiger Taste ...";
  int row = 0, col = 0;
  int window = MessageBox("Dateifehler", text, row, col);
  GetKey();
  SaveScreen(window, 0, 0, 0, 0);
}

// One open to try: attempt(handle, why) opens the file; conflictText is the
// text of the conflict dialog, refusalLead the line of the refusal window
// that says what could not be done.
struct OpenAttempt {
  std::string_view path;  // the full DOS path
  size_t exactFrom = kNoExactPart;
  std::string conflictText;
  std::string_view refusalLead;
  bool writing = false;
  std::function<int(int&, FileRefusal&)> attempt;
};

// Opens with the attempt until it succeeds. A missing directory on the way is
// made once, before the first retry. Only a sharing conflict (70: another
// program holds the file) is retried: from the second failure on the
// conflict dialog counts the retries, one a second, until a key breaks off.
// Every other failure is shown once in the refusal window. The handle, -1
// after the break-off (with its notice), or kFileRefused.
int OpenRetrying(const OpenAttempt& a) {
  ConflictDialog dialog;
  bool dialogOpen = false, refused = false;
  int handle = 0, code = 0, counter = 0;
  FileRefusal why = FileRefusal::None;
  for (;;) {
    if (counter == 1) {
      OpenConflictDialog(dialog, a.conflictText);
      dialogOpen = true;
    }
    if (counter >= 2) {
      ConsoleLocate(dialog.counterRow, dialog.counterCol);
      ConsoleDraw(NumberText(counter) + "   (Code:" + CodeText(code) + ")");
      if (WaitSecondOrKey()) {
        KeyWait();  // the key that broke off is taken
        counter = -1;
        break;
      }
    }
    why = FileRefusal::None;
    code = a.attempt(handle, why);
    if (counter == 0 && code == kErrPathNotFound) {
      GeneratePath(a.path, a.exactFrom);
      continue;
    }
    if (code != 0 && code != kErrPermission) {
      refused = true;
      break;
    }
    ++counter;
    if (code == 0) break;
  }
  if (dialogOpen) CloseConflictDialog(dialog);
  if (refused) {
    ShowRefusal(a.path, a.refusalLead, code, why, a.writing);
    return kFileRefused;
  }
  if (counter == -1) {
    NoticeBaseLocked();
    return -1;
  }
  return handle;
}

}  // namespace

namespace {

// The name of a file as the conflict dialog shows it: without its extension.
std::string ShownName(std::string_view path) {
  std::string shown(path);
  size_t dot = shown.find_last_of('.');
  if (dot != std::string::npos && shown.find_first_of("\\/", dot) == std::string::npos)
    shown.resize(dot);
  return shown;
}

// Opens the path by the method, with the checks and the retries of FileOpen;
// shown is the name in the conflict dialog.
int OpenNamed(const std::string& path, std::string_view shown, size_t exactFrom, int method,
              bool ownerOnly) {
  std::string text = "|Datei : " + std::string(shown) + "||" + std::string(MethodLines(method)) +
                     "|Wiederholversuche :|";
  if (method == 0) Fatal("FEHLER: in FileOpen, Zugriffstyp Null.");
  if (method < kMethodRead || method > kMethodAppend)
    Fatal("FEHLER: in FileOpen, Zugriffstyp nicht definiert.");
  // A directory at the name is no missing file: the open refuses it.
  if (method == kMethodRead && !PathExists(path, exactFrom) && !DirectoryExists(path, exactFrom)) {
    // A console line would land in the middle of a full-screen window; there
    // the caller tells the user in a window of its own.
    if (!Console.fullScreen) {
      ConsolePrint("INFO: Datei nicht gefunden (" + path + ")");
      ConsoleNewLine();
    }
    return -99;
  }
  std::string_view lead = method == kMethodRead     ? "Die Datei kann nicht gelesen werden."
                          : method == kMethodCreate ? "Die Datei kann nicht erzeugt werden."
                                                    : "Die Datei kann nicht beschrieben werden.";
  const int handle = OpenRetrying(
      {path, exactFrom, text, lead, method != kMethodRead, [&](int& h, FileRefusal& why) {
         return TryOpen(path, method, ownerOnly, h, exactFrom, why);
       }});
  if (handle > 0) {
    if (ReadAhead.readOnly.size() <= static_cast<size_t>(handle))
      ReadAhead.readOnly.resize(static_cast<size_t>(handle) + 1, false);
    ReadAhead.readOnly[static_cast<size_t>(handle)] = method == kMethodRead;
    DropReadAhead(handle);
  }
  return handle;
}

}  // namespace

int FileOpen(int kind, int type, int method) {
  std::string ext = Extension(type);
  std::string dir, base;
  if (type == kTypePacket) {
    if (PacketNameHook == nullptr)
      Fatal("FEHLER: in FileOpen, Paketdatei ohne Paketschreiber (kein Namensbaustein).");
    base = PacketNameHook(kind);
  } else {
    KindName(kind, dir, base);
  }
  // Crash mail to the recipient's own node goes into the mailer's direct packet.
  if (type == kTypePacket && kind == -1 && MailerTypeSetting() != 1) ext = "CUT";
  std::string path = dir + base + "." + ext;
  const size_t exactFrom = type == kTypePacket ? OutboundExactFrom(path) : kNoExactPart;
  if (type == kTypePacket && PacketHeaderHook == nullptr)
    Fatal("FEHLER: in FileOpen, Paketdatei ohne Paketschreiber (kein Kopfbaustein).");

  bool ownerOnly = kind == kKindConfig && type != kTypePacket;
  int handle = OpenNamed(path, dir + base, exactFrom, method, ownerOnly);
  if (handle > 0 && type == kTypePacket) PacketHeaderHook(handle, kind);
  return handle;
}

int FileOpenPath(std::string_view path, int method, size_t exactFrom) {
  return OpenNamed(std::string(path), ShownName(path), exactFrom, method, false);
}

namespace {

// A flag whose process has not written its id yet is left alone this long.
constexpr int64_t kFlagWithoutPidSeconds = 60;
// A flag older than this is stale even when its process still runs.
constexpr int64_t kFlagLifetimeSeconds = 12 * 60 * 60;

// The process id on the first line of a flag's contents; 0 when there is none.
int FlagPid(std::string_view head) {
  size_t i = 0;
  while (i < head.size() && head[i] == ' ') ++i;
  long long pid = 0;
  size_t digits = 0;
  for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i, ++digits) {
    pid = pid * 10 + (head[i] - '0');
    if (pid > 2147483647) return 0;
  }
  if (digits == 0) return 0;
  if (i < head.size() && head[i] != '\r' && head[i] != '\n' && head[i] != ' ') return 0;
  return static_cast<int>(pid);
}

// The flag's own name, as it lies in its directory: flags are made in lower
// case, wherever they lie.
std::string FlagName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  std::string name(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return name;
}

// Looks at a flag that is in the way. Its judge holds it with a writer's lock,
// so that a Velko that holds its own flag open (or judges it at the same
// moment) is never judged at all, and two judges never remove one flag
// twice. A stale flag is removed and note says why. 0: try the create again;
// 70: the flag stands (its owner runs); another code: it cannot be removed.
int ClearStaleFlag(std::string_view path, size_t exactFrom, std::string& note, FileRefusal& why,
                   std::string_view takeOverWith = {}, int* taken = nullptr) {
  int held = 0;
  int code = OpenPath(path, FileMode::UpdateExisting, false, held, exactFrom, &why);
  // A flag of another user that only its directory lets us remove.
  if (code == kErrPathFileAccess && why == FileRefusal::NoRight)
    code = OpenPath(path, FileMode::Read, false, held, exactFrom, &why);
  if (code == kErrFileNotFound) return 0;  // its owner has removed it meanwhile
  if (code != 0) return kErrPermission;
  std::string head;
  int64_t age = 0;
  ReadHandle(held, 32, head);
  AgeHandle(held, age);
  const int pid = FlagPid(head);
  const std::string name = FlagName(path);
  std::string reason;
  // A flag of this process's id that this process does not hold was left by
  // an earlier process of the same id.
  if (pid > 0 && (pid == ProcessId() || !ProcessAlive(pid)))
    reason = name + " entfernt: Prozess" + NumberText(pid) + "beendet";
  else if (pid > 0 && age > kFlagLifetimeSeconds)
    reason = name + std::string(" entfernt: älter als 12 Stunden"_cp);
  else if (pid == 0 && age > kFlagWithoutPidSeconds)
    reason = name + std::string(" entfernt: ohne PID, über 1 Minute"_cp);
  if (reason.empty()) {
    CloseHandle(held);
    return kErrPermission;
  }
  // Taken over, the stale flag is replaced by this process's in one step:
  // a packet it guarded never lies without a flag, whatever moment a kill
  // chooses. Where the host cannot replace a held file it is removed and
  // the new flag made afterwards.
  code = kErrFeatureUnavailable;
  if (taken != nullptr) code = ReplaceHeldFlag(held, takeOverWith, *taken);
  if (code != 0 && code != kErrFileNotFound) code = DeleteHeldPath(held);
  CloseHandle(held);
  if (code == kErrFileNotFound) return 0;  // gone, or another flag by now: look again
  if (code != 0) return code;
  note = reason;
  return 0;
}

}  // namespace

int FileCreateFlag(std::string_view path, std::string& staleNote) {
  staleNote.clear();
  std::string text = "|Datei : " + ShownName(path) + "||" +
                     std::string(MethodLines(kMethodCreate)) + "|Wiederholversuche :|";
  const size_t exactFrom = OutboundExactFrom(path);
  const std::string contents = std::to_string(ProcessId()) + "\r\n";
  // A flag that exists belongs to another program for as long as it runs:
  // one whose program has gone is cleared and the create tried again at once.
  return OpenRetrying({path, exactFrom, text, "Die Sperrdatei kann nicht angelegt werden.", true,
                       [&](int& h, FileRefusal& why) {
                         int code = 0;
                         for (int round = 0; round < 3; ++round) {
                           code = CreateFlagFile(path, contents, h, exactFrom, &why);
                           if (code != kErrPermission) return code;
                           code = ClearStaleFlag(path, exactFrom, staleNote, why, contents, &h);
                           if (code != 0 || h > 0) return code;
                           code = kErrPermission;
                         }
                         return code;
                       }});
}

bool RemoveStaleFlag(std::string_view path, std::string& note) {
  note.clear();
  const size_t exactFrom = OutboundExactFrom(path);
  if (!PathExists(path, exactFrom)) return true;
  FileRefusal why = FileRefusal::None;
  return ClearStaleFlag(path, exactFrom, note, why) == 0 && !PathExists(path, exactFrom);
}

int FileClose(int& handle) {
  if (handle > 0) DropReadAhead(handle);
  if (HandleOpen(handle)) {
    std::string path = HandlePath(handle);
    int code = CloseHandle(handle);
    handle = 0;
    // Data the system failed to write back is lost: never pass that silently.
    if (code != 0) Fatal("FEHLER: Schreibfehler in " + path + " (Code:" + CodeText(code) + ")");
  }
  handle = 0;
  return 0;
}

void FileReadAheadOn(bool on) {
  ReadAhead.on = on;
  ReadAhead.blocks.clear();
}

namespace {

const ReadAheadBlock& ReadAheadFrom(int handle, int64_t pos, size_t count) {
  ReadAheadBlock* slot = nullptr;
  for (ReadAheadBlock& b : ReadAhead.blocks)
    if (b.handle == handle) slot = &b;
  if (slot != nullptr && pos >= slot->start &&
      pos - slot->start + static_cast<int64_t>(count) <= static_cast<int64_t>(slot->bytes.size()))
    return *slot;
  if (slot == nullptr) {
    for (ReadAheadBlock& b : ReadAhead.blocks)
      if (b.handle == 0) slot = &b;
    if (slot == nullptr) slot = &ReadAhead.blocks.emplace_back();
  }
  slot->handle = handle;
  slot->start = pos;
  SeekHandle(handle, pos);
  if (int code = ReadHandle(handle, std::max(count, kReadAheadBytes), slot->bytes)) {
    *slot = ReadAheadBlock{};
    ReadFailed(handle, code);
  }
  return *slot;
}

}  // namespace

std::string FileRead(int handle, size_t count) {
  RequireOpen(handle, "FileRead");
  std::string bytes;
  if (ReadAhead.on && static_cast<size_t>(handle) < ReadAhead.readOnly.size() &&
      ReadAhead.readOnly[static_cast<size_t>(handle)]) {
    int64_t pos = 0;
    TellHandle(handle, pos);
    const ReadAheadBlock& b = ReadAheadFrom(handle, pos, count);
    const size_t at = static_cast<size_t>(pos - b.start);
    if (at < b.bytes.size()) bytes.assign(b.bytes, at, std::min(count, b.bytes.size() - at));
    SeekHandle(handle, pos + static_cast<int64_t>(bytes.size()));
    return bytes;
  }
  if (int code = ReadHandle(handle, count, bytes)) ReadFailed(handle, code);
  return bytes;
}

std::string FileReadAt(int handle, int64_t pos, size_t count) {
  FileSeek(handle, pos);
  return FileRead(handle, count);
}

void FileWrite(int handle, std::string_view bytes) {
  RequireOpen(handle, "FileWrite");
  if (int code = WriteHandle(handle, bytes)) WriteFailed(handle, code);
}

void FileWriteAt(int handle, int64_t pos, std::string_view bytes) {
  FileSeek(handle, pos);
  FileWrite(handle, bytes);
}

void FileSeek(int handle, int64_t pos) {
  RequireOpen(handle, "FileSeek");
  if (pos < 0)
    Fatal("FEHLER: in FileSeek, negative Position" + NumberText(pos) + "in " + HandlePath(handle));
  SeekHandle(handle, pos);
}

int64_t FileTell(int handle) {
  RequireOpen(handle, "FileTell");
  int64_t pos = 0;
  TellHandle(handle, pos);
  return pos;
}

int64_t FileLength(int handle) {
  RequireOpen(handle, "FileLength");
  int64_t length = 0;
  if (int code = LengthHandle(handle, length)) ReadFailed(handle, code);
  return length;
}

void FileFlush(int handle) {
  RequireOpen(handle, "FileFlush");
  if (int code = FlushHandle(handle)) WriteFailed(handle, code);
}
