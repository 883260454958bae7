// The packet writer: packet and packed message headers, the check of an
// existing packet, and appending a message so that the packet stays whole.
#include "export/packet.h"

#include <cstdio>

#include "config/addresses.h"
#include "config/config.h"
#include "export/outbound.h"
#include "export/routing.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"

PacketState Packet;

void ResetPacket() {
  Packet = PacketState{};
}

namespace {

constexpr uint16_t kPacketType = 2;
constexpr uint16_t kMessageType = 2;
constexpr uint16_t kCapability = 0x0001;  // type 2+ supported
constexpr int kPasswordAt = 26, kPasswordSize = 8;
const std::string kTerminator(2, '\0');

// The addresses a packet header carries.
struct HeaderAddresses {
  int16_t origZone = 0, origNet = 0, origNode = 0, origPoint = 0;
  int16_t destZone = 0, destNet = 0, destNode = 0, destPoint = 0;
  std::string password = std::string(kPasswordSize, '\0');
};

const LinkRecord& TargetLink(int target) {
  return Config.Links[static_cast<size_t>(FindLink(static_cast<int16_t>(target)) - 1)];
}

HeaderAddresses ExpectedAddresses(int target) {
  HeaderAddresses a;
  if (target == kDirectTarget) {
    const PacketMessage& m = Packet.message;
    // The points too: the packet lies in the recipient's own outbound name
    // (a point's lies in its node's point directory), and a tosser that
    // checks the destination refuses a packet addressed to the point's boss;
    // one naming the sender's boss as its origin meets the boss's packet
    // password there.
    a.origZone = m.fromZone, a.origNet = m.fromNet, a.origNode = m.fromNode;
    a.origPoint = m.fromPoint;
    a.destZone = m.destZone, a.destNet = m.destNet, a.destNode = m.destNode;
    a.destPoint = m.destPoint;
    return a;
  }
  const LinkRecord& link = TargetLink(target);
  a.origZone = link.MainAka.Zone, a.origNet = link.MainAka.Net, a.origNode = link.MainAka.Node;
  a.origPoint = link.MainAka.Point;
  a.destZone = link.Address.Zone, a.destNet = link.Address.Net, a.destNode = link.Address.Node;
  a.destPoint = link.Address.Point;
  a.password = PacketPassword(link.SessionPassword);
  return a;
}

void PutI16(std::string& b, size_t at, int v) {
  PutU16(b, at, static_cast<uint16_t>(v));
}

// The clock, read again while it reports the hour 24.
ClockReading ExportMoment() {
  ClockReading t = ClockNow();
  while (t.hour >= 24) t = ClockNow();
  return t;
}

// Up to the first zero byte, without trailing blanks.
std::string_view PackedField(std::string_view field) {
  return TrimRight(field.substr(0, field.find('\0')));
}

[[noreturn]] void WrongPacket(int handle) {
  FileClose(handle);
  Fatal("FEHLER: Falsche FTS-1 Packet bemerkt.");
}

void CutPacket(int handle, int64_t length) {
  if (int code = TruncateHandle(handle, length))
    Fatal("FEHLER: Schreibfehler in " + HandlePath(handle) + " (Code:" + NumberText(code) + "'" +
          ErrorText(code) + "')");
}

}  // namespace

std::string PacketPassword(std::string_view sessionPassword) {
  std::string password(sessionPassword.substr(0, kPasswordSize));
  password.resize(kPasswordSize, '\0');
  for (size_t i = password.size(); i > 0 && (password[i - 1] == ' ' || password[i - 1] == '\0');
       --i)
    password[i - 1] = '\0';
  return password;
}

std::string PacketDateText() {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Within one second the text stays the same: an export of thousands of
  // messages a second makes it once.
  const long long second = ClockMillis() / 1000;
  if (second == Packet.dateSecond) return Packet.dateText;
  ClockReading t = ExportMoment();
  char text[32];
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", t.day % 100,
                kMonths[(t.month + 11) % 12], t.year % 100, t.hour % 100, t.minute % 100,
                t.second % 100);
  Packet.dateText = std::string(text) + '\0';
  Packet.dateSecond = second;
  return Packet.dateText;
}

