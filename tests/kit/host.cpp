// Host helpers that differ between systems: the environment of this process
// and another program that holds a file.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "kit/companion.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {
#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}
#endif
}  // namespace

// Windows: both the system's environment (which the file layer reads) and the
// C library's copy (getenv) learn the value.
void SetEnvVar(const std::string& name, const std::string& value) {
#ifdef _WIN32
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

void UnsetEnvVar(const std::string& name) {
#ifdef _WIN32
  SetEnvironmentVariableW(Wide(name).c_str(), nullptr);
  _putenv_s(name.c_str(), "");  // an empty value removes the variable
#else
  unsetenv(name.c_str());
#endif
}

// POSIX: an open-file-description lock over the whole file, as the file layer
// takes it. Windows: the share mode of the open (readers let others read,
// writers let nobody in).
int HoldHostFile(const std::string& path, bool writing) {
#ifdef _WIN32
  HANDLE file = CreateFileW(
      Wide(path).c_str(), writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
      writing ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION) return -1;
    throw std::runtime_error("cannot open " + path + " (error " + std::to_string(e) + ")");
  }
  return HandleToLong(file);
#else
  int fd = open(path.c_str(), (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct flock lock {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == -1) {
    close(fd);
    return -1;
  }
  return fd;
#endif
}

void ReleaseHostFile(int token) {
#ifdef _WIN32
  ::CloseHandle(LongToHandle(token));
#else
  close(token);
#endif
}

namespace {
std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}
}  // namespace

bool MakeHostSymlink(const std::string& target, const std::string& link) {
  std::error_code error;
  std::filesystem::create_symlink(Utf8Path(target), Utf8Path(link), error);
  return !error;
}

void SetHostFileAge(const std::string& path, int64_t seconds) {
  namespace fs = std::filesystem;
  fs::last_write_time(Utf8Path(path),
                      fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

#ifdef _WIN32
// The test program itself, started suspended: it runs none of its code.
IdleProcess StartIdleProcess() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &info))
    throw std::runtime_error("cannot start an idle process (error " +
                             std::to_string(GetLastError()) + ")");
  ::CloseHandle(info.hThread);
  return {static_cast<int>(info.dwProcessId), reinterpret_cast<intptr_t>(info.hProcess)};
}

void EndIdleProcess(IdleProcess& process) {
  HANDLE handle = reinterpret_cast<HANDLE>(process.token);
  TerminateProcess(handle, 0);
  WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
  process.token = 0;
}

IdleProcess::~IdleProcess() {
  if (token != 0) EndIdleProcess(*this);
}

AsOrdinaryUser::AsOrdinaryUser() : active(true) {}
AsOrdinaryUser::~AsOrdinaryUser() = default;
#else
IdleProcess StartIdleProcess() {
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start an idle process");
  if (pid == 0) {
    // Gone with the test program, and holding none of its output pipes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    for (;;) pause();
  }
  return {static_cast<int>(pid), static_cast<intptr_t>(pid)};
}

void EndIdleProcess(IdleProcess& process) {
  if (process.token <= 0) return;
  kill(static_cast<pid_t>(process.token), SIGKILL);
  int status = 0;
  waitpid(static_cast<pid_t>(process.token), &status, 0);
  process.token = 0;
}

IdleProcess::~IdleProcess() {
  if (token > 0) EndIdleProcess(*this);
}

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

AsOrdinaryUser::AsOrdinaryUser() {
  if (geteuid() != 0) {
    active = true;
    return;
  }
  switched = seteuid(kNobody) == 0;
  active = switched;
}

AsOrdinaryUser::~AsOrdinaryUser() {
  if (switched && seteuid(0) != 0) std::abort();  // the tests after need root's rights back
}
#endif
