// Checks of a point's files shared by the end-to-end tests that kill Velko
// or run two of it at once: the configuration, the packets of the outbound and
// the messages they hold, and what a crashmail boss makes of those packets.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/tmux.h"
#include "kit/companion.h"

std::string ConfigPath(const std::string& dir);

// CONFIG.VLK of dir loaded in this process from a copy: whether it loaded, and
// the point's system name.
bool LoadCopy(const std::string& dir, std::string& systemName);

// Sets the point's system name in CONFIG.VLK with the program's own routines.
void SetSystemName(const std::string& dir, const std::string& name);
// Sets MailerType in CONFIG.VLK the same way.
void SetMailerType(const std::string& dir, int mailerType);

int PacketWord(const std::string& b, size_t at);

// Whether the packet is whole: the packet writer's walk finds its messages
// ending in the terminator at the end of the file.
bool WholePacket(const std::string& b);

// The subjects of the whole messages of a packet, in order.
std::vector<std::string> PacketSubjects(const std::string& b);

// Where each whole message of a packet begins and ends (header to the zero
// byte of its text), in order.
std::vector<std::pair<size_t, size_t>> PacketMessageSpans(const std::string& b);

// The packets of the outbound (busy flags left out), by host path.
std::map<std::string, std::string> Packets(const KitInstallation& kit);

// Every file of the outbound directories (outgoing and its zone
// directories, point directories included), by host path, with its bytes.
std::map<std::string, std::string> OutboundFiles(const KitInstallation& kit);
// Whether a mailer takes the file as a packet: *.out, *.cut or *.qxt.
bool IsPacketName(const std::string& path);
// Only the files of OutboundFiles that a mailer takes as packets.
std::map<std::string, std::string> MailerPackets(const KitInstallation& kit);
// The busy flag that guards a packet: its path with the extension .bsy.
std::string FlagOf(const std::string& packetPath);

std::map<std::string, int> Counts(const std::map<std::string, std::string>& packets);

// An echomail area of the point 2:2410/208.7 with count messages waiting for
// export, subjects "<tag> 0001" …, each a dozen lines long. With ownMsgId
// each text begins with a MSGID line of its own, as an editor writes it;
// the export keeps it, so a message that goes out twice carries the same
// MSGID twice and a tosser's dupe check sees it.
KitArea WaitingEchoArea(const std::string& tag, int count, bool ownMsgId = false);

// Whether Debian's crashmail is installed (the tosser checks skip without it).
bool HaveCrashmail();

// A throw-away crashmail boss 2:2410/208 in a fresh directory that knows the
// point 2:2410/208.7 with the session password LINDE of the demo point's
// boss-node key, and carries one area per echo tag.
// Its dupe check is on and remembers far more messages than any test packs.
std::string InstallCrashmailBoss(const std::string& name, const std::vector<std::string>& tags);

// What a fresh crashmail boss made of packets tossed in one run.
struct TossReport {
  int exitCode = -1;                    // crashmail's exit code
  std::string log;                      // its log
  std::vector<std::string> complaints;  // complaint lines of the log
  int duplicates = 0;                   // messages its dupe check kept out
  int bad = 0;                          // messages in its BAD area (dupes among them)
  std::map<std::string, int> stored;    // subject -> times stored in the echo areas
};
// Tosses the packets (their bytes) at a fresh boss that carries the tags.
TossReport TossAtBoss(const std::vector<std::string>& packets,
                      const std::vector<std::string>& tags);
// The boss got every one of the subjects exactly once and nothing else: a
// clean toss, no dupe, nothing bad.
void ExpectDeliveredOnce(const TossReport& report, const std::vector<std::string>& subjects);

// Chooses "Exportieren", the first entry of the "Poll" drop-down, from the
// bar's first slot.
void ChooseExport(const TmuxSession& s);

// Waits (at most timeoutSeconds) for the window every export ends with, takes
// it away with a key and waits until the menu is back. Returns the screen
// that showed the window ("" when it did not come).
std::string CloseExportSummary(const TmuxSession& s, double timeoutSeconds = 60);
