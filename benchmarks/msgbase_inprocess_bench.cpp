// In-process benchmark (the library, no terminal): speed of the area message
// base, each figure against the plain file reads it is built on, measured side
// by side in the same run:
// - a walk with NextMessage / PrevMessage across 100,000 records of which all
//   but the first and the last are deleted, against one sequential read of
//   the same table (target: at most 2x);
// - opening a message (ReadMessage, LoadBody, BuildDisplayLines) of 17,000
//   bytes without blanks, of 17,000 carriage returns and of 300 quoted
//   lines, at 80 and 250 columns, against reading the record and the memo
//   window plainly (target: at most 5x, and below one millisecond).
// Counters: ratio (work / plain read), work_us and plain_us per operation.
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
#include "platform/text.h"
#include "reader/msgbase.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

KitArea EchoArea(std::vector<KitMessage> messages) {
  KitArea a;
  a.kind = KitAreaKind::Echomail;
  a.description = "Bench";
  a.name = "BENCH";
  a.origin = "Benchmark";
  a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
  a.messages = std::move(messages);
  return a;
}

// Writes an installation whose area 3 holds the messages and opens it.
void Install(std::vector<KitMessage> messages) {
  static std::string dir;
  ResetProcessState();
  if (!dir.empty()) std::filesystem::remove_all(dir);
  KitInstallation kit;
  kit.homeDir = dir = MakeTempDir("msgbase_inprocess_bench");
  kit.areas.push_back(EchoArea(std::move(messages)));
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  // As a string: GCC 12 at -O2 warns falsely (-Wrestrict) on the literal here.
  Config.MessageBaseDir = std::string(".");
  CurrentArea = 3;
  if (!OpenArea()) throw std::runtime_error(MsgBase.failure);
}

void BM_WalkOverDeletedRecords(benchmark::State& state) {
  const int32_t count = 100000;
  std::vector<KitMessage> messages(static_cast<size_t>(count));
  for (auto& m : messages) m.deleted = true;
  messages.front().deleted = false;
  messages.back().deleted = false;
  Install(messages);
  const int64_t tableBytes =
      MsgBase.layout.headerLength + int64_t{count} * MsgBase.layout.recordLength;
  double walk = 0, plain = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int64_t at = 0; at < tableBytes; at += 1 << 20)
      benchmark::DoNotOptimize(FileReadAt(MsgBase.tableHandle, at, 1 << 20));
    auto t1 = Clock::now();
    int32_t next = NextMessage(1);
    auto t2 = Clock::now();
    int32_t prev = PrevMessage(count);
    auto t3 = Clock::now();
    if (next != count || prev != 1) state.SkipWithError("walk went wrong");
    plain += Micros(t1 - t0);
    walk += std::max(Micros(t2 - t1), Micros(t3 - t2));
    ++n;
  }
  state.counters["ratio"] = walk / plain;
  state.counters["work_us"] = walk / static_cast<double>(n);
  state.counters["plain_us"] = plain / static_cast<double>(n);
}

void OpenMessage(benchmark::State& state, const std::string& body, int width) {
  Install({[&] {
    KitMessage m;
    m.from = "Jochen Brandt";
    m.subject = "Bench";
    m.body = body;
    return m;
  }()});
  ScreenCols = width;
  double work = 0, plain = 0;
  int64_t n = 0;
  int32_t lines = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string record;
    TryReadRecord(MsgBase.tableHandle, MsgBase.layout, 1, record);
    int32_t block =
        static_cast<int32_t>(NumericValue(FieldText(MsgBase.layout, record, "MSGBODY")));
    benchmark::DoNotOptimize(FileReadAt(MsgBase.memoHandle, int64_t{block} * 512, 17000));
    auto t1 = Clock::now();
    MessageRecord message;
    ReadMessage(1, message);
    const std::string shown = ShownBody(message);
    const DisplayLines built = BuildDisplayLines(shown, ScreenCols);
    auto t2 = Clock::now();
    lines = built.lineCount;
    plain += Micros(t1 - t0);
    work += Micros(t2 - t1);
    ++n;
  }
  ScreenCols = 80;
  state.counters["ratio"] = work / plain;
  state.counters["work_us"] = work / static_cast<double>(n);
  state.counters["plain_us"] = plain / static_cast<double>(n);
  state.counters["lines"] = lines;
}

std::string NoBlanks() {
  return std::string(17000, 'x');
}
std::string CarriageReturns() {
  return std::string(17000, '\r');
}
std::string QuotedLines() {
  std::string body;
  for (int k = 0; k < 300; ++k)
    body += " MS> Ein zitierter Absatz aus einer Mail, Zeile " + std::to_string(k) + "\r";
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("WalkOverDeletedRecords/100000", BM_WalkOverDeletedRecords)
      ->Unit(benchmark::kMicrosecond);
  struct Body {
    const char* name;
    std::string (*make)();
  };
  for (Body b : {Body{"NoBlanks", NoBlanks}, Body{"CarriageReturns", CarriageReturns},
                 Body{"QuotedLines", QuotedLines}})
    for (int width : {80, 250})
      benchmark::RegisterBenchmark(
          (std::string("OpenMessage/") + b.name + "/" + std::to_string(width)).c_str(),
          [b, width](benchmark::State& s) { OpenMessage(s, b.make(), width); })
          ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
