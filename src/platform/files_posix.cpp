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
#include <ctime>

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
    case ETXTBSY:  // a program runs from it
    case EAGAIN:   // a lock of another open file
      return kErrPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EIO:
      return kErrDeviceIo;
    case ENAMETOOLONG:
    case EINVAL:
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
    default:  // EACCES, EPERM, EROFS, ELOOP, EISDIR, ... : no retry helps
      return kErrPathFileAccess;
  }
}

// The error code of a failed open, and what the host tells of its reason.
int MapOpenErrno(int e, FileRefusal& why) {
  switch (e) {
    case EACCES:
    case EPERM:
      why = FileRefusal::NoRight;
      break;
    case EROFS:
      why = FileRefusal::ReadOnly;
      break;
    case EISDIR:
      why = FileRefusal::Directory;
      break;
    case ENXIO:  // a pipe without reader, a socket
    case ENODEV:
      why = FileRefusal::Device;
      return kErrPathFileAccess;
    default:
      break;
  }
  return MapErrno(e);
}

bool IsLinkAt(const std::string& hostPath) {
  struct stat st {};
  return lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A name already taken: by a symbolic link (75), or by another file (70).
int NameTaken(const std::string& hostPath, FileRefusal& why) {
  if (!IsLinkAt(hostPath)) return kErrPermission;
  why = FileRefusal::SymbolicLink;
  return kErrPathFileAccess;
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

bool IsLink(const std::string& hostPath) {
  return IsLinkAt(hostPath);
}

}  // namespace host

void ResetFiles() {
  for (OpenFile& f : Files.open)
    if (f.fd >= 0) close(f.fd);
  Files = FilesState{};
}

namespace host {

int Open(const std::string& hostPath, FileMode mode, bool ownerOnly, int& descriptor,
         FileRefusal& why) {
  // Without waiting for a partner: a pipe at the name must not hang the
  // program (the open is refused below). A regular file ignores the flag.
  int flags = O_CLOEXEC | O_NONBLOCK;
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
    case FileMode::UpdateExisting:
      flags |= O_RDWR;
      break;
  }
  // Writers never go through a link at the name (ELOOP): what it points to
  // is not theirs to change. A dangling link is not created through either.
  if (mode != FileMode::Read) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = open(hostPath.c_str(), flags, ownerOnly ? 0600 : 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int e = errno;
    // Created by another program in the meantime: its file, not ours.
    if (e == EEXIST && mode == FileMode::CreateExclusive) return NameTaken(hostPath, why);
    if (e == ELOOP && mode != FileMode::Read) {
      why = FileRefusal::SymbolicLink;
      return kErrPathFileAccess;
    }
    // A directory that vanished under our feet is a missing path.
    if (e == ENOENT && mode != FileMode::Read && mode != FileMode::UpdateExisting)
      return kErrPathNotFound;
    return MapOpenErrno(e, why);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? FileRefusal::Directory : FileRefusal::Device;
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
    // Held by another open file: the one refusal that waiting can cure.
    return (e == EAGAIN || e == EACCES) ? kErrPermission : MapErrno(e);
  }
  if (mode == FileMode::CreateNew && ftruncate(fd, 0) != 0) {
    int e = errno;
    close(fd);
    return MapOpenErrno(e, why);
  }
  descriptor = fd;
  return 0;
}

int Link(const std::string& fromHost, const std::string& toHost, FileRefusal& why) {
  if (link(fromHost.c_str(), toHost.c_str()) == 0) return 0;
  int e = errno;
  switch (e) {
    case EEXIST:
      return NameTaken(toHost, why);
    case EPERM:  // the file system makes no hard links (its owner may)
    case EOPNOTSUPP:
    case ENOSYS:
      return kErrFeatureUnavailable;
    default:
      return MapOpenErrno(e, why);
  }
}

int DeleteIfHeld(int fd, const std::string& hostPath) {
  struct stat held {
  }, named{};
  if (fstat(fd, &held) != 0) return MapErrno(errno);
  if (lstat(hostPath.c_str(), &named) != 0)
    return errno == ENOENT ? kErrFileNotFound : MapErrno(errno);
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return kErrFileNotFound;
  if (unlink(hostPath.c_str()) != 0) return errno == ENOENT ? kErrFileNotFound : MapErrno(errno);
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

int AgeHandle(int handle, int64_t& seconds) {
  seconds = 0;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return MapErrno(errno);
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t age = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(st.st_mtim.tv_sec);
  seconds = age > 0 ? age : 0;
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
