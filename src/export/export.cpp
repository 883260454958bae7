// The export: the walk over the areas and their waiting messages, the export
// and route windows, the control lines, the packets held open for the run
// under their busy flags, and the export journal.
#include "export/export.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/addresses.h"
#include "config/config.h"
#include "export/outbound.h"
#include "export/packet.h"
#include "export/routing.h"
#include "fido/address.h"
#include "fido/dates.h"
#include "fido/digits.h"
#include "fido/format.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/listing.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "reader/lines.h"
#include "reader/msgbase.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"
#include "storage/session.h"
#include "ui/input.h"
#include "ui/windows.h"

ExportRecord Export;
ExportLimitsRecord ExportLimits;

void ResetExport() {
  Export = ExportRecord{};
  ExportLimits = ExportLimitsRecord{};
}

namespace {

constexpr char kCtrlA = '\x01';
constexpr char kCR = '\r';
constexpr int kWindowAttr = 23;
constexpr int kRouteAttr = 2;
constexpr int kKeyAttr = 130;
constexpr size_t kNoticeListLimit = 12;  // listed entries of one kind in the notice

// A number behind a blank: the minus sign takes the blank's place.
std::string BlankNumber(long long n) {
  std::string text = std::to_string(n);
  if (n >= 0) text.insert(text.begin(), ' ');
  return text;
}

// An area name as a tag: without the blanks and zero bytes that fill the field.
std::string_view EchoTag(std::string_view name) {
  return TrimFieldFill(name);
}

// Nearest integer of a * b / c for non-negative numbers.
int Nearest(long long a, long long b, long long c) {
  if (c <= 0) return 0;
  return static_cast<int>((2 * a * b + c) / (2 * c));
}

// The MSGID serial in the eight hexadecimal digits the kludge expects.
std::string MsgIdSerial() {
  std::string serial = NextMsgIdSerial();
  if (serial.size() < 8) serial.insert(0, 8 - serial.size(), '0');
  return serial.substr(serial.size() - 8);
}

// A field of a journal line appended to out: up to its first zero byte,
// trailing blanks dropped, tabs and line ends (which would break the line
// apart) shown as blanks.
void AppendJournalField(std::string& out, std::string_view text) {
  std::string_view field = TrimRight(text.substr(0, text.find('\0')));
  const size_t at = out.size();
  out += field;
  for (size_t i = at; i < out.size(); ++i)
    if (out[i] == '\t' || out[i] == '\r' || out[i] == '\n') out[i] = ' ';
}

std::string CutNoteText() {
  return "\r<... cut by Velko v" + std::string(kVersion) + " ...>\r\x1a";
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Short description of a message of the area below for the notices.
std::string MessageLabel(const PacketMessage& m) {
  return std::string(TrimRight(AreaInfo.name)) + ": " + std::string(TrimRight(m.from)) + " -> " +
         std::string(TrimRight(m.to)) + ", " + std::string(TrimRight(m.subject));
}

// The window after a run: its lines, then "Weiter mit beliebiger Taste ...",
// closed by a key. Lines that the screen cannot hold are summed up in one.
void ShowNotice(std::vector<std::string> lines) {
  const size_t room = static_cast<size_t>(std::max(Console.rows - 9, 3));
  if (lines.size() > room) {
    const size_t more = lines.size() - (room - 1);
    lines.resize(room - 1);
    lines.push_back("... und" + BlankNumber(static_cast<long long>(more)) + "weitere Zeilen");
  }
  std::string text = "|";
  for (const std::string& line : lines) text += ' ' + line + '|';
  text += "| Weiter mit beliebiger Taste ...";
  int row = 0, col = 0;
  int handle = MessageBox("E X P O R T", text, row, col);
  GetKey();
  SaveScreen(handle, 0, 0, 0, 0);
}

// The packet's name below the mail base, as it lies on the disk.
std::string ShownPacketName(const ExportPacket& p) {
  const std::string base = std::string(TrimRight(Config.MessageBaseDir)) + "\\MAILBASE\\";
  std::string shown =
      p.path.size() > base.size() && UpperAscii(p.path.substr(0, base.size())) == UpperAscii(base)
          ? p.path.substr(base.size())
          : p.path;
  for (char& c : shown)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return shown;
}

// Counts journaled messages by the packet they went into.
void CountPacked(const ExportPacket& p, int n) {
  if (n <= 0) return;
  Export.exported += n;
  const std::string shown = ShownPacketName(p);
  for (auto& [name, count] : Export.packed)
    if (name == shown) {
      count += n;
      return;
    }
  Export.packed.emplace_back(shown, n);
}

// Adds a list of messages to the notice, at most kNoticeListLimit of them.
void AddListNotice(const std::string& heading, const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  Export.notices.push_back(heading);
  for (size_t i = 0; i < entries.size() && i < kNoticeListLimit; ++i)
    Export.notices.push_back("  " + entries[i]);
  if (entries.size() > kNoticeListLimit)
    Export.notices.push_back("  ... und" + BlankNumber(long(entries.size() - kNoticeListLimit)) +
                             " weitere");
}

// --- the journal ------------------------------------------------------------------

const std::string kTerminator(2, '\0');

// 64-bit FNV-1a of a journal line: the journal is held in memory as these.
uint64_t LineHash(std::string_view line) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : line) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// Calls each(line) for every line of the journal's bytes that is not empty,
// without its CR LF or LF.
template <typename Each>
void ForEachJournalLine(std::string_view bytes, Each each) {
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) each(line);
    at = end + 1;
  }
}

// The journal's lines into Export.journal, as sorted hashes.
void TakeJournalLines(const std::string& bytes) {
  ForEachJournalLine(bytes,
                     [](std::string_view line) { Export.journal.push_back(LineHash(line)); });
  std::sort(Export.journal.begin(), Export.journal.end());
}

// Reads the journal; false when it exists but cannot be read or written (a
// window has said why), and the run then ends before it writes anything.
bool LoadJournal() {
  Export.journal.clear();
  int handle = FileOpen(kKindExportJournal, kTypeJnl, kMethodRead);
  if (handle == -99) return true;
  if (handle < 1) return false;
  // A read follows a link; every batch appends, which never does.
  if (!Export.journalWritable) {
    FileClose(handle);
    int writer = FileOpen(kKindExportJournal, kTypeJnl, kMethodAppend);
    if (writer < 1) return false;
    FileClose(writer);
    Export.journalWritable = true;
    handle = FileOpen(kKindExportJournal, kTypeJnl, kMethodRead);
    if (handle < 1) return false;
  }
  std::string bytes = FileRead(handle, static_cast<size_t>(FileLength(handle)));
  FileClose(handle);
  TakeJournalLines(bytes);
  return true;
}

