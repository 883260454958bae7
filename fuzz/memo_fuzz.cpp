// Memo files: every block the file could hold, and some it cannot, read
// with the windows the message base and the area header use.
#include "harness.h"
#include "platform/files.h"
#include "storage/dbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFresh();
  WriteHostFile("T.DBT", InputBytes(data, size));
  int handle = 0;
  if (OpenPath("T.DBT", FileMode::Read, false, handle) != 0) return 0;
  const int32_t blocks = static_cast<int32_t>(size / 512) + 2;
  for (int32_t block : {-1, 0, 1, blocks, 0x7FFFFFFF, -0x7FFFFFFF - 1})
    Survive([&] { ReadMemo(handle, block, 512); });
  for (int32_t block = 1; block <= blocks && block <= 64; ++block)
    for (size_t limit : {size_t{1}, size_t{64}, size_t{512}, size_t{65535}})
      Survive([&] { ReadMemo(handle, block, limit); });
  CloseHandle(handle);
  return 0;
}
