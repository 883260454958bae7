// Checks of a point's files shared by the end-to-end tests that kill Velko
// or run two of it at once: the configuration, the packets of the outbound and
// the messages they hold.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "e2e/tmux.h"
#include "kit/companion.h"

std::string ConfigPath(const std::string& dir);

// CONFIG.VLK of dir loaded in this process from a copy: whether it loaded, and
// the point's system name.
bool LoadCopy(const std::string& dir, std::string& systemName);

// Sets the point's system name in CONFIG.VLK with the program's own routines.
void SetSystemName(const std::string& dir, const std::string& name);

int PacketWord(const std::string& b, size_t at);

// Whether the packet is whole: the packet writer's walk finds its messages
// ending in the terminator at the end of the file.
bool WholePacket(const std::string& b);

// The subjects of the whole messages of a packet, in order.
std::vector<std::string> PacketSubjects(const std::string& b);

// The packets of the outbound (busy flags left out), by host path.
std::map<std::string, std::string> Packets(const KitInstallation& kit);

std::map<std::string, int> Counts(const std::map<std::string, std::string>& packets);

// Whether Debian's crashmail is installed (the tosser checks skip without it).
// An echomail area of the point 2:2410/208.7 with count messages waiting for
// export, subjects "<tag> 0001" …, each a dozen lines long.
KitArea WaitingEchoArea(const std::string& tag, int count);

bool HaveCrashmail();

// A throw-away crashmail boss 2:2410/208 in a fresh directory that knows the
// point 2:2410/208.7 with the session password LINDE of the demo point's
// boss-node key, and carries one area per echo tag.
std::string InstallCrashmailBoss(const std::string& name, const std::vector<std::string>& tags);

// Chooses "Exportieren", the first entry of the "Poll" drop-down, from the
// bar's first slot.
void ChooseExport(const TmuxSession& s);