// Reads the journal without making it (a poll asks before any export ran);
// a journal that cannot be read counts as empty.
void ReadJournalOnly() {
  Export.journal.clear();
  int handle = FileOpen(kKindExportJournal, kTypeJnl, kMethodRead);
  if (handle < 1) return;
  std::string bytes = FileRead(handle, static_cast<size_t>(FileLength(handle)));
  FileClose(handle);
  TakeJournalLines(bytes);
}

bool InJournal(const std::string& fingerprint) {
  return std::binary_search(Export.journal.begin(), Export.journal.end(), LineHash(fingerprint));
}

// Appends the lines (each ended by CR LF) to the journal, on the disk when it
// returns if durable is set (else FlushJournal puts them there later); false
// when the journal cannot be opened.
bool AppendJournal(const std::string& lines, bool durable) {
  if (lines.empty()) return true;
  int journal = FileOpen(kKindExportJournal, kTypeJnl, kMethodAppend);
  if (journal < 1) return false;
  // A last line without its end was cut short by a kill while it was
  // written, or so left by an editor. Cut short, it is the start of one of
  // the lines that come now (the killed run's batch, entered again): the new
  // lines take its place. Else it gets its end first, so that the new lines
  // stand on lines of their own.
  std::string text;
  int64_t pos = FileTell(journal);
  if (pos > 0 && FileReadAt(journal, pos - 1, 1) != "\n") {
    const int64_t back = std::min<int64_t>(pos, 4096);
    const std::string tail = FileReadAt(journal, pos - back, static_cast<size_t>(back));
    const size_t lineEnd = tail.rfind('\n');
    const std::string torn = lineEnd == std::string::npos ? tail : tail.substr(lineEnd + 1);
    const bool whole = lineEnd != std::string::npos || back == pos;
    if (whole &&
        (lines.compare(0, torn.size(), torn) == 0 || lines.find("\n" + torn) != std::string::npos))
      pos -= static_cast<int64_t>(torn.size());
    else
      text = "\r\n";
  }
  text += lines;
  FileWriteAt(journal, pos, text);
  if (durable) {
    FileFlush(journal);
    Export.journalUnflushed = false;
  } else {
    Export.journalUnflushed = true;
  }
  FileClose(journal);
  return true;
}

// Puts the lines appended without a flush on the disk; false when the
// journal cannot be opened for it.
bool FlushJournal() {
  if (!Export.journalUnflushed) return true;
  int journal = FileOpen(kKindExportJournal, kTypeJnl, kMethodAppend);
  if (journal < 1) return false;
  FileFlush(journal);
  FileClose(journal);
  Export.journalUnflushed = false;
  return true;
}

// Ends the run early; the line tells the user why.
void StopExport(const std::string& line) {
  Export.stopped = true;
  Export.notices.push_back(line);
}

// --- pending batches ----------------------------------------------------------------

std::string PendingDir() {
  return HomeDir + "PENDING";
}

// A note in the pending directory named after the DOS path of the file it
// is about, with the extension of its kind.
std::string NotePath(const std::string& aboutPath, std::string_view extension) {
  std::string name = UpperAscii(aboutPath);
  for (char& c : name)
    if (c == '\\' || c == '/' || c == ':') c = '_';
  if (name.size() > 120) name.erase(0, name.size() - 120);
  return PendingDir() + "\\" + name + std::string(extension);
}

// The pending file of a packet.
std::string PendingPath(const std::string& packetPath) {
  return NotePath(packetPath, ".PND");
}

// The temporary name a new packet is written under before it takes its own.
std::string TempPath(const std::string& packetPath) {
  return packetPath + ".tmp";
}

std::string PacketPath(int target, const std::string& name) {
  if (Config.MailerType == 1) return name + ".QXT";
  return name + (target == kDirectTarget ? ".CUT" : ".OUT");
}

// The outbound name of a packet path (the flag's name without ".bsy").
std::string NameOfPacket(const std::string& packetPath) {
  size_t dot = packetPath.find_last_of('.');
  return dot == std::string::npos ? packetPath : packetPath.substr(0, dot);
}

// The whole file of the path ("" when it is not there or cannot be read).
std::string ReadWhole(const std::string& path, size_t exactFrom) {
  int handle = FileOpenPath(path, kMethodRead, exactFrom);
  if (handle < 1) return {};
  std::string bytes = FileRead(handle, static_cast<size_t>(FileLength(handle)));
  FileClose(handle);
  return bytes;
}

// --- packets and flags ----------------------------------------------------------------

ExportFlag* FindFlag(const std::string& path) {
  for (ExportFlag& f : Export.flags)
    if (f.path == path) return &f;
  return nullptr;
}

// The note beside the journal that names a flag this run holds: a run
// killed before it removed its flags leaves the note, and the next run
// removes the flag when it is stale, also when it has nothing to send there.
std::string FlagNotePath(const std::string& flagPath) {
  return NotePath(flagPath, ".FLG");
}

// Holds the busy flag of the outbound name; false when the user broke off the
// conflict with another program's flag, or the flag cannot be made (the run
// then ends).
bool HoldFlag(const std::string& name) {
  const std::string flagPath = name + ".bsy";
  if (FindFlag(flagPath) != nullptr) return true;
  const std::string notePath = FlagNotePath(flagPath);
  int note = FileOpenPath(notePath, kMethodCreate);
  if (note < 1) {
    StopExport("Die Datei " + notePath + " kann nicht geschrieben werden: nicht exportiert.");
    return false;
  }
  FileWrite(note, std::to_string(ProcessId()) + '\t' + flagPath + "\r\n");
  FileClose(note);
  std::string staleNote;
  int handle = FileCreateFlag(flagPath, staleNote);
  if (!staleNote.empty()) {
    PrintAt(13, 13, FixedText(staleNote, 47), kWindowAttr);
    Export.notices.push_back(staleNote);
  }
  if (handle <= 0) DeletePath(notePath);
  if (handle == kFileRefused) StopExport("Die Sperre " + flagPath + " kann nicht angelegt werden.");
  if (handle <= 0) return false;
  Export.flags.push_back({flagPath, handle});
  return true;
}

void ReleaseFlags() {
  for (ExportFlag& f : Export.flags) {
    if (f.handle > 0) FileClose(f.handle);
    // The note goes with the flag; a flag that stays keeps its note.
    if (!f.path.empty() && DeletePath(f.path, OutboundExactFrom(f.path)) == 0)
      DeletePath(FlagNotePath(f.path));
    f.path.clear();
  }
  Export.flags.clear();
}

