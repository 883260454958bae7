// The file service on POSIX hosts: DOS paths resolved onto the host tree,
// open-file-description locks for the share modes, errno mapped onto the
// program's error numbers.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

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

// --- directory listings for the case-insensitive lookup ----------------------

constexpr int64_t kNanos = 1'000'000'000;
// A listing read within one tick of the clock that stamps the directory's
// time of last change is not trusted: a change later in the same tick leaves
// that time as it was. Where the file system keeps whole seconds (two on FAT)
// the tick is taken as two seconds; where it keeps finer times, the time is
// the kernel's clock of file times, which moves at least 100 times a second,
// and may be read up to one tick late: two of its ticks.
constexpr int64_t kWholeSecondsTick = 2 * kNanos;
constexpr int64_t kFineTick = 20'000'000;

// Whether a change after the listing was read must have moved the
// directory's time away from the one noted.
bool Trusted(const DirectoryListing& listing) {
  const int64_t tick = listing.modified % kNanos == 0 ? kWholeSecondsTick : kFineTick;
  return listing.readAt - listing.modified > tick;
}

// Directories whose listings are kept at once; the one asked longest ago goes.
constexpr size_t kListingsKept = 8;

char LowerByte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

int64_t Nanos(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * kNanos + static_cast<int64_t>(t.tv_nsec);
}

// FNV-1a over the name in lower case.
uint32_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(LowerByte(c))) * 16777619u;
  return h;
}

// The first slot to try for a hash (Fibonacci hashing spreads it over the
// high bits).
size_t FirstSlot(uint32_t hash, size_t slots) {
  uint64_t spread = static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(spread >> 32) & (slots - 1);
}

std::string_view NameAt(const DirectoryListing& listing, uint64_t slot) {
  return std::string_view(listing.names.data() + static_cast<uint32_t>(slot) - 1);
}

// The slot of the index that holds the name's spelling (hash as given), or
// the empty slot where it belongs.
size_t Probe(const DirectoryListing& listing, std::string_view name, uint32_t hash) {
  const size_t mask = listing.index.size() - 1;
  for (size_t i = FirstSlot(hash, listing.index.size());; i = (i + 1) & mask) {
    uint64_t slot = listing.index[i];
    if (slot == 0 || (static_cast<uint32_t>(slot >> 32) == hash &&
                      SameIgnoringCase(NameAt(listing, slot), name)))
      return i;
  }
}

// The smallest entry that equals name without regard to case; "" when none.
std::string_view Lookup(const DirectoryListing& listing, std::string_view name) {
  uint64_t slot = listing.index[Probe(listing, name, NameHash(name))];
  return slot == 0 ? std::string_view() : NameAt(listing, slot);
}

// Reads the directory (open as d, its state st) into the listing.
void ReadListing(DIR* d, const struct stat& st, int64_t readAt, DirectoryListing& listing) {
  listing = DirectoryListing{};
  listing.device = static_cast<uint64_t>(st.st_dev);
  listing.inode = static_cast<uint64_t>(st.st_ino);
  listing.modified = Nanos(st.st_mtim);
  listing.readAt = readAt;
  // Each entry's hash and offset, taken while its name is at hand.
  std::vector<uint64_t> entries;
  while (dirent* entry = readdir(d)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(static_cast<uint64_t>(NameHash(name)) << 32 | (listing.names.size() + 1));
    listing.names.append(name);
    listing.names.push_back('\0');
  }
  size_t slots = 16;
  while (slots < 2 * entries.size()) slots *= 2;
  listing.index.assign(slots, 0);
  for (uint64_t entry : entries) {
    std::string_view name = NameAt(listing, entry);
    uint64_t& slot = listing.index[Probe(listing, name, static_cast<uint32_t>(entry >> 32))];
    if (slot == 0 || name < NameAt(listing, slot)) slot = entry;
  }
#ifdef VELKO_TEST_HOOKS
  ++Files.directoryReads;
#endif
}

// File systems that only this machine changes, whose every change the watch
// reports (statfs magic numbers): ext2-4, XFS, Btrfs, tmpfs, ramfs, F2FS,
// FAT, exFAT, NTFS, ZFS, overlay, bcachefs, JFS, ReiserFS.
bool LocalFileSystem(const char* path) {
  static constexpr uint32_t kLocal[] = {0xEF53,     0x58465342, 0x9123683E, 0x01021994, 0x858458F6,
                                        0xF2F52010, 0x4D44,     0x2011BAB0, 0x5346544E, 0x2FC12FC1,
                                        0x794C7630, 0xCA451A4E, 0x3153464A, 0x52654973};
  struct statfs fs {};
  if (statfs(path, &fs) != 0) return false;
  const uint32_t type = static_cast<uint32_t>(fs.f_type);
  return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}

