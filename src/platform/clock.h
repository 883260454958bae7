// The clock: local date and time with sub-second resolution, and the
// one-second tick. The tick has no thread or signal: every wait wakes at each
// new second and calls the tick handler while the tick is started.
#pragma once

#include <cstdint>

struct ClockReading {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int millisecond = 0;
  int weekday = 6;  // 0 Sunday … 6 Saturday
};

struct ClockState {
  bool headless = true;      // tests set the time themselves
  long long headlessMs = 0;  // headless time: milliseconds since 1970 (local)
  // The handler, installed at start-up (InstallHooks); it runs once the tick
  // is enabled (the status clock has begun) and while it is started.
  void (*tickHandler)() = nullptr;
  bool tickEnabled = false;
  bool tickStarted = false;
  long long lastTickSecond = -1;  // second in which the handler ran last
  long long offsetSecond = -1;    // system clock: the second whose UTC offset is known
  long long offsetSeconds = 0;    // that offset (local time minus UTC)
};
extern ClockState Clock;
void ResetClock();  // headless, 2000-01-01 00:00:00, no handler, tick disabled

void ClockUseSystem();  // the real clock (the program); tests stay headless
ClockReading ClockNow();
long long ClockMillis();  // milliseconds since 1970 in local time (monotonic enough for waits)
void ClockSet(int year, int month, int day, int hour, int minute, int second);
void ClockAdvance(long long milliseconds);

void TickEnable();  // from now on the started tick calls the handler; left stopped
void TickStart();
void TickStop();
// Calls the handler when the tick is started and a new second has begun since
// its last call. Every wait calls this.
void TickService();
