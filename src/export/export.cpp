// The export: the walk over the areas and their waiting messages, the export
// and route windows, the control lines, the packets held open for the run
// under their busy flags, and the export journal.
#include "export/export.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "config/config.h"
#include "export/lines.h"
#include "export/outbound.h"
#include "export/packet.h"
#include "export/routing.h"
#include "fido/address.h"
#include "fido/dates.h"
#include "fido/digits.h"
#include "fido/format.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "reader/msgbase.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"
#include "ui/input.h"
#include "ui/windows.h"

ExportRecord Export;

void ResetExport() {
  Export = ExportRecord{};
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

std::string Trimmed(std::string_view text) {
  return std::string(TrimRight(text));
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

// CRC-32 (the polynomial of zip and PNG), eight bytes per step.
uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::array<uint32_t, 256>, 8> table = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint32_t lo =
        crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^
          table[4][lo >> 24] ^ table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
  }
  for (; n > 0; ++p, --n) crc = table[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// A field of a journal line: trailing blanks dropped, tabs and line ends
// (which would break the line apart) shown as blanks.
std::string JournalField(std::string_view text) {
  std::string field = Trimmed(text.substr(0, text.find('\0')));
  for (char& c : field)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return field;
}

std::string CutNoteText() {
  return "\r<... cut by Velko v" + std::string(kVersion) + " ...>\r\x1a";
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Short description of the current message for the notices.
std::string MessageLabel() {
  return Trimmed(AreaInfo.name) + ": " + Trimmed(CurrentMsg.from) + " -> " +
         Trimmed(CurrentMsg.to) + ", " + Trimmed(CurrentMsg.subject);
}

// Lines of a notice: text lines separated by "|", each cut to fit a box.
void ShowNotice(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  const size_t width = static_cast<size_t>(std::max(Console.cols - 12, 20));
  std::string text = "|";
  for (const std::string& line : lines) {
    text += ' ';
    text.append(line, 0, width);
    text += '|';
  }
  text += "| Weiter mit beliebiger Taste ...";
  int row = 0, col = 0;
  int handle = MessageBox("E X P O R T", text, row, col);
  GetKey();
  SaveScreen(handle, 0, 0, 0, 0);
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

void LoadJournal() {
  Export.journal.clear();
  int handle = FileOpen(kKindExportJournal, kTypeJnl, kMethodRead);
  if (handle <= 0) return;
  std::string bytes = FileRead(handle, static_cast<size_t>(FileLength(handle)));
  FileClose(handle);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) Export.journal.push_back(std::move(line));
    at = end + 1;
  }
  std::sort(Export.journal.begin(), Export.journal.end());
}

bool InJournal(const std::string& fingerprint) {
  return std::binary_search(Export.journal.begin(), Export.journal.end(), fingerprint);
}

// --- packets and flags ----------------------------------------------------------------

ExportFlag* FindFlag(const std::string& path) {
  for (ExportFlag& f : Export.flags)
    if (f.path == path) return &f;
  return nullptr;
}

// Holds the busy flag of the outbound name (MailerType 2 to 4); false when the
// user broke off the conflict with another program's flag.
bool HoldFlag(const std::string& name, std::string& flagPath) {
  flagPath.clear();
  if (Config.MailerType == 1) return true;
  flagPath = name + ".bsy";
  if (FindFlag(flagPath) != nullptr) return true;
  std::string staleNote;
  int handle = FileCreateFlag(flagPath, staleNote);
  if (handle <= 0) return false;
  Export.flags.push_back({flagPath, handle});
  FileWrite(handle, std::to_string(ProcessId()) + "\r\n");
  return true;
}

void ReleaseFlags() {
  for (ExportFlag& f : Export.flags) {
    if (f.handle > 0) FileClose(f.handle);
    if (!f.path.empty()) DeletePath(f.path, OutboundExactFrom(f.path));
    f.path.clear();
  }
  Export.flags.clear();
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

// Appends the message in hand (Packet.message) to the packet of the target.
void WriteToPacket(int target, const std::string& fingerprint) {
  int zone = 0, net = 0, node = 0, point = 0;
  PacketAddress(target, zone, net, node, point);
  std::string name;
  if (OutboundResult refused = MakeOutboundName(zone, net, node, point, name);
      refused != kOutboundOk) {
    std::string line = OutboundRefusalLine(refused, zone, net, node, point);
    if (line.rfind("FEHLER: ", 0) == 0) line.erase(0, 8);
    Export.notices.push_back(line + " Nicht exportiert: " + MessageLabel());
    return;
  }
  const std::string key = std::to_string(target) + ":" + name;
  if (Blocked(key)) return;

  ExportPacket* packet = nullptr;
  for (ExportPacket& p : Export.packets)
    if (p.target == target && p.name == name) packet = &p;

  if (packet == nullptr) {
    std::string flagPath;
    if (!HoldFlag(name, flagPath)) {
      Export.blockedNames.push_back(key);
      Export.notices.push_back("Paket " + name + " ist belegt: nicht exportiert.");
      return;
    }
    if (target == kDirectTarget && !DirectPacketFits(name)) {
      Export.notices.push_back("Direktpaket " + name +
                               " hat einen anderen Kopf. Nicht exportiert: " + MessageLabel());
      return;
    }
    int handle = FileOpen(target, kTypePacket, kMethodUpdate);
    if (handle <= 0) {
      Export.blockedNames.push_back(key);
      Export.notices.push_back("Paket " + name + " ist belegt: nicht exportiert.");
      return;
    }
    Export.packets.push_back({target, name, handle, flagPath, {}});
    packet = &Export.packets.back();
    // Another Velko may have packed and journaled these messages while this
    // run waited for the packet: with the packet held, the journal is read
    // again, and what it names now is not packed a second time.
    LoadJournal();
    if (InJournal(fingerprint)) {
      ++Export.skippedJournal;
      return;
    }
  } else if (target == kDirectTarget) {
    // Another sender address needs another header: the open packet stays as it is.
    int64_t end = FileTell(packet->handle);
    std::string header = FileReadAt(packet->handle, 0, kPacketHeaderSize);
    FileSeek(packet->handle, end);
    if (!PacketHeaderMatches(kDirectTarget, header)) {
      Export.notices.push_back("Direktpaket " + name +
                               " hat einen anderen Kopf. Nicht exportiert: " + MessageLabel());
      return;
    }
  }
  AppendPackedMessage(packet->handle, BuildMessageHeader(target) + PackedNames(Packet.message) +
                                          Packet.message.text);
  // The next message takes the place of the terminator just written.
  FileSeek(packet->handle, FileTell(packet->handle) - 2);
  packet->journalLines.push_back(fingerprint);
  ++Export.exported;
}

// Every packet to the disk, then the journal entries of their messages, then
// the packets closed and the flags removed.
void FinishPackets() {
  std::string lines;
  for (ExportPacket& p : Export.packets) {
    if (p.handle > 0) FileFlush(p.handle);
    for (const std::string& l : p.journalLines) lines += l + "\r\n";
    p.journalLines.clear();
  }
  if (!lines.empty()) {
    int journal = FileOpen(kKindExportJournal, kTypeJnl, kMethodAppend);
    if (journal > 0) {
      FileWrite(journal, lines);
      FileFlush(journal);
      FileClose(journal);
    } else {
      Export.notices.push_back(
          "Das Exportjournal ist belegt: diese Nachrichten werden erneut gesendet.");
    }
  }
  for (ExportPacket& p : Export.packets)
    if (p.handle > 0) FileClose(p.handle);
  Export.packets.clear();
  ReleaseFlags();
}

// After a fatal end: whatever is safely in a packet is still journaled; every
// file is closed and every flag removed, whatever fails on the way.
void AbandonPackets() {
  try {
    FinishPackets();
  } catch (...) {
  }
  for (ExportPacket& p : Export.packets) {
    try {
      if (p.handle > 0) FileClose(p.handle);
    } catch (...) {
    }
  }
  Export.packets.clear();
  for (ExportFlag& f : Export.flags) {
    if (f.handle > 0) CloseHandle(f.handle);
    f.handle = 0;
    if (!f.path.empty()) DeletePath(f.path, OutboundExactFrom(f.path));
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

// Shows the routed message and its route and waits for a key; the LinkId.
int RouteDisplay() {
  const bool netmail = CurrentArea == 1;
  const MessageRecord& m = CurrentMsg;
  int16_t zone = 0, net = 0, node = 0, point = 0;
  std::string sender;
  std::string suffix;
  if (netmail) {
    zone = m.destZone, net = m.destNet, node = m.destNode, point = m.destPoint;
    sender = FormatAddress(m.fromZone, m.fromNet, m.fromNode, m.fromPoint);
    suffix = " (" + FormatAddress(zone, net, node, point) + ")";
  } else {
    zone = AreaInfo.pZone, net = AreaInfo.pNet, node = AreaInfo.pNode, point = AreaInfo.pPoint;
    sender = FormatAddress(zone, net, node, point);
  }
  const std::string routeAddress = FormatAddress(zone, net, node, point);
  SetColor(kRouteAttr);
  PrintAt(20, 4,
          Head(Trimmed(m.from) + " (" + sender + ") -> " + Trimmed(m.to) + suffix + Repeat(' ', 65),
               71));
  PrintAt(21, 4,
          Head(Trimmed(AreaInfo.name) + ": " + FixedText(m.subject, 68) + Repeat(' ', 72), 72));
  PrintAt(22, 4, "Route ..." + Repeat(' ', 76 - 4 + 1 - 9));
  int16_t target = FindRoute(zone, net, node, point);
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

void ExportCurrentMessage() {
  LoadBody();
  std::string fingerprint = MessageFingerprint();
  if (InJournal(fingerprint)) {
    ++Export.skippedJournal;
    return;
  }
  if (Export.routeWindow == 0 && Config.LinkCount > 1) OpenRouteWindow();

  int target = 0;
  // The companion's own mailer has no direct packets: its crash mail goes
  // through the uplink like all other mail.
  if (CurrentArea == 1 && CurrentMsg.crsh && Config.MailerType != 1)
    target = kDirectTarget;
  else if (Export.routeWindow != 0)
    target = RouteDisplay();
  else
    target = Config.Links[0].LinkId;

  if (EndsWith(MsgBase.body, CutNoteText())) Export.cutMessages.push_back(MessageLabel());

  PacketMessage message;
  message.netmail = CurrentArea == 1;
  message.from = CurrentMsg.from;
  message.to = CurrentMsg.to;
  message.subject = CurrentMsg.subject;
  message.fromZone = CurrentMsg.fromZone, message.fromNet = CurrentMsg.fromNet;
  message.fromNode = CurrentMsg.fromNode, message.fromPoint = CurrentMsg.fromPoint;
  message.destZone = CurrentMsg.destZone, message.destNet = CurrentMsg.destNet;
  message.destNode = CurrentMsg.destNode, message.destPoint = CurrentMsg.destPoint;
  message.text = AddControlLines();
  Packet.message = std::move(message);
  WriteToPacket(target, fingerprint);
}

void ExportArea(int32_t area, const std::string& areaName) {
  CurrentArea = area;
  if (!OpenArea()) {
    WarningBox("Die Area " + Trimmed(areaName) + " wird beim Export übersprungen:"_cp + "|" +
               MsgBase.failure);
    return;
  }
  LoadArea();
  Export.lastMessageBar = -1;
  const int32_t count = MessageCount();
  for (int32_t w = 1; w <= count; ++w) {
    PrintAt(15, 24, FormatTemplate("########", {static_cast<long long>(w)}), kWindowAttr);
    CurrentMessage = w;
    ReadMessage();
    int u = Nearest(w, 55, count);
    if (u != Export.lastMessageBar) {
      PrintAt(15, 33, BarText(u), kWindowAttr);
      Export.lastMessageBar = u;
    }
    const MessageRecord& m = CurrentMsg;
    if (!m.qmsg || (m.attributes & 8) != 0 || m.sent || m.deleted) continue;
    ExportCurrentMessage();
  }
  PrintAt(15, 33, Repeat(' ', 28), kWindowAttr);
}

void ExportAreas() {
  const int32_t records = AreabaseTable.recordCount;
  for (int32_t r = 0; r < records; ++r) {
    if (r == 1) continue;  // the clip-mail area is never exported
    int v = Nearest(r, 19, records);
    if (v != Export.lastAreaBar) {
      PrintAt(12, 49, BarText(v + 1), kWindowAttr);
      Export.lastAreaBar = v;
    }
    std::string record = ReadAreaRecord(r + 1);
    if (RecordDeleted(record)) continue;
    std::string mark = FieldText(AreabaseTable, record, "TOEXPORT");
    if (mark.empty() || (mark[0] != 'T' && mark[0] != 't')) continue;
    std::string areaName = FieldText(AreabaseTable, record, "AREANAME");
    PrintAt(14, 21, FixedText(areaName, 35), kWindowAttr);
    ConsoleNewLine();
    ExportArea(r + 1, areaName);
  }
}

}  // namespace

std::string MessageFingerprint() {
  std::string_view body = MsgBase.body;
  // The lines the export adds itself do not belong to what the author wrote.
  if (Export.addedLinesArea != CurrentArea || Export.addedLinesOrigin != AreaInfo.origin) {
    Export.addedLines = TearLine() + OriginLine() + kEndMark;
    Export.addedLinesArea = CurrentArea;
    Export.addedLinesOrigin = AreaInfo.origin;
  }
  const std::string& added = Export.addedLines;
  if (EndsWith(body, added))
    body.remove_suffix(added.size());
  else if (!body.empty() && body.back() == kEndMark)
    body.remove_suffix(1);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(Crc32(body)));
  std::string area = JournalField(AreaInfo.name);
  if (area.empty()) area = std::string(1, '#').append(std::to_string(CurrentArea));
  return area + '\t' + JournalField(CurrentMsg.from) + '\t' + JournalField(CurrentMsg.to) + '\t' +
         JournalField(CurrentMsg.subject) + '\t' + JournalField(CurrentMsg.writeDate) + ' ' +
         JournalField(CurrentMsg.writeTime) + '\t' + crc;
}

std::string AddControlLines() {
  std::string_view body = MsgBase.body;
  if (!body.empty() && body.back() == kEndMark) body.remove_suffix(1);
  bool high = false, zero = false;
  for (char c : body) {
    high |= static_cast<uint8_t>(c) >= 128;
    zero |= c == '\0';
  }
  const bool netmail = CurrentArea == 1;
  const MessageRecord& m = CurrentMsg;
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
    text += "AREA:" + Trimmed(AreaInfo.name) + kCR;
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
  Beep(0);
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
  // The file layer names and heads packets through the packet writer.
  PacketNameHook = PacketName;
  PacketHeaderHook = PreparePacket;
  // What the reader had in hand comes back as it was.
  Export.savedArea = CurrentArea;
  const int32_t openArea = MsgBase.area;
  const CurrentAreaData savedInfo = AreaInfo;
  const int32_t savedMessage = CurrentMessage;
  const MessageRecord savedMsg = CurrentMsg;

  Export.exportWindow = SaveScreen(0, 12, 11, 17, 63);
  DrawFrame(12, 11, 16, 61, "Velko! EXPORT", kWindowAttr, true);
  PrintAt(14, 13, "BEREICH   :", kWindowAttr);
  PrintAt(15, 13, "Nachricht :", kWindowAttr);
  PrintAt(12, 48, "╡          ╞"_cp, kWindowAttr);

  AreaFilesOpened opened;
  try {
    LoadJournal();
    opened = OpenAreaFiles();
    ExportAreas();
    FinishPackets();
  } catch (...) {
    AbandonPackets();
    throw;
  }
  CloseAreaFiles(opened);

  CurrentArea = openArea != 0 ? openArea : Export.savedArea;
  if (openArea != 0) {
    if (!OpenArea()) WarningBox(MsgBase.failure);
  } else {
    CloseArea();
  }
  CurrentArea = Export.savedArea;
  AreaInfo = savedInfo;
  CurrentMessage = savedMessage;
  CurrentMsg = savedMsg;
  MsgBase.body.clear();
  MsgBase.bodyState = kBodyNotLoaded;

  SaveScreen(Export.exportWindow, 0, 0, 0, 0);
  Export.exportWindow = 0;
  if (Export.routeWindow != 0) {
    SaveScreen(Export.routeWindow, 0, 0, 0, 0);
    Export.routeWindow = 0;
  }

  std::vector<std::string> extra;
  if (Export.skippedJournal > 0)
    extra.push_back(BlankNumber(Export.skippedJournal).substr(1) +
                    " Nachricht(en) stehen schon im Exportjournal und wurden nicht erneut "
                    "gesendet.");
  Export.notices.insert(Export.notices.begin(), extra.begin(), extra.end());
  AddListNotice("Auf 17000 Bytes gekürzt exportiert:"_cp, Export.cutMessages);
  ShowNotice(Export.notices);
}

void ExportMail() {
  ExportMessages();
}
