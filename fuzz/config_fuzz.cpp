// CONFIG.VLK: the whole load, with and without the start-up mode that takes
// over the companion's data (the first input byte picks, the rest is the
// file). The companion's files are absent, so that mode ends on them.
#include "config/companion.h"
#include "config/config.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzFresh();
  WriteHostFile("CONFIG.VLK", InputBytes(data + 1, size - 1));
  ReadCompanionRequested = (data[0] & 1) != 0;
  Survive([] { LoadConfig(); });
  return 0;
}
