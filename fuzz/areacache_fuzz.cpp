// The area cache AREABASE.VLK beside a fixed area table: the start-up check
// and, for a cache that passes it, the walks along the order in both
// directions and the area lists built from them.
#include <vector>

#include "config/config.h"
#include "harness.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"

namespace {

std::string CachePath() {
  static const std::string path = [] {
    KitInstallation kit = FuzzInstallation(FuzzFresh());
    WriteInstallation(kit);
    return MailbaseHostDir(kit) + "AREABASE.VLK";
  }();
  return path;
}

void Walk() {
  int table = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
  if (table < 1) return;
  AreabaseTable = AreabaseLayout();
  ValidateTable(table, AreabaseTable);
  int cache = FileOpen(kKindAreabase, kTypeVlk, kMethodRead);
  if (cache < 1) return;
  AreaCacheValid = CheckAreaCache(table, cache);
  FileClose(cache);
  FileClose(table);
  if (!AreaCacheValid) return;
  std::vector<std::string> list;
  std::vector<int32_t> numbers;
  GenAreaList(-10, CurrentUser, list, numbers);
  GenAreaList(-11, CurrentUser, list, numbers);
  AreaFilesOpened opened = OpenAreaFiles();
  const int32_t limit = AreabaseTable.recordCount + 2;
  int32_t a = 1;
  for (int32_t steps = 0; a > 0 && steps < limit; ++steps) a = NextArea(a);
  a = 1;
  for (int32_t steps = 0; a > 0 && steps < limit; ++steps) a = PrevArea(a);
  for (int32_t n = -1; n <= limit; ++n) {
    NextArea(n);
    PrevArea(n);
  }
  CloseAreaFiles(opened);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = CachePath();
  FuzzFresh();
  Config.MessageBaseDir = ".";
  WriteHostFile(path, InputBytes(data, size));
  Survive(Walk);
  return 0;
}
