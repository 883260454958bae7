#include <sys/time.h>

#include <ctime>

// Local wall-clock time in milliseconds since 1970, as if the local zone were UTC.
long long SystemLocalMillis() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  tm local{};
  localtime_r(&secs, &local);
  return (static_cast<long long>(secs) + local.tm_gmtoff) * 1000 + tv.tv_usec / 1000;
}
