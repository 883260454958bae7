// The area base as a user waits for it: the real velko binary (build it as
// Release) in a pseudo-terminal of 80 x 25, on points written by the area
// fixture (descriptions in no order, a few deleted, a few with umlauts), every
// area with its message table and memo file, configured by velko /NewConfig.
//
// At 10,000 areas, each round, against one plain read of AREABASE.DBF from
// start to end in this process (the floor, measured in the same round):
// - start to the main menu with AREABASE.VLK missing, then the Enter on
//   "Mail" until the reader is drawn: the reader builds the cache first;
// - the same again with the cache it built (valid): start to the menu
//   (target below 30 ms) and into the reader;
// - ratios: the reader's entry with the build over the plain read (target at
//   most 3), and what the build adds (entry without cache - entry with it)
//   over the plain read.
// At 50,000 areas: start to the menu with a valid cache (target below
// 100 ms), and in the reader the key that opens the area chooser ("0") until
// the chooser is drawn (target below 10 ms), and PgDn/PgUp in the chooser
// until the next page is drawn whole (target below 1 ms), against the same on
// a point of 100 areas.
//
// Prints medians and spreads; exits 1 when a run goes wrong (a screen that
// does not come, a cache of the wrong length), never because of a figure.
//
// Usage: areacache_pty_bench [--velko PATH] [--rounds N] [--areas N] [--large N]
//                            [--small N] [--no-tables] [--smoke] [--keep] [--screens]
// --smoke: 300 / 1,000 / 30 areas, one round (a few seconds; CI).
// --no-tables: the areas without message tables (a mail base directory of a
//   few files, so that what the directory's size costs shows).
// --screens: print the terminal's screen at each step's end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/area_fixture.h"
#include "benchmarks/real_program.h"

namespace fs = std::filesystem;
using namespace real_program;
using pty_terminal::Millis;

