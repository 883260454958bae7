// Working memory on POSIX hosts: the whole pages inside the range are made
// present by one call to the system where it offers that.
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void PrepareMemory(void* data, size_t count) {
#ifdef MADV_POPULATE_WRITE
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (data == nullptr || pageSize <= 0) return;
  const uintptr_t page = static_cast<uintptr_t>(pageSize);
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + count) / page * page;
  // An older kernel refuses the advice; the pages then come on first use.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)count;
#endif
}

void KeepFreedMemory() {
#ifdef M_TRIM_THRESHOLD
  // Buffers up to 1 MiB come from the heap (not mappings of their own, which
  // every free would unmap), and the heap keeps up to 4 MiB it has no use
  // for at the moment. Setting either fixes both, instead of the C library
  // moving them as it sees buffers come and go.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}
