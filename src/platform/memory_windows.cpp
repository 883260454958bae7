// Working memory on Windows: the system commits an allocation's pages as it
// is made and fetches them on first use; there is nothing to prepare.
#include "platform/memory.h"

void PrepareMemory(void* data, size_t count) {
  (void)data;
  (void)count;
}

void KeepFreedMemory() {
  // The Windows heap keeps freed memory by itself.
}
