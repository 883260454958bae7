// The point the interop tests write packets for (2:240/5.7, uplink 2:240/5,
// LinkId 7, session password "GEHEIM"), the messages its user wrote, and the
// packet texts the export makes of them.
#pragma once

#include <string>
#include <vector>

#include "export/packet.h"

// A message as the point's user wrote it.
struct Source {
  std::string area;  // echo tag; empty for netmail
  std::string from, to, subject;
  int destZone = 2, destNet = 240, destNode = 5, destPoint = 0;  // netmail only
  std::string body;                                              // CR-separated lines
};

inline constexpr int kUplinkId = 7;

// Configures the point with its data directory in pointDir (created), makes it
// the working directory and sets the clock.
void SetUpPoint(const std::string& pointDir);

// The packet text of the message with the control lines of its kind and the
// MSGID serial, as the export builds it.
std::string PacketText(const Source& s, int serial);
// The message handed to the packet writer.
PacketMessage ToPacket(const Source& s, int serial);
// Echomail in two areas, umlauts and plain ASCII, netmail to the boss, to
// another zone and to another point of the boss.
std::vector<Source> Sources();