// The channel of directory changes, opened at the first need; -1 when none
// is to be had.
int WatchChannel() {
#ifdef VELKO_TEST_HOOKS
  if (Files.watchesOff) return -1;
#endif
  if (Files.watchFd == -1) {
    Files.watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Files.watchFd < 0) Files.watchFd = -2;
  }
  return Files.watchFd >= 0 ? Files.watchFd : -1;
}

// Marks the listings whose directories the host reported changed since the
// last look (every one when the host lost count).
void TakeReportedChanges() {
  if (Files.watchFd < 0) return;
  alignas(struct inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t n = read(Files.watchFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing more reported (EAGAIN)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      for (DirectoryListing& l : Files.listings) {
        if ((event->mask & IN_Q_OVERFLOW) == 0 && l.watch != event->wd) continue;
        l.changed = true;
        if (event->mask & IN_IGNORED) l.watch = -1;  // the directory has gone
      }
    }
  }
}

// A watch on the directory's entries: created, deleted and renamed ones, and
// the directory itself deleted or moved. -1 when the host gives none.
int WatchDirectory(const char* path) {
  int channel = WatchChannel();
  if (channel < 0) return -1;
  constexpr uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  int watch = inotify_add_watch(channel, path, kEntryChanges);
  return watch >= 0 ? watch : -1;
}

void Unwatch(DirectoryListing& listing) {
  if (listing.watch >= 0 && Files.watchFd >= 0) inotify_rm_watch(Files.watchFd, listing.watch);
  listing.watch = -1;
}

// Whether the kept listing still shows the directory, whose state is st now.
bool StillValid(const DirectoryListing& listing, const struct stat& st) {
  if (listing.changed || listing.modified != Nanos(st.st_mtim)) return false;
  // A watch that reports every change makes the time's tick irrelevant.
  return (listing.watch >= 0 && listing.local) || Trusted(listing);
}

// The listing of the directory as it is now, read when none is kept or the
// kept one may be out of date; nullptr when the directory cannot be read.
const DirectoryListing* ListingOf(const std::string& dir) {
  const char* path = dir.empty() ? "." : dir.c_str();
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  ++Files.listingUses;
  TakeReportedChanges();
  DirectoryListing* kept = nullptr;
  for (DirectoryListing& l : Files.listings)
    if (l.device == static_cast<uint64_t>(st.st_dev) && l.inode == static_cast<uint64_t>(st.st_ino))
      kept = &l;
  if (kept != nullptr && StillValid(*kept, st)) {
    kept->lastUse = Files.listingUses;
    return kept;
  }
  if (kept == nullptr) {
    if (Files.listings.size() >= kListingsKept) {
      kept = &*std::min_element(Files.listings.begin(), Files.listings.end(),
                                [](const DirectoryListing& a, const DirectoryListing& b) {
                                  return a.lastUse < b.lastUse;
                                });
      Unwatch(*kept);
    } else {
      kept = &Files.listings.emplace_back();
    }
  }
  // The watch comes first: a change from then on is reported, even one made
  // while the names are read.
  int watch = kept->watch >= 0 ? kept->watch : WatchDirectory(path);
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  DIR* d = opendir(path);
  // The state of the open directory, taken before its names: a change while
  // they are read moves its time past the one noted.
  struct stat opened {};
  if (d == nullptr || fstat(dirfd(d), &opened) != 0) {
    if (d != nullptr) closedir(d);
    kept->watch = watch;
    kept->changed = true;  // nothing read: asked again next time
    return nullptr;
  }
  ReadListing(d, opened, Nanos(now), *kept);
  closedir(d);
  kept->watch = watch;
  kept->local = LocalFileSystem(path);
  kept->lastUse = Files.listingUses;
  return kept;
}

