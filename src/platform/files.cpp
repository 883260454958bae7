// The file service's part that is the same on every host: DOS paths walked
// component by component, the handle table, the fault countdown of test
// builds, and the routines that need nothing of the host beyond that.
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files_host.h"

FilesState Files;

namespace {

// More open files than this at once is a fault of the program, reported like
// the operating system's own limit.
constexpr int kMaxHandles = 255;

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

int Resolve(std::string_view dos, Resolved& out, size_t exactFrom) {
  out = Resolved{};
  const char* const origin = dos.data();
  std::string cur;
  if (dos.size() >= 2 && dos[1] == ':' &&
      ((dos[0] >= 'A' && dos[0] <= 'Z') || (dos[0] >= 'a' && dos[0] <= 'z'))) {
    if (int code = host::DriveDirectory(static_cast<char>(dos[0] & ~0x20), cur)) return code;
    dos.remove_prefix(2);
    out.exists = out.isDirectory = true;
  } else if (!dos.empty() && IsSeparator(dos[0])) {
    cur = host::Root();
    out.exists = out.isDirectory = true;
  }
  if (dos.find('\0') != std::string_view::npos) return kErrBadFileName;

  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= dos.size(); ++i) {
    if (i == dos.size() || IsSeparator(dos[i])) {
      if (i > start) parts.push_back(dos.substr(start, i - start));
      start = i + 1;
    }
  }
  for (std::string_view part : parts)
    if (host::NameRefused(part)) return kErrBadFileName;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool last = i + 1 == parts.size();
    out.empty = false;
    const size_t at = static_cast<size_t>(part.data() - origin);
    host::EntryFacts facts;
    if (part == "." || part == "..") {
      cur = host::Join(cur, part);
    } else if (exactFrom < at + part.size()) {
      // The exact part: only the lower-case name counts; a head before the
      // offset keeps the spelling of its entry on disk.
      size_t split = exactFrom > at ? exactFrom - at : 0;
      std::string head;
      if (split > 0) {
        std::string_view headPart = part.substr(0, split);
        head = out.parentMissing ? std::string() : host::FindEntry(cur, host::Name(headPart));
        if (head.empty()) head = host::Name(LowerAscii(headPart));
      }
      cur = host::Join(cur, head + host::Name(LowerAscii(part.substr(split))));
    } else if (out.parentMissing) {
      cur = host::Join(cur, host::Name(LowerAscii(part)));
    } else {
      std::string found = host::FindEntry(cur, host::Name(part), &facts);
      cur = host::Join(cur, found.empty() ? host::Name(LowerAscii(part)) : found);
      if (found.empty() && !last) out.parentMissing = true;
    }
    if (out.parentMissing) {
      out.exists = out.isDirectory = false;
      continue;
    }
    // What the lookup learnt of the entry on its way need not be asked again.
    if (facts.known) {
      out.exists = facts.exists;
      out.isDirectory = facts.isDirectory;
    } else {
      host::Examine(cur, out.exists, out.isDirectory);
    }
    if (!last && !out.isDirectory) out.parentMissing = true;  // missing, or a file on the way
    // Links on the way are followed; one at the name matters to writers.
    if (last) out.isLink = facts.known ? facts.isLink : host::IsLink(cur);
  }
  // As a string: GCC 12 at -O2 warns falsely (-Wrestrict) on the literal here.
  if (parts.empty() && cur.empty()) cur = std::string(".");
  out.host = cur;
  return 0;
}

int CountOperation() {
#ifdef VELKO_TEST_HOOKS
  ++Files.operations;
  if (Files.operationHook) Files.operationHook();
  if (Files.faultCountdown > 0 && --Files.faultCountdown == 0) {
    Files.faultHit = true;
    return Files.faultCode;
  }
#endif
  return 0;
}

OpenFile* Slot(int handle) {
  if (handle <= 0 || static_cast<size_t>(handle) >= Files.open.size()) return nullptr;
  OpenFile& f = Files.open[static_cast<size_t>(handle)];
  return f.fd < 0 ? nullptr : &f;
}

int ReadHandle(int handle, size_t count, std::string& bytes) {
  bytes.clear();
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  bytes.resize(count);
  size_t got = 0;
  int code = host::ReadAt(*f, bytes.data(), count, got);
  bytes.resize(got);
  return code;
}

int ReadHandleInto(int handle, char* data, size_t count, size_t& got) {
  got = 0;
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  return host::ReadAt(*f, data, count, got);
}

