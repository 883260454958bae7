// A throw-away crashmail boss installation (2:240/5) that knows the point
// 2:240/5.7 as a node with the packet password "GEHEIM", checks every
// packet's destination and tosses into *.MSG areas: NETMAIL, BAD and one per
// echo tag. The expectations report crashmail's log when they fail.
#pragma once

#include <string>
#include <vector>

#include "interop/peer.h"
#include "interop/sources.h"

struct CrashmailBoss {
  std::string tool;               // the crashmail program
  std::string dir;                // the installation
  std::string aka = "2:240/5.0";  // the tossing system's address
  bool knowsPoint = true;         // the point is a node with its packet password
  std::string otherNodes;         // further NODE lines
};

// Writes a fresh installation into boss.dir (whatever was there is removed).
void InstallCrashmailBoss(const CrashmailBoss& boss, const std::vector<std::string>& tags);
// Copies the packet into the inbound under inboundName and tosses the inbound.
// Returns crashmail's exit code (-1 when it had to be killed).
int TossPacket(const CrashmailBoss& boss, const std::string& packetPath,
               const std::string& inboundName);
std::string CrashmailLog(const CrashmailBoss& boss);
// The messages of an area: "" is NETMAIL, "BAD" the bad area, else the echo tag.
std::vector<StoredMsg> BossArea(const CrashmailBoss& boss, const std::string& tag);

// No complaint in the last toss's log, no bad or duplicate message, no .bad
// packet, the inbound emptied.
void ExpectCleanToss(const CrashmailBoss& boss);
// Every source message is stored once, in its area, with its names, subject,
// addresses (netmail) and every line of its packet text (texts[i] belongs to
// sources[i]); the areas hold nothing else.
void ExpectStored(const CrashmailBoss& boss, const std::vector<Source>& sources,
                  const std::vector<std::string>& texts);