namespace {

struct Options {
  std::string velko = DefaultBinary();
  int rounds = 3;
  int areas = 10000, large = 50000, small = 100;
  bool smoke = false;  // a small workload, to see that every step works
  bool keep = false, screens = false;
  bool tables = true;  // every area with its message table and memo file
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> int { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (a == "--velko" && i + 1 < argc) {
      o.velko = argv[++i];
    } else if (a == "--rounds") {
      o.rounds = std::max(1, next());
    } else if (a == "--areas") {
      o.areas = next();
    } else if (a == "--large") {
      o.large = next();
    } else if (a == "--small") {
      o.small = next();
    } else if (a == "--smoke") {
      o.smoke = true, o.rounds = 1, o.areas = 300, o.large = 1000, o.small = 30;
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--screens") {
      o.screens = true;
    } else if (a == "--no-tables") {
      o.tables = false;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return false;
    }
  }
  return o.areas >= 3 && o.large >= 3 && o.small >= 3;
}

// A point of count areas with their tables, written in a child process and
// configured; "" when that failed.
std::string MakePoint(const Options& o, int count) {
  const std::string dir = MakeTempDir("areacache_pty_bench_" + std::to_string(count));
  const bool written = InChild([&] {
    KitInstallation kit;
    kit.homeDir = dir;
    kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
    kit.areas = area_fixture::Areas(count, o.tables);
    WriteInstallation(kit);
  });
  if (!written || !NewConfig(o.velko, dir)) return "";
  return dir;
}

std::string Mailbase(const std::string& dir) {
  return FindNoCase(dir, "MAILBASE");
}
std::string CachePath(const std::string& dir) {
  return FindNoCase(Mailbase(dir), "AREABASE.VLK");
}
void RemoveCache(const std::string& dir) {
  const std::string cache = CachePath(dir);
  if (!cache.empty()) fs::remove(cache);
}

// Waits until the mail base directory's last change lies well behind: where
// it cannot watch the directory, Velko's file layer does not trust a listing
// read within a clock tick of a change, and a program started just after the
// benchmark removed a file would pay for listings that a user starting it
// later does not. With whole-second times the tick is taken as two seconds,
// else as 20 ms. The benchmark's own changes (the installation written, the
// cache removed) are first written out, so that a file the program creates
// does not wait on their journal commit, which a user whose cache went
// missing earlier does not meet either.
void LetDirectorySettle(const std::string& dir) {
  if (int fd = open(Mailbase(dir).c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
    syncfs(fd);
    close(fd);
  }
  struct stat st {};
  if (stat(Mailbase(dir).c_str(), &st) != 0) return;
  const bool wholeSeconds = st.st_mtim.tv_nsec == 0;
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  const auto settled =
      changed + (wholeSeconds ? std::chrono::milliseconds(2500) : std::chrono::milliseconds(100));
  std::this_thread::sleep_until(settled);
}

// One plain read of AREABASE.DBF from start to end in blocks of 64 KB.
double PlainReadMs(const std::string& dir, uintmax_t& bytes) {
  const std::string table = FindNoCase(Mailbase(dir), "AREABASE.DBF");
  static char block[64 * 1024];
  bytes = 0;
  const auto t0 = Clock::now();
  int fd = open(table.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) bytes += static_cast<uintmax_t>(n);
  close(fd);
  return Millis(Clock::now() - t0);
}

// What a step measured, or why it failed.
struct Step {
  bool ok = false;
  std::string error;
  double ms = 0;
};

struct Session {
  Program p;
  const Options& o;
  explicit Session(const Options& options) : o(options) {}
  ~Session() { pty_terminal::Stop(p); }

  Step Fail(const std::string& why) {
    Step s;
    s.error = why + "\n--- screen ---\n" + pty_terminal::ScreenText(p.screen);
    pty_terminal::Stop(p);
    return s;
  }
  Step Done(double ms) {
    if (o.screens) std::printf("%s", pty_terminal::ScreenText(p.screen).c_str());
    Step s;
    s.ok = true;
    s.ms = ms;
    return s;
  }

  // Start to the main menu drawn.
  Step Start(const std::string& dir) {
    LetDirectorySettle(dir);
    const auto t0 = Clock::now();
    Clock::time_point ready;
    if (!StartToMenu(p, o.velko, dir, &ready)) return Fail("the main menu did not show");
    return Done(Millis(ready - t0));
  }

  // From the menu: the Enter on "Mail" until the reader shows its frame and
  // the line counter of its text page.
  Step EnterReader() {
    pty_terminal::Press(p, Key::Right);
    if (!pty_terminal::WaitFor(p, "Der Velko!-Editor", 10)) return Fail("no \"Mail\" on the bar");
    const auto t0 = pty_terminal::Press(p, Key::Enter);
    Clock::time_point drawn;
    if (!pty_terminal::WaitScreen(
            p,
            [](const pty_terminal::Screen& s) {
              return pty_terminal::Shows(s, "Herkunft") &&
                     pty_terminal::ScreenRow(s, s.rows).find("Z:") != std::string::npos;
            },
            300, &drawn))
      return Fail("the reader did not show");
    return Done(Millis(drawn - t0));
  }

  // In the reader: the key "0" until the chooser is drawn down to its bottom
  // border, then Esc until it is gone again.
  Step OpenChooserAndStay() {
    const auto t0 = pty_terminal::Send(p, "0");
    Clock::time_point drawn;
    if (!pty_terminal::WaitScreen(
            p,
            [](const pty_terminal::Screen& s) {
              return pty_terminal::Shows(s, "Auswahl einer Area") &&
                     pty_terminal::ScreenRow(s, s.rows - 2).find("┴") != std::string::npos;
            },
            30, &drawn))
      return Fail("the area chooser did not show");
    return Done(Millis(drawn - t0));
  }
  Step CloseChooser() {
    pty_terminal::Press(p, Key::Esc);
    if (!pty_terminal::WaitScreen(
            p,
            [](const pty_terminal::Screen& s) {
              return !pty_terminal::Shows(s, "Auswahl einer Area");
            },
            10))
      return Fail("the area chooser did not close");
    Step s;
    s.ok = true;
    return s;
  }
  Step OpenChooser() {
    Step step = OpenChooserAndStay();
    if (!step.ok) return step;
    Step closed = CloseChooser();
    return closed.ok ? step : closed;
  }

  // The chooser's list rows as shown: the rows below its title and the rule
  // under it, down to its bottom border. The rows above hold the reader's
  // frame with the running clock, which must not take part in the compare.
  static std::string ListRows(const pty_terminal::Screen& s) {
    int title = 0;
    for (int r = 1; r <= s.rows && title == 0; ++r)
      if (pty_terminal::ScreenRow(s, r).find("Auswahl einer Area") != std::string::npos) title = r;
    std::string rows;
    if (title == 0) return rows;
    for (int r = title + 2; r <= s.rows - 2; ++r) rows += pty_terminal::ScreenRow(s, r) + "\n";
    return rows;
  }

  // In the open chooser: PgDn until the next page is drawn whole, then PgUp
  // until the first page is back, each timed; rounds times. The two pages are
  // learnt first, untimed, each as the screen shows it once nothing more
  // arrives for 300 ms.
  // Reads on until nothing more arrives for 300 ms; false when velko ended.
  bool Settle() {
    for (;;) {
      const auto before = p.lastOutput;
      if (!pty_terminal::Pump(p, 300)) return false;
      if (p.lastOutput == before) return true;
    }
  }

  Step PageChooser(int rounds, std::vector<double>& times) {
    if (!Settle()) return Fail("velko ended in the chooser");
    const std::string first = ListRows(p.screen);
    pty_terminal::Press(p, Key::PageDown);
    if (!pty_terminal::WaitScreen(
            p, [&](const pty_terminal::Screen& s) { return ListRows(s) != first; }, 10))
      return Fail("PgDn did not move the chooser");
    if (!Settle()) return Fail("velko ended in the chooser");
    const std::string next = ListRows(p.screen);
    pty_terminal::Press(p, Key::PageUp);
    if (!pty_terminal::WaitScreen(
            p, [&](const pty_terminal::Screen& s) { return ListRows(s) == first; }, 10))
      return Fail("PgUp did not bring the first page back");
    for (int i = 0; i < rounds; ++i)
      for (const std::string* want : std::initializer_list<const std::string*>{&next, &first}) {
        const auto t0 = pty_terminal::Press(p, want == &next ? Key::PageDown : Key::PageUp);
        Clock::time_point drawn;
        if (!pty_terminal::WaitScreen(
                p, [&](const pty_terminal::Screen& s) { return ListRows(s) == *want; }, 10, &drawn))
          return Fail("a page of the chooser did not come back as learnt");
        times.push_back(Millis(drawn - t0));
      }
    Step done;
    done.ok = true;
    return done;
  }

  Step End() {
    if (!Quit(p)) return Fail("velko did not end with exit code 0");
    pty_terminal::Stop(p);
    Step s;
    s.ok = true;
    return s;
  }
};

// The cache as the build must leave it: 8 bytes per area and 4 of the check value.
bool CacheFits(const std::string& dir, int count, std::string& why) {
  const std::string cache = CachePath(dir);
  if (cache.empty()) {
    why = "no AREABASE.VLK after the reader's start";
    return false;
  }
  const uintmax_t want = 8u * static_cast<uintmax_t>(count) + 4u;
  if (fs::file_size(cache) != want) {
    why = "AREABASE.VLK holds " + std::to_string(fs::file_size(cache)) + " bytes, not " +
          std::to_string(want);
    return false;
  }
  return true;
}

void Line(const char* what, const std::vector<double>& v, const char* note = "") {
  std::printf("  %-44s %s%s\n", what, Describe(v, "ms").c_str(), note);
}
void RatioLine(const char* what, const std::vector<double>& v, const char* note = "") {
  std::printf("  %-44s %s%s\n", what, DescribeRatio(v).c_str(), note);
}

bool Report(const Step& s, const char* what) {
  if (!s.ok) std::fprintf(stderr, "%s: %s\n", what, s.error.c_str());
  return s.ok;
}

// Start to menu and the reader's entry, cache missing and valid, at count areas.
bool MeasureBuild(const Options& o, const std::string& dir, int count) {
  std::vector<double> plain, startMissing, readerMissing, startValid, readerValid, ratio, added;
  uintmax_t bytes = 0;
  for (int round = 1; round <= o.rounds; ++round) {
    plain.push_back(PlainReadMs(dir, bytes));
    RemoveCache(dir);
    Session cold(o);
    Step s1 = cold.Start(dir);
    if (!Report(s1, "start, cache missing")) return false;
    Step r1 = cold.EnterReader();
    if (!Report(r1, "reader, cache missing")) return false;
    if (!Report(cold.End(), "end")) return false;
    std::string why;
    if (!CacheFits(dir, count, why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return false;
    }
    Session warm(o);
    Step s2 = warm.Start(dir);
    if (!Report(s2, "start, cache valid")) return false;
    Step r2 = warm.EnterReader();
    if (!Report(r2, "reader, cache valid")) return false;
    if (!Report(warm.End(), "end")) return false;
    startMissing.push_back(s1.ms);
    readerMissing.push_back(r1.ms);
    startValid.push_back(s2.ms);
    readerValid.push_back(r2.ms);
    ratio.push_back(r1.ms / plain.back());
    added.push_back((r1.ms - r2.ms) / plain.back());
  }
  std::printf("%d areas%s (AREABASE.DBF %.1f MB):\n", count,
              o.tables ? " with their message tables" : ", no message tables",
              static_cast<double>(bytes) / 1e6);
  Line("plain read of AREABASE.DBF (floor)", plain);
  Line("start to menu, cache missing", startMissing);
  Line("start to menu, cache valid", startValid, "  (target < 30 ms at 10,000)");
  Line("Enter on Mail to reader, cache missing", readerMissing, "  (builds the cache)");
  Line("Enter on Mail to reader, cache valid", readerValid);
  RatioLine("ratio reader with build / plain read", ratio, "  (target <= 3)");
  RatioLine("ratio (with build - without) / plain read", added);
  std::fflush(stdout);
  return true;
}

// Start to menu with a valid cache, and the chooser's opening, at count areas.
bool MeasureChooser(const Options& o, const std::string& dir, int count, const char* target) {
  // The cache is built once, outside the figures.
  {
    Session s(o);
    if (!Report(s.Start(dir), "start") || !Report(s.EnterReader(), "reader") ||
        !Report(s.End(), "end"))
      return false;
    std::string why;
    if (!CacheFits(dir, count, why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return false;
    }
  }
  std::vector<double> start, chooser, page;
  for (int round = 1; round <= o.rounds; ++round) {
    Session s(o);
    Step st = s.Start(dir);
    if (!Report(st, "start, cache valid") || !Report(s.EnterReader(), "reader")) return false;
    start.push_back(st.ms);
    for (int k = 0; k < 3; ++k) {  // three openings per program run
      Step c = s.OpenChooser();
      if (!Report(c, "chooser")) return false;
      chooser.push_back(c.ms);
    }
    // One more opening for the pages, where there are many of them.
    if (count > o.small &&
        (!Report(s.OpenChooserAndStay(), "chooser") || !Report(s.PageChooser(5, page), "page") ||
         !Report(s.CloseChooser(), "chooser")))
      return false;
    if (!Report(s.End(), "end")) return false;
  }
  std::printf("%d areas%s, cache valid:\n", count,
              o.tables ? " with their message tables" : ", no message tables");
  Line("start to menu", start, target);
  Line("key \"0\" in the reader to the chooser drawn", chooser,
       count > o.small ? "  (target < 10 ms)" : "");
  if (!page.empty()) Line("PgDn/PgUp in the chooser to the page drawn", page, "  (target < 1 ms)");
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: areacache_pty_bench [--velko PATH] [--rounds N] [--areas N] "
                 "[--large N] [--small N] [--no-tables] [--smoke] [--keep] [--screens]\n");
    return 2;
  }
  if (!fs::exists(o.velko)) {
    std::fprintf(stderr, "velko not found at %s (--velko PATH)\n", o.velko.c_str());
    return 2;
  }
  std::printf("area base through the real program at 80x25, %d round(s)\nvelko: %s\n", o.rounds,
              o.velko.c_str());
  if (o.smoke) std::printf("smoke run: the figures of so small a point say nothing about speed\n");
  std::fflush(stdout);
  bool ok = true;
  std::vector<std::string> dirs;
  for (int count : {o.areas, o.large, o.small}) {
    const std::string dir = MakePoint(o, count);
    if (dir.empty()) {
      std::fprintf(stderr, "the point of %d areas could not be written or configured\n", count);
      ok = false;
      break;
    }
    dirs.push_back(dir);
    if (count == o.areas)
      ok = MeasureBuild(o, dir, count) && ok;
    else
      ok = MeasureChooser(o, dir, count, count == o.large ? "  (target < 100 ms at 50,000)" : "") &&
           ok;
    if (!o.keep) fs::remove_all(dir);
  }
  if (o.keep) {
    for (const std::string& d : dirs) std::printf("point kept in %s\n", d.c_str());
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);  // the kit removes the directories it made at a normal end
  }
  return ok ? 0 : 1;
}