namespace {

// Plain reads of the pieces of n strides from position on, the file being end
// bytes long when asked, about 64 KiB of whole strides at a time through
// buffer; covered learns how many bytes were read (fewer when the file shrank
// meanwhile). The handle is looked up anew: a caller's block visitor may have
// opened files in between and moved the handle table.
int ReadPiecesPlain(int handle, int64_t end, int64_t position, size_t stride, size_t piece,
                    size_t n, char* data, int64_t& covered, std::string& buffer) {
  covered = 0;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  constexpr size_t kReadBytes = 64 * 1024;
  const size_t perRead = std::max<size_t>(1, kReadBytes / std::max<size_t>(stride, 1));
  if (buffer.size() < std::min(perRead, n) * stride) buffer.resize(std::min(perRead, n) * stride);
  const int64_t kept = f->position;
  int code = 0;
  for (size_t first = 0; first < n; first += perRead) {
    const int64_t at = position + static_cast<int64_t>(first * stride);
    if (at >= end) break;
    const size_t m = std::min(perRead, n - first);
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(m * stride), end - at));
    size_t got = 0;
    f->position = at;
    if ((code = host::ReadAt(*f, buffer.data(), want, got)) != 0) break;
    for (size_t i = 0; i < m && i * stride < got; ++i)
      std::memcpy(data + (first + i) * piece, buffer.data() + i * stride,
                  std::min(piece, got - i * stride));
    covered += static_cast<int64_t>(got);
    if (got < want) break;  // the file shrank meanwhile
  }
  f->position = kept;
  if (code != 0) covered = 0;
  return code;
}

// A view given back however the read ends.
struct ViewHeld {
  host::FileView view;
  ViewHeld() = default;
  ViewHeld(const ViewHeld&) = delete;
  ViewHeld& operator=(const ViewHeld&) = delete;
  ~ViewHeld() { host::UnmapView(view); }
};

}  // namespace

int ReadPiecesByBlock(int handle, int64_t position, size_t stride, size_t piece, size_t count,
                      size_t perBlock, char* data, const PieceBlockVisitor& each) {
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  if (position < 0 || piece > stride || perBlock == 0) return 63;  // "Bad record number"
  int64_t length = 0;
  if (int code = LengthHandle(handle, length)) return code;
  const int64_t wanted = static_cast<int64_t>(stride) * static_cast<int64_t>(count);
  const int64_t end = position + std::clamp<int64_t>(length - position, 0, wanted);
  // One view of the whole range serves every block; without one (or once the
  // file was cut short under a copy) the blocks are read plainly.
  ViewHeld held;
  if (end > position && host::MapView(*f, position, end, held.view)) {
#ifdef VELKO_TEST_HOOKS
    if (Files.mappedReadHook) Files.mappedReadHook();
#endif
  }
  std::string buffer;
  bool shrank = false;
  for (size_t first = 0; first < count; first += perBlock) {
    const size_t n = std::min(perBlock, count - first);
    const int64_t at = position + static_cast<int64_t>(first * stride);
    int64_t covered = 0;
    if (!shrank && at < end) {
      const int64_t inBlock = std::min<int64_t>(static_cast<int64_t>(n * stride), end - at);
      if (held.view.bytes != nullptr &&
          host::CopyViewPieces(held.view.bytes + (at - position), static_cast<size_t>(inBlock),
                               stride, piece, n, data)) {
        covered = inBlock;
      } else {
        host::UnmapView(held.view);
        if (int code =
                ReadPiecesPlain(handle, at + inBlock, at, stride, piece, n, data, covered, buffer))
          return code;
        shrank = covered < inBlock;
      }
    }
    each(first, n, covered);
  }
  return 0;
}

int LowestFreeHandle() {
  for (size_t h = 1; h < Files.open.size(); ++h)
    if (Files.open[h].fd < 0) return static_cast<int>(h);
  if (Files.open.empty()) Files.open.resize(1);
  if (Files.open.size() > kMaxHandles) return 0;
  Files.open.emplace_back();
  return static_cast<int>(Files.open.size() - 1);
}

int HostPath(std::string_view dosPath, std::string& hostPath, size_t exactFrom) {
  Resolved r;
  int code = Resolve(dosPath, r, exactFrom);
  if (code == 0) hostPath = r.host;
  return code;
}

bool HandleOpen(int handle) {
  return Slot(handle) != nullptr;
}

std::string HandlePath(int handle) {
  OpenFile* f = Slot(handle);
  return f ? f->dosPath : std::string();
}

int SeekHandle(int handle, int64_t position) {
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  if (position < 0) return 63;  // "Bad record number"
  f->position = position;
  return 0;
}

int TellHandle(int handle, int64_t& position) {
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  position = f->position;
  return 0;
}

bool PathExists(std::string_view dosPath, size_t exactFrom) {
  Resolved r;
  return Resolve(dosPath, r, exactFrom) == 0 && !r.empty && !r.parentMissing && r.exists &&
         !r.isDirectory;
}

