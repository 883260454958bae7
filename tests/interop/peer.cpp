#include "interop/peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kit/companion.h"

namespace fs = std::filesystem;

std::string FindTool(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/usr/bin:/sbin:/bin";
  size_t start = 0;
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
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    setpgid(0, 0);  // its own group, so that StopTool reaches its children too
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

bool ToolRunning(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

void StopTool(pid_t pid) {
  if (pid <= 0) return;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != 0) return;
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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitForImpl(bool (*check)(void*), void* context, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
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
  a.sin_port = 0;
  int port = 0;
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

namespace {

int Word(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
std::string Zstr(const std::string& b, size_t at, size_t width) {
  std::string s = b.substr(at, width);
  size_t z = s.find('\0');
  return z == std::string::npos ? s : s.substr(0, z);
}
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<StoredMsg> ReadMsgArea(const std::string& dir) {
  std::vector<StoredMsg> result;
  if (!fs::is_directory(dir)) return result;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (Lower(name).size() < 5 || Lower(name).substr(name.size() - 4) != ".msg") continue;
    std::string stem = name.substr(0, name.size() - 4);
    if (stem.empty() || !std::all_of(stem.begin(), stem.end(), ::isdigit)) continue;
    std::string b = ReadHostFile(entry.path().string());
    if (b.size() < 190) continue;
    StoredMsg m;
    m.number = std::stoi(stem);
    m.from = Zstr(b, 0, 36);
    m.to = Zstr(b, 36, 36);
    m.subject = Zstr(b, 72, 72);
    m.date = Zstr(b, 144, 20);
    m.destNode = Word(b, 166);
    m.origNode = Word(b, 168);
    m.origNet = Word(b, 172);
    m.destNet = Word(b, 174);
    m.destZone = Word(b, 176);
    m.origZone = Word(b, 178);
    m.destPoint = Word(b, 180);
    m.origPoint = Word(b, 182);
    m.attribute = Word(b, 186);
    m.text = Zstr(b, 190, b.size() - 190);
    result.push_back(m);
  }
  std::sort(result.begin(), result.end(),
            [](const StoredMsg& a, const StoredMsg& b) { return a.number < b.number; });
  return result;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> FilesEndingWith(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  if (!fs::is_directory(dir)) return names;
  std::string s = Lower(suffix);
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = Lower(entry.path().filename().string());
    if (name.size() >= s.size() && name.substr(name.size() - s.size()) == s)
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string FillTemplate(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  fs::path here = fs::path(__FILE__).parent_path();  // tests/interop
  std::string text = ReadHostFile((here / ".." / ".." / "tools" / "interop" / name).string());
  for (const auto& [key, value] : values) {
    std::string marker = "@" + key + "@";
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
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::vector<std::pair<std::string, std::string>> FilesUnder(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    files.emplace_back(fs::relative(entry.path(), dir).string(),
                       ReadHostFile(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<PackedMsg> PacketMessages(const std::string& b) {
  std::vector<PackedMsg> out;
  size_t pos = 58;
  while (pos + 34 <= b.size() && Word(b, pos) == 2) {
    PackedMsg m;
    size_t p = pos + 34;
    std::string* fields[] = {&m.to, &m.from, &m.subject, &m.text};
    for (std::string* f : fields) {
      size_t z = b.find('\0', p);
      if (z == std::string::npos) return out;
      *f = b.substr(p, z - p);
      p = z + 1;
    }
    out.push_back(m);
    pos = p;
  }
  return out;
}

int ListenLoopback(int fd) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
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
