// In-process benchmark (the library on a headless console, not the program in a
// terminal): speed of the area cache build (BuildAreaCache: one pass over
// AREABASE.DBF, a sort, one write of AREABASE.VLK, progress window included)
// for 100, 1,000 and 10,000 areas, against one plain read of the same
// AREABASE.DBF from start to end, measured side by side in the same run
// (target: below 3x at 10,000).
// Counters: ratio (build / plain read), build_us and plain_us per operation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/area_fixture.h"
#include "config/config.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "platform/console.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// An installation with the fixture's count areas, without message tables.
void Install(int32_t count) {
  static std::string dir;
  ResetProcessState();
  ConsoleEnterFullScreen();  // headless: the progress window is drawn, not printed
  if (!dir.empty()) std::filesystem::remove_all(dir);
  KitInstallation kit;
  kit.homeDir = dir = MakeTempDir("areacache_inprocess_bench");
  kit.areas = area_fixture::Areas(count, false);
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  // As a string: GCC 12 at -O2 warns falsely (-Wrestrict) on the literal here.
  Config.MessageBaseDir = std::string(".");
  int handle = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
  AreabaseTable = AreabaseLayout();
  ValidateTable(handle, AreabaseTable);
  FileClose(handle);
}

void BM_BuildAreaCache(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  Install(count);
  const int64_t tableBytes =
      AreabaseTable.headerLength + int64_t{count} * AreabaseTable.recordLength;
  const int64_t kBlock = 64 * 1024;
  int64_t fileBytes = 0;
  {
    int handle = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
    fileBytes = FileLength(handle);
    FileClose(handle);
  }
  double build = 0, plain = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int handle = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
    // The whole file (the table and its end mark) in blocks of 64 KB.
    for (int64_t at = 0; at < fileBytes; at += kBlock)
      benchmark::DoNotOptimize(
          FileReadAt(handle, at, static_cast<size_t>(std::min<int64_t>(kBlock, fileBytes - at))));
    FileClose(handle);
    auto t1 = Clock::now();
    BuildAreaCache();
    auto t2 = Clock::now();
    plain += Micros(t1 - t0);
    build += Micros(t2 - t1);
    ++n;
  }
  state.counters["plain_us"] = plain / static_cast<double>(n);
  state.counters["build_us"] = build / static_cast<double>(n);
  state.counters["ratio"] = build / plain;
  state.counters["table_bytes"] = static_cast<double>(tableBytes);
}
BENCHMARK(BM_BuildAreaCache)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
