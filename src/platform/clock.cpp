/*
 * Keeps time as one count of milliseconds since 1970 and converts it to calendar fields and back.
 * In headless mode the count is a stored number that ClockSet and ClockAdvance change; otherwise
 * it comes from the system. The tick compares whole seconds of the same count, and needs
 * TickEnable first, then TickStart, because enabling leaves it stopped.
 */
#include "platform/clock.h"

ClockState Clock;

void ResetClock() {
  Clock = ClockState{};
  ClockSet(2000, 1, 1, 0, 0, 0);
}

namespace {
// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  // Years run from March here, so the leap day falls at the end of a year. For 2000-01-01, y
  // becomes 1999, doy 306 and doe 146037, which gives day 10957.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

ClockReading FromMillis(long long ms) {
  long long days = ms / 86400000;
  long long rest = ms % 86400000;
  // Division truncates toward zero, so a time before 1970 must step back a day: -1 ms becomes day
  // -1, 23:59:59.999.
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  ClockReading r;
  r.hour = static_cast<int>(rest / 3600000);
  r.minute = static_cast<int>(rest / 60000 % 60);
  r.second = static_cast<int>(rest / 1000 % 60);
  r.millisecond = static_cast<int>(rest % 1000);
  r.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  r.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  r.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  r.year = static_cast<int>(yoe + era * 400 + (r.month <= 2));
  return r;
}
}  // namespace

long long SystemLocalMillis();  // clock_posix.cpp / clock_windows.cpp

void ClockUseSystem() {
  Clock.headless = false;
}

long long ClockMillis() {
  return Clock.headless ? Clock.headlessMs : SystemLocalMillis();
}

ClockReading ClockNow() {
  return FromMillis(ClockMillis());
}

void ClockSet(int year, int month, int day, int hour, int minute, int second) {
  Clock.headlessMs =
      (DaysFromCivil(year, month, day) * 86400 + hour * 3600LL + minute * 60LL + second) * 1000;
}

void ClockAdvance(long long milliseconds) {
  Clock.headlessMs += milliseconds;
}

void TickEnable() {
  Clock.tickEnabled = true;
  Clock.tickStarted = false;
}

void TickStart() {
  Clock.tickStarted = true;
  // The running second counts as served, so the handler first runs when the next one begins.
  Clock.lastTickSecond = ClockMillis() / 1000;
}

void TickStop() {
  Clock.tickStarted = false;
}

void TickService() {
  if (!Clock.tickEnabled || !Clock.tickStarted || Clock.tickHandler == nullptr) return;
  long long second = ClockMillis() / 1000;
  if (second == Clock.lastTickSecond) return;
  // Stored before the call, so a TickService reached from within the handler returns during the
  // same second. Skipped seconds are not made up.
  Clock.lastTickSecond = second;
  Clock.tickHandler();
}
