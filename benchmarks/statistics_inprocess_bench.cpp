// In-process benchmark (the library on the headless console, no terminal):
// the area statistics window of 1,000 areas holding 100,000 messages in all
// (100 per area, every tenth waiting for export, every twentieth deleted) and
// an export journal of 5,000 lines, from the call to the window drawn and
// waiting for its first key (target: below 100 ms), beside one plain read of
// every message table, the floor the figures are built on.
// Counters: open_ms (the window opened), plain_ms (the tables read), ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/area_fixture.h"
#include "config/config.h"
#include "frame/program.h"
#include "frame/statistics.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int32_t kAreas = 1000;
constexpr int kMessagesPerArea = 100;

std::string Install() {
  ResetProcessState();
  KitInstallation kit;
  kit.homeDir = MakeTempDir("statistics_inprocess_bench");
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  kit.areas = area_fixture::Areas(kAreas, true);
  std::string journal;
  for (size_t i = 0; i < kit.areas.size(); ++i) {
    KitArea& a = kit.areas[i];
    a.deleted = false;
    if (a.kind == KitAreaKind::Echomail) a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
    a.toExport = true;
    a.newMsgs = {0, 5};
    a.messages.clear();
    for (int k = 0; k < kMessagesPerArea; ++k) {
      KitMessage m;
      m.from = "Petra Sommer";
      m.to = "Alle";
      m.subject = "Betreff " + std::to_string(k);
      m.body = "Ein kurzer Text.\r";
      m.waiting = k % 10 == 0;
      m.deleted = k % 20 == 7;
      a.messages.push_back(m);
    }
    for (int k = 0; k < 5; ++k)
      journal += a.name + "\tPetra Sommer\tAlle\tBetreff\t19970505 14:30:00\t0000000" +
                 std::to_string(k) + "\r\n";
  }
  WriteInstallation(kit);
  WriteHostFile(kit.homeDir + "/EXPORT.JNL", journal);
  ChangeDir(kit.homeDir);
  return kit.homeDir;
}

void BM_OpenAreaStatistics(benchmark::State& state) {
  const std::string dir = Install();
  Config.MessageBaseDir = std::string(".");
  ConsoleStart(DisplayKind::Headless, 25, 80);
  ConsoleEnterFullScreen();
  CurrentUser = 1;
  // The cache is built once, as on the first use of any area screen.
  AreaCacheValid = false;
  {
    AreaFilesOpened opened = OpenAreaFiles();
    CloseAreaFiles(opened);
  }
  double open = 0, plain = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int32_t area = 1; area <= kAreas; ++area) {
      int h = FileOpen(area, kTypeDbf, kMethodRead);
      if (h > 0) {
        benchmark::DoNotOptimize(FileRead(h, static_cast<size_t>(FileLength(h))));
        FileClose(h);
      }
    }
    auto t1 = Clock::now();
    // The key wait after drawing takes the queued Esc: the window closes
    // right after it was shown.
    KeyPush("\x1b");
    Console.snapshots.clear();
    ShowAreaStatistics();
    auto t2 = Clock::now();
    if (Console.snapshots.empty()) state.SkipWithError("the window did not open");
    plain += Millis(t1 - t0);
    open += Millis(t2 - t1);
    ++n;
  }
  state.counters["open_ms"] = open / static_cast<double>(n);
  state.counters["plain_ms"] = plain / static_cast<double>(n);
  state.counters["ratio"] = open / plain;
  ResetProcessState();
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("OpenAreaStatistics/1000areas/100000messages", BM_OpenAreaStatistics)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
