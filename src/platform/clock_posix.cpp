#include <sys/time.h>

#include <ctime>

#include "platform/clock.h"

// Local wall-clock time in milliseconds since 1970, as if the local zone were UTC.
long long SystemLocalMillis() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  // The offset is asked for once a second: the export reads the clock for
  // every message it packs.
  if (Clock.offsetSecond != static_cast<long long>(secs)) {
    tm local{};
    localtime_r(&secs, &local);
    Clock.offsetSeconds = local.tm_gmtoff;
    Clock.offsetSecond = static_cast<long long>(secs);
  }
  return (static_cast<long long>(secs) + Clock.offsetSeconds) * 1000 + tv.tv_usec / 1000;
}
