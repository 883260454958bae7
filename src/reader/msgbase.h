// The message base of one area: the companion's message table (.DBF) and memo
// file (.DBT) of the current area, the walk over deleted records, and the road
// of a message: its header (MessageRecord) read from the table, its body read
// from the memo file (StoredBody) and ended in its 17000-byte window, and the
// cut of the body into display lines (DisplayLines) that fit the screen. The
// routines of that road take and return these values; the reader keeps the
// message it shows in CurrentMsg and MsgBase.
//
// Nothing is ever written back. Damaged tables never end the program from
// here: missing records read as the placeholder, missing fields as blanks,
// missing memo blocks as a blank window; only OpenArea reports a table that
// cannot be used, so that the caller can say so and stay where it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/dbase.h"
#include "storage/session.h"  // CurrentMessage

// Size of the body window and the note that ends a text cut to fit it.
inline constexpr size_t kBodyWindow = 17000;
inline constexpr char kEndMark = '\x1a';

// Body states of the message the reader shows.
inline constexpr int kBodyNotLoaded = 0;
inline constexpr int kBodyLinesBuilt = 9;

// Subject of the placeholder shown when an area holds no message (or the
// current message cannot be read).
inline constexpr std::string_view kNoMessageSubject = "KEINE NACHRICHT IN DIESER AREA";

// The header of the current message. Texts are fixed width, as in the table.
struct MessageRecord {
  bool deleted = false;       // deletion flag "*"
  std::string from, to;       // 35 each
  std::string subject;        // 68
  std::string dateText;       // first 17 bytes of DATUM
  uint16_t attributes = 0;    // last two bytes of DATUM
  std::string writeDate;      // YYYYMMDD
  std::string writeTime;      // HH:MM:SS
  std::string arriveDate;     // YYYYMMDD
  std::string arriveTime;     // all 8 bytes of ARRIVETIME (HH:MM shown)
  uint16_t readMask = 0;      // last two bytes of ARRIVETIME: bit u-1 = read by user u
  int32_t reply = 0, up = 0;  // answering and answered message, 0 none
  bool sent = false, priv = false, recv = false, qmsg = false;
  int32_t msgBody = 0;  // memo block, 0 = no text
  // Netmail and clip-mail only; other areas keep the last netmail's values.
  int16_t destZone = 0, destNet = 0, destNode = 0, destPoint = 0;
  int16_t fromZone = 0, fromNet = 0, fromNode = 0, fromPoint = 0;
  bool crsh = false, kill = false, rreq = false;
  // FROM, TO and SUBJECT were converted into code page 437 (from UTF-8 found
  // in them, or from the set the body names when the body was loaded).
  bool headerConverted = false;
};

// The text of a message's memo as it is stored, in code page 437 (mail in
// UTF-8, Latin-1, CP850 or CP866 converted): up to its end mark, or, when
// the window holds none (ended false), the whole window, blank where the
// file held nothing.
struct StoredBody {
  std::string text;
  bool ended = true;
};

// The display lines of a body at a screen width: one entry per line.
// Paragraph codes are spread in units of `unit` bytes (255 on screens up to
// 252 columns; on wider screens the whole paragraph length stands on its
// first line).
struct DisplayLines {
  int width = 80;  // the screen width the lines were cut for
  std::vector<uint16_t> visibleLength;
  std::vector<uint16_t> paragraphCode;
  int unit = 255;
  int32_t lineCount = 0;      // L
  int32_t cacheLine = 1;      // position cache: a display line that starts a paragraph…
  int32_t cachePosition = 1;  // …and its paragraph's 1-based position in the body
  std::string quotePrefix;    // quote prefix of the paragraph printed last
};

// The header of the message the reader shows (CurrentMessage, storage/session.h).
extern MessageRecord CurrentMsg;

// Offset and length of a field in the records of a message table (offset 0:
// the table has no such field).
struct FieldPlace {
  int offset = 0;
  int length = 0;
};