std::string BuildPacketHeader(int target) {
  HeaderAddresses a = ExpectedAddresses(target);
  ClockReading t = ExportMoment();
  std::string h(kPacketHeaderSize, '\0');
  PutI16(h, 0, a.origNode);
  PutI16(h, 2, a.destNode);
  PutI16(h, 4, t.year);
  PutI16(h, 6, t.month - 1);
  PutI16(h, 8, t.day);
  PutI16(h, 10, t.hour);
  PutI16(h, 12, t.minute);
  PutI16(h, 14, t.second);
  PutI16(h, 16, 0);  // baud
  PutU16(h, 18, kPacketType);
  PutI16(h, 20, a.origNet);
  PutI16(h, 22, a.destNet);
  h[24] = 0;  // product code, low byte
  h[25] = 0;  // serial number / major revision
  h.replace(kPasswordAt, kPasswordSize, a.password);
  PutI16(h, 34, a.origZone);
  PutI16(h, 36, a.destZone);
  PutI16(h, 38, 0);  // auxiliary net
  PutU16(h, 40, static_cast<uint16_t>((kCapability << 8) | (kCapability >> 8)));
  h[42] = 0x00;  // product code, high byte
  h[43] = 0x07;  // minor revision
  PutU16(h, 44, kCapability);
  PutI16(h, 46, a.origZone);
  PutI16(h, 48, a.destZone);
  PutI16(h, 50, a.origPoint);
  PutI16(h, 52, a.destPoint);
  h.replace(54, 4, "V---");
  return h;
}

bool PacketHeaderMatches(int target, std::string_view h) {
  if (h.size() < static_cast<size_t>(kPacketHeaderSize)) return false;
  HeaderAddresses a = ExpectedAddresses(target);
  uint16_t capability = GetU16(h, 44);
  return GetI16(h, 0) == a.origNode && GetI16(h, 2) == a.destNode && GetI16(h, 20) == a.origNet &&
         GetI16(h, 22) == a.destNet &&
         PacketPassword(h.substr(kPasswordAt, kPasswordSize)) == a.password &&
         GetI16(h, 46) == a.origZone && GetI16(h, 48) == a.destZone &&
         GetU16(h, 34) == GetU16(h, 46) && GetU16(h, 36) == GetU16(h, 48) &&
         GetI16(h, 50) == a.origPoint && GetI16(h, 52) == a.destPoint &&
         GetU16(h, 18) == kPacketType &&
         GetU16(h, 40) == static_cast<uint16_t>((capability << 8) | (capability >> 8));
}

void CheckPacketHeader(int target, std::string_view header) {
  if (!PacketHeaderMatches(target, header)) Fatal("FEHLER: Falsche FTS-1 Packet bemerkt.");
}

std::string BuildMessageHeader(int target) {
  const PacketMessage& m = Packet.message;
  std::string h;
  AppendU16(h, kMessageType);
  if (m.netmail) {
    AppendI16(h, m.fromNode);
    AppendI16(h, m.destNode);
    AppendI16(h, m.fromNet);
    AppendI16(h, m.destNet);
  } else {
    const LinkRecord& link = TargetLink(target);
    AppendI16(h, link.MainAka.Node);
    AppendI16(h, link.Address.Node);
    AppendI16(h, link.MainAka.Net);
    AppendI16(h, link.Address.Net);
  }
  AppendU16(h, 0);  // attribute
  AppendU16(h, 0);  // cost
  h += PacketDateText();
  return h;
}

std::string PackedNames(const PacketMessage& message) {
  std::string names;
  for (std::string_view field : {std::string_view(message.to), std::string_view(message.from),
                                 std::string_view(message.subject)}) {
    names += PackedField(field);
    names += '\0';
  }
  return names;
}

