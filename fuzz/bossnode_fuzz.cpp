// BOSSNODE.KEY, the companion's settings file, taken over at start-up.
#include "config/companion.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFresh();
  WriteHostFile("BOSSNODE.KEY", InputBytes(data, size));
  Survive([] { ImportBossnodeKey(); });
  return 0;
}
