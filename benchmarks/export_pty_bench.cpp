// The export as a user waits for it: the real velko binary (build it as
// Release) in a pseudo-terminal of 80 x 25, on a point written by the export
// fixture (50,000 waiting echomails of about 1.3 KB and 1,000 netmails, one
// link) and configured by velko /NewConfig. Each round starts the program,
// opens "Poll" and times from the Enter on "Exportieren" to the end of the
// work: the summary window "E X P O R T" ... "Weiter mit beliebiger Taste"
// drawn on the terminal, after which the journal must name every message and
// no busy flag may be left. In the same round `crashmail SCAN` packs the same
// messages from *.MSG areas into a packet for the same boss (its areas are
// written before, outside the timing). Both for MailerType 1 and 2, set with
// the program's own configuration routines.
//
// Then the memory of the program after one export of a small and of a large
// point: its peak resident set (VmHWM, read while its end question waits)
// and ru_maxrss (getrusage of the ended child, which also counts the pages it
// shared with this benchmark between fork and exec).
//
// Prints per mailer type the median and spread of Velko's time, crashmail's
// time and their ratio (crashmail / Velko: above 1 means Velko is faster),
// with the processor time (user, system) each of them took,
// and the two peak sizes with their ratio. Exits 1 when a run goes wrong (a
// screen that does not come, a journal short of messages, a flag left, a
// crashmail that packed less), never because of a figure.
//
// Usage: export_pty_bench [--velko PATH] [--rounds N] [--warmup N] [--echomail N] [--netmail N]
//                         [--mailers 1,2] [--memory SMALL,LARGE | --memory none]
//                         [--no-crashmail] [--smoke] [--keep] [--screens]
// --warmup: rounds run first for each mailer type and not counted (1).
// --smoke: a small point, one round, no warm-up, small memory sizes (a few
//   seconds; CI).
// --screens: print the terminal's screen as the summary window shows.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmarks/crashmail_peer.h"
#include "benchmarks/export_fixture.h"
#include "benchmarks/real_program.h"

namespace fs = std::filesystem;
using namespace real_program;
using pty_terminal::Millis;

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Options {
  std::string velko = DefaultBinary();
  int rounds = 3;
  int warmup = 1;  // rounds of each mailer type run first and not counted
  int echomail = export_fixture::kEchomail;
  int netmail = export_fixture::kNetmail;
  std::vector<int> mailers = {1, 2};
  int memorySmall = 5000, memoryLarge = 200000;  // 0: no memory figures
  bool crashmail = true;
  bool smoke = false;  // a small workload, to see that every step works
  bool keep = false;
  bool screens = false;  // print the screen of each summary
};

std::vector<int> IntList(const std::string& text) {
  std::vector<int> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    if (comma > at) out.push_back(std::atoi(text.substr(at, comma - at).c_str()));
    at = comma + 1;
  }
  return out;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--velko") {
      o.velko = next();
    } else if (a == "--rounds") {
      o.rounds = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--warmup") {
      o.warmup = std::max(0, std::atoi(next().c_str()));
    } else if (a == "--echomail") {
      o.echomail = std::atoi(next().c_str());
    } else if (a == "--netmail") {
      o.netmail = std::atoi(next().c_str());
    } else if (a == "--mailers") {
      o.mailers = IntList(next());
    } else if (a == "--memory") {
      const std::string v = next();
      std::vector<int> sizes = IntList(v);
      if (v == "none" || sizes.size() != 2) {
        o.memorySmall = o.memoryLarge = 0;
      } else {
        o.memorySmall = sizes[0], o.memoryLarge = sizes[1];
      }
    } else if (a == "--no-crashmail") {
      o.crashmail = false;
    } else if (a == "--smoke") {
      o.smoke = true, o.rounds = 1, o.warmup = 0, o.echomail = 300, o.netmail = 20;
      o.memorySmall = 100, o.memoryLarge = 1000;
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--screens") {
      o.screens = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

// The export's traces of an earlier round: the outbound, the journal and
// the notes of unfinished steps.
void ClearExport(const std::string& dir) {
  const std::string mailbase = FindNoCase(dir, "MAILBASE");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(mailbase, ec)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.rfind("outgoing", 0) == 0) fs::remove_all(e.path());
  }
  for (const char* name : {"EXPORT.JNL", "PENDING"}) {
    const std::string path = FindNoCase(dir, name);
    if (!path.empty()) fs::remove_all(path);
  }
}

int LineCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  int lines = 0;
  std::string line;
  while (std::getline(in, line)) ++lines;
  return lines;
}

// Files below dir with the extension (lower case compared), and their bytes.
std::vector<std::string> FilesWith(const std::string& dir, const std::vector<std::string>& exts,
                                   uintmax_t* bytes = nullptr) {
  std::vector<std::string> out;
  if (bytes) *bytes = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& e : exts)
      if (ext == e) {
        out.push_back(it->path().string());
        if (bytes) *bytes += it->file_size(ec);
      }
  }
  return out;
}

struct VelkoRound {
  bool ok = false;
  std::string error;
  double startMs = 0;             // start to the main menu
  double exportMs = 0;            // Enter on "Exportieren" to the summary drawn
  long peakKb = 0;                // peak resident set of the program's memory (VmHWM)
  long maxRssKb = 0;              // ru_maxrss of the ended program
  double userS = 0, systemS = 0;  // its processor time, the whole run
  uintmax_t packetBytes = 0;
};

VelkoRound ExportOnce(const Options& o, const std::string& dir, int expected) {
  VelkoRound r;
  ClearExport(dir);
  Program p;
  auto fail = [&](const std::string& why) {
    r.error = why + "\n--- screen ---\n" + pty_terminal::ScreenText(p.screen);
    pty_terminal::Stop(p);
    return r;
  };
  const auto started = Clock::now();
  Clock::time_point menu;
  if (!StartToMenu(p, o.velko, dir, &menu)) return fail("the main menu did not show");
  r.startMs = Millis(menu - started);
  pty_terminal::Press(p, Key::Right);
  if (!pty_terminal::WaitFor(p, "Der Velko!-Editor", 10)) return fail("no \"Mail\" on the bar");
  pty_terminal::Press(p, Key::Right);
  if (!pty_terminal::WaitFor(p, "Pointdaten, Areas", 10)) return fail("no \"Config\" on the bar");
  pty_terminal::Press(p, Key::Right);
  if (!pty_terminal::WaitFor(p, "Pollen, importieren, exportieren", 10))
    return fail("no \"Poll\" on the bar");
  pty_terminal::Press(p, Key::Enter);
  if (!pty_terminal::WaitFor(p, "Geschriebene Nachrichten zum Versenden vorbereiten", 10))
    return fail("the \"Poll\" menu did not open on \"Exportieren\"");

  // What earlier rounds left for the disk is written out first, so that this
  // round's flushes do not wait behind it.
  sync();
  const auto pressed = pty_terminal::Press(p, Key::Enter);
  Clock::time_point drawn;
  const double timeout = 120 + expected / 200.0;
  if (!pty_terminal::WaitScreen(
          p,
          [](const pty_terminal::Screen& s) {
            const std::string text = pty_terminal::ScreenText(s);
            return text.find("E X P O R T") != std::string::npos &&
                   text.find("Weiter mit beliebiger Taste ...") != std::string::npos;
          },
          timeout, &drawn))
    return fail("the summary window did not show");
  r.exportMs = Millis(drawn - pressed);
  if (o.screens) std::printf("%s", pty_terminal::ScreenText(p.screen).c_str());

  // The work is over once the summary shows: every message journaled, no flag left.
  const std::string journal = FindNoCase(dir, "EXPORT.JNL");
  const int journaled = journal.empty() ? 0 : LineCount(journal);
  if (journaled != expected)
    return fail("the journal names " + std::to_string(journaled) + " of " +
                std::to_string(expected) + " messages");
  const std::string mailbase = FindNoCase(dir, "MAILBASE");
  const std::vector<std::string> flags = FilesWith(mailbase, {".bsy"});
  if (!flags.empty()) return fail("a busy flag is left: " + flags[0]);
  const std::string pending = FindNoCase(dir, "PENDING");
  if (!pending.empty() && !fs::is_empty(pending)) return fail("notes are left in " + pending);
  FilesWith(mailbase, {".out", ".qxt"}, &r.packetBytes);
  if (r.packetBytes == 0) return fail("no packet in the outbound");

  pty_terminal::Press(p, Key::Enter);
  if (!pty_terminal::WaitScreen(
          p, [](const pty_terminal::Screen& s) { return !pty_terminal::Shows(s, "E X P O R T"); },
          10))
    return fail("the summary window did not close");
  if (!Quit(p, 4, &r.peakKb)) return fail("velko did not end with exit code 0");
  r.maxRssKb = p.usage.ru_maxrss;
  r.userS = Seconds(p.usage.ru_utime), r.systemS = Seconds(p.usage.ru_stime);
  pty_terminal::Stop(p);
  r.ok = true;
  return r;
}