// Tables of the open area, and the body and display lines of the message the
// reader shows.
struct MessageBaseState {
  int32_t area = 0;     // area whose tables are open, 0 none
  int tableHandle = 0;  // message table (.DBF)
  int memoHandle = 0;   // memo file (.DBT)
  DbfLayout layout;     // validated layout of the open table
  // Where the header's 26 fields lie in its records, in the netmail layout's order.
  std::array<FieldPlace, 26> places;
  std::string failure;  // why the last OpenArea failed, lines separated by "|"
  std::string body;     // ShownBody of CurrentMsg once its lines are built
  int bodyState = kBodyNotLoaded;
  DisplayLines lines;  // of body
};
extern MessageBaseState MsgBase;

// Opens and validates the table and memo file of CurrentArea. On success the
// previous area's files are closed and true is returned. On failure (a file
// missing, the sharing conflict broken off, a table that does not match)
// the previous area stays open and usable, MsgBase.failure names the area
// and the file, and false is returned.
bool OpenArea();
// Closes the open area's files (nothing open afterwards).
void CloseArea();
// Record count of the open table (whole records only), 0 when none is open.
int32_t MessageCount();

// Reads the header of message `number` of the open area into the record. For
// 0, or a number that names no readable record, the placeholder (subject
// kNoMessageSubject). Netmail fields that an echomail table lacks keep the
// values the record had.
void ReadMessage(int32_t number, MessageRecord& message);
// Lowest number above n of a message that is not deleted, or -1.
int32_t NextMessage(int32_t n);
// Highest number below min(n, count + 1) of a message that is not deleted,
// or -1; 0 for n = 0.
int32_t PrevMessage(int32_t n);

// The body of the message as stored in the open area's memo file. A body
// that names its character set converts the header's FROM, TO and SUBJECT
// as well (once: headerConverted).
StoredBody LoadBody(MessageRecord& message);
// The body as the reader shows it and the export sends it, always ending
// with CR and the end mark: the stored text with the added lines (the tear
// and origin lines of a message waiting for export), or else with its line
// end; a text that does not fit ends with the cut note instead.
std::string EndBody(StoredBody stored, std::string_view addedLines);
// The body the reader shows: a message waiting for export (qmsg, not sent)
// ends with the tear and origin lines that the export will add.
std::string ShownBody(MessageRecord& message);
// The display lines of a body (as EndBody returns it) at a screen width.
DisplayLines BuildDisplayLines(std::string_view body, int width);
// Prints display line i (from 1) of the body at the cursor; nothing for i
// beyond the last line or a line of visible length 0. The lines' position
// cache and quote prefix move along.
void PrintDisplayLine(std::string_view body, DisplayLines& lines, int32_t i);
// The bytes display line i shows (prefix included, as printed); "" when none.
std::string DisplayLineText(std::string_view body, DisplayLines& lines, int32_t i);
// The first display line of the paragraph that holds line i, found as the
// printing finds it; 0 for a line beyond the tables.
int32_t ParagraphStartLine(const DisplayLines& lines, int32_t i);

// Whether user u (1 to 16) has read a message with this read mask (bit u-1
// of ARRIVETIME's last word); false for any other user number.
bool MessageReadBy(uint16_t readMask, int32_t user);
// A date YYYYMMDD and time HH:MM:SS as "DD Mon YY HH:MM" (15 characters);
// 15 blanks when either is empty or the month is not 1 to 12.
std::string MessageDateText(std::string_view date, std::string_view time);

// The mark and the five letters of an attribute word: width 2 for the
// reader's header ("*-" + "-Z---"), width 1 for the message list.
std::string AttributeText(int width, int word);

void ResetMsgBase();  // nothing open, empty record and body
// The handle of the area's memo file while its tables are open here, else 0:
// the area base reads the area header through it (AreaMemoHandleHook).
int OpenMemoHandle(int32_t area);

// The expected layout of area n's message table (26 fields for areas 1 and 2,
// 15 for the others) with its failure lines.
DbfLayout MessageTableLayout(int32_t area);