bool DirectoryExists(std::string_view dosPath, size_t exactFrom) {
  Resolved r;
  return Resolve(dosPath, r, exactFrom) == 0 && !r.parentMissing && r.exists && r.isDirectory;
}

namespace {

// What the name is, for an open in the mode: 0 when the host may try it.
int CheckName(const Resolved& r, FileMode mode, FileRefusal& why) {
  if (r.empty) return kErrBadFileName;
  if (r.parentMissing) return kErrPathNotFound;
  if (r.isLink && mode != FileMode::Read) {
    why = FileRefusal::SymbolicLink;
    return kErrPathFileAccess;
  }
  if (r.isDirectory) {
    why = FileRefusal::Directory;
    return kErrPathFileAccess;
  }
  // The name belongs to whoever made it; the host's exclusive create settles a race.
  if (mode == FileMode::CreateExclusive && r.exists) return kErrPermission;
  if ((mode == FileMode::Read || mode == FileMode::UpdateExisting) && !r.exists)
    return kErrFileNotFound;
  return 0;
}

// The slot of handle h takes the host's descriptor.
void Fill(int h, int fd, std::string_view dosPath, const std::string& hostPath) {
  OpenFile& f = Files.open[static_cast<size_t>(h)];
  f.fd = fd;
  f.position = 0;
  f.dosPath = std::string(dosPath);
  f.hostPath = hostPath;
}

int OpenChecked(std::string_view dosPath, FileMode mode, bool ownerOnly, int& handle,
                size_t exactFrom, FileRefusal& why) {
  if (int fault = CountOperation()) return fault;
  Resolved r;
  if (int code = Resolve(dosPath, r, exactFrom)) return code;
  if (int code = CheckName(r, mode, why)) return code;
  int h = LowestFreeHandle();
  if (h == 0) return kErrTooManyFiles;
  int fd = -1;
  if (int code = host::Open(r.host, mode, ownerOnly, fd, why)) return code;
  Fill(h, fd, dosPath, r.host);
  handle = h;
  return 0;
}

}  // namespace

int OpenPath(std::string_view dosPath, FileMode mode, bool ownerOnly, int& handle, size_t exactFrom,
             FileRefusal* refusal) {
  handle = 0;
  FileRefusal why = FileRefusal::None;
  int code = OpenChecked(dosPath, mode, ownerOnly, handle, exactFrom, why);
  if (refusal != nullptr) *refusal = code == 0 ? FileRefusal::None : why;
  return code;
}

namespace {

// The flag made the plain way: created exclusively and written at once (it
// is empty for that moment). For file systems without hard links.
int CreateFlagDirectly(std::string_view dosPath, std::string_view contents, int& handle,
                       size_t exactFrom, FileRefusal& why) {
  int code = OpenChecked(dosPath, FileMode::CreateExclusive, false, handle, exactFrom, why);
  if (code != 0) return code;
  code = WriteHandle(handle, contents);
  if (code == 0) code = FlushHandle(handle);
  if (code != 0) {
    // Ours and incomplete: gone again.
    const std::string host = Files.open[static_cast<size_t>(handle)].hostPath;
    CloseHandle(handle);
    host::Delete(host);
    handle = 0;
  }
  return code;
}

// The temporary names of the flag at flagHost that processes left which were
// ended between making and linking them ("<flag>.<id>.tmp" of an id that runs
// no more). One of a process that runs is on its way and stays.
void RemoveDeadTemporaries(const std::string& flagHost) {
  namespace fs = std::filesystem;
  const fs::path flag(std::u8string(flagHost.begin(), flagHost.end()));
  const std::u8string flagName = flag.filename().u8string();
  const std::string prefix = std::string(flagName.begin(), flagName.end()) + ".";
  const std::string suffix = ".tmp";
  const std::u8string parentRaw = flag.has_parent_path() ? flag.parent_path().u8string() : u8".";
  const std::string parent(parentRaw.begin(), parentRaw.end());
  std::vector<HostEntry> entries;
  if (host::ListDirectory(parent, entries) != 0) return;
  for (const HostEntry& entry : entries) {
    const std::string& name = entry.name;
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(id);
    if (pid == ProcessId() || ProcessAlive(pid) || entry.directory) continue;
    host::Delete(host::Join(parent, name));
  }
}

int CreateFlagLinked(std::string_view dosPath, std::string_view contents, int& handle,
                     size_t exactFrom, FileRefusal& why) {
  if (int fault = CountOperation()) return fault;
  Resolved flag;
  if (int code = Resolve(dosPath, flag, exactFrom)) return code;
  if (int code = CheckName(flag, FileMode::CreateExclusive, why)) return code;
  // The temporary name carries this process's id: one that exists was left
  // by an earlier process of the same id, which runs no more.
  const std::string tempDos = std::string(dosPath) + "." + std::to_string(ProcessId()) + ".tmp";
  Resolved temp;
  if (int code = Resolve(tempDos, temp, exactFrom)) return code;
  if (temp.isDirectory && !temp.isLink) {
    why = FileRefusal::Directory;
    return kErrPathFileAccess;
  }
  if (temp.exists || temp.isLink) host::Delete(temp.host);
  int h = LowestFreeHandle();
  if (h == 0) return kErrTooManyFiles;
  int fd = -1;
  if (int code = host::Open(temp.host, FileMode::CreateExclusive, false, fd, why)) return code;
  Fill(h, fd, dosPath, temp.host);
  int code = WriteHandle(h, contents);
  if (code == 0) code = FlushHandle(h);
  if (code == 0) code = CountOperation();
  if (code == 0) code = host::Link(temp.host, flag.host, why);
  if (code != 0) CloseHandle(h);
  host::Delete(temp.host);
  if (code == kErrFeatureUnavailable)
    return CreateFlagDirectly(dosPath, contents, handle, exactFrom, why);
  if (code != 0) return code;
  Files.open[static_cast<size_t>(h)].hostPath = flag.host;
  handle = h;
  RemoveDeadTemporaries(flag.host);
  return 0;
}

}  // namespace

