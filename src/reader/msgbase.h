// The message base of one area: the companion's message table (.DBF) and memo
// file (.DBT) of the current area, the header of the current message, the walk
// over deleted records, the body text in its 17000-byte window and the cut of
// the body into display lines that fit the screen.
//
// Nothing is ever written back. Damaged tables never end the program from
// here: missing records read as the placeholder, missing fields as blanks,
// missing memo blocks as a blank window; only OpenArea reports a table that
// cannot be used, so that the caller can say so and stay where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/dbase.h"

// Size of the body window and the note that ends a text cut to fit it.
inline constexpr size_t kBodyWindow = 17000;
inline constexpr char kEndMark = '\x1a';

// Body states.
inline constexpr int kBodyNotLoaded = 0;
inline constexpr int kBodyLoaded = 1;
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

// Number of the current message in the current area's table, 0 = none.
extern int32_t CurrentMessage;
// Header of the current message (read by ReadMessage).
extern MessageRecord CurrentMsg;

// Tables of the open area, the body and its display lines.
struct MessageBaseState {
  int32_t area = 0;     // area whose tables are open, 0 none
  int tableHandle = 0;  // message table (.DBF)
  int memoHandle = 0;   // memo file (.DBT)
  DbfLayout layout;     // validated layout of the open table
  std::string failure;  // why the last OpenArea failed, lines separated by "|"
  std::string body;     // body text, ends with the end mark once loaded
  int bodyState = kBodyNotLoaded;
  // One entry per display line. Paragraph codes are spread in units of
  // `unit` bytes (255 on screens up to 252 columns; on wider screens the
  // whole paragraph length stands on its first line).
  std::vector<uint16_t> visibleLength;
  std::vector<uint16_t> paragraphCode;
  int unit = 255;
  int32_t lineCount = 0;      // L
  int32_t cacheLine = 1;      // position cache: a display line that starts a paragraph…
  int32_t cachePosition = 1;  // …and its paragraph's 1-based position in the body
  std::string quotePrefix;    // quote prefix of the paragraph printed last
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

// Reads the header of CurrentMessage into CurrentMsg and marks the body as
// not loaded. For 0, or a number that names no readable record, the
// placeholder (subject kNoMessageSubject).
void ReadMessage();
// Lowest number above n of a message that is not deleted, or -1.
int32_t NextMessage(int32_t n);
// Highest number below min(n, count + 1) of a message that is not deleted,
// or -1; 0 for n = 0.
int32_t PrevMessage(int32_t n);

// Fills MsgBase.body: the text of the current message in code page 437 (mail
// in UTF-8, Latin-1, CP850 or CP866 converted), always ending with CR and the
// end mark; a message waiting for export ends with tear and origin line; a
// text that does not fit ends with the cut note.
void LoadBody();
// Loads the body if needed and builds the display-line tables; resets the
// position cache. Afterwards MsgBase.lineCount is valid.
void BuildDisplayLines();
// Prints display line i (from 1) at the cursor; nothing for i beyond the
// last line or a line of visible length 0.
void PrintDisplayLine(int32_t i);
// The bytes display line i shows (prefix included, as printed); "" when none.
std::string DisplayLineText(int32_t i);
// The first display line of the paragraph that holds line i, found as the
// printing finds it; 0 for a line beyond the tables.
int32_t ParagraphStartLine(int32_t i);

// Whether user u (1 to 16) has read the current message; false for any other
// user number.
bool MessageReadBy(int32_t user);
// A date YYYYMMDD and time HH:MM:SS as "DD Mon YY HH:MM" (15 characters);
// 15 blanks when either is empty or the month is not 1 to 12.
std::string MessageDateText(std::string_view date, std::string_view time);

void ResetMsgBase();  // nothing open, CurrentMessage 0, empty record and body

// The expected layout of area n's message table (26 fields for areas 1 and 2,
// 15 for the others) with its failure lines.
DbfLayout MessageTableLayout(int32_t area);