// What a run left when it was killed with a batch on the way: the messages of
// that batch that are whole in the packet are entered into the journal, a
// torn end of the packet is cut back to its last whole message, and the
// temporary file of a new packet is removed. A pending file of a Velko that
// still runs is its own business. False when the user broke off, or the
// packet or the journal could not be opened.
bool ReconcilePending(const std::string& pendingPath) {
  const std::string bytes = ReadWhole(pendingPath, kNoExactPart);
  size_t lineEnd = bytes.find("\r\n");
  size_t tab = bytes.find('\t');
  if (lineEnd == std::string::npos || tab == std::string::npos || tab > lineEnd) {
    // Cut short while it was written: its batch never reached the packet.
    DeletePath(pendingPath);
    return true;
  }
  const int owner = std::atoi(bytes.substr(0, tab).c_str());
  if (owner != ProcessId() && ProcessAlive(owner)) return true;
  const std::string packetPath = bytes.substr(tab + 1, lineEnd - tab - 1);
  const size_t exactFrom = OutboundExactFrom(packetPath);
  if (!HoldFlag(NameOfPacket(packetPath))) return false;

  std::vector<int64_t> ends;
  if (PathExists(packetPath, exactFrom)) {
    int handle = FileOpenPath(packetPath, kMethodUpdate, exactFrom);
    if (handle < 1) return false;
    const std::string packet = FileRead(handle, static_cast<size_t>(FileLength(handle)));
    if (packet.size() >= kPacketHeaderSize + 2u) {
      const size_t end = WalkPackedMessages(packet, kPacketHeaderSize, &ends);
      if (end + 2 != packet.size() || packet.compare(end, 2, kTerminator) != 0) {
        FileWriteAt(handle, static_cast<int64_t>(end), kTerminator);
        if (int code = TruncateHandle(handle, static_cast<int64_t>(end) + 2))
          Fatal("FEHLER: Schreibfehler in " + packetPath + " (Code:" + NumberText(code) + "'" +
                ErrorText(code) + "')");
        FileFlush(handle);
      }
    }
    FileClose(handle);
  }
  std::string lines;
  for (size_t at = lineEnd + 2; at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;  // cut short: its message was never written
    std::string_view line = std::string_view(bytes).substr(at, end - at);
    at = end + 2;
    size_t t = line.find('\t');
    if (t == std::string_view::npos) continue;
    const int64_t messageEnd = std::atoll(std::string(line.substr(0, t)).c_str());
    const std::string fingerprint(line.substr(t + 1));
    if (std::binary_search(ends.begin(), ends.end(), messageEnd) && !InJournal(fingerprint))
      lines += fingerprint + "\r\n";
  }
  if (!AppendJournal(lines, true)) {
    StopExport("Das Exportjournal kann nicht geschrieben werden: nicht exportiert.");
    return false;
  }
  const std::string temp = TempPath(packetPath);
  if (PathExists(temp, OutboundExactFrom(temp))) DeletePath(temp, OutboundExactFrom(temp));
  DeletePath(pendingPath);
  return true;
}

// The note of a flag that a killed run left: the flag goes when it is stale.
void ClearLeftFlag(const std::string& notePath) {
  const std::string bytes = ReadWhole(notePath, kNoExactPart);
  const size_t tab = bytes.find('\t'), end = bytes.find("\r\n");
  if (tab != std::string::npos && end != std::string::npos && tab < end) {
    const int owner = std::atoi(bytes.substr(0, tab).c_str());
    if (owner != ProcessId() && ProcessAlive(owner)) return;  // that Velko holds it now
    const std::string flagPath = bytes.substr(tab + 1, end - tab - 1);
    if (FindFlag(flagPath) != nullptr) return;  // this run holds it now
    std::string note;
    RemoveStaleFlag(flagPath, note);
    if (!note.empty()) {
      PrintAt(13, 13, FixedText(note, 47), kWindowAttr);
      Export.notices.push_back(note);
    }
  }
  DeletePath(notePath);
}

// Everything a killed run left behind is settled before the run looks at its
// first message, wherever this run routes that message: first its batches
// (under their flags, so that no mailer sees a torn packet meanwhile), then
// the flags it held.
void ReconcileLeftovers() {
  std::vector<std::string> names;
  ListFiles(PendingDir(), names);
  for (const char* kind : {".PND", ".FLG"})
    for (const std::string& n : names) {
      if (Export.stopped) return;
      if (n.size() <= 4 || UpperAscii(n.substr(n.size() - 4)) != kind) continue;
      const std::string path = PendingDir() + "\\" + n;
      if (kind[1] == 'P')
        ReconcilePending(path);
      else
        ClearLeftFlag(path);
    }
}

// Whether an existing direct packet at the name has the header this message
// needs (a missing or empty one always fits).
bool DirectPacketFits(const std::string& name) {
  std::string path = name + ".cut";
  const size_t exactFrom = OutboundExactFrom(path);
  if (!PathExists(path, exactFrom)) return true;
  int handle = 0;
  if (OpenPath(path, FileMode::Read, false, handle, exactFrom) != 0)
    return true;  // FileOpen will tell
  std::string header;
  int64_t length = 0;
  LengthHandle(handle, length);
  ReadHandle(handle, kPacketHeaderSize, header);
  CloseHandle(handle);
  if (length == 0) return true;
  return length >= kPacketHeaderSize + 2 && PacketHeaderMatches(kDirectTarget, header);
}

bool Blocked(const std::string& key) {
  return std::find(Export.blockedNames.begin(), Export.blockedNames.end(), key) !=
         Export.blockedNames.end();
}

void CutBack(int handle, const std::string& path, int64_t end) {
  FileWriteAt(handle, end, kTerminator);
  if (int code = TruncateHandle(handle, end + 2))
    Fatal("FEHLER: Schreibfehler in " + path + " (Code:" + NumberText(code) + "'" +
          ErrorText(code) + "')");
  FileFlush(handle);
}

// The first line of a packet's pending file: who writes, and into which packet.
std::string PendingHead(const ExportPacket& p) {
  return std::to_string(ProcessId()) + '\t' + p.path + "\r\n";
}

// Puts the text into the packet's pending file, on the disk before it
// returns when durable is set: made anew with it, or with append set behind
// what it holds; false, with the run ended, when it cannot be written.
bool WritePending(ExportPacket& p, const std::string& text, bool durable, bool append) {
  const std::string pendingPath = PendingPath(p.path);
  int pending = FileOpenPath(pendingPath, append ? kMethodAppend : kMethodCreate);
  if (pending < 1) {
    StopExport("Die Datei " + pendingPath + " kann nicht geschrieben werden: nicht exportiert.");
    return false;
  }
  p.pendingMade = true;
  FileWrite(pending, text);
  if (durable) FileFlush(pending);
  FileClose(pending);
  return true;
}

