// Day numbers, month names, the date line and the MSGID serial, on a set clock.
#include "fido/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>

#include "frame/program.h"
#include "platform/clock.h"

namespace {

// Days since 1970-01-01 by the standard library's civil calendar.
long long CivilDays(int day, int month, int year) {
  using namespace std::chrono;
  // Putting the year first fixes the order as year, month, day, so the plain ints that follow are
  // read correctly. sys_days turns the date into a day count, negative before 1970.
  return sys_days{std::chrono::year{year} / month / day}.time_since_epoch().count();
}

// Only the first check pins the absolute value; the table compares differences, which hold for any
// anchor. Case 8: 400 × 365 days plus 97 leap days gives 146097.
TEST(DayNumber, AnchorAndLeapYears) {
  EXPECT_EQ(DayNumber(1, 1, 1970), 719469);
  struct Case {
    int id;
    int d1, m1, y1, d2, m2, y2;
    int days;
  };
  const Case cases[] = {
      {1, 28, 2, 2000, 1, 3, 2000, 2},  // 2000 is a leap year
      {2, 28, 2, 1900, 1, 3, 1900, 1},  // 1900 is not
      {3, 28, 2, 2001, 1, 3, 2001, 1},
      {4, 28, 2, 2004, 1, 3, 2004, 2},
      {5, 31, 12, 1999, 1, 1, 2000, 1},
      {6, 1, 1, 1997, 1, 1, 1998, 365},
      {7, 1, 1, 2000, 1, 1, 2001, 366},
      {8, 1, 1, 1600, 1, 1, 2000, 146097},  // one whole 400-year cycle
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(c.d2, c.m2, c.y2) - DayNumber(c.d1, c.m1, c.y1), c.days) << "case " << c.id;
  }
}

// Year 0 is a leap year in this calendar, so cases 8 and 9 lie on both sides of its 29 February.
// Cases 13 and 14 use the largest and smallest year std::chrono::year can hold.
TEST(DayNumber, AgreesWithTheCivilCalendar) {
  struct Case {
    int id;
    int day, month, year;
  };
  const Case cases[] = {
      {1, 1, 1, 1970},   {2, 31, 12, 1969},  {3, 5, 5, 1997},   {4, 29, 2, 2000},
      {5, 1, 3, 2000},   {6, 31, 12, 2099},  {7, 1, 1, 1},      {8, 28, 2, 0},
      {9, 1, 3, 0},      {10, 1, 1, -1},     {11, 15, 6, -400}, {12, 31, 12, 9999},
      {13, 1, 1, 32767}, {14, 1, 1, -32767}, {15, 19, 1, 2038}, {16, 1, 2, 1601},
  };
  for (const Case& c : cases) {
    // The LL suffix makes the subtraction run in long long, the type CivilDays returns.
    EXPECT_EQ(DayNumber(c.day, c.month, c.year) - 719469LL, CivilDays(c.day, c.month, c.year))
        << "case " << c.id;
  }
}

// A year near INT_MAX times 365 days is far beyond 32 bits, so the result must stop at the limit
// instead of wrapping. An oversized day and month are held the same way.
TEST(DayNumber, StaysWithin32BitsForAnyYear) {
  EXPECT_EQ(DayNumber(1, 1, INT_MAX), INT32_MAX);
  EXPECT_EQ(DayNumber(1, 1, INT_MIN), INT32_MIN);
  EXPECT_EQ(DayNumber(INT_MAX, INT_MAX, 2000), INT32_MAX);
}

// The time of day must be rounded down, also before 1970: noon on 31 December 1969 is half a day
// before the epoch and counts as -1, where truncation would give 0.
TEST(Today, DaysSince1970OfTheClock) {
  struct Case {
    int id;
    int year, month, day, hour, minute;
    int want;
  };
  const Case cases[] = {
      {1, 1970, 1, 1, 0, 0, 0},      {2, 1970, 1, 1, 23, 59, 0},   {3, 1970, 1, 2, 0, 0, 1},
      {4, 2000, 1, 1, 12, 0, 10957}, {5, 1969, 12, 31, 12, 0, -1}, {6, 2038, 1, 19, 3, 14, 24855},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    ClockSet(c.year, c.month, c.day, c.hour, c.minute, 0);
    EXPECT_EQ(Today(), c.want) << "case " << c.id;
  }
}

// Numbers outside 1 to 12 give three blanks, so the width stays the same, and even INT_MIN must
// not reach a table lookup.
TEST(MonthName, ThreeLettersOrThreeBlanks) {
  const std::pair<int, std::string> cases[] = {
      {0, "   "},  {1, "Jan"},  {2, "Feb"},  {3, "Mar"},       {4, "Apr"},      {5, "Mai"},
      {6, "Jun"},  {7, "Jul"},  {8, "Auf"},  {9, "Sep"},       {10, "Okt"},     {11, "Nov"},
      {12, "Dez"}, {13, "   "}, {-1, "   "}, {INT_MAX, "   "}, {INT_MIN, "   "}};
  for (const auto& [month, want] : cases) EXPECT_EQ(MonthName(month), want) << month;
}

