// The packet writer: FTS-0001 type 2+ mail packets in the outbound, one per
// uplink, extended in place across export runs.
//
// Packet file: the 58-byte packet header, the packed messages one after the
// other, and a terminator of two zero bytes. A packed message is its 34-byte
// header, the names TO, FROM and SUBJECT each ended by a zero byte, and the
// packet text of the export, which ends with its own zero byte.
//
// The file layer opens a packet (file type -7) by the LinkId of its uplink,
// names it through PacketName and hands the open file to PreparePacket; the
// hooks are installed by ResetPacket.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The message that the export hands over: the header fields of the current
// message and the packet text built from its body.
struct PacketMessage {
  bool netmail = false;  // from the netmail area (area 1)
  std::string from, to;  // FROM and TO as stored (35 characters)
  std::string subject;   // SUBJECT as stored (68 characters)
  int16_t fromZone = 0, fromNet = 0, fromNode = 0, fromPoint = 0;  // sender
  int16_t destZone = 0, destNet = 0, destNode = 0, destPoint = 0;  // recipient
  std::string text;  // packet text, ending with its zero byte
};

struct PacketState {
  PacketMessage message;      // the message being packed; direct packets are named
                              // and headed from its addresses
  long long dateSecond = -1;  // the second (clock milliseconds / 1000) dateText was made in
  std::string dateText;       // PacketDateText of that second
};
extern PacketState Packet;

// No message in hand. (The program installs PacketName and PreparePacket
// as the file layer's packet hooks at start-up.)
void ResetPacket();

inline constexpr int kPacketHeaderSize = 58;
inline constexpr int kMessageHeaderSize = 34;
inline constexpr int kDirectTarget = -1;  // a packet to the message's own recipient

// What AppendToPacket did.
enum PacketResult : int {
  kPacketWritten = 0,
  kPacketBrokenOff = -1,  // the user broke off a sharing conflict of the packet
  // Positive results: the target address has no outbound name (OutboundResult).
};

// Appends the message to the packet of the target (a LinkId, or
// kDirectTarget). Returns kPacketWritten, kPacketBrokenOff, or the
// OutboundResult that refused the target's address (nothing is opened then).
int AppendToPacket(int target, const PacketMessage& message);

// The address the packet of the target is named after: the link's address,
// or for kDirectTarget the recipient of the message in hand.
void PacketAddress(int target, int& zone, int& net, int& node, int& point);
// Outbound name of the target's packet (the file layer's naming hook).
std::string PacketName(int target);

// Called by the file layer right after it opened a packet: a new (empty) file
// gets its header and terminator; an existing one must be at least 60 bytes
// with the expected header, and a torn end (a message cut short or anything
// but a terminator after the last whole message) is cut back to the last
// whole message. Leaves the file positioned on the terminator.
void PreparePacket(int handle, int target);

// Writes the packed message and the new terminator in one write at the
// current position, and drops whatever the file held beyond them.
void AppendPackedMessage(int handle, std::string_view packedMessage);

// The 58 bytes of a new packet's header for the target.
std::string BuildPacketHeader(int target);
// Compares an existing header with the expected one; a difference ends the
// program with "FEHLER: Falsche FTS-1 Packet bemerkt.".
void CheckPacketHeader(int target, std::string_view header);
// Whether the header matches (the comparison of CheckPacketHeader).
bool PacketHeaderMatches(int target, std::string_view header);
// The 34-byte packed message header of the message in hand.
std::string BuildMessageHeader(int target);
// TO, FROM and SUBJECT, each up to its first zero byte, without trailing
// blanks, and each followed by a zero byte.
std::string PackedNames(const PacketMessage& message);
// The packet password of a session password: its 8 bytes with the trailing
// blanks as zero bytes.
std::string PacketPassword(std::string_view sessionPassword);
// The FTS-0001 date of the moment: "05 Mar 93  14:07:09" and a zero byte.
std::string PacketDateText();

// Offset where the packet's messages end: the terminator after the last whole
// message, or where a torn message or stray bytes begin. The bytes are the
// whole file, at least the header.
int64_t PacketMessagesEnd(std::string_view packet);
// The same walk from the offset from (where a packed message begins): the
// offset where the whole messages from there end; each message's end is
// added to ends when it is given.
size_t WalkPackedMessages(std::string_view packet, size_t from, std::vector<int64_t>* ends);
