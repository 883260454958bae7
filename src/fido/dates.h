// Day numbers, month names, the date line and the message-identification
// serial, all from the clock of src/platform/clock.h.
#pragma once

#include <cstdint>
#include <string>

// Day count of a calendar date (March-based, Gregorian); DayNumber(1, 1, 1970)
// is 719469. Divisions round towards minus infinity; the result is limited to
// the 32-bit range.
int32_t DayNumber(int day, int month, int year);

// Days since 1 January 1970 (local date).
int32_t Today();

// Three letters of the month (1-12): "Jan" … "Dez", with "Mar" and "Auf";
// three blanks for 0 and for any other number.
std::string MonthName(int month);

// The present moment as "DD Mon YY HH:MM", for example "05 Mai 97 14:30".
std::string CurrentDateText();

// The serial of a new message identification in hexadecimal (capital letters,
// no leading zeros): sixteenths of a second since the start of a 1553-day
// cycle, and always greater than the serial handed out before in this run.
std::string NextMsgIdSerial();

struct MsgIdState {
  uint32_t lastSerial = 0;  // the last serial handed out, 0 at program start
};
extern MsgIdState MsgId;
