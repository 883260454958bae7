// What the benchmarks of the real program share: finding the velko binary,
// configuring an installation with velko /NewConfig, starting the program in
// its pseudo-terminal up to the main menu and ending it as a user does,
// other programs run as peers, and the figures of several rounds (median and
// spread) printed alike.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "benchmarks/pty_terminal.h"
#include "config/companion.h"
#include "config/config.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"

namespace real_program {

namespace fs = std::filesystem;
using pty_terminal::Clock;
using pty_terminal::Key;
using pty_terminal::Program;

// The help line of the first menu entry: the main menu waits for a key.
inline constexpr const char* kMenuReady = "Löschen der Benutzeridentifizierung";
inline constexpr const char* kEndQuestion = "Möchten Sie wirklich das Programm verlassen?";

// velko beside this program (the same build directory).
inline std::string DefaultBinary() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "velko").string();
}

inline std::string Quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a program in dir with its output thrown away; its exit code (-1 when it
// did not end normally), its time and its resource use.
struct Run {
  int code = -1;
  double ms = 0;
  rusage usage{};
};
inline Run RunIn(const std::string& dir, const std::vector<std::string>& argv) {
  Run run;
  std::vector<std::string> store = argv;
  std::vector<char*> args;
  for (std::string& a : store) args.push_back(a.data());
  args.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    for (const char* drive : {"VELKO_DRIVE_C", "VELKO_DRIVE_D", "VELKO_DRIVE_E"}) unsetenv(drive);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && wait4(pid, &status, 0, &run.usage) == pid && WIFEXITED(status))
    run.code = WEXITSTATUS(status);
  run.ms = pty_terminal::Millis(Clock::now() - t0);
  return run;
}

// velko /NewConfig in dir (plain phase, no terminal): whether it ended with 0.
inline bool NewConfig(const std::string& binary, const std::string& dir) {
  return RunIn(dir, {binary, "/NewConfig"}).code == 0;
}

// Sets MailerType in CONFIG.VLK of dir with the program's own routines.
inline bool SetMailerType(const std::string& dir, int mailerType) {
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  const bool loaded = EndOf([] { LoadConfig(); }).code == -1;
  Config.MailerType = static_cast<int16_t>(mailerType);
  const bool saved = loaded && SaveConfig();
  ResetProcessState();
  ChangeDir(back);
  return saved;
}

// Starts velko in dir at 80 x 25 and waits for the main menu; the moment the
// menu was drawn goes to ready.
inline bool StartToMenu(Program& p, const std::string& binary, const std::string& dir,
                        Clock::time_point* ready = nullptr, double timeoutSeconds = 60) {
  if (!pty_terminal::Start(p, dir, binary, {})) return false;
  return pty_terminal::WaitFor(p, kMenuReady, timeoutSeconds, ready);
}

// A figure of /proc/<pid>/status in KB ("VmHWM", "VmRSS"); 0 when not there.
inline long ProcStatusKb(pid_t pid, const char* field) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
  std::fclose(f);
  return kb;
}

// Runs work in a child process and waits for it: what it allocates (a large
// installation being written) never makes this process bigger. That matters
// because a program started from here counts the pages it shared with this
// process before its exec in its ru_maxrss, and its fork takes longer.
inline bool InChild(const std::function<void()>& work) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    try {
      work();
    } catch (...) {
      _exit(1);
    }
    _exit(0);  // no exit handlers: the directories made here belong to the parent
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Ends velko as a user does: Esc until the end question shows, then "j". The
// program's peak resident set (VmHWM of its own memory, read while the end
// question waits) goes to peakKb.
inline bool Quit(Program& p, int escapes = 4, long* peakKb = nullptr) {
  for (int i = 0; i < escapes && !pty_terminal::Shows(p.screen, kEndQuestion); ++i) {
    pty_terminal::Press(p, Key::Esc);
    // A lone Esc is taken as such after some 50 ms; a screen left by it
    // (the reader) gives way to the menu, where the next Esc asks.
    pty_terminal::WaitFor(p, kEndQuestion, 0.5);
  }
  if (!pty_terminal::Shows(p.screen, kEndQuestion)) return false;
  if (peakKb) *peakKb = ProcStatusKb(p.pid, "VmHWM");
  pty_terminal::Send(p, "j");
  return pty_terminal::WaitExit(p, 20) && pty_terminal::ExitCode(p) == 0;
}

// The host file in dir whose name is `name` in any case, or "".
inline std::string FindNoCase(const std::string& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (n.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(n[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return e.path().string();
  }
  return "";
}

// --- figures of several rounds -----------------------------------------------------

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
inline double Low(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
inline double High(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
// Spread: the range of the rounds as a share of their median.
inline double SpreadPercent(const std::vector<double>& v) {
  const double m = Median(v);
  return m > 0 ? 100.0 * (High(v) - Low(v)) / m : 0;
}
// "median 123.4 ms (120.1 .. 130.2, spread 8.1 %)"; below 10 with two
// decimals, "median 0.42 ms (0.31 .. 0.58, ...)", so that figures under a
// millisecond still tell apart what they measured.
inline std::string Describe(const std::vector<double>& v, const char* unit) {
  char text[160];
  const int decimals = Median(v) < 10 ? 2 : 1;
  std::snprintf(text, sizeof text, "median %9.*f %s (%.*f .. %.*f, spread %4.1f %%)", decimals,
                Median(v), unit, decimals, Low(v), decimals, High(v), SpreadPercent(v));
  return text;
}
inline std::string DescribeRatio(const std::vector<double>& v) {
  char text[160];
  std::snprintf(text, sizeof text, "median %6.2f (%.2f .. %.2f, spread %4.1f %%)", Median(v),
                Low(v), High(v), SpreadPercent(v));
  return text;
}

}  // namespace real_program
