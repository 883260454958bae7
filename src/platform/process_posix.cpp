// Child programs on POSIX hosts: fork and exec with the output into a file,
// waitpid without blocking, signals to end it; the private directory under
// the temporary directory with owner-only modes.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"

#include "platform/files.h"

namespace {

bool Executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Closes every descriptor from `from` on in the child: the locks of Velko's
// open files belong to their open file descriptions, and a mailer that kept
// them would hold the configuration and the mail base for as long as it runs.
void CloseInherited(int from) {
  long most = sysconf(_SC_OPEN_MAX);
  if (most < 0 || most > 65536) most = 65536;
  for (int fd = from; fd < most; ++fd) close(fd);
}

// Removes the directory tree below path (no symbolic link is followed).
bool RemoveTree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      RemoveTree(path + "/" + name);
    }
    closedir(dir);
  }
  return rmdir(path.c_str()) == 0;
}

}  // namespace

std::string ProgramFileName(std::string_view name) {
  return std::string(name);
}

std::string FindProgram(std::string_view name) {
  const std::string file = ProgramFileName(name);
  const char* value = std::getenv("PATH");
  const std::string path = value != nullptr ? value : "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry is the current directory, which is never searched
    // here: a mailer found there would run whatever lay in the directory.
    std::string dir = path.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = dir + (dir.back() == '/' ? "" : "/") + file;
      if (Executable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

bool StartProcess(const std::vector<std::string>& argv, const std::string& dir,
                  const std::string& outputPath, ChildProcess& child, std::string& failure) {
  child = ChildProcess{};
  if (argv.empty()) {
    failure = "kein Programm";
    return false;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child tells the parent through this pipe why it could not exec:
  // a pipe closed by the exec without a word means it runs.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    failure = std::strerror(errno);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    failure = std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) {
    auto fail = [&](const char* step) {
      int err = errno;
      ssize_t ignored = write(report[1], step, std::strlen(step));
      ignored = write(report[1], ": ", 2);
      const char* text = std::strerror(err);
      ignored = write(report[1], text, std::strlen(text));
      (void)ignored;
      _exit(127);
    };
    setsid();
#ifdef __linux__
    // The child goes with Velko, also when Velko itself is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
#else
    (void)parent;
#endif
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    if (in < 0 || out < 0) fail("Ausgabe");
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) fail("Ausgabe");
    // The report pipe moves to 3 (close-on-exec); everything above goes.
    if (report[1] != 3) {
      if (dup2(report[1], 3) < 0) fail("Ausgabe");
      report[1] = 3;
    }
    fcntl(3, F_SETFD, FD_CLOEXEC);
    CloseInherited(4);
    if (!dir.empty() && chdir(dir.c_str()) != 0) fail("Verzeichnis");
    execv(args[0], args.data());
    fail("Start");
  }
  close(report[1]);
  std::string said;
  char buffer[256];
  for (;;) {
    ssize_t n = read(report[0], buffer, sizeof buffer);
    if (n > 0) {
      said.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(report[0]);
  child.id = pid;
  child.running = true;
  if (!said.empty()) {
    WaitProcess(child, 5000);
    if (child.running) KillProcess(child), WaitProcess(child, 5000);
    failure = said;
    return false;
  }
  return true;
}

bool WaitProcess(ChildProcess& child, int milliseconds) {
  if (!child.running) return true;
  const pid_t pid = static_cast<pid_t>(child.id);
  int waited = 0;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      child.running = false;
      if (WIFEXITED(status)) {
        child.exitCode = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        child.exitCode = -1;
        child.signal = WTERMSIG(status);
      }
      return true;
    }
    if (done < 0 && errno != EINTR) {
      child.running = false;  // not ours any more: nothing left to wait for
      return true;
    }
    if (waited >= milliseconds) return false;
    const int step = milliseconds - waited < 20 ? milliseconds - waited : 20;
    poll(nullptr, 0, step);
    waited += step;
  }
}

void EndProcess(ChildProcess& child) {
  if (!child.running) return;
  // Its session's group: a mailer's own helpers go with it.
  kill(-static_cast<pid_t>(child.id), SIGTERM);
  kill(static_cast<pid_t>(child.id), SIGTERM);
}

void KillProcess(ChildProcess& child) {
  if (!child.running) return;
  kill(-static_cast<pid_t>(child.id), SIGKILL);
  kill(static_cast<pid_t>(child.id), SIGKILL);
}

namespace {

// Removes the private directories under base that this user's processes,
// no longer running, left behind.
void RemoveLeftPrivateDirectories(const std::string& base) {
  DIR* dir = opendir(base.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> left;
  while (dirent* entry = readdir(dir)) {
    const int pid = PrivateDirectoryOwner(entry->d_name);
    if (pid <= 0 || pid == getpid() || ProcessAlive(pid)) continue;
    const std::string path = base + "/" + entry->d_name;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
      left.push_back(path);
  }
  closedir(dir);
  for (const std::string& path : left) RemoveTree(path);
}

}  // namespace

bool MakePrivateDirectory(std::string& path, std::string& failure) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  RemoveLeftPrivateDirectories(base);
  std::string pattern = base + "/velko-" + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes it with mode 0700, whatever the umask.
  if (mkdtemp(name.data()) == nullptr) {
    failure = base + ": " + std::strerror(errno);
    return false;
  }
  path = name.data();
  return true;
}

bool WritePrivateFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  return ok;
}

std::string ReadFileFrom(const std::string& path, int64_t offset) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes;
  char buffer[8192];
  off_t at = static_cast<off_t>(offset);
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  close(fd);
  return bytes;
}

bool RemovePrivateDirectory(const std::string& path) {
  if (path.empty()) return true;
  return RemoveTree(path);
}

std::string EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

std::string AbsoluteHostPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return path;
    buffer.resize(buffer.size() * 2);
  }
  std::string dir = buffer.data();
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  if (rest == ".") rest.clear();
  if (rest.empty()) return dir;
  return dir + (dir.back() == '/' ? "" : "/") + rest;
}