// Seconds are dropped, not rounded: 14:30:59 still shows 14:30. The year keeps its last two
// digits, with a leading zero.
TEST(CurrentDateText, DayMonthYearHoursMinutes) {
  struct Case {
    int id;
    int year, month, day, hour, minute, second;
    std::string want;
  };
  const Case cases[] = {
      {1, 1997, 5, 5, 14, 30, 59, "05 Mai 97 14:30"},   {2, 2000, 1, 1, 0, 0, 0, "01 Jan 00 00:00"},
      {3, 2026, 12, 31, 23, 59, 59, "31 Dez 26 23:59"}, {4, 2008, 8, 9, 7, 5, 0, "09 Auf 08 07:05"},
      {5, 1969, 3, 10, 9, 1, 0, "10 Mar 69 09:01"},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    ClockSet(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(CurrentDateText(), c.want) << "case " << c.id;
  }
}

// A day has 86400 × 16 = 1382400 sixteenths and the cycle 1553 days. Case 1: day 10957 mod 1553 is
// 86, and 86 × 1382400 + 16 is hex 7161010. In case 7 the 999 ms round up to a full second, giving
// 1553 × 1382400.
TEST(NextMsgIdSerial, SixteenthsOfASecondInTheCycle) {
  struct Case {
    int id;
    int year, month, day, hour, minute, second, ms;
    std::string want;
  };
  const Case cases[] = {
      {1, 2000, 1, 1, 0, 0, 1, 0, "7161010"},  // day 86 of the cycle, 16 sixteenths
      {2, 2000, 1, 1, 12, 0, 0, 0, "7209C00"},
      {3, 1970, 1, 1, 0, 0, 0, 0, "1"},   // 0 is not above the last serial (0)
      {4, 1970, 1, 1, 0, 0, 0, 93, "1"},  // 1.488 sixteenths: rounded down
      {9, 1970, 1, 1, 0, 0, 0, 94, "2"},  // 1.504: rounded up
      {5, 1970, 1, 1, 0, 0, 1, 0, "10"},
      {6, 1974, 4, 3, 0, 0, 1, 0, "10"},             // day 1553: the cycle starts again
      {7, 1974, 4, 2, 23, 59, 59, 999, "7FF69800"},  // the largest, below 2^31
      {8, 1974, 4, 3, 23, 59, 59, 999, "151800"},
  };
  for (const Case& c : cases) {
    // Without the reset the last serial would carry over: case 3 would follow case 2 with 7209C01
    // instead of 1.
    ResetProcessState();
    ClockSet(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // ClockSet goes down to whole seconds only; the milliseconds are added by moving the clock on.
    ClockAdvance(c.ms);
    EXPECT_EQ(NextMsgIdSerial(), c.want) << "case " << c.id;
  }
}

// The serial is the clock's value if that is above the last one given, otherwise the last one plus
// 1. The steps below build on each other, so their order matters.
TEST(NextMsgIdSerial, StrictlyGrowingWithinARun) {
  ResetProcessState();
  ClockSet(2000, 1, 1, 0, 0, 1);
  EXPECT_EQ(NextMsgIdSerial(), "7161010");
  EXPECT_EQ(NextMsgIdSerial(), "7161011");  // same sixteenth: the next number
  EXPECT_EQ(NextMsgIdSerial(), "7161012");
  ClockAdvance(1000);  // 16 sixteenths later
  EXPECT_EQ(NextMsgIdSerial(), "7161020");
  ClockSet(1999, 12, 31, 0, 0, 0);  // the clock set back
  EXPECT_EQ(NextMsgIdSerial(), "7161021");
  ClockSet(1974, 4, 3, 0, 0, 0);  // the start of a new cycle
  EXPECT_EQ(NextMsgIdSerial(), "7161022");
  // The last serial is kept as a number in MsgId, and the comparison is with this value, not with
  // the clock's earlier reading.
  EXPECT_EQ(MsgId.lastSerial, 0x7161022u);

  ResetProcessState();  // a new run starts from 0 again
  ClockSet(1970, 1, 1, 0, 0, 0);
  EXPECT_EQ(NextMsgIdSerial(), "1");
}

// In C++ -1 % 1553 is -1, so a negative day has to be brought up to 1552 to keep the serial
// positive.
TEST(NextMsgIdSerial, DatesBefore1970StayInTheCycle) {
  ResetProcessState();
  ClockSet(1969, 12, 31, 0, 0, 0);           // day -1: the last day of the cycle before
  EXPECT_EQ(NextMsgIdSerial(), "7FE18000");  // 1552 × 1382400
}

}  // namespace