int CreateFlagFile(std::string_view dosPath, std::string_view contents, int& handle,
                   size_t exactFrom, FileRefusal* refusal) {
  handle = 0;
  FileRefusal why = FileRefusal::None;
  int code = CreateFlagLinked(dosPath, contents, handle, exactFrom, why);
  if (refusal != nullptr) *refusal = code == 0 ? FileRefusal::None : why;
  return code;
}

int ReplaceHeldFlag(int held, std::string_view contents, int& handle) {
  handle = 0;
  if (int fault = CountOperation()) return fault;
  OpenFile* old = Slot(held);
  if (old == nullptr) return kErrBadFileNumber;
  const std::string flagHost = old->hostPath;
  const int oldFd = old->fd;
  const std::string dosPath = old->dosPath;
  const std::string tempHost = flagHost + "." + std::to_string(ProcessId()) + ".tmp";
  host::Delete(tempHost);  // left by an earlier process of the same id
  int h = LowestFreeHandle();
  if (h == 0) return kErrTooManyFiles;
  int fd = -1;
  FileRefusal why = FileRefusal::None;
  if (int code = host::Open(tempHost, FileMode::CreateExclusive, false, fd, why)) return code;
  Fill(h, fd, dosPath, tempHost);
  int code = WriteHandle(h, contents);
  if (code == 0) code = FlushHandle(h);
  if (code == 0) code = CountOperation();
  if (code == 0) code = host::ReplaceIfHeld(oldFd, flagHost, tempHost);
  if (code != 0) {
    CloseHandle(h);
    host::Delete(tempHost);
    return code;
  }
  Files.open[static_cast<size_t>(h)].hostPath = flagHost;
  handle = h;
  RemoveDeadTemporaries(flagHost);
  return 0;
}

int DeleteHeldPath(int handle) {
  if (int fault = CountOperation()) return fault;
  OpenFile* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  return host::DeleteIfHeld(f->fd, f->hostPath);
}

int DeletePath(std::string_view dosPath, size_t exactFrom) {
  if (int fault = CountOperation()) return fault;
  Resolved r;
  if (int code = Resolve(dosPath, r, exactFrom)) return code;
  if (r.empty) return kErrBadFileName;
  if (r.parentMissing) return kErrPathNotFound;
  if (!r.exists) return kErrFileNotFound;
  if (r.isDirectory) return kErrPathFileAccess;
  return host::Delete(r.host);
}

int RenamePath(std::string_view from, std::string_view to, size_t exactFrom) {
  if (int fault = CountOperation()) return fault;
  Resolved a, b;
  if (int code = Resolve(from, a, exactFrom)) return code;
  if (int code = Resolve(to, b, exactFrom)) return code;
  if (a.empty || b.empty) return kErrBadFileName;
  if (a.parentMissing || b.parentMissing) return kErrPathNotFound;
  if (!a.exists) return kErrFileNotFound;
  if (a.isDirectory || b.isDirectory) return kErrPathFileAccess;
  return host::Rename(a.host, b.host, b.exists);
}

int MakeDirectory(std::string_view dosPath, size_t exactFrom) {
  if (int fault = CountOperation()) return fault;
  Resolved r;
  if (int code = Resolve(dosPath, r, exactFrom)) return code;
  if (r.empty) return kErrBadFileName;
  if (r.parentMissing) return kErrPathNotFound;
  if (r.exists) return kErrPathFileAccess;
  return host::MakeDir(r.host);
}
