// Speed of the export: 50,000 waiting echomail messages of about 1.3 KB and
// 1,000 waiting netmails, one link, BinkleyTerm-style outbound (MailerType 2),
// headless. Measured side by side in the same run: Velko's export from the
// message base into the packet (journal included), against writing the
// finished packet once as a whole with one flush.
// Counters: export_msgs_per_s, plain_msgs_per_s, ratio (export time / plain
// write time), packet_mb.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config.h"
#include "export/export.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Together with kNetmail this is also the sum that every run is checked against: 51,000 messages.
constexpr int kEchomail = 50000;
constexpr int kNetmail = 1000;

// A text of about 1.3 KB in lines of some 70 characters, a little different
// for every message.
std::string Body(int k) {
  // Whole lines are added until the text reaches 1300 bytes, so it ends on a full line and runs
  // over by less than one line. For k = 1 that is 18 lines and 1341 bytes.
  std::string body;
  int line = 0;
  while (body.size() < 1300) {
    body += "Zeile " + std::to_string(++line) + " der Nachricht " + std::to_string(k) +
            ": ein wenig Text, damit die Zeile ihre Laenge hat.\r";
  }
  return body;
}

std::string InstallOnce() {
  static std::string dir;
  // The static path keeps the installation for the life of the process, so a further call returns
  // it without writing the 51,000 messages again.
  if (!dir.empty()) return dir;
  KitInstallation kit;
  kit.homeDir = dir = MakeTempDir("export_bench");
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  kit.areas = DefaultAreas();
  kit.areas[0].toExport = true;
  for (int k = 1; k <= kNetmail; ++k) {
    KitMessage m;
    m.from = "Petra Sommer";
    m.to = "Hans Meier";
    m.subject = "Netmail " + std::to_string(k);
    m.fromZone = 2, m.fromNet = 2410, m.fromNode = 208, m.fromPoint = 7;
    // Spreads the netmails over nodes 1 to 500, two for each: k = 499 gives node 500, k = 500
    // gives node 1.
    m.destZone = 2, m.destNet = 240, m.destNode = k % 500 + 1;
    m.body = Body(k);
    m.waiting = true;
    kit.areas[0].messages.push_back(std::move(m));
  }
  KitArea echo;
  echo.kind = KitAreaKind::Echomail;
  echo.description = "Bench";
  echo.name = "BENCH.ECHO";
  echo.origin = "Benchmark";
  echo.pZone = 2, echo.pNet = 2410, echo.pNode = 208, echo.pPoint = 7;
  echo.toExport = true;
  for (int k = 1; k <= kEchomail; ++k) {
    KitMessage m;
    m.from = "Petra Sommer";
    m.to = "Alle";
    m.subject = "Echomail " + std::to_string(k);
    m.body = Body(k);
    m.waiting = true;
    echo.messages.push_back(std::move(m));
  }
  // The area is moved, not copied, with its 50,000 messages; echo must not be read after this.
  kit.areas.push_back(std::move(echo));
  WriteInstallation(kit);
  return dir;
}

void Configure(const std::string& dir) {
  // The reset comes before the settings below, so that each run starts from the same state and
  // then gets its configuration.
  ResetProcessState();
  ChangeDir(dir);
  Config.MessageBaseDir = ".";
  Config.MailerType = 2;
  AkaRecord aka;
  aka.AkaId = 1;
  aka.Address = StoredAddress{0, 2, 2410, 208, 7};
  Config.Akas = {aka};
  Config.AkaCount = 1;
  Config.PointSystemName = FixedText("Punkt Sommer", 32);
  LinkRecord link;
  link.LinkId = 1;
  link.SystemName = FixedText("Boss", 32);
  // The link is the point's own boss, the same zone, net and node with point 0. Net 2410 is 096a
  // in hex and node 208 is 00d0, which gives the packet name the benchmark opens.
  link.Address = StoredAddress{1, 2, 2410, 208, 0};
  link.MainAka = StoredAddress{1, 2, 2410, 208, 7};
  link.SessionPassword = "GEHEIM  ";
  // Links, LinkPhone and LinkRouting each get one entry for the same link, and LinkCount has to
  // agree with them.
  Config.Links = {link};
  Config.LinkPhone = {""};
  Config.LinkRouting = {""};
  Config.LinkCount = 1;
  ConsoleStart(DisplayKind::Headless, 25, 80);
  MeasureConsole();
  ConsoleEnterFullScreen();
  CurrentUser = 1;
  CurrentArea = 1;
  ClockSet(2026, 12, 20, 18, 30, 0);
}

void BM_ExportAgainstOnePlainWrite(benchmark::State& state) {
  const std::string dir = InstallOnce();
  const std::string packet = dir + "/MAILBASE/outgoing/096a00d0.out";
  double exportSeconds = 0, plainSeconds = 0, bytes = 0;
  int exported = 0;
  // The library's own time covers the whole loop body, with setup and reading back; the counters
  // rest only on the spans t0 to t1 and t2 to t3.
  for (auto _ : state) {
    Configure(dir);
    // With the old outbound gone, the packet read back below must come from this run.
    fs::remove_all(dir + "/MAILBASE/outgoing");
    fs::remove(dir + "/export.jnl");
    auto t0 = Clock::now();
    ExportMail();
    auto t1 = Clock::now();
    exported = Export.exported;
    // A run that left mail behind would look too fast, so it stops the benchmark instead of
    // entering the figures.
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
    // The flush lies inside the timed span, so the plain figure includes it as well as the opening
    // and closing of the file.
    FlushHandle(handle);
    CloseHandle(handle);
    auto t3 = Clock::now();
    // Removed so that the next run can create the copy anew.
    fs::remove(copy);
    exportSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t3 - t2).count();
    bytes = static_cast<double>(whole.size());
  }
  const double runs = static_cast<double>(state.iterations());
  // exported counts one run while the seconds are summed over all of them, hence the factor: three
  // runs make 153,000 messages, and 6 seconds in total would give 25,500 per second.
  state.counters["export_msgs_per_s"] = exported * runs / exportSeconds;
  state.counters["plain_msgs_per_s"] = exported * runs / plainSeconds;
  state.counters["ratio"] = exportSeconds / plainSeconds;
  state.counters["packet_mb"] = bytes / 1e6;
}
BENCHMARK(BM_ExportAgainstOnePlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