struct CrashmailRound {
  bool ok = false;
  std::string error;
  double ms = 0;
  long maxRssKb = 0;
  double userS = 0, systemS = 0;
};

CrashmailRound ScanOnce(const std::string& cm, const Options& o) {
  CrashmailRound r;
  crashmail_peer::Install(cm, o.echomail, o.netmail);
  sync();  // as before Velko's export
  const Run run = RunIn(cm, {"crashmail", "SETTINGS", cm + "/crashmail.prefs", "SCAN"});
  r.ms = run.ms;
  r.maxRssKb = run.usage.ru_maxrss;
  r.userS = Seconds(run.usage.ru_utime), r.systemS = Seconds(run.usage.ru_stime);
  const int packed = crashmail_peer::Exported(cm);
  if (run.code != 0) {
    r.error = "crashmail SCAN ended with " + std::to_string(run.code);
  } else if (packed != o.echomail + o.netmail) {
    r.error = "crashmail packed " + std::to_string(packed) + " of " +
              std::to_string(o.echomail + o.netmail) + " messages";
  } else {
    r.ok = true;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  if (!fs::exists(o.velko)) {
    std::fprintf(stderr, "velko not found at %s (--velko PATH)\n", o.velko.c_str());
    return 2;
  }
  if (o.crashmail && !crashmail_peer::Installed()) {
    std::printf("crashmail is not installed (tools/deps.sh installs it): Velko alone\n");
    o.crashmail = false;
  }
  bool ok = true;
  const int expected = o.echomail + o.netmail;
  std::printf("export through the real program at 80x25: %d echomails + %d netmails, %d round(s)\n",
              o.echomail, o.netmail, o.rounds);
  std::printf("velko: %s\n", o.velko.c_str());
  if (o.smoke) std::printf("smoke run: the figures of so small a point say nothing about speed\n");
  std::fflush(stdout);

  const std::string dir = MakeTempDir("export_pty_bench");
  const std::string cm = MakeTempDir("export_pty_bench_crashmail");
  if (!InChild([&] { export_fixture::Write(dir, o.echomail, o.netmail); })) {
    std::fprintf(stderr, "the installation could not be written in %s\n", dir.c_str());
    return 1;
  }
  if (!NewConfig(o.velko, dir)) {
    std::fprintf(stderr, "velko /NewConfig failed in %s\n", dir.c_str());
    return 1;
  }
  for (int mailer : o.mailers) {
    if (!SetMailerType(dir, mailer)) {
      std::fprintf(stderr, "MailerType %d could not be saved\n", mailer);
      ok = false;
      continue;
    }
    std::vector<double> velkoMs, startMs, crashMs, ratios, peak, rss, crashRss;
    std::vector<double> velkoUser, velkoSystem, crashUser, crashSystem;
    uintmax_t packetBytes = 0;
    // Rounds up to 0 warm up: they are run and checked like the others, not counted.
    for (int round = 1 - o.warmup; round <= o.rounds; ++round) {
      const VelkoRound v = ExportOnce(o, dir, expected);
      if (!v.ok) {
        std::fprintf(stderr, "MailerType %d round %d: %s\n", mailer, round, v.error.c_str());
        ok = false;
        break;
      }
      CrashmailRound c;
      if (o.crashmail) {
        c = ScanOnce(cm, o);
        if (!c.ok) {
          std::fprintf(stderr, "round %d: %s\n", round, c.error.c_str());
          ok = false;
          o.crashmail = false;
        }
      }
      if (round < 1) continue;
      velkoMs.push_back(v.exportMs);
      startMs.push_back(v.startMs);
      peak.push_back(v.peakKb / 1024.0);
      rss.push_back(v.maxRssKb / 1024.0);
      velkoUser.push_back(v.userS * 1000), velkoSystem.push_back(v.systemS * 1000);
      packetBytes = v.packetBytes;
      if (c.ok) {
        crashMs.push_back(c.ms);
        crashRss.push_back(c.maxRssKb / 1024.0);
        crashUser.push_back(c.userS * 1000), crashSystem.push_back(c.systemS * 1000);
        ratios.push_back(c.ms / v.exportMs);
      }
    }
    if (velkoMs.empty()) continue;
    std::printf("MailerType %d (%zu round(s), packets %.1f MB)\n", mailer, velkoMs.size(),
                static_cast<double>(packetBytes) / 1e6);
    std::printf("  velko start to menu    %s\n", Describe(startMs, "ms").c_str());
    std::printf("  velko export           %s  peak %.1f MB (ru_maxrss %.1f MB)\n",
                Describe(velkoMs, "ms").c_str(), Median(peak), Median(rss));
    std::printf("    processor, whole run: user %.0f ms, system %.0f ms (medians)\n",
                Median(velkoUser), Median(velkoSystem));
    if (!crashMs.empty()) {
      std::printf("  crashmail SCAN         %s  (ru_maxrss %.1f MB)\n",
                  Describe(crashMs, "ms").c_str(), Median(crashRss));
      std::printf("    processor: user %.0f ms, system %.0f ms (medians)\n", Median(crashUser),
                  Median(crashSystem));
      std::printf("  ratio crashmail/velko  %s  (target >= 3)\n", DescribeRatio(ratios).c_str());
    }
    std::fflush(stdout);
  }
  if (!o.keep) fs::remove_all(dir), fs::remove_all(cm);

  if (o.memorySmall > 0) {
    std::vector<double> peaks, maxRss;
    for (int size : {o.memorySmall, o.memoryLarge}) {
      const std::string mdir = MakeTempDir("export_pty_bench_memory_" + std::to_string(size));
      VelkoRound v;
      if (!InChild([&] { export_fixture::Write(mdir, size, 0); })) {
        v.error = "the installation could not be written";
      } else if (!NewConfig(o.velko, mdir)) {
        v.error = "velko /NewConfig failed";
      } else {
        v = ExportOnce(o, mdir, size);
      }
      if (!o.keep) fs::remove_all(mdir);
      if (!v.ok) {
        std::fprintf(stderr, "memory, %d messages: %s\n", size, v.error.c_str());
        ok = false;
        break;
      }
      peaks.push_back(v.peakKb / 1024.0);
      maxRss.push_back(v.maxRssKb / 1024.0);
      std::printf(
          "memory: export of %7d echomails  peak resident %7.1f MB, ru_maxrss %7.1f MB"
          "  (export %.1f ms)\n",
          size, v.peakKb / 1024.0, v.maxRssKb / 1024.0, v.exportMs);
      std::fflush(stdout);
    }
    if (peaks.size() == 2 && peaks[0] > 0 && maxRss[0] > 0)
      std::printf("memory ratio %d / %d: peak resident %.2f, ru_maxrss %.2f  (target <= 2)\n",
                  o.memoryLarge, o.memorySmall, peaks[1] / peaks[0], maxRss[1] / maxRss[0]);
    std::printf(
        "(a program started from here counts at least this benchmark's own resident\n"
        " size, %.1f MB, in its ru_maxrss: the pages they share until its exec)\n",
        ProcStatusKb(getpid(), "VmRSS") / 1024.0);
  }
  if (o.keep) {
    std::printf("installations kept in %s and %s\n", dir.c_str(), cm.c_str());
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);  // the kit removes the directories it made at a normal end
  }
  return ok ? 0 : 1;
}
