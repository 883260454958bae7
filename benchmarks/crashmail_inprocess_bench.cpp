// Velko's export against crashmail packing the same mail: 50,000 waiting
// echomail messages of about 1.3 KB and 1,000 waiting netmails, one link,
// BinkleyTerm-style outbound (MailerType 2), headless. In the same run:
// Velko's export from the message base into the packet (journal included),
// and `crashmail SCAN` packing the same messages from *.MSG areas (written
// by the benchmark before every run, outside the timing) into a packet for
// the same boss. Needs crashmail (tools/deps.sh installs it).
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

#include "config/config.h"
#include "export/export.h"
#include "frame/program.h"
#include "frame/users.h"
#include "benchmarks/export_fixture.h"
#include "kit/companion.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/areabase.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using export_fixture::Body;
using export_fixture::kEchomail;
using export_fixture::kNetmail;
std::string VelkoInstallOnce() { return export_fixture::InstallOnce("crashmail_bench_velko"); }
void ConfigureVelko(const std::string& dir) { export_fixture::Configure(dir); }

// --- crashmail's side ---------------------------------------------------------------

void Word(std::string& b, int v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
std::string Field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width - 1);
  f.resize(width, '\0');
  return f;
}

// A *.MSG message written at the point and not yet sent (attribute: local).
std::string MsgFile(const std::string& from, const std::string& to, const std::string& subject,
                    int destZone, int destNet, int destNode, const std::string& text) {
  std::string b =
      Field(from, 36) + Field(to, 36) + Field(subject, 72) + Field("20 Dec 26  18:30:00", 20);
  Word(b, 0);         // times read
  Word(b, destNode);  // destination node
  Word(b, 208);       // origin node
  Word(b, 0);         // cost
  Word(b, 2410);      // origin net
  Word(b, destNet);   // destination net
  Word(b, destZone);  // destination zone
  Word(b, 2);         // origin zone
  Word(b, 0);         // destination point
  Word(b, 7);         // origin point
  Word(b, 0);         // reply to
  Word(b, 0x100);     // attribute: local
  Word(b, 0);         // next reply
  return b + text + '\0';
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The point as a crashmail system: its netmail and echomail areas hold the
// same messages, all waiting to be packed for the boss. Rewritten before
// every run (crashmail marks what it packed as sent).
void CrashmailInstall(const std::string& dir) {
  fs::remove_all(dir);
  for (const char* sub : {"inbound", "outbound", "temp", "netmail", "bad", "echo"})
    fs::create_directories(dir + "/" + sub);
  std::string prefs = "SYSOP \"Petra Sommer\"\nLOGFILE \"" + dir +
                      "/crashmail.log\"\nLOGLEVEL 3\nDUPEFILE \"" + dir +
                      "/crashmail.dupes\" 100\nDUPEMODE IGNORE\n";
  for (const char* key : {"INBOUND", "OUTBOUND", "TEMPDIR", "CREATEPKTDIR", "PACKETDIR"}) {
    std::string sub = std::string(key) == "INBOUND" ? "inbound"
                      : std::string(key) == "OUTBOUND" || std::string(key) == "PACKETDIR"
                          ? "outbound"
                          : "temp";
    prefs += std::string(key) + " \"" + dir + "/" + sub + "\"\n";
  }
  prefs += "STATSFILE \"" + dir +
           "/crashmail.stats\"\nMAXPKTSIZE 1000000\n"
           "AKA 2:2410/208.7\nDOMAIN \"FidoNet\"\n"
           "NODE 2:2410/208.0 \"\" \"GEHEIM\" PACKNETMAIL\n"
           "ROUTE \"*:*/*.*\" \"2:2410/208.0\" 2:2410/208.7\n"
           "NETMAIL \"NETMAIL\" 2:2410/208.7 MSG \"" +
           dir +
           "/netmail\"\n"
           "AREA \"BAD\" 2:2410/208.7 MSG \"" +
           dir +
           "/bad\"\n"
           "AREA \"BENCH.ECHO\" 2:2410/208.7 MSG \"" +
           dir + "/echo\"\nEXPORT 2:2410/208.0\n";
  WriteFile(dir + "/crashmail.prefs", prefs);
  const std::string tear = "\r--- Velko v0.07\r";
  // crashmail keeps 1.MSG as its high-water mark: messages start at 2.
  for (int k = 1; k <= kNetmail; ++k) {
    std::string text = "\x01INTL 2:240/" + std::to_string(k % 500 + 1) + " 2:2410/208\r\x01" +
                       "FMPT 7\r\x01MSGID: 2:2410/208.7 " + std::to_string(10000000 + k) + "\r" +
                       Body(k) + tear;
    WriteFile(dir + "/netmail/" + std::to_string(k + 1) + ".msg",
              MsgFile("Petra Sommer", "Hans Meier", "Netmail " + std::to_string(k), 2, 240,
                      k % 500 + 1, text));
  }
  for (int k = 1; k <= kEchomail; ++k) {
    std::string text = "\x01MSGID: 2:2410/208.7 " + std::to_string(20000000 + k) + "\r" + Body(k) +
                       tear + " * Origin: Benchmark (2:2410/208.7)\r";
    WriteFile(dir + "/echo/" + std::to_string(k + 1) + ".msg",
              MsgFile("Petra Sommer", "Alle", "Echomail " + std::to_string(k), 0, 0, 0, text));
  }
}

// The number in crashmail's "N messages exported" line.
int CrashmailExported(const std::string& dir) {
  std::ifstream in(dir + "/crashmail.log");
  std::string line;
  int exported = -1;
  while (std::getline(in, line)) {
    size_t at = line.find(" messages exported");
    if (at == std::string::npos) continue;
    size_t start = line.rfind(' ', at - 1);
    exported = std::stoi(line.substr(start + 1, at - start - 1));
  }
  return exported;
}

void BM_VelkoExportAgainstCrashmailScan(benchmark::State& state) {
  if (std::system("command -v crashmail >/dev/null 2>&1") != 0) {
    state.SkipWithError("crashmail is not installed (tools/deps.sh installs it)");
    return;
  }
  const std::string dir = VelkoInstallOnce();
  const std::string packet = dir + "/MAILBASE/outgoing/096a00d0.out";
  const std::string cm = MakeTempDir("crashmail_bench_crashmail");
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
    CrashmailInstall(cm);
    state.ResumeTiming();
    const std::string scan =
        "cd '" + cm + "' && crashmail SETTINGS '" + cm + "/crashmail.prefs' SCAN >/dev/null 2>&1";
    auto t2 = Clock::now();
    int rc = std::system(scan.c_str());
    auto t3 = Clock::now();
    if (rc != 0) throw std::runtime_error("crashmail SCAN failed");
    if (CrashmailExported(cm) != kEchomail + kNetmail)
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
