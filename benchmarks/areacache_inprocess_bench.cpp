// Speed of the area cache build (BuildAreaCache: one pass over AREABASE.DBF,
// a sort, one write of AREABASE.VLK, progress window included) for 100, 1,000
// and 10,000 areas, against one plain read of the same AREABASE.DBF from start
// to end, measured side by side in the same run (target: below 3x at 10,000).
// Counters: ratio (build / plain read), build_us and plain_us per operation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

// An installation with netmail, clip-mail and count - 2 echomail areas whose
// descriptions come in no particular order (a few deleted, a few with umlauts).
void Install(int32_t count) {
  static std::string dir;
  ResetProcessState();
  ConsoleEnterFullScreen();  // headless: the progress window is drawn, not printed
  if (!dir.empty()) std::filesystem::remove_all(dir);
  KitInstallation kit;
  kit.homeDir = dir = MakeTempDir("areacache_bench");
  kit.areas = DefaultAreas();
  static const char* const words[] = {"Technik", "Ärger",   "Sport", "Musik",
                                      "Politik", "Übersee", "Amiga", "Börse"};
  uint32_t seed = 12345;
  for (int32_t n = 3; n <= count; ++n) {
    seed = seed * 1103515245u + 12345u;
    KitArea a;
    a.description = std::string(words[(seed >> 16) % 8]) + " " + std::to_string(seed % 100000);
    a.name = "ECHO." + std::to_string(n);
    a.deleted = (seed >> 8) % 37 == 0;
    a.writeTable = false;
    kit.areas.push_back(a);
  }
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  Config.MessageBaseDir = ".";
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