// The directory that holds the host path: everything before its last
// separator ("." for a bare name, "/" for a name in the root).
std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Velko changed the entries of the directory that holds hostPath: its listing
// is read anew when it is next asked (also where no watch reports it).
void ForgetListing(const std::string& hostPath) {
  if (Files.listings.empty()) return;
  struct stat st {};
  const bool known = stat(ParentOf(hostPath).c_str(), &st) == 0;
  for (DirectoryListing& l : Files.listings)
    // Which one it was is unknown when its directory cannot be named: none is kept.
    if (!known || (l.device == static_cast<uint64_t>(st.st_dev) &&
                   l.inode == static_cast<uint64_t>(st.st_ino)))
      l.changed = true;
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

int ListDirectory(const std::string& hostDir, std::vector<HostEntry>& entries) {
  namespace fs = std::filesystem;
  entries.clear();
  std::error_code error;
  fs::directory_iterator it(fs::path(hostDir.empty() ? "." : hostDir), error);
  if (error) return MapErrno(error.value());
  for (const fs::directory_entry& entry : it) {
    std::error_code kind;
    HostEntry e;
    e.name = entry.path().filename().string();
    e.regular = entry.is_regular_file(kind);
    e.directory = entry.is_directory(kind);
    e.link = entry.is_symlink(kind);
    entries.push_back(std::move(e));
  }
  return 0;
}

// Names are bytes on POSIX: a DOS name is the host name.
std::string Name(std::string_view dosName) {
  return std::string(dosName);
}

bool NameRefused(std::string_view) {
  return false;
}

void Examine(const std::string& hostPath, bool& exists, bool& isDirectory) {
  struct stat st {};
  exists = stat(hostPath.c_str(), &st) == 0;
  isDirectory = exists && S_ISDIR(st.st_mode);
}

// The exact name when it exists, else the smallest matching entry of the
// directory's listing.
std::string FindEntry(const std::string& dir, const std::string& name, EntryFacts* facts) {
  struct stat st {};
  std::string exact = Join(dir, name);
  if (lstat(exact.c_str(), &st) == 0) {
    // The entry itself is known now; only a link needs a look at its target.
    if (facts != nullptr) {
      facts->known = true;
      facts->isLink = S_ISLNK(st.st_mode);
      if (facts->isLink)
        Examine(exact, facts->exists, facts->isDirectory);
      else {
        facts->exists = true;
        facts->isDirectory = S_ISDIR(st.st_mode);
      }
    }
    return name;
  }
  const DirectoryListing* listing = ListingOf(dir);
  if (listing == nullptr) return {};
  return std::string(Lookup(*listing, name));
}

bool IsLink(const std::string& hostPath) {
  return IsLinkAt(hostPath);
}

}  // namespace host

void ResetFiles() {
  for (OpenFile& f : Files.open)
    if (f.fd >= 0) close(f.fd);
  if (Files.watchFd >= 0) close(Files.watchFd);  // its watches go with it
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
  // A name made now changes its directory.
  struct stat before {};
  const bool creates = (flags & O_CREAT) != 0 && lstat(hostPath.c_str(), &before) != 0;
  int fd;
  do {
    fd = open(hostPath.c_str(), flags, ownerOnly ? 0600 : 0644);
  } while (fd < 0 && errno == EINTR);
  if (creates && fd >= 0) ForgetListing(hostPath);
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
  // An empty file is left as it is: cutting it to nothing changes nothing but
  // would make some file systems write it out in full when it is closed.
  if (mode == FileMode::CreateNew && st.st_size > 0 && ftruncate(fd, 0) != 0) {
    int e = errno;
    close(fd);
    return MapOpenErrno(e, why);
  }
  descriptor = fd;
  return 0;
}

