// The file service on POSIX hosts: DOS paths resolved onto the host tree,
// open-file-description locks for the share modes, errno mapped onto the
// program's error numbers.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files_host.h"

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int MapErrno(int e) {
  switch (e) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
      return kErrPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EIO:
      return kErrDeviceIo;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return kErrBadFileName;
    case EEXIST:
    case ENOTEMPTY:
      return kErrFileExists;
    case EXDEV:
      return kErrRenameAcrossDisks;
    case ENXIO:
    case ENODEV:
      return kErrDeviceUnavailable;
    case ENOMEDIUM:
      return kErrNotReady;
    case EBADF:
      return kErrBadFileNumber;
    default:
      return kErrPathFileAccess;
  }
}

}  // namespace

namespace host {

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

int DriveDirectory(char letter, std::string& dir) {
  std::string var = "VELKO_DRIVE_";
  var += letter;
  const char* value = std::getenv(var.c_str());
  if (value == nullptr || *value == '\0') return kErrDeviceUnavailable;
  struct stat st {};
  if (stat(value, &st) != 0 || !S_ISDIR(st.st_mode)) return kErrNotReady;
  dir = value;
  return 0;
}

std::string Root() {
  return "/";
}

// Names are bytes on POSIX: a DOS name is the host name.
std::string Name(std::string_view dosName) {
  return std::string(dosName);
}

bool NameRefused(std::string_view) {
  return false;
}

// The exact name when it exists, else the smallest matching entry.
std::string FindEntry(const std::string& dir, const std::string& name) {
  struct stat st {};
  std::string exact = Join(dir, name);
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (dirent* entry = readdir(d)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best))
      best = std::string(candidate);
  }
  closedir(d);
  return best;
}

void Examine(const std::string& hostPath, bool& exists, bool& isDirectory) {
  struct stat st {};
  exists = stat(hostPath.c_str(), &st) == 0;
  isDirectory = exists && S_ISDIR(st.st_mode);
}

}  // namespace host

void ResetFiles() {
  for (OpenFile& f : Files.open)
    if (f.fd >= 0) close(f.fd);
  Files = FilesState{};
}

namespace host {

int Open(const std::string& hostPath, FileMode mode, bool ownerOnly, int& descriptor) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::Read:
      flags |= O_RDONLY;
      break;
    case FileMode::CreateNew:
      flags |= O_WRONLY | O_CREAT;
      break;  // emptied after locking
    case FileMode::Update:
      flags |= O_RDWR | O_CREAT;
      break;
    case FileMode::CreateExclusive:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  int fd;
  do {
    fd = open(hostPath.c_str(), flags, ownerOnly ? 0600 : 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Created by another program in the meantime: its file, not ours.
    if (errno == EEXIST && mode == FileMode::CreateExclusive) return kErrPermission;
    // A directory that vanished under our feet is a missing path.
    return errno == ENOENT && mode != FileMode::Read ? kErrPathNotFound : MapErrno(errno);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kErrPathFileAccess;
  }
  struct flock lock {};
  lock.l_type = mode == FileMode::Read ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int e = errno;
    close(fd);
    return (e == EAGAIN || e == EACCES) ? kErrPermission : MapErrno(e);
  }
  if (mode == FileMode::CreateNew && ftruncate(fd, 0) != 0) {
    int e = errno;
    close(fd);
    return MapErrno(e);
  }
  descriptor = fd;
  return 0;
}

}  // namespace host

int CloseHandle(int handle) {
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  int rc = close(f->fd);  // the lock goes with the descriptor
  int e = errno;
  *f = OpenFile{};
  return rc == 0 || e == EINTR ? 0 : MapErrno(e);
}

int ReadHandle(int handle, size_t count, std::string& bytes) {
  bytes.clear();
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  bytes.resize(count);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(f->fd, bytes.data() + done, count - done,
                      static_cast<off_t>(f->position + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      bytes.clear();
      return MapErrno(e);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  f->position += static_cast<int64_t>(done);
  return 0;
}

int WriteHandle(int handle, std::string_view bytes) {
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(f->fd, bytes.data() + done, bytes.size() - done,
                       static_cast<off_t>(f->position + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f->position += static_cast<int64_t>(done);
      return MapErrno(errno);
    }
    if (n == 0) {  // nothing taken: the disk is full
      f->position += static_cast<int64_t>(done);
      return kErrDiskFull;
    }
    done += static_cast<size_t>(n);
  }
  f->position += static_cast<int64_t>(done);
  return 0;
}

int LengthHandle(int handle, int64_t& length) {
  length = 0;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return MapErrno(errno);
  length = static_cast<int64_t>(st.st_size);
  return 0;
}

int TruncateHandle(int handle, int64_t length) {
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  if (ftruncate(f->fd, static_cast<off_t>(length)) != 0) return MapErrno(errno);
  return 0;
}

int FlushHandle(int handle) {
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  if (fsync(f->fd) != 0) return MapErrno(errno);
  return 0;
}

namespace host {

int Delete(const std::string& hostPath) {
  if (unlink(hostPath.c_str()) != 0) return MapErrno(errno);
  return 0;
}

// POSIX's rename replaces an existing target, held open or not.
int Rename(const std::string& fromHost, const std::string& toHost, bool /*targetExists*/) {
  if (rename(fromHost.c_str(), toHost.c_str()) != 0) return MapErrno(errno);
  // The new name must survive a power loss too: flush the directory entry.
  std::string dir = toHost.substr(
      0, toHost.find_last_of('/') == std::string::npos ? 0 : toHost.find_last_of('/'));
  if (dir.empty()) dir = toHost.find('/') == 0 ? "/" : ".";
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return 0;
}

int MakeDir(const std::string& hostPath) {
  if (mkdir(hostPath.c_str(), 0755) != 0) {
    int e = errno;
    return e == EEXIST ? kErrPathFileAccess : e == ENOENT ? kErrPathNotFound : MapErrno(e);
  }
  return 0;
}

}  // namespace host

int ProcessId() {
  return static_cast<int>(getpid());
}

bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  // EPERM: it runs, under another user.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
