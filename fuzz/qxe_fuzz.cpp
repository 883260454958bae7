// QXE.CFG, the companion editor's settings, taken over at start-up.
#include "config/companion.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFresh();
  WriteHostFile("QXE.CFG", InputBytes(data, size));
  Survive([] { ImportEditorConfig(); });
  return 0;
}
