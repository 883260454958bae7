// In-process benchmark (the library on a headless console, not the program in a
// terminal): speed of the export: 50,000 waiting echomail messages of about
// 1.3 KB and 1,000 waiting netmails, one link, BinkleyTerm-style outbound
// (MailerType 2), headless. Measured side by side in the same run: Velko's
// export from the message base into the packet (journal included), against
// writing the finished packet once as a whole with one flush.
// Counters: export_msgs_per_s, plain_msgs_per_s, ratio (export time / plain
// write time), packet_mb.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmarks/export_fixture.h"
#include "config/config.h"
#include "export/export.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using export_fixture::Configure;
using export_fixture::kEchomail;
using export_fixture::kNetmail;
std::string InstallOnce() {
  return export_fixture::InstallOnce("export_inprocess_bench");
}

void BM_ExportAgainstOnePlainWrite(benchmark::State& state) {
  const std::string dir = InstallOnce();
  const std::string packet = dir + "/MAILBASE/outgoing/096a00d0.out";
  double exportSeconds = 0, plainSeconds = 0, bytes = 0;
  int exported = 0;
  for (auto _ : state) {
    Configure(dir);
    fs::remove_all(dir + "/MAILBASE/outgoing");
    fs::remove(dir + "/export.jnl");
    KeyPush(" ");  // the summary window after the run
    auto t0 = Clock::now();
    ExportMail();
    auto t1 = Clock::now();
    exported = Export.exported;
    if (exported != kEchomail + kNetmail) throw std::runtime_error("not every message exported");

    // The finished packet, written once as a whole with one flush.
    std::string whole;
    {
      int handle = 0;
      if (OpenPath(packet, FileMode::Read, false, handle) != 0)
        throw std::runtime_error("packet missing");
      int64_t length = 0;
      LengthHandle(handle, length);
      ReadHandle(handle, static_cast<size_t>(length), whole);
      CloseHandle(handle);
    }
    const std::string copy = dir + "/plain.pkt";
    auto t2 = Clock::now();
    int handle = 0;
    if (OpenPath(copy, FileMode::CreateNew, false, handle) != 0)
      throw std::runtime_error("cannot write the plain copy");
    WriteHandle(handle, whole);
    FlushHandle(handle);
    CloseHandle(handle);
    auto t3 = Clock::now();
    fs::remove(copy);
    exportSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t3 - t2).count();
    bytes = static_cast<double>(whole.size());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["export_msgs_per_s"] = exported * runs / exportSeconds;
  state.counters["plain_msgs_per_s"] = exported * runs / plainSeconds;
  state.counters["ratio"] = exportSeconds / plainSeconds;
  state.counters["packet_mb"] = bytes / 1e6;
}
BENCHMARK(BM_ExportAgainstOnePlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