size_t WalkPackedMessages(std::string_view packet, size_t from, std::vector<int64_t>* ends) {
  size_t pos = from;
  for (;;) {
    if (pos + 2 > packet.size() || GetU16(packet, pos) != kMessageType) return pos;
    size_t p = pos + kMessageHeaderSize;
    // TO, FROM, SUBJECT and the text, each ended by a zero byte.
    for (int field = 0; field < 4 && p != std::string_view::npos; ++field) {
      p = p <= packet.size() ? packet.find('\0', p) : std::string_view::npos;
      if (p != std::string_view::npos) ++p;
    }
    if (p == std::string_view::npos) return pos;
    pos = p;
    if (ends != nullptr) ends->push_back(static_cast<int64_t>(pos));
  }
}

int64_t PacketMessagesEnd(std::string_view packet) {
  return static_cast<int64_t>(WalkPackedMessages(packet, kPacketHeaderSize, nullptr));
}

void PreparePacket(int handle, int target) {
  int64_t length = FileLength(handle);
  if (length == 0) {
    // Header and terminator in one write: the file is a whole packet at once.
    FileWriteAt(handle, 0, BuildPacketHeader(target) + kTerminator);
    FileSeek(handle, kPacketHeaderSize);
    return;
  }
  if (length < kPacketHeaderSize + 2) WrongPacket(handle);
  std::string bytes = FileReadAt(handle, 0, static_cast<size_t>(length));
  if (static_cast<int64_t>(bytes.size()) != length || !PacketHeaderMatches(target, bytes))
    WrongPacket(handle);
  int64_t end = PacketMessagesEnd(bytes);
  if (end + 2 != length || GetU16(bytes, static_cast<size_t>(end)) != 0) {
    // A torn end: keep the whole messages and give them a terminator again.
    FileWriteAt(handle, end, kTerminator);
    CutPacket(handle, end + 2);
  }
  FileSeek(handle, end);
}

void AppendPackedMessage(int handle, std::string_view packedMessage) {
  int64_t pos = FileTell(handle);
  std::string bytes(packedMessage);
  bytes += kTerminator;
  FileWrite(handle, bytes);
  int64_t end = pos + static_cast<int64_t>(bytes.size());
  if (FileLength(handle) > end) CutPacket(handle, end);
  FileSeek(handle, end);
}

void PacketAddress(int target, int& zone, int& net, int& node, int& point) {
  if (target == kDirectTarget) {
    const PacketMessage& m = Packet.message;
    zone = m.destZone, net = m.destNet, node = m.destNode, point = m.destPoint;
    return;
  }
  const StoredAddress& a = TargetLink(target).Address;
  zone = a.Zone, net = a.Net, node = a.Node, point = a.Point;
}

std::string PacketName(int target) {
  int zone = 0, net = 0, node = 0, point = 0;
  PacketAddress(target, zone, net, node, point);
  return OutboundName(zone, net, node, point);
}

int AppendToPacket(int target, const PacketMessage& message) {
  Packet.message = message;
  // The text ends at its first zero byte, as every reader of the packet takes
  // it; a zero byte inside would split the message in two.
  std::string& text = Packet.message.text;
  text = text.substr(0, text.find('\0'));
  text += '\0';

  int zone = 0, net = 0, node = 0, point = 0;
  PacketAddress(target, zone, net, node, point);
  std::string name;
  if (OutboundResult refused = MakeOutboundName(zone, net, node, point, name);
      refused != kOutboundOk)
    return refused;

  std::string packed = BuildMessageHeader(target) + PackedNames(Packet.message) + text;
  int handle = FileOpen(target, kTypePacket, kMethodUpdate);
  if (handle <= 0) return kPacketBrokenOff;
  AppendPackedMessage(handle, packed);
  FileClose(handle);
  return kPacketWritten;
}