// Reads the file back from the offset from (where a packed message begins) to
// its end, a piece at a time, and walks its packed messages: the end of each
// whole one goes into ends. closed learns whether a terminator right behind
// the last whole message ends the file.
void ReadBackMessages(int handle, int64_t from, std::vector<int64_t>& ends, bool& closed) {
  constexpr size_t kPiece = 256 << 10;
  int64_t length = FileLength(handle);
  std::string held;       // read and not yet walked past
  int64_t heldAt = from;  // where held begins in the file
  int64_t readTo = from;
  for (;;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kPiece, length - readTo));
    if (want > 0) {
      const std::string piece = FileReadAt(handle, readTo, want);
      held += piece;
      readTo += static_cast<int64_t>(piece.size());
      if (piece.size() < want) length = readTo;  // the file is shorter by now
    }
    const size_t first = ends.size();
    const size_t walked = WalkPackedMessages(held, 0, &ends);
    for (size_t i = first; i < ends.size(); ++i) ends[i] += heldAt;
    if (readTo >= length) {
      closed = held.size() == walked + 2 && held.compare(walked, 2, kTerminator) == 0;
      return;
    }
    // A message cut short by the piece's end is walked again with the next.
    held.erase(0, walked);
    heldAt += static_cast<int64_t>(walked);
  }
}

// Settles the batch on the way in the packet: flushed, read back, then
// entered into the journal (without a flush of its own: the pending file
// names these messages until FlushJournal has put their lines on the disk).
// What does not read back as written is cut off again and ends the run. A new
// packet takes its own name with its first batch settled.
void SettleBatch(ExportPacket& p) {
  if (p.stage != kBatchWriting) return;
  const bool fresh = p.tempHandle > 0;
  const std::string temp = TempPath(p.path);
  const int handle = fresh ? p.tempHandle : p.handle;
  FileFlush(handle);

  // Read back what reached the file: each message must end where it was
  // meant to, and the terminator must close the file.
  std::vector<int64_t> ends;
  ends.reserve(p.onTheWay.size());
  bool closed = false;
  ReadBackMessages(handle, p.written, ends, closed);
  size_t good = 0;
  while (good < p.onTheWay.size() && good < ends.size() && ends[good] == p.onTheWay[good].end)
    ++good;
  const bool whole = good == p.onTheWay.size() && ends.size() == good && closed;
  const int64_t goodEnd = good == 0 ? p.written : p.onTheWay[good - 1].end;
  if (!whole) {
    CutBack(handle, fresh ? temp : p.path, goodEnd);
    p.onTheWay.resize(good);
    StopExport("Paket " + p.path + " las sich nicht wie geschrieben: Export abgebrochen.");
  }
  if (fresh) {
    if (p.onTheWay.empty()) {
      FileClose(p.tempHandle);
      DeletePath(temp, p.exactFrom);
    } else if (int code = RenamePath(temp, p.path, p.exactFrom)) {
      FileClose(p.tempHandle);
      DeletePath(temp, p.exactFrom);
      p.onTheWay.clear();
      StopExport("Paket " + p.path + " kann nicht angelegt werden (Code:" + NumberText(code) + "'" +
                 ErrorText(code) + "'): nicht exportiert.");
    } else {
      p.handle = p.tempHandle;
    }
    p.tempHandle = 0;
  }

  p.stage = kBatchJournaling;
  std::string lines;
  for (const PendingMessage& m : p.onTheWay) lines += m.line + "\r\n";
  if (!AppendJournal(lines, false)) {
    // The pending file stays: the next run enters these messages.
    p.stage = kBatchIdle;
    p.keepPending = true;
    p.onTheWay.clear();
    StopExport("Das Exportjournal kann nicht geschrieben werden: Export abgebrochen.");
    return;
  }
  CountPacked(p, static_cast<int>(p.onTheWay.size()));
  p.stage = kBatchIdle;
  if (p.handle > 0) p.written = goodEnd;
  p.onTheWay.clear();
}

// Writes the batch of the packet: the batch before it settled first, then
// this one named in the pending file, written into the packet (a new one
// under its temporary name) and handed to the disk, to be settled when the
// next batch comes or the run ends.
void WriteBatch(ExportPacket& p) {
  SettleBatch(p);
  if (p.messages.empty() || Export.stopped) {
    p.pending.clear();
    p.messages.clear();
    return;
  }
  // The first batch makes the pending file with its head, every later one
  // adds its messages behind those of the batches before.
  const bool append = p.pendingMade;
  std::string record = append ? std::string() : PendingHead(p);
  for (const PendingMessage& m : p.messages)
    record += std::to_string(m.end) + '\t' + m.line + "\r\n";
  if (!WritePending(p, record, true, append)) return;

  const bool fresh = p.handle == 0;
  const std::string temp = TempPath(p.path);
  int handle = p.handle;
  p.stage = kBatchWriting;
  if (fresh) {
    p.tempHandle = FileOpenPath(temp, kMethodUpdate, p.exactFrom);
    if (p.tempHandle < 1) {
      p.tempHandle = 0;
      p.stage = kBatchIdle;
      // Nothing of it reached a packet: a fresh packet's pending file names
      // this batch alone.
      WritePending(p, PendingHead(p), false, false);
      StopExport("Paket " + p.path + " kann nicht angelegt werden: nicht exportiert.");
      return;
    }
    handle = p.tempHandle;
    if (int code = TruncateHandle(handle, 0))
      Fatal("FEHLER: Schreibfehler in " + temp + " (Code:" + NumberText(code) + "'" +
            ErrorText(code) + "')");
    FileWriteAt(handle, 0, p.header);
  }
  // The messages and the new terminator in one write.
  p.pending += kTerminator;
  FileWriteAt(handle, p.written, p.pending);
  const int64_t end = p.written + static_cast<int64_t>(p.pending.size());
  if (!fresh && FileLength(handle) > end) CutBack(handle, p.path, end - 2);
  StartFlushHandle(handle);
  p.onTheWay.swap(p.messages);
  p.messages.clear();
  p.pending.clear();
}

// Adds the message in hand (Packet.message) to the packet's batch, and
// writes the batch when it is full.
void AppendToBatch(ExportPacket& p, int target, const std::string& fingerprint) {
  p.pending += BuildMessageHeader(target);
  p.pending += PackedNames(Packet.message);
  p.pending += Packet.message.text;
  // The batch follows the one on the way, which takes its place once settled.
  const int64_t start = p.onTheWay.empty() ? p.written : p.onTheWay.back().end;
  p.messages.push_back({start + static_cast<int64_t>(p.pending.size()), fingerprint});
  if (p.pending.size() >= ExportLimits.batchBytes ||
      p.messages.size() >= ExportLimits.batchMessages)
    WriteBatch(p);
}

