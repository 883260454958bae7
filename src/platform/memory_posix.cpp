// Working memory on POSIX hosts: the whole pages inside the range are made
// present by one call to the system where it offers that.
#include "platform/memory.h"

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
