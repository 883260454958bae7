/*
 * Starts, watches and stops outside programs for tests, and prepares loopback sockets and
 * configuration files for them. StartTool puts each program into a process group of its own;
 * StopTool and RunTool signal that group as well as the process, then reap it with waitpid. Once a
 * process is reaped its id may be given to another one, so an id is spent when ToolRunning has
 * returned false or StopTool has returned. Time limits are kept by polling in WaitForImpl.
 */
#include "kit/mailer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kit/companion.h"

namespace fs = std::filesystem;

std::string FindTool(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH is searched first, so its programs win over those of the system directories.
  path += ":/usr/sbin:/usr/bin:/sbin:/bin";
  size_t start = 0;
  // For "a:b" the pieces start at 0 and 2; the last one sets end to 3 and start to 4, which ends
  // the loop.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

pid_t StartTool(const std::vector<std::string>& argv, const std::string& dir,
                const std::string& logPath) {
  // Built before the fork; the pointers borrow argv's strings, and execv needs the null at the
  // end.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so a relative logPath counts from the caller's directory. Appending
    // keeps the output of earlier runs.
    int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    setpgid(0, 0);  // its own group, so that StopTool reaches its children too
    // _exit leaves out the exit handlers and buffered output copied from the test program. The
    // codes 126 (no directory) and 127 (no program) reach RunTool's caller like any exit code.
    // execv does not search PATH, so argv[0] must be a path.
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

bool ToolRunning(pid_t pid) {
  int status = 0;
  // 0 means still running; the process's id means it was reaped just now, and -1 that it is no
  // child to wait for.
  return waitpid(pid, &status, WNOHANG) == 0;
}

void StopTool(pid_t pid) {
  if (pid <= 0) return;
  int status = 0;
  // Already ended or reaped earlier: no signal is sent, since the id may belong to another
  // process.
  if (waitpid(pid, &status, WNOHANG) != 0) return;
  // A negative id addresses the whole group. The second call reaches the child even before its
  // setpgid has made that group.
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 2)) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

int RunTool(const std::vector<std::string>& argv, const std::string& dir,
            const std::string& logPath, int timeoutSeconds) {
  pid_t pid = StartTool(argv, dir, logPath);
  if (pid < 0) return -1;
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutSeconds)) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  // A program ended by a signal gives -1, just as one that ran out of time.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitForImpl(bool (*check)(void*), void* context, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    // Checked before the deadline, so the condition is tried at least once, even with a timeout of
    // 0, and once more after the last sleep.
    if (check(context)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then tells which one it took. The port is not
  // reserved after the close.
  a.sin_port = 0;
  int port = 0;
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

std::string FillTemplate(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  // Found from this source file's path at compile time, so the source tree must be there when the
  // tests run.
  fs::path here = fs::path(__FILE__).parent_path();  // tests/kit
  std::string text = ReadHostFile((here / ".." / ".." / "tools" / "interop" / name).string());
  for (const auto& [key, value] : values) {
    std::string marker = "@" + key + "@";
    // The search goes on behind the inserted value, so a value holding its own marker is not
    // replaced endlessly. Markers of later pairs are still replaced inside it.
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
      text.replace(at, marker.size(), value);
  }
  return text;
}

bool LoopbackPortListening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // The listener sees a real connection that closes without sending anything.
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

int ListenLoopback(int fd) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  // On failure the socket stays open; closing it is the caller's part in either case.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  return ntohs(a.sin_port);
}

int AcceptAndPresentAddresses(int listenFd, const std::string& addresses, int timeoutSeconds) {
  pollfd p{listenFd, POLLIN, 0};
  if (poll(&p, 1, timeoutSeconds * 1000) != 1) return -1;
  int fd = accept(listenFd, nullptr, nullptr);
  if (fd < 0) return -1;
  // A binkp command frame: the length with its top bit set, the command
  // number (1 = M_ADR) and its text.
  size_t length = 1 + addresses.size();
  // The length counts the command byte: the address "2:5/1" has 5 characters, so the frame starts
  // 0x80 0x06 0x01. Fifteen bits hold the length, which limits the text to 32766 bytes.
  std::string frame;
  frame += static_cast<char>(0x80 | ((length >> 8) & 0x7F));
  frame += static_cast<char>(length & 0xFF);
  frame += '\x01';
  frame += addresses;
  if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

void WriteBinkdNode(const std::string& home, const std::string& name, const std::string& outbound,
                    const std::string& addresses, int port, const std::string& nodes) {
  for (const char* sub : {"inbound", "inbound-nonsecure", "temp-inbound"})
    fs::create_directories(home + "/" + sub);
  fs::create_directories(outbound);
  WriteHostFile(home + "/binkd.cfg", FillTemplate("binkd.cfg.in", {{"DIR", home},
                                                                   {"OUTBOUND", outbound},
                                                                   {"ADDRESSES", addresses},
                                                                   {"NAME", name},
                                                                   {"PORT", std::to_string(port)},
                                                                   {"NODES", nodes}}));
}
