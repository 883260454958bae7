// Bytes the terminal receives for one line of reader scrolling (Down) against
// a redraw of the whole text page (PgDn/PgUp), in tmux at 80x25 and 200x60.
// The reader's Down moves the text rows up by one; the terminal backend should
// send that as a scroll of the region plus the one new row, not as a rewrite
// of every row. Target: at most 10 % of a page redraw.
//
// Usage: terminal_scroll_bench [path to velko [--keep]]   (default: velko beside this
// program; --keep leaves the point and the byte logs in place)
// Prints one line per size with the median bytes of both and their ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/companion.h"
#include "kit/shell.h"

namespace {

struct Session {
  std::string socket;
  std::string Tmux(const std::string& args) const {
    return RunShell("tmux -L " + socket + " " + args + " 2>/dev/null");
  }
  std::string Screen() const { return Tmux("capture-pane -p -t v"); }
  void Keys(const std::string& keys) const { Tmux("send-keys -t v " + keys); }
};

bool WaitScreen(const Session& s, const std::string& text, double seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (s.Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  uintmax_t n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

// Waits until the byte log has stopped growing for a while; returns its size.
uintmax_t SettledSize(const std::string& path) {
  uintmax_t last = SizeOf(path);
  auto quietSince = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    uintmax_t now = SizeOf(path);
    if (now != last) {
      last = now;
      quietSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(150)) {
      return now;
    }
  }
}

std::string CounterText(int top) {
  std::string digits = std::to_string(top);
  return "Z:" + std::string(5 - digits.size(), ' ') + digits + "/";
}

uintmax_t Median(std::vector<uintmax_t> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A point whose netmail holds one long message of distinct lines.
std::string MakePoint(const std::string& velko) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("terminal-scroll-bench");
  kit.areas = DefaultAreas();
  KitMessage m;
  m.from = "Klaus Reinhardt";
  m.to = "Petra Sommer";
  m.subject = "Lange Nachricht";
  m.readMask = 1;
  // Lines of words drawn at random, so that neighbouring lines differ in
  // nearly every column (a page redraw cannot reuse what is on the screen).
  static const char* const kWords[] = {"Fuchs",  "springt", "ueber",  "den",    "faulen",
                                       "Hund",   "Modem",   "Punkt",  "Netz",   "Mailbox",
                                       "Paket",  "Echo",    "Zone",   "Knoten", "Leitung",
                                       "abends", "schnell", "braune", "Anruf",  "Datei"};
  uint32_t seed = 12345;
  for (int k = 1; k <= 400; ++k) {
    std::string line = std::to_string(k) + ":";
    while (line.size() < 72) {
      seed = seed * 1103515245u + 12345u;
      line += " ";
      line += kWords[(seed >> 16) % 20];
    }
    m.body += line.substr(0, 76) + "\r";
  }
  KitMessage other = m;
  other.subject = "Noch eine lange Nachricht";
  std::string shifted;
  for (size_t i = 0; i < other.body.size(); ++i)
    shifted += other.body[i] >= 'a' && other.body[i] <= 'y' ? static_cast<char>(other.body[i] + 1)
                                                            : other.body[i];
  other.body = shifted;
  kit.areas[0].messages = {m, other};
  kit.areas[0].lastRead = {0, 1};
  WriteInstallation(kit);
  std::string cmd = "cd " + ShellQuote(kit.homeDir) + " && " + ShellQuote(velko) +
                    " /NewConfig </dev/null >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "configuration failed\n");
  return kit.homeDir;
}

bool Measure(const std::string& velko, const std::string& dir, int cols, int rows) {
  Session s{"velko-bench-" + std::to_string(getpid()) + "-" + std::to_string(cols)};
  std::string inner = "cd " + ShellQuote(dir) + " && " + ShellQuote(velko) + "; exec sleep 600";
  s.Tmux("-f /dev/null new-session -d -s v -x " + std::to_string(cols) + " -y " +
         std::to_string(rows) + " -e TERM=tmux-256color " +
         ShellQuote("env TERM=tmux-256color sh -c " + ShellQuote(inner)));
  s.Tmux("set-option -t v window-size manual");
  s.Tmux("resize-window -t v -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  bool ok = WaitScreen(s, "Abmelden");
  s.Keys("Right");
  ok = ok && WaitScreen(s, "Der Velko!-Editor");
  s.Keys("Enter");
  ok = ok && WaitScreen(s, "Nachricht #0001");
  if (!ok) {
    std::fprintf(stderr, "%dx%d: the reader did not open\n", cols, rows);
    s.Tmux("kill-server");
    return false;
  }
  const std::string log = dir + "/pane-bytes-" + std::to_string(cols);
  std::filesystem::remove(log);
  s.Tmux("pipe-pane -t v " + ShellQuote("cat >> " + ShellQuote(log)));
  const int step = rows - 10;

  auto one = [&](const std::string& key, int expectedTop) {
    uintmax_t before = SettledSize(log);
    s.Keys(key);
    WaitScreen(s, CounterText(expectedTop));
    return SettledSize(log) - before;
  };
  auto shows = [&](const std::string& key, const std::string& text) {
    uintmax_t before = SettledSize(log);
    s.Keys(key);
    WaitScreen(s, text);
    return SettledSize(log) - before;
  };
  std::vector<uintmax_t> down, page, screen;
  int top = 1;
  for (int i = 0; i < 15; ++i) down.push_back(one("Down", ++top));
  for (int i = 0; i < 5; ++i) {
    page.push_back(one("PageDown", top + step));
    top += step;
    page.push_back(one("PageUp", top - step));
    top -= step;
  }
  // A message change redraws the header and the whole text page.
  for (int i = 0; i < 3; ++i) {
    screen.push_back(shows("Right", "Nachricht #0002"));
    screen.push_back(shows("Left", "Nachricht #0001"));
  }
  s.Tmux("kill-server");
  const uintmax_t d = Median(down), p = Median(page), f = Median(screen);
  auto percent = [](uintmax_t a, uintmax_t b) {
    return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0;
  };
  std::printf(
      "%3dx%-3d  Down %5ju bytes | text page (PgDn/PgUp) %5ju bytes: %4.1f %% | header and "
      "page (Right/Left) %5ju bytes: %4.1f %%\n",
      cols, rows, d, p, percent(d, p), f, percent(d, f));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string velko =
      argc > 1 ? argv[1]
               : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velko").string();
  std::string dir = MakePoint(velko);
  bool ok = Measure(velko, dir, 80, 25);
  ok = Measure(velko, dir, 200, 60) && ok;
  if (argc > 2 && std::string(argv[2]) == "--keep") {
    std::printf("point and byte logs kept in %s\n", dir.c_str());
    // The kit removes the directories it made when the program ends normally.
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