// Appends the message in hand (Packet.message) to the packet of the target.
void WriteToPacket(int target, const std::string& fingerprint) {
  ExportPacket* packet = nullptr;
  // An uplink's packet is the same for every message of the run: once it is
  // in hand, its name is not made again.
  if (target != kDirectTarget)
    for (ExportPacket& p : Export.packets)
      if (p.target == target) packet = &p;
  if (packet != nullptr) {
    AppendToBatch(*packet, target, fingerprint);
    return;
  }
  int zone = 0, net = 0, node = 0, point = 0;
  PacketAddress(target, zone, net, node, point);
  std::string name;
  if (OutboundResult refused = MakeOutboundName(zone, net, node, point, name);
      refused != kOutboundOk) {
    std::string line = OutboundRefusalLine(refused, zone, net, node, point);
    if (line.rfind("FEHLER: ", 0) == 0) line.erase(0, 8);
    Export.notices.push_back(line + " Nicht exportiert: " + MessageLabel(Packet.message));
    return;
  }
  const std::string key = std::to_string(target) + ":" + name;
  if (Blocked(key)) return;

  for (ExportPacket& p : Export.packets)
    if (p.target == target && p.name == name) packet = &p;

  if (packet == nullptr) {
    if (!HoldFlag(name)) {
      if (Export.stopped) return;
      Export.blockedNames.push_back(key);
      Export.notices.push_back("Paket " + name + " ist belegt: nicht exportiert.");
      return;
    }
    if (target == kDirectTarget && !DirectPacketFits(name)) {
      Export.notices.push_back(
          "Direktpaket " + name +
          " hat einen anderen Kopf. Nicht exportiert: " + MessageLabel(Packet.message));
      return;
    }
    ExportPacket p;
    p.target = target;
    p.name = name;
    p.path = PacketPath(target, name);
    p.exactFrom = OutboundExactFrom(p.path);
    // A batch of a run killed while this one waited for the flag.
    const std::string pendingPath = PendingPath(p.path);
    if (PathExists(pendingPath) && !ReconcilePending(pendingPath)) {
      if (!Export.stopped) {
        Export.blockedNames.push_back(key);
        Export.notices.push_back("Paket " + name + " ist belegt: nicht exportiert.");
      }
      return;
    }
    // A packet that is there is extended in place; whatever else lies at its
    // name (a link, a directory) is refused by the open, with its window.
    int probe = 0;
    const int there = OpenPath(p.path, FileMode::UpdateExisting, false, probe, p.exactFrom);
    if (there == 0) CloseHandle(probe);
    if (there != kErrFileNotFound) {
      p.handle = FileOpen(target, kTypePacket, kMethodUpdate);
      if (p.handle <= 0) {
        if (p.handle == kFileRefused) {
          StopExport("Paket " + p.path + " kann nicht geschrieben werden: Export abgebrochen.");
          return;
        }
        Export.blockedNames.push_back(key);
        Export.notices.push_back("Paket " + name + " ist belegt: nicht exportiert.");
        return;
      }
      p.written = FileTell(p.handle);
    } else {
      p.header = BuildPacketHeader(target);
      p.written = kPacketHeaderSize;
    }
    // The batch grows in place up to its limit, without being moved on the way.
    p.pending.reserve(ExportLimits.batchBytes + (64 << 10));
    Export.packets.push_back(std::move(p));
    packet = &Export.packets.back();
    // Another Velko may have packed and journaled these messages while this
    // run waited for the packet: with the packet held, the journal is read
    // again, and what it names now is not packed a second time.
    if (!LoadJournal()) {
      StopExport("Das Exportjournal kann nicht gelesen werden: Export abgebrochen.");
      return;
    }
    if (InJournal(fingerprint)) {
      ++Export.skippedJournal;
      return;
    }
  } else if (target == kDirectTarget) {
    // Another sender address needs another header: the packet stays as it is.
    std::string header =
        packet->handle > 0 ? FileReadAt(packet->handle, 0, kPacketHeaderSize) : packet->header;
    if (!PacketHeaderMatches(kDirectTarget, header)) {
      Export.notices.push_back(
          "Direktpaket " + name +
          " hat einen anderen Kopf. Nicht exportiert: " + MessageLabel(Packet.message));
      return;
    }
  }
  AppendToBatch(*packet, target, fingerprint);
}

// Every batch written and settled (also the ones on the way of a run that
// stopped), the journal on the disk, then the pending files removed, the
// packets closed and the flags removed.
void FinishPackets() {
  for (ExportPacket& p : Export.packets)
    if (!Export.stopped) WriteBatch(p);
  for (ExportPacket& p : Export.packets) SettleBatch(p);
  // While the journal's last lines may not be on the disk, the pending files
  // name their messages: they stay for the next run when the flush fails.
  const bool journaled = FlushJournal();
  if (!journaled)
    StopExport("Das Exportjournal kann nicht geschrieben werden: Export abgebrochen.");
  for (ExportPacket& p : Export.packets) {
    if (p.handle > 0) FileClose(p.handle);
    if (p.pendingMade && !p.keepPending && journaled) DeletePath(PendingPath(p.path));
  }
  Export.packets.clear();
  ReleaseFlags();
}

// After a fatal end: a batch on the way in its packet is cut off again (its
// messages wait for the next run, which finds the pending file of a batch
// that was being journaled); messages of batches not yet written simply wait.
// The pending files go once the journal is on the disk, else they stay for
// the next run. Every file is closed and every flag removed, whatever fails
// on the way.
void AbandonPackets() {
  bool cut = true;  // every batch on the way is cut off again
  for (ExportPacket& p : Export.packets) {
    try {
      if (p.stage == kBatchWriting) {
        if (p.tempHandle > 0) {
          FileClose(p.tempHandle);
          DeletePath(TempPath(p.path), p.exactFrom);
        } else if (p.handle > 0) {
          CutBack(p.handle, p.path, p.written);
        }
        p.stage = kBatchIdle;
      }
    } catch (...) {
      cut = false;
    }
  }
  // The pending files name the messages of the journal's last lines until
  // those are on the disk.
  bool journaled = false;
  try {
    journaled = cut && FlushJournal();
  } catch (...) {
  }
  for (ExportPacket& p : Export.packets) {
    try {
      if (journaled && p.pendingMade && p.stage != kBatchJournaling && !p.keepPending)
        DeletePath(PendingPath(p.path));
    } catch (...) {
    }
    for (int* h : {&p.handle, &p.tempHandle}) {
      try {
        if (*h > 0) FileClose(*h);
      } catch (...) {
      }
      if (*h > 0) CloseHandle(*h);
      *h = 0;
    }
  }
  Export.packets.clear();
  for (ExportFlag& f : Export.flags) {
    if (f.handle > 0) CloseHandle(f.handle);
    f.handle = 0;
    if (!f.path.empty() && DeletePath(f.path, OutboundExactFrom(f.path)) == 0)
      DeletePath(FlagNotePath(f.path));
  }
  Export.flags.clear();
}

