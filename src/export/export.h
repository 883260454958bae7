// The export of written mail: every area marked for export is walked for the
// messages that wait to be sent; each gets its control lines, is routed to an
// uplink (or, as crash netmail, to its recipient directly) and is appended to
// the packet of its target in the outbound.
//
// Every packet is written under its node's busy flag, in batches. A batch of
// packed messages is first named in the packet's pending file (PENDING\ in
// the home directory: the packet, and for each message where it ends in the
// packet and its journal line), which is on the disk before the batch goes
// into the packet. The batch is then written into the packet, and while the
// disk takes it the run packs the next one; before the next batch is written
// the one on the way is flushed, read back and entered into Velko's export
// journal (EXPORT.JNL in the home directory). The pending file grows by each
// batch and names every message of the run: only once the journal is on the
// disk at the end of the run is the pending file removed. A run killed
// anywhere in between, or a machine that went down, leaves the pending file;
// the next run enters into the journal those of its messages that are whole
// in the packet and not journaled yet, and cuts a torn end back, so that every
// message reaches the packets once. A journal line is written only after its
// message is on the disk in the packet. A new packet is written under a
// temporary name and renamed into place, so that a mailer never sees it
// half-made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reader/msgbase.h"  // MessageRecord

// A message of the batch in hand: its journal line and where it ends in the
// packet.
struct PendingMessage {
  int64_t end = 0;
  std::string line;
};

// Where a packet's batch stands: nothing on the way, written into the packet
// and not yet flushed and read back (a failure then cuts the packet back), or
// being entered into the journal (the pending file then stays for the next
// run).
enum BatchStage : int { kBatchIdle = 0, kBatchWriting = 1, kBatchJournaling = 2 };

// One packet the run writes into.
struct ExportPacket {
  int target = 0;        // LinkId, or -1 for a direct packet
  std::string name;      // outbound name (DOS path without extension)
  std::string path;      // the packet's DOS path
  size_t exactFrom = 0;  // where its exact lower-case part begins
  int handle = 0;        // the open packet; 0 while a new one is not on the disk yet
  std::string header;    // a new packet's header, written with its first batch
  int64_t written = 0;   // where the packet's settled messages end (flushed, read back)
  std::string pending;   // packed messages of the batch, not yet written
  std::vector<PendingMessage> messages;  // the batch's messages
  std::vector<PendingMessage> onTheWay;  // the batch written behind written, not yet settled
  int stage = kBatchIdle;
  int tempHandle = 0;        // a new packet under its temporary name while being written
  bool pendingMade = false;  // its pending file exists (made by this run)
  bool keepPending = false;  // its pending file names a batch the journal lacks: it stays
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
  long long lastShown = 0;  // when the terminal last showed the run (clock milliseconds)
  std::vector<ExportPacket> packets;
  std::vector<ExportFlag> flags;
  std::vector<uint64_t> journal;          // hashes of the journal's lines, sorted
  bool stopped = false;                   // a failure ended the run early (its notice says why)
  bool journalWritable = false;           // the journal was opened for appending in this run
  bool journalUnflushed = false;          // lines were appended that may not be on the disk yet
  std::vector<std::string> blockedNames;  // packets the user gave up on in this run
  int exported = 0;                       // messages written into packets and journaled
  std::vector<std::pair<std::string, int>> packed;  // those by packet (its name below MAILBASE)
  int skippedJournal = 0;                // messages skipped because the journal names them
  std::vector<std::string> notices;      // the lines of the notice shown after the run
  std::vector<std::string> cutMessages;  // messages whose text was cut to the body window
  std::string addedLines;        // tear and origin line of the area below, with the end mark
  int32_t addedLinesArea = 0;    // area those lines were made for
  std::string addedLinesOrigin;  // and its origin text then
};
extern ExportRecord Export;

// How far a batch grows before it is written: every batch costs two waits for
// the disk (its pending file, its flush in the packet), so a few megabytes
// keep them rare while the memory stays small (tests make batches of a
// message or two).
struct ExportLimitsRecord {
  size_t batchBytes = 4 << 20;
  size_t batchMessages = 4096;
};
extern ExportLimitsRecord ExportLimits;

void ResetExport();  // also the limits

// The menu action "Exportieren".
void ExportMessages();
// The same, for callers outside the menu (tools and tests run it headless).
void ExportMail();
// How many messages the export would send now (those the journal names as
// sent not counted); the reader's current area and message stay as they were.
int CountWaitingMessages();

// The packet text of a message of the area below from its header and its
// body (EndBody's, ending with the end mark): control lines, body, and for
// echomail SEEN-BY and PATH, ended by a zero byte.
std::string AddControlLines(const MessageRecord& message, std::string_view body);

// --- shared with the area statistics (the same rules as the run's) ----------

// Whether the run walks an area: any area but the clip-mail area (2) whose
// record is present and marked TOEXPORT ("T" in either case).
bool AreaMarkedForExport(int32_t area, std::string_view areaRecord);
// Whether the run packs a message with these header fields: written here
// (QMSG), not sent (SENT false, attribute bit 8 clear), not deleted.
bool WaitsForExport(bool qmsg, bool sent, uint16_t attributes, bool deleted);
// The first field of the journal lines of an area: its name as the journal
// writes it, or "#" and the area number when the name is blank.
std::string JournalAreaField(std::string_view areaName, int32_t area);
// Journal lines by their first field (JournalAreaField); empty when there is
// no journal. false when it exists but cannot be read.
bool JournalLinesByArea(std::vector<std::pair<std::string, int32_t>>& counts);

// The packet file the run writes the target's mail into (a LinkId), below
// the mail base as the run's summary names it ("outgoing\00f00005.out"); ""
// when the target's address has no outbound name (refusal then says why).
std::string ExportPacketFile(int target, std::string& refusal);

// The journal line of a message of the area below (area, sender, addressee,
// subject, written date and time, checksum of the body without the lines the
// export adds), without line end.
std::string MessageFingerprint(const MessageRecord& message, std::string_view body);
