// In-process benchmark (the library on the headless console, no terminal):
// a search through an area of 20,000 messages of about 1.3 KB of German text
// each, whose only match is in the last message, from the first message to
// the hit (target: below 0.3 s on one core), beside one plain read of the
// message table and the memo file, the floor it is built on.
// Counters: search_ms, plain_ms, ratio, MB_per_s (of message text).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "reader/msgbase.h"
#include "reader/search.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kMessages = 20000;

std::string Paragraphs() {
  const std::string line = "Hallo Petra, danke f"_cp + "ü"_cp +
                           "r die Nachricht vom Wochenende. Wir treffen uns "
                           "wieder im Vereinsheim, wenn das Wetter h" +
                           "ä"_cp + "lt.\r";
  std::string body;
  while (body.size() < 1300) body += line;
  return body;
}

std::string Install() {
  ResetProcessState();
  KitInstallation kit;
  kit.homeDir = MakeTempDir("search_inprocess_bench");
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  KitArea a;
  a.description = "Bench";
  a.name = "BENCH";
  a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
  const std::string body = Paragraphs();
  for (int k = 1; k <= kMessages; ++k) {
    KitMessage m;
    m.from = "Klaus Reinhardt";
    m.to = "Petra Sommer";
    m.subject = "Vereinsabend " + std::to_string(k);
    m.body = k == kMessages ? body + "Der Schl" + "ü"_cp + "ssel liegt beim Wirt.\r" : body;
    a.messages.push_back(m);
  }
  kit.areas.push_back(a);
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  return kit.homeDir;
}

void BM_SearchArea(benchmark::State& state) {
  const std::string dir = Install();
  Config.MessageBaseDir = std::string(".");
  ConsoleStart(DisplayKind::Headless, 25, 80);
  ConsoleEnterFullScreen();
  AkaRecord aka;
  aka.AkaId = 1;
  aka.Address = StoredAddress{0, 2, 2410, 208, 7};
  Config.Akas = {aka};
  Config.AkaCount = 1;
  CurrentUser = 1;
  CurrentArea = 3;
  AreaCacheValid = false;
  LoadArea(CurrentUser);
  if (!OpenArea()) {
    state.SkipWithError("area not opened");
    return;
  }
  const int64_t memoBytes = FileLength(MsgBase.memoHandle);
  const int64_t tableBytes = FileLength(MsgBase.tableHandle);
  double search = 0, plain = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(FileReadAt(MsgBase.tableHandle, 0, static_cast<size_t>(tableBytes)));
    benchmark::DoNotOptimize(FileReadAt(MsgBase.memoHandle, 0, static_cast<size_t>(memoBytes)));
    auto t1 = Clock::now();
    CurrentMessage = 0;
    Search.text = "SCHLUESSEL";
    const bool found = SearchMessages(true);
    auto t2 = Clock::now();
    if (!found || CurrentMessage != kMessages) state.SkipWithError("the last message not found");
    plain += Millis(t1 - t0);
    search += Millis(t2 - t1);
    ++n;
  }
  state.counters["search_ms"] = search / static_cast<double>(n);
  state.counters["plain_ms"] = plain / static_cast<double>(n);
  state.counters["ratio"] = search / plain;
  state.counters["MB_per_s"] = static_cast<double>(memoBytes) / 1e6 / (search / n / 1000.0);
  ResetProcessState();
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("SearchArea/20000messages/1300bytes", BM_SearchArea)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