// --- windows ---------------------------------------------------------------------------

void OpenRouteWindow() {
  Export.routeWindow = SaveScreen(0, 19, 2, 24, 78);
  DrawFrame(19, 2, 23, 76, "INTRACT", kRouteAttr, true);
}

std::string Head(std::string text, size_t n) {
  text.resize(std::min(text.size(), n));
  return text;
}

// The address a message is routed by: a netmail's recipient, an echomail's
// area address.
void RouteAddress(const MessageRecord& m, int16_t& zone, int16_t& net, int16_t& node,
                  int16_t& point) {
  if (CurrentArea == 1) {
    zone = m.destZone, net = m.destNet, node = m.destNode, point = m.destPoint;
  } else {
    zone = AreaInfo.pZone, net = AreaInfo.pNet, node = AreaInfo.pNode, point = AreaInfo.pPoint;
  }
}

// Shows the routed message and its route and waits for a key; the LinkId.
int RouteDisplay(const MessageRecord& m) {
  const bool netmail = CurrentArea == 1;
  int16_t zone = 0, net = 0, node = 0, point = 0;
  RouteAddress(m, zone, net, node, point);
  std::string sender;
  std::string suffix;
  if (netmail) {
    sender = FormatAddress(m.fromZone, m.fromNet, m.fromNode, m.fromPoint);
    suffix = " (" + FormatAddress(zone, net, node, point) + ")";
  } else {
    sender = FormatAddress(zone, net, node, point);
  }
  const std::string routeAddress = FormatAddress(zone, net, node, point);
  SetColor(kRouteAttr);
  PrintAt(20, 4,
          Head(std::string(TrimRight(m.from)) + " (" + sender + ") -> " +
                   std::string(TrimRight(m.to)) + suffix + Repeat(' ', 65),
               71));
  PrintAt(21, 4,
          Head(std::string(TrimRight(AreaInfo.name)) + ": " + FixedText(m.subject, 68) +
                   Repeat(' ', 72),
               72));
  // Blanks up to the frame's right border, which stays.
  PrintAt(22, 4, "Route ..." + Repeat(' ', 75 - 4 + 1 - 9));
  int16_t target = ChooseUplink(zone, net, node, point).target;
  if (target == -1) Fatal("FEHLER: Kein passender Uplink gefunden!: end 1");
  const LinkRecord& link = Config.Links[static_cast<size_t>(FindLink(target) - 1)];
  PrintAt(22, 10,
          Head("(" + routeAddress + ") -> " + FixedText(link.SystemName, 32) + Repeat(' ', 20), 61),
          kRouteAttr);
  PrintAt(22, 68, "<Taste>", kKeyAttr);
  GetKey();
  PrintAt(22, 68, Repeat(' ', 7), kRouteAttr);
  ConsoleNewLine();
  SetColor(kWindowAttr);
  return target;
}

// --- one message ------------------------------------------------------------------

// The tear and origin lines the export adds to every message of the area
// below, with the end mark; made again only when the area or its origin
// text changed.
const std::string& AddedLines() {
  if (Export.addedLinesArea != CurrentArea || Export.addedLinesOrigin != AreaInfo.origin) {
    Export.addedLines = TearLine() + OriginLine() + kEndMark;
    Export.addedLinesArea = CurrentArea;
    Export.addedLinesOrigin = AreaInfo.origin;
  }
  return Export.addedLines;
}

// One message waiting in the area below: its body as stored, ended with the
// lines the export adds, goes with its header into the packet of its route.
void ExportMessage(MessageRecord& message) {
  const std::string_view added = AddedLines();
  const std::string body = EndBody(LoadBody(message), added.substr(0, added.size() - 1));
  std::string fingerprint = MessageFingerprint(message, body);
  if (InJournal(fingerprint)) {
    ++Export.skippedJournal;
    return;
  }
  if (Export.routeWindow == 0 && Config.LinkCount > 1) OpenRouteWindow();

  int target = 0;
  // The companion's own mailer has no direct packets: its crash mail goes
  // through the uplink like all other mail.
  if (CurrentArea == 1 && message.crsh && Config.MailerType != 1)
    target = kDirectTarget;
  else if (Export.routeWindow != 0)
    target = RouteDisplay(message);
  else {
    // One link: every message leaves through it (ChooseUplink asks no table).
    int16_t zone = 0, net = 0, node = 0, point = 0;
    RouteAddress(message, zone, net, node, point);
    target = ChooseUplink(zone, net, node, point).target;
  }

  PacketMessage packed;
  packed.netmail = CurrentArea == 1;
  packed.from = message.from;
  packed.to = message.to;
  packed.subject = message.subject;
  packed.fromZone = message.fromZone, packed.fromNet = message.fromNet;
  packed.fromNode = message.fromNode, packed.fromPoint = message.fromPoint;
  packed.destZone = message.destZone, packed.destNet = message.destNet;
  packed.destNode = message.destNode, packed.destPoint = message.destPoint;
  packed.text = AddControlLines(message, body);
  if (EndsWith(body, CutNoteText())) Export.cutMessages.push_back(MessageLabel(packed));
  Packet.message = std::move(packed);
  WriteToPacket(target, fingerprint);
}

// Whether the area's name can stand in an AREA line as the boss's area list
// holds a tag: printable ASCII without blanks, and no "!".
bool ValidEchoTag(std::string_view name) {
  std::string_view tag = EchoTag(name);
  if (tag.empty()) return false;
  for (char c : tag)
    if (c <= ' ' || c > '~' || c == '!') return false;
  return true;
}

// A name as a notice may show it: control bytes as "?".
std::string Shown(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<uint8_t>(c) < ' ' || c == '\x7f') c = '?';
  return out;
}

// The message number as the template "########" shows it, right-aligned in
// eight places, without the template's general machinery for every message.
std::string RightAligned8(int32_t w) {
  std::string text = std::to_string(w);
  if (text.size() < 8) text.insert(0, 8 - text.size(), ' ');
  return text;
}

// The terminal follows the run about 30 times a second: often enough to
// watch the bars move, rarely enough that writing the screen costs nothing
// beside the export itself. The status clock goes on as in every wait.
void ShowProgress() {
  const long long now = ClockMillis();
  if (now >= Export.lastShown && now - Export.lastShown < 33) return;
  Export.lastShown = now;
  TickService();
  ConsoleRefresh();
}

