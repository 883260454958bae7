// In-process benchmark (the library on a headless console, not the program in a
// terminal): Velko's export against crashmail packing the same mail: 50,000
// waiting echomail messages of about 1.3 KB and 1,000 waiting netmails, one
// link, BinkleyTerm-style outbound (MailerType 2), headless. In the same run:
// Velko's export from the message base into the packet (journal included), and
// `crashmail SCAN` packing the same messages from *.MSG areas (written by the
// benchmark before every run, outside the timing) into a packet for the same
// boss. Needs crashmail (tools/deps.sh installs it).
// Counters: velko_msgs_per_s, crashmail_msgs_per_s, ratio (Velko's time /
// crashmail's time; below 1 means Velko is faster), packet_mb (Velko's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmarks/crashmail_peer.h"
#include "benchmarks/export_fixture.h"
#include "config/config.h"
#include "export/export.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/areabase.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using export_fixture::kEchomail;
using export_fixture::kNetmail;
std::string VelkoInstallOnce() {
  return export_fixture::InstallOnce("crashmail_inprocess_bench_velko");
}
void ConfigureVelko(const std::string& dir) {
  export_fixture::Configure(dir);
}

void BM_VelkoExportAgainstCrashmailScan(benchmark::State& state) {
  if (!crashmail_peer::Installed()) {
    state.SkipWithError("crashmail is not installed (tools/deps.sh installs it)");
    return;
  }
  const std::string dir = VelkoInstallOnce();
  const std::string packet = dir + "/MAILBASE/outgoing/096a00d0.out";
  const std::string cm = MakeTempDir("crashmail_inprocess_bench_crashmail");
  double velkoSeconds = 0, crashmailSeconds = 0, bytes = 0;
  for (auto _ : state) {
    ConfigureVelko(dir);
    fs::remove_all(dir + "/MAILBASE/outgoing");
    fs::remove(dir + "/export.jnl");
    KeyPush(" ");  // the summary window after the run
    auto t0 = Clock::now();
    ExportMail();
    auto t1 = Clock::now();
    if (Export.exported != kEchomail + kNetmail)
      throw std::runtime_error("Velko did not export every message");
    bytes = static_cast<double>(fs::file_size(packet));

    state.PauseTiming();
    crashmail_peer::Install(cm);
    state.ResumeTiming();
    const std::string scan = crashmail_peer::ScanCommand(cm);
    auto t2 = Clock::now();
    int rc = std::system(scan.c_str());
    auto t3 = Clock::now();
    if (rc != 0) throw std::runtime_error("crashmail SCAN failed");
    if (crashmail_peer::Exported(cm) != kEchomail + kNetmail)
      throw std::runtime_error("crashmail did not pack every message");
    velkoSeconds += std::chrono::duration<double>(t1 - t0).count();
    crashmailSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double runs = static_cast<double>(state.iterations());
  const double messages = kEchomail + kNetmail;
  state.counters["velko_msgs_per_s"] = messages * runs / velkoSeconds;
  state.counters["crashmail_msgs_per_s"] = messages * runs / crashmailSeconds;
  state.counters["ratio"] = velkoSeconds / crashmailSeconds;
  state.counters["packet_mb"] = bytes / 1e6;
}
BENCHMARK(BM_VelkoExportAgainstCrashmailScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
