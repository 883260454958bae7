// The file service's part that is the same on every host: DOS paths walked
// component by component, the handle table, the fault countdown of test
// builds, and the routines that need nothing of the host beyond that.
#include "platform/files.h"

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
      std::string found = host::FindEntry(cur, host::Name(part));
      cur = host::Join(cur, found.empty() ? host::Name(LowerAscii(part)) : found);
      if (found.empty() && !last) out.parentMissing = true;
    }
    if (out.parentMissing) {
      out.exists = out.isDirectory = false;
      continue;
    }
    host::Examine(cur, out.exists, out.isDirectory);
    if (!last && !out.isDirectory) out.parentMissing = true;  // missing, or a file on the way
  }
  if (parts.empty() && cur.empty()) cur = ".";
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

bool DirectoryExists(std::string_view dosPath) {
  Resolved r;
  return Resolve(dosPath, r) == 0 && !r.parentMissing && r.exists && r.isDirectory;
}

int OpenPath(std::string_view dosPath, FileMode mode, bool ownerOnly, int& handle,
             size_t exactFrom) {
  handle = 0;
  if (int fault = CountOperation()) return fault;
  Resolved r;
  if (int code = Resolve(dosPath, r, exactFrom)) return code;
  if (r.empty) return kErrBadFileName;
  if (r.parentMissing) return kErrPathNotFound;
  if (r.isDirectory) return kErrPathFileAccess;
  // The name belongs to whoever made it; the host's exclusive create settles a race.
  if (mode == FileMode::CreateExclusive && r.exists) return kErrPermission;
  if (mode == FileMode::Read && !r.exists) return kErrFileNotFound;
  int h = LowestFreeHandle();
  if (h == 0) return kErrTooManyFiles;
  int fd = -1;
  if (int code = host::Open(r.host, mode, ownerOnly, fd)) return code;
  OpenFile& f = Files.open[static_cast<size_t>(h)];
  f.fd = fd;
  f.position = 0;
  f.dosPath = std::string(dosPath);
  f.hostPath = r.host;
  handle = h;
  return 0;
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