// The messages of one area, each read into the header record in turn.
void ExportArea(int32_t area, const std::string& areaName, MessageRecord& message) {
  CurrentArea = area;
  if (!OpenArea()) {
    WarningBox("Die Area " + std::string(TrimRight(areaName)) +
               " wird beim Export übersprungen:"_cp + "|" + MsgBase.failure);
    return;
  }
  LoadArea(CurrentUser);
  if (area != 1 && !ValidEchoTag(AreaInfo.name)) {
    // Such a name would break the packed message apart at the boss: the
    // area's mail waits until the name is mended.
    Export.notices.push_back("Area \"" + Shown(EchoTag(AreaInfo.name)) + "\" (Satz" +
                             BlankNumber(area) + ") hat keinen gültigen Echo-Namen:"_cp);
    Export.notices.push_back("  ihre Nachrichten warten, bis er berichtigt ist.");
    return;
  }
  Export.lastMessageBar = -1;
  const int32_t count = MessageCount();
  for (int32_t w = 1; w <= count && !Export.stopped; ++w) {
    PrintAt(15, 24, RightAligned8(w), kWindowAttr);
    ReadMessage(w, message);
    int u = Nearest(w, 55, count);
    if (u != Export.lastMessageBar) {
      PrintAt(15, 33, BarText(u), kWindowAttr);
      Export.lastMessageBar = u;
    }
    ShowProgress();
    const MessageRecord& m = message;
    if (!WaitsForExport(m.qmsg, m.sent, m.attributes, m.deleted)) continue;
    ExportMessage(message);
  }
  PrintAt(15, 33, Repeat(' ', 28), kWindowAttr);
}

void ExportAreas(MessageRecord& message) {
  const int32_t records = AreabaseTable.recordCount;
  for (int32_t r = 0; r < records && !Export.stopped; ++r) {
    if (r == 1) continue;  // the clip-mail area is never exported
    int v = Nearest(r, 19, records);
    if (v != Export.lastAreaBar) {
      PrintAt(12, 49, BarText(v + 1), kWindowAttr);
      Export.lastAreaBar = v;
    }
    std::string record = ReadAreaRecord(r + 1);
    if (!AreaMarkedForExport(r + 1, record)) continue;
    std::string areaName = FieldText(AreabaseTable, record, "AREANAME");
    PrintAt(14, 21, FixedText(areaName, 35), kWindowAttr);
    ConsoleNewLine();
    ExportArea(r + 1, areaName, message);
  }
}

}  // namespace

std::string ExportPacketFile(int target, std::string& refusal) {
  refusal.clear();
  int zone = 0, net = 0, node = 0, point = 0;
  PacketAddress(target, zone, net, node, point);
  std::string name;
  if (OutboundResult refused = MakeOutboundName(zone, net, node, point, name);
      refused != kOutboundOk) {
    refusal = OutboundRefusalLine(refused, zone, net, node, point);
    return "";
  }
  ExportPacket p;
  p.path = PacketPath(target, name);
  return ShownPacketName(p);
}

bool AreaMarkedForExport(int32_t area, std::string_view areaRecord) {
  if (area == 2 || RecordDeleted(areaRecord)) return false;
  std::string mark = FieldText(AreabaseTable, areaRecord, "TOEXPORT");
  return !mark.empty() && (mark[0] == 'T' || mark[0] == 't');
}

bool WaitsForExport(bool qmsg, bool sent, uint16_t attributes, bool deleted) {
  return qmsg && (attributes & 8) == 0 && !sent && !deleted;
}

std::string JournalAreaField(std::string_view areaName, int32_t area) {
  std::string field;
  AppendJournalField(field, areaName);
  if (field.empty()) field = "#" + std::to_string(area);
  return field;
}

bool JournalLinesByArea(std::vector<std::pair<std::string, int32_t>>& counts) {
  counts.clear();
  int handle = FileOpen(kKindExportJournal, kTypeJnl, kMethodRead);
  if (handle == -99) return true;
  if (handle < 1) return false;
  const std::string bytes = FileRead(handle, static_cast<size_t>(FileLength(handle)));
  FileClose(handle);
  std::vector<std::string> names;
  ForEachJournalLine(
      bytes, [&](std::string_view line) { names.emplace_back(line.substr(0, line.find('\t'))); });
  std::sort(names.begin(), names.end());
  for (size_t i = 0; i < names.size();) {
    size_t j = i;
    while (j < names.size() && names[j] == names[i]) ++j;
    counts.emplace_back(names[i], static_cast<int32_t>(j - i));
    i = j;
  }
  return true;
}

std::string MessageFingerprint(const MessageRecord& message, std::string_view body) {
  // The lines the export adds itself do not belong to what the author wrote.
  const std::string& added = AddedLines();
  if (EndsWith(body, added))
    body.remove_suffix(added.size());
  else if (!body.empty() && body.back() == kEndMark)
    body.remove_suffix(1);
  std::string line = JournalAreaField(AreaInfo.name, CurrentArea);
  line.reserve(192);
  line += '\t';
  AppendJournalField(line, message.from);
  line += '\t';
  AppendJournalField(line, message.to);
  line += '\t';
  AppendJournalField(line, message.subject);
  line += '\t';
  AppendJournalField(line, message.writeDate);
  line += ' ';
  AppendJournalField(line, message.writeTime);
  line += '\t';
  // The checksum in eight capital hexadecimal digits.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const uint32_t crc = Crc32(body);
  for (int shift = 28; shift >= 0; shift -= 4) line += kDigits[(crc >> shift) & 0xF];
  return line;
}

std::string AddControlLines(const MessageRecord& m, std::string_view body) {
  if (!body.empty() && body.back() == kEndMark) body.remove_suffix(1);
  const bool zero = std::memchr(body.data(), '\0', body.size()) != nullptr;
  // Any byte above 127: eight bytes at a time.
  bool high = false;
  size_t at = 0;
  for (uint64_t w = 0; !high && at + 8 <= body.size(); at += 8) {
    std::memcpy(&w, body.data() + at, 8);
    high = (w & 0x8080808080808080u) != 0;
  }
  for (; !high && at < body.size(); ++at) high = static_cast<uint8_t>(body[at]) >= 128;
  const bool netmail = CurrentArea == 1;
  std::string text;
  text.reserve(body.size() + 256);
  if (netmail) {
    text += std::string(1, kCtrlA) + "INTL " +
            DropZeroPoint(FormatAddress(m.destZone, m.destNet, m.destNode, 0)) + " " +
            DropZeroPoint(FormatAddress(m.fromZone, m.fromNet, m.fromNode, 0)) + kCR;
    if (m.fromPoint != 0) text += std::string(1, kCtrlA) + "FMPT" + BlankNumber(m.fromPoint) + kCR;
    if (m.destPoint != 0) text += std::string(1, kCtrlA) + "TOPT" + BlankNumber(m.destPoint) + kCR;
    text += std::string(1, kCtrlA) + "PID: Velko! v" + std::string(kVersion) + kCR;
  } else {
    text += "AREA:" + std::string(TrimRight(AreaInfo.name)) + kCR;
  }
  // A text that carries its own MSGID or CHRS line keeps it alone.
  if (high && body.find("\x01"
                        "CHRS:") == std::string_view::npos)
    text += std::string(1, kCtrlA) + "CHRS: IBMPC 2" + kCR;
  if (body.find("\x01MSGID:") == std::string_view::npos) {
    std::string address =
        netmail ? FormatAddress(m.fromZone, m.fromNet, m.fromNode, m.fromPoint)
                : FormatAddress(AreaInfo.pZone, AreaInfo.pNet, AreaInfo.pNode, AreaInfo.pPoint);
    text += std::string(1, kCtrlA) + "MSGID: " + address + " " + MsgIdSerial() + kCR;
  }
  const size_t bodyAt = text.size();
  text += body;
  // A zero byte would end the message inside the packet.
  if (zero) std::replace(text.begin() + static_cast<long>(bodyAt), text.end(), '\0', ' ');
  if (!netmail) {
    std::string netNode = BlankNumber(AreaInfo.pNet) + "/" + std::to_string(AreaInfo.pNode);
    text += "SEEN-BY:" + netNode + kCR + kCtrlA + "PATH:" + netNode + kCR;
  }
  text += '\0';
  return text;
}

