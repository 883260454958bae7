#include "fido/dates.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/clock.h"

MsgIdState MsgId;

namespace {

long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", ((n % 100) + 100) % 100);
  return buf;
}

constexpr long long kDayOf1970 = 719469;  // DayNumber(1, 1, 1970)
constexpr long long kCycleDays = 1553;    // 1553 days of sixteenths stay below 2^31
constexpr long long kSixteenthsPerDay = 16 * 86400;

}  // namespace

int32_t DayNumber(int day, int month, int year) {
  long long m = 0, y = year;
  if (month < 3) {
    m = month + 9;
    y = y - 1;
  } else {
    m = month - 3;
  }
  long long c = FloorDiv(y, 100);
  long long r = y - 100 * c;
  long long days = FloorDiv(c * 146097, 4) + FloorDiv(r * 1461, 4) + FloorDiv(153 * m + 2, 5) + day;
  return static_cast<int32_t>(std::clamp<long long>(days, INT32_MIN, INT32_MAX));
}

// The clock never shows 24:00, so there is no midnight to wait out here.
int32_t Today() {
  ClockReading now = ClockNow();
  return static_cast<int32_t>(static_cast<long long>(DayNumber(now.day, now.month, now.year)) -
                              kDayOf1970);
}

std::string MonthName(int month) {
  static constexpr std::string_view kMonths = "   JanFebMarAprMaiJunJulAufSepOktNovDez";
  static_assert(kMonths.size() == 39);
  if (month < 0 || month > 12) return "   ";
  return std::string(kMonths.substr(static_cast<size_t>(3 * month), 3));
}

// One clock reading gives date and time together, so they cannot disagree.
std::string CurrentDateText() {
  ClockReading now = ClockNow();
  return TwoDigits(now.day) + " " + MonthName(now.month) + " " + TwoDigits(now.year) + " " +
         TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
}

std::string NextMsgIdSerial() {
  ClockReading now = ClockNow();
  long long days = DayNumber(now.day, now.month, now.year) - kDayOf1970;
  // Days before 1970 still fall into the cycle instead of giving a negative serial.
  long long d = ((days % kCycleDays) + kCycleDays) % kCycleDays;
  long long ms = ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
  long long s = d * kSixteenthsPerDay + (ms * 16 + 500) / 1000;  // to the nearest sixteenth
  long long last = MsgId.lastSerial;
  if (s <= last) s = last + 1;
  MsgId.lastSerial = static_cast<uint32_t>(s);
  // Capital hexadecimal digits without leading zeros; the export asks for a
  // serial per message, so no formatting machinery here.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  int i = 8;
  uint32_t v = MsgId.lastSerial;
  do {
    buf[--i] = kDigits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  return std::string(buf + i, static_cast<size_t>(8 - i));
}
