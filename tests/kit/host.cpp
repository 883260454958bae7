// Host helpers that differ between systems: the environment of this process
// and another program that holds a file.
#include <stdexcept>

#include "kit/companion.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#else
#include <fcntl.h>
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
