// The system clock on Windows: the local wall-clock time with milliseconds.
#include <windows.h>

// Local wall-clock time in milliseconds since 1970, as if the local zone were UTC.
long long SystemLocalMillis() {
  // GetLocalTime already holds the zone's offset and daylight saving time;
  // taken as a UTC time it gives the count the clock wants.
  SYSTEMTIME local{};
  GetLocalTime(&local);
  FILETIME asUtc{};
  if (!SystemTimeToFileTime(&local, &asUtc)) return 0;
  ULARGE_INTEGER ticks{};  // 100-nanosecond steps since 1601-01-01
  ticks.LowPart = asUtc.dwLowDateTime;
  ticks.HighPart = asUtc.dwHighDateTime;
  constexpr unsigned long long kTicksFrom1601To1970 = 116444736000000000ULL;
  return static_cast<long long>((ticks.QuadPart - kTicksFrom1601To1970) / 10000);
}