int Link(const std::string& fromHost, const std::string& toHost, FileRefusal& why) {
  if (link(fromHost.c_str(), toHost.c_str()) == 0) {
    ForgetListing(toHost);
    return 0;
  }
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

// 0 when hostPath names the file that fd holds open, 53 when it names
// another or none.
int HeldAt(int fd, const std::string& hostPath) {
  struct stat held {
  }, named{};
  if (fstat(fd, &held) != 0) return MapErrno(errno);
  if (lstat(hostPath.c_str(), &named) != 0)
    return errno == ENOENT ? kErrFileNotFound : MapErrno(errno);
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return kErrFileNotFound;
  return 0;
}

int DeleteIfHeld(int fd, const std::string& hostPath) {
  if (int code = HeldAt(fd, hostPath)) return code;
  if (unlink(hostPath.c_str()) != 0) return errno == ENOENT ? kErrFileNotFound : MapErrno(errno);
  ForgetListing(hostPath);
  return 0;
}

int ReplaceIfHeld(int fd, const std::string& hostPath, const std::string& replacementHost) {
  if (int code = HeldAt(fd, hostPath)) return code;
  return Rename(replacementHost, hostPath, true);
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

namespace host {

// Reads up to count bytes at the file's position into data.
int ReadAt(OpenFile& f, char* data, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    ssize_t n = pread(f.fd, data + got, count - got,
                      static_cast<off_t>(f.position + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      got = 0;
      return MapErrno(e);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  f.position += static_cast<int64_t>(got);
  return 0;
}

}  // namespace host

namespace {

// A mapped read touches the file's pages directly; when another program cuts
// the file short meanwhile, a page beyond its new end raises SIGBUS. While the
// pieces are copied out of a mapping, that signal jumps back to the read,
// which then reads them again by plain reads.
sigjmp_buf MappedReadJump;
volatile sig_atomic_t MappedReadActive = 0;

void OnMappedReadFault(int signal) {
  if (MappedReadActive != 0) siglongjmp(MappedReadJump, 1);
  std::signal(signal, SIG_DFL);  // a fault of something else: as without the guard
  raise(signal);
}

// Below this many bytes plain reads cost less than making a mapping.
constexpr int64_t kMapFrom = 256 * 1024;

}  // namespace

namespace host {

// One mapping of the whole range: made present at once, it costs a fraction of
// what mapping it piece by piece does, and only the pieces' bytes are copied
// out of it, not every byte of the range.
bool MapView(OpenFile& f, int64_t position, int64_t end, FileView& view) {
  view = FileView{};
  if (end - position < kMapFrom) return false;
  const int64_t page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
  const int64_t start = position / page * page;
  const size_t mapped = static_cast<size_t>(end - start);
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;
#endif
  void* base = mmap(nullptr, mapped, PROT_READ, flags, f.fd, static_cast<off_t>(start));
  if (base == MAP_FAILED) return false;
  view.base = base;
  view.mapped = mapped;
  view.bytes = static_cast<const char*>(base) + (position - start);
  return true;
}

void UnmapView(FileView& view) {
  if (view.base != nullptr) munmap(view.base, view.mapped);
  view = FileView{};
}

bool CopyViewPieces(const char* from, size_t held, size_t stride, size_t piece, size_t count,
                    char* data) {
  struct sigaction guard {};
  struct sigaction before {};
  guard.sa_handler = OnMappedReadFault;
  sigemptyset(&guard.sa_mask);
  sigaction(SIGBUS, &guard, &before);
  bool whole = true;
  if (sigsetjmp(MappedReadJump, 1) == 0) {
    MappedReadActive = 1;
    // The pieces lie a stride apart, each mostly on a page of its own that
    // is not in the processor's caches: the next ones are asked for ahead,
    // so that their loads overlap instead of coming one after the other (24
    // strides ahead measured best here; 12 and 64 were slower). A piece of 32
    // to 64 bytes is copied as two moves of 32 that overlap.
    constexpr size_t kAhead = 24;
    const size_t complete = std::min(count, held >= piece ? (held - piece) / stride + 1 : 0);
    size_t i = 0;
    if (piece >= 32 && piece <= 64) {
      for (; i < complete; ++i) {
        const char* source = from + i * stride;
        if (i + kAhead < complete) {
          __builtin_prefetch(source + kAhead * stride);
          __builtin_prefetch(source + kAhead * stride + piece - 1);
        }
        char* target = data + i * piece;
        std::memcpy(target, source, 32);
        std::memcpy(target + piece - 32, source + piece - 32, 32);
      }
    }
    for (; i < count && i * stride < held; ++i)
      std::memcpy(data + i * piece, from + i * stride, std::min(piece, held - i * stride));
  } else {
    whole = false;
  }
  MappedReadActive = 0;
  sigaction(SIGBUS, &before, nullptr);
  return whole;
}

}  // namespace host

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

int StartFlushHandle(int handle) {
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
#ifdef __linux__
  // Only a hint to the host: whatever it says, FlushHandle does the rest.
  sync_file_range(f->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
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
  ForgetListing(hostPath);
  return 0;
}

// POSIX's rename replaces an existing target, held open or not.
int Rename(const std::string& fromHost, const std::string& toHost, bool /*targetExists*/) {
  if (rename(fromHost.c_str(), toHost.c_str()) != 0) return MapErrno(errno);
  ForgetListing(fromHost);
  ForgetListing(toHost);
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
  ForgetListing(hostPath);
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