void ExportMessages() {
  Export = ExportRecord{};
  if (Config.LinkCount <= 0 || Config.Links.empty()) {
    Export.notices.push_back("Es ist kein Uplink eingetragen: es wird nichts exportiert.");
    ShowNotice(Export.notices);
    return;
  }
  // What the reader had in hand comes back as it was.
  Export.savedArea = CurrentArea;
  const int32_t openArea = MsgBase.area;
  const CurrentAreaData savedInfo = AreaInfo;
  // Each message is read into this record in turn. Netmail fields that an
  // echomail table lacks keep the values of the message read before (at
  // first those of the reader's message), as the packets always had them.
  MessageRecord message = CurrentMsg;

  Export.exportWindow = SaveScreen(0, 12, 11, 17, 63);
  DrawFrame(12, 11, 16, 61, "Velko! EXPORT", kWindowAttr, true);
  PrintAt(14, 13, "BEREICH   :", kWindowAttr);
  PrintAt(15, 13, "Nachricht :", kWindowAttr);
  PrintAt(12, 48, "╡          ╞"_cp, kWindowAttr);

  AreaFilesOpened opened;
  // The run reads every table and memo file front to back.
  FileReadAheadOn(true);
  try {
    if (!LoadJournal()) {
      StopExport("Das Exportjournal kann nicht gelesen werden: es wird nichts exportiert.");
    } else {
      ReconcileLeftovers();
      if (!Export.stopped) LoadJournal();
    }
    opened = OpenAreaFiles();
    if (!Export.stopped) ExportAreas(message);
    FinishPackets();
  } catch (...) {
    FileReadAheadOn(false);
    AbandonPackets();
    throw;
  }
  FileReadAheadOn(false);
  CloseAreaFiles(opened);

  CurrentArea = openArea != 0 ? openArea : Export.savedArea;
  if (openArea != 0) {
    if (!OpenArea()) WarningBox(MsgBase.failure);
  } else {
    CloseArea();
  }
  CurrentArea = Export.savedArea;
  AreaInfo = savedInfo;
  MsgBase.body.clear();
  MsgBase.bodyState = kBodyNotLoaded;

  SaveScreen(Export.exportWindow, 0, 0, 0, 0);
  Export.exportWindow = 0;
  if (Export.routeWindow != 0) {
    SaveScreen(Export.routeWindow, 0, 0, 0, 0);
    Export.routeWindow = 0;
  }

  std::vector<std::string> extra;
  if (Export.skippedJournal > 0) {
    extra.push_back(BlankNumber(Export.skippedJournal).substr(1) +
                    " Nachricht(en) stehen schon im Exportjournal");
    extra.push_back("  und wurden nicht erneut gesendet.");
  }
  Export.notices.insert(Export.notices.begin(), extra.begin(), extra.end());
  AddListNotice("Auf 17000 Bytes gekürzt exportiert:"_cp, Export.cutMessages);

  // A word after every run: what went into which packet, then the notices.
  std::vector<std::string> summary;
  if (Export.exported == 0) {
    summary.push_back("Es wurde keine Nachricht exportiert.");
  } else {
    summary.push_back(BlankNumber(Export.exported).substr(1) + " Nachricht(en) exportiert:");
    for (const auto& [name, count] : Export.packed)
      summary.push_back("  " + name + ":" + BlankNumber(count));
  }
  summary.insert(summary.end(), Export.notices.begin(), Export.notices.end());
  Beep(0);  // the run is over
  ShowNotice(summary);
}

void ExportMail() {
  ExportMessages();
}

int CountWaitingMessages() {
  Export = ExportRecord{};
  if (Config.LinkCount <= 0 || Config.Links.empty()) return 0;
  const int32_t savedArea = CurrentArea;
  const int32_t openArea = MsgBase.area;
  const CurrentAreaData savedInfo = AreaInfo;
  const int32_t savedMessage = CurrentMessage;
  const MessageRecord savedMsg = CurrentMsg;
  int waiting = 0;
  ReadJournalOnly();
  AreaFilesOpened opened = OpenAreaFiles();
  const int32_t records = AreabaseTable.recordCount;
  // The same areas and messages as the export walks, less those that the
  // journal names as sent already.
  for (int32_t r = 0; r < records; ++r) {
    if (!AreaMarkedForExport(r + 1, ReadAreaRecord(r + 1))) continue;
    CurrentArea = r + 1;
    if (!OpenArea()) continue;
    LoadArea(CurrentUser);
    if (CurrentArea != 1 && !ValidEchoTag(AreaInfo.name)) continue;
    const int32_t count = MessageCount();
    const std::string_view added = AddedLines();
    MessageRecord m;
    for (int32_t w = 1; w <= count; ++w) {
      ReadMessage(w, m);
      if (!WaitsForExport(m.qmsg, m.sent, m.attributes, m.deleted)) continue;
      const std::string body = EndBody(LoadBody(m), added.substr(0, added.size() - 1));
      if (!InJournal(MessageFingerprint(m, body))) ++waiting;
    }
  }
  CloseAreaFiles(opened);
  CurrentArea = openArea != 0 ? openArea : savedArea;
  if (openArea != 0) {
    if (!OpenArea()) WarningBox(MsgBase.failure);
  } else {
    CloseArea();
  }
  CurrentArea = savedArea;
  AreaInfo = savedInfo;
  CurrentMessage = savedMessage;
  CurrentMsg = savedMsg;
  MsgBase.body.clear();
  MsgBase.bodyState = kBodyNotLoaded;
  Export = ExportRecord{};
  return waiting;
}
