// The export of written mail: every area marked for export is walked for the
// messages that wait to be sent; each gets its control lines, is routed to an
// uplink (or, as crash netmail, to its recipient directly) and is appended to
// the packet of its target in the outbound.
//
// Packets stay open for the whole run, each under its mailer's busy flag, and
// reach the disk once at the end. Only then are the messages in them entered
// into Velko's export journal (EXPORT.JNL in the home directory), so that the
// next run skips them and a broken run sends again at most what it packed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One packet the run holds open.
struct ExportPacket {
  int target = 0;                         // LinkId, or -1 for a direct packet
  std::string name;                       // outbound name (DOS path without extension)
  int handle = 0;                         // the open packet
  std::string flagPath;                   // its busy flag ("" for MailerType 1)
  std::vector<std::string> journalLines;  // messages written into it this run
};

// The busy flag of a node, held while any of its packets is written.
struct ExportFlag {
  std::string path;
  int handle = 0;
};

// The state of one run of the export.
struct ExportRecord {
  int exportWindow = 0;     // SaveScreen handle of the export window
  int routeWindow = 0;      // SaveScreen handle of the route window, 0 while closed
  int lastAreaBar = -1;     // value shown last by the area bar, -1 none
  int lastMessageBar = -1;  // value shown last by the message bar in this area
  int32_t savedArea = 0;    // the current area before the run
  std::vector<ExportPacket> packets;
  std::vector<ExportFlag> flags;
  std::vector<std::string> journal;       // fingerprints of the messages already in packets, sorted
  std::vector<std::string> blockedNames;  // packets the user gave up on in this run
  int exported = 0;                       // messages written into packets
  int skippedJournal = 0;                 // messages skipped because the journal names them
  std::vector<std::string> notices;       // the lines of the notice shown after the run
  std::vector<std::string> cutMessages;   // messages whose text was cut to the body window
  std::string addedLines;        // tear and origin line of the area below, with the end mark
  int32_t addedLinesArea = 0;    // area those lines were made for
  std::string addedLinesOrigin;  // and its origin text then
};
extern ExportRecord Export;

void ResetExport();

// The menu action "Exportieren".
void ExportMessages();
// The same, for callers outside the menu (tools and tests run it headless).
void ExportMail();

// The packet text of the current message from its loaded body
// (MsgBase.body, ending with the end mark): control lines, body, and for
// echomail SEEN-BY and PATH, ended by a zero byte. Sounds the bell once.
std::string AddControlLines();

// The journal line of the current message (area, sender, addressee, subject,
// written date and time, checksum of the body as loaded), without line end.
std::string MessageFingerprint();
