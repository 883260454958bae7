#include "e2e/tmux.h"

#include "kit/companion.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>
#include <vector>

namespace {
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

std::string Tmux(const TmuxSession& s, const std::string& args) {
  return Run("tmux -L " + s.socket + " " + args + " 2>/dev/null");
}
}  // namespace

std::string ShellQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

namespace {
// Every tmux server this process started; the ones a failed assertion left
// running are stopped when the process ends.
std::vector<std::string>& StartedSockets() {
  static std::vector<std::string> sockets;
  return sockets;
}

void StopStartedServers() {
  for (const std::string& socket : StartedSockets())
    Run("tmux -L " + socket + " kill-server >/dev/null 2>&1");
}
}  // namespace

TmuxSession StartTmux(const std::string& dir, const std::string& command, int cols, int rows) {
  static std::atomic<int> counter{0};
  TmuxSession s;
  s.socket = "velko-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  if (StartedSockets().empty()) std::atexit(StopStartedServers);
  StartedSockets().push_back(s.socket);
  s.dir = dir;
  std::string inner =
      "cd " + ShellQuote(dir) + " && " + command + "; echo VELKO-EXIT=$?; exec sleep 600";
  std::string cmd = "tmux -L " + s.socket + " -f /dev/null new-session -d -s " + s.name + " -x " +
                    std::to_string(cols) + " -y " + std::to_string(rows) +
                    " -e TERM=tmux-256color " +
                    ShellQuote("env TERM=tmux-256color sh -c " + ShellQuote(inner));
  Run(cmd);
  // Keep the window at the exact size whatever clients attach.
  Tmux(s, "set-option -t " + s.name + " window-size manual");
  Tmux(s, "resize-window -t " + s.name + " -x " + std::to_string(cols) + " -y " +
              std::to_string(rows));
  return s;
}

void StopTmux(const TmuxSession& s) {
  Tmux(s, "kill-server");
}

std::string Capture(const TmuxSession& s, bool escapes) {
  return Tmux(s, std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t " + s.name);
}

bool WaitFor(const TmuxSession& s, std::string_view text, std::string* screen,
             double timeoutSeconds) {
  return WaitScreen(
      s, [&](const std::string& shown) { return shown.find(text) != std::string::npos; }, screen,
      timeoutSeconds);
}

std::string ScreenLine(const std::string& screen, int row) {
  size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = screen.find('\n', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  size_t end = screen.find('\n', start);
  return screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool WaitScreen(const TmuxSession& s, const std::function<bool(const std::string&)>& test,
                std::string* screen, double timeoutSeconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  std::string last;
  for (;;) {
    last = Capture(s);
    if (test(last)) {
      // The terminal may be caught in the middle of one screen update: accept
      // the screen only once a second look shows it unchanged.
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      std::string again = Capture(s);
      if (again == last) {
        if (screen) *screen = last;
        return true;
      }
      continue;
    }
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (screen) *screen = last;
  return false;
}

int WaitExit(const TmuxSession& s, std::string* screen, double timeoutSeconds) {
  std::string last;
  if (!WaitFor(s, "VELKO-EXIT=", &last, timeoutSeconds)) {
    if (screen) *screen = last;
    return -1;
  }
  if (screen) *screen = last;
  std::smatch m;
  static const std::regex re("VELKO-EXIT=([0-9]+)");
  if (std::regex_search(last, m, re)) return std::atoi(m[1].str().c_str());
  return -1;
}

bool QuitVelko(const TmuxSession& s, std::string* screen, int escapes) {
  const std::string question = "Möchten Sie wirklich das Programm verlassen?";
  std::string last = Capture(s);
  for (int i = 0; i < escapes && last.find(question) == std::string::npos; ++i) {
    SendKeys(s, "Escape");
    WaitFor(s, question, &last, 5);
  }
  if (screen) *screen = last;
  if (last.find(question) == std::string::npos) return false;
  SendKeys(s, "j", true);
  return WaitExit(s, screen) == 0;
}

void SendKeys(const TmuxSession& s, const std::string& keys, bool literal) {
  // Literal text is quoted here, so blanks and shell characters arrive as typed.
  Tmux(s, "send-keys -t " + s.name + (literal ? " -l " + ShellQuote(keys) : " " + keys));
}

std::string VelkoCommand(const std::string& args) {
  return std::string("env -u VELKO_DRIVE_C -u VELKO_DRIVE_D -u VELKO_DRIVE_E ") +
         ShellQuote(VELKO_BINARY) + (args.empty() ? "" : " " + args);
}

bool ConfigurePoint(const std::string& dir) {
  std::string cmd =
      "cd " + ShellQuote(dir) + " && " + VelkoCommand("/NewConfig") + " </dev/null >/dev/null";
  return std::system(cmd.c_str()) == 0;
}

std::string MakeDemoPoint(const std::string& name) {
  std::string dir = MakeTempDir(name);
  std::string cmd = ShellQuote(VELKO_DEMO_TOOL) + " " + ShellQuote(dir);
  if (std::system(cmd.c_str()) != 0 || !ConfigurePoint(dir)) return "";
  return dir;
}
