// The file service on Windows: DOS paths resolved onto the host tree, the
// share modes of CreateFileW between openers, Windows error numbers mapped
// onto the program's own.
//
// Host paths are Windows paths, joined with backslashes, kept in UTF-8 and
// turned into UTF-16 for every call of the wide-character API; a path too
// long for the classic limit of 260 characters goes to the system in its
// absolute form behind the "\\?\" prefix, which has no such limit. The bytes of a DOS path are code
// page 437, the character set of the program's texts: ASCII stays as it is, the bytes above it
// become their Unicode characters (a name typed as "MÄRZ" lies on the disk as "MÄRZ", as Windows
// shows a DOS program's file). The drive variables hold Windows paths and are read as such.
//
// files.h and files_host.h come before <windows.h>: the system declares a function OpenFile,
// which hides the record of that name afterwards (FileSlot here), and a
// CloseHandle(HANDLE) beside the program's CloseHandle(int).
#include "platform/files.h"
#include "platform/files_host.h"

using FileSlot = OpenFile;

#include <windows.h>

// sddl.h needs the types of windows.h.
#include <sddl.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

int MapError(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return kErrFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:  // a file where a directory belongs
      return kErrPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kErrTooManyFiles;
    case ERROR_SHARING_VIOLATION:  // another handle's share mode
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING:  // goes once its last holder closes it
      return kErrPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return kErrDiskFull;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return kErrDeviceIo;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER:
      return kErrBadFileName;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return kErrFileExists;
    case ERROR_NOT_SAME_DEVICE:
      return kErrRenameAcrossDisks;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kErrDeviceUnavailable;
    case ERROR_NOT_READY:
      return kErrNotReady;
    case ERROR_INVALID_HANDLE:
      return kErrBadFileNumber;
    default:  // ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, ...: no retry helps
      return kErrPathFileAccess;
  }
}

// The error code of a failed open, and what the system tells of its reason.
int MapOpenError(DWORD e, FileRefusal& why) {
  if (e == ERROR_ACCESS_DENIED) why = FileRefusal::NoRight;
  if (e == ERROR_WRITE_PROTECT) why = FileRefusal::ReadOnly;
  return MapError(e);
}

bool IsReparsePoint(const std::wstring& path) {
  DWORD attr = GetFileAttributesW(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A name already taken: by a symbolic link (75), or by another file (70).
int NameTaken(const std::wstring& path, FileRefusal& why) {
  if (!IsReparsePoint(path)) return kErrPermission;
  why = FileRefusal::SymbolicLink;
  return kErrPathFileAccess;
}

}  // namespace

namespace host {

// Below this length every path works without the prefix: MAX_PATH less the
// 12 characters that a directory must leave for the names in it.
constexpr size_t kClassicLimit = MAX_PATH - 12;

// A short
// absolute path goes as it is; any other is made absolute first
// (GetFullPathNameW has no length limit, takes the current directory into
// account and resolves "." and "..", which the system leaves alone behind
// the prefix), and when that is too long for the classic limit it gets the
// "\\?\" prefix ("\\?\UNC\" for a path on a server). A device name
// (NUL, COM1) comes back as "\\.\NUL" and stays a device.
std::wstring WidePath(const std::string& hostPath) {
  std::wstring path = Wide(hostPath);
  if (path.size() < kClassicLimit && path.size() >= 3 && path[1] == L':' &&
      (path[2] == L'\\' || path[2] == L'/'))
    return path;
  if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  DWORD n = GetFullPathNameW(path.empty() ? L"." : path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.empty() ? L"." : path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  if (full.size() < kClassicLimit || StartsWith(full, L"\\\\.\\")) return path;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A component of a DOS path in the host's UTF-8.
std::string Name(std::string_view dosName) {
  std::string out;
  out.reserve(dosName.size());
  for (char c : dosName) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      AppendUtf8(out, kCp437ToUnicode[b]);
  }
  return out;
}

// Characters that no Windows file name holds; a colon inside a name would
// address a data stream of another file.
bool NameRefused(std::string_view name) {
  return name.find_first_of(":*?\"<>|") != std::string_view::npos;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '\\' || dir.back() == '/') return dir + std::string(name);
  return dir + "\\" + std::string(name);
}

// A drive letter is the real drive of that letter unless its variable maps
// it elsewhere; the variables hold Windows paths.
int DriveDirectory(char letter, std::string& dir) {
  std::wstring var = L"VELKO_DRIVE_";
  var += static_cast<wchar_t>(letter);
  std::string named;
  DWORD n = GetEnvironmentVariableW(var.c_str(), nullptr, 0);
  if (n > 1) {
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(var.c_str(), value.data(), n);
    value.resize(n);
    named = Utf8(value.c_str());
  }
  if (named.empty()) {
    named = std::string(1, letter) + ":\\";
    const std::wstring root = Wide(named);
    const UINT type = GetDriveTypeW(root.c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return kErrDeviceUnavailable;
  }
  // A drive without its medium (an empty card reader) is not ready; the
  // system is asked not to put up its own window about it.
  DWORD oldMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS, &oldMode);
  bool exists = false, isDirectory = false;
  Examine(named, exists, isDirectory);
  SetThreadErrorMode(oldMode, nullptr);
  if (!isDirectory) return kErrNotReady;
  dir = named;
  return 0;
}

// The root of the current drive (Wine takes "/" for the Unix root).
std::string Root() {
  return "\\";
}

int ListDirectory(const std::string& hostDir, std::vector<HostEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(WidePath(Join(hostDir.empty() ? "." : hostDir, "*")).c_str(),
                                   FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND ? 0 : MapError(e);  // not even "." in it: empty
  }
  do {
    HostEntry entry;
    entry.name = Utf8(found.cFileName);
    if (entry.name == "." || entry.name == "..") continue;
    // A link to a directory carries the directory attribute itself.
    entry.directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.regular = !entry.directory;
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

void Examine(const std::string& hostPath, bool& exists, bool& isDirectory) {
  DWORD attr = GetFileAttributesW(WidePath(hostPath.empty() ? "." : hostPath).c_str());
  exists = attr != INVALID_FILE_ATTRIBUTES;
  isDirectory = exists && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(const std::string& hostPath) {
  return !hostPath.empty() && IsReparsePoint(WidePath(hostPath));
}

// The name in dir that equals name without regard to case, spelled as on the
// disk; "" when none matches. Windows finds names without regard to case
// itself; the lookup only learns their spelling.
std::string FindEntry(const std::string& dir, const std::string& name, EntryFacts*) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(WidePath(Join(dir, name)).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return Utf8(found.cFileName);
}

}  // namespace host

namespace {

// The slot's host handle. Windows keeps kernel handles within 32 bits (so
// that 32- and 64-bit programs can share them), so the slot's int holds it.
HANDLE HostHandle(const FileSlot& f) {
  return LongToHandle(f.fd);
}

OVERLAPPED At(int64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return at;
}

// Renames source onto target with POSIX semantics (Windows 10 on NTFS):
// target may be open, its holders keep the old file. False where the system
// does not offer it.
bool ReplaceOpenFile(const std::wstring& source, const std::wstring& target) {
  HANDLE file = CreateFileW(source.c_str(), DELETE | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The flags word shares its place with ReplaceIfExists, which the
  // headers name for older systems only.
  const DWORD flags = 0x1 | 0x2;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | _POSIX_SEMANTICS
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.data(), nameBytes);
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  BOOL ok = SetFileInformationByHandle(file, kFileRenameInfoEx, buffer.data(),
                                       static_cast<DWORD>(buffer.size()));
  ::CloseHandle(file);
  return ok != 0;
}

// The largest piece handed to one ReadFile or WriteFile.
constexpr size_t kMaxPiece = size_t{1} << 30;

}  // namespace

void ResetFiles() {
  for (FileSlot& f : Files.open)
    if (f.fd >= 0) ::CloseHandle(HostHandle(f));
  Files = FilesState{};
}

// An access list that allows the user of this process everything and
// everybody else nothing (freed with LocalFree). The user's own identity, not
// the generic "owner rights" one, which not every system resolves.
bool UserOnlyDescriptor(PSECURITY_DESCRIPTOR& descriptor) {
  descriptor = nullptr;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size == 0 ? 1 : size);
  bool ok = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  ::CloseHandle(token);
  if (!ok) return false;
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
    return false;
  const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr);
}

namespace host {

int Open(const std::string& hostPath, FileMode mode, bool ownerOnly, int& fd, FileRefusal& why) {
  // A file that holds secrets is created with an access list of its own that
  // grants the user running Velko alone, protected from what the directory
  // would pass on: a point outside the user's profile (C:\QUORIX) would
  // otherwise hand CONFIG.VLK to every local user. Like the POSIX mode bits,
  // it applies to a file made now, not to one that exists.
  SECURITY_ATTRIBUTES privateFile{};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ownerOnly) {
    if (!UserOnlyDescriptor(descriptor)) return MapError(GetLastError());
    privateFile.nLength = sizeof privateFile;
    privateFile.lpSecurityDescriptor = descriptor;
  }
  struct FreeDescriptor {
    PSECURITY_DESCRIPTOR& d;
    ~FreeDescriptor() {
      if (d != nullptr) LocalFree(d);
    }
  } freeDescriptor{descriptor};

  // Readers share with readers, writers with nobody. Deleting and renaming
  // stay allowed, as the share modes cover the contents only: a save puts
  // the new CONFIG.VLK in place of the old one while it still holds it.
  DWORD access = 0, share = FILE_SHARE_DELETE, disposition = 0;
  switch (mode) {
    case FileMode::Read:
      access = GENERIC_READ;
      share |= FILE_SHARE_READ;
      disposition = OPEN_EXISTING;
      break;
    case FileMode::CreateNew:
      access = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;  // emptied once it is held
      break;
    case FileMode::Update:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case FileMode::CreateExclusive:
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
    case FileMode::UpdateExisting:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_EXISTING;
      break;
  }
  // Writers open a link at the name itself, not what it points to, and
  // refuse it below before anything is written.
  const DWORD attributes =
      FILE_ATTRIBUTE_NORMAL | (mode == FileMode::Read ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const std::wstring path = WidePath(hostPath);
  HANDLE file = CreateFileW(path.c_str(), access, share, ownerOnly ? &privateFile : nullptr,
                            disposition, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // Created by another program in the meantime: its file, not ours.
    if ((e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) && mode == FileMode::CreateExclusive)
      return NameTaken(path, why);
    // A directory that vanished under our feet is a missing path.
    if (e == ERROR_FILE_NOT_FOUND && mode != FileMode::Read && mode != FileMode::UpdateExisting)
      return kErrPathNotFound;
    return MapOpenError(e, why);
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {  // a device such as NUL or COM1
    ::CloseHandle(file);
    why = FileRefusal::Device;
    return kErrPathFileAccess;
  }
  if (mode != FileMode::Read) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
      DWORD e = GetLastError();
      ::CloseHandle(file);
      return MapOpenError(e, why);
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      ::CloseHandle(file);
      why = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileRefusal::SymbolicLink
                                                                        : FileRefusal::Directory;
      return kErrPathFileAccess;
    }
  }
  if (mode == FileMode::CreateNew && !SetEndOfFile(file)) {
    DWORD e = GetLastError();
    ::CloseHandle(file);
    return MapOpenError(e, why);
  }
  fd = HandleToLong(file);
  return 0;
}

}  // namespace host

int CloseHandle(int handle) {
  FileSlot* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  BOOL ok = ::CloseHandle(HostHandle(*f));  // the share mode goes with the handle
  DWORD e = GetLastError();
  *f = FileSlot{};
  return ok ? 0 : MapError(e);
}

namespace host {

// Reads up to count bytes at the file's position into data.
int ReadAt(FileSlot& f, char* data, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    DWORD piece = static_cast<DWORD>(count - got < kMaxPiece ? count - got : kMaxPiece);
    DWORD n = 0;
    OVERLAPPED at = At(f.position + static_cast<int64_t>(got));
    if (!ReadFile(HostHandle(f), data + got, piece, &n, &at)) {
      DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) break;
      got = 0;
      return MapError(e);
    }
    if (n == 0) break;
    got += n;
  }
  f.position += static_cast<int64_t>(got);
  return 0;
}

// No views: plain reads are used instead. A mapped view would spare little
// against a file of a network drive, where a failed read would end the
// program.
bool MapView(FileSlot&, int64_t, int64_t, FileView& view) {
  view = FileView{};
  return false;
}

void UnmapView(FileView& view) {
  view = FileView{};
}

bool CopyViewPieces(const char*, size_t, size_t, size_t, size_t, char*) {
  return false;
}

}  // namespace host

int WriteHandle(int handle, std::string_view bytes) {
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  FileSlot* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  size_t done = 0;
  while (done < bytes.size()) {
    size_t rest = bytes.size() - done;
    DWORD piece = static_cast<DWORD>(rest < kMaxPiece ? rest : kMaxPiece);
    DWORD n = 0;
    OVERLAPPED at = At(f->position + static_cast<int64_t>(done));
    if (!WriteFile(HostHandle(*f), bytes.data() + done, piece, &n, &at)) {
      DWORD e = GetLastError();
      f->position += static_cast<int64_t>(done + n);
      return MapError(e);
    }
    if (n == 0) {  // nothing taken: the disk is full
      f->position += static_cast<int64_t>(done);
      return kErrDiskFull;
    }
    done += n;
  }
  f->position += static_cast<int64_t>(done);
  return 0;
}

int LengthHandle(int handle, int64_t& length) {
  length = 0;
  FileSlot* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(HostHandle(*f), &size)) return MapError(GetLastError());
  length = static_cast<int64_t>(size.QuadPart);
  return 0;
}

int TruncateHandle(int handle, int64_t length) {
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  FileSlot* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  if (length < 0) return 63;
  // Reads and writes name their own offsets; the file pointer serves only here.
  LARGE_INTEGER to{};
  to.QuadPart = length;
  if (!SetFilePointerEx(HostHandle(*f), to, nullptr, FILE_BEGIN) || !SetEndOfFile(HostHandle(*f)))
    return MapError(GetLastError());
  return 0;
}

int FlushHandle(int handle) {
  // Counted first: a test hook may open files and move the handle table.
  if (int fault = CountOperation()) return fault;
  FileSlot* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  if (!FlushFileBuffers(HostHandle(*f))) return MapError(GetLastError());
  return 0;
}

// Windows writes the cache out on its own schedule; FlushFileBuffers does it all.
int StartFlushHandle(int handle) {
  return Slot(handle) == nullptr ? kErrBadFileNumber : 0;
}

int AgeHandle(int handle, int64_t& seconds) {
  seconds = 0;
  FileSlot* f = Slot(handle);
  if (f == nullptr) return kErrBadFileNumber;
  FILETIME written{}, now{};
  if (!GetFileTime(HostHandle(*f), nullptr, nullptr, &written)) return MapError(GetLastError());
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) {  // 100-nanosecond steps
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  int64_t age = (ticks(now) - ticks(written)) / 10000000;
  seconds = age > 0 ? age : 0;
  return 0;
}

namespace host {

int Delete(const std::string& hostPath) {
  if (!DeleteFileW(WidePath(hostPath).c_str())) return MapError(GetLastError());
  return 0;
}

int Rename(const std::string& fromHost, const std::string& toHost, bool targetExists) {
  const std::wstring source = WidePath(fromHost), target = WidePath(toHost);
  // Write-through: the new name is on the disk before the call returns, so
  // it survives a power loss too. Without MOVEFILE_COPY_ALLOWED a move to
  // another drive is refused (74).
  constexpr DWORD kMove = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (MoveFileExW(source.c_str(), target.c_str(), kMove)) return 0;
  DWORD e = GetLastError();
  if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || !targetExists)
    return MapError(e);
  // The target is open (a save replaces CONFIG.VLK while it holds it), which
  // the classic rename refuses even though every handle of Velko lets
  // others delete and rename. The rename of POSIX semantics replaces it at
  // once and leaves the holders the old contents.
  if (ReplaceOpenFile(source, target)) return 0;
  // Where the system lacks it (before Windows 10, or Wine): move the held
  // file aside, put the new one in its place and delete the old one, which
  // goes once its last holder closes it. Should the second step fail, the
  // old file gets its name back.
  std::wstring aside = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".old";
  if (!MoveFileExW(target.c_str(), aside.c_str(), kMove)) return MapError(GetLastError());
  if (!MoveFileExW(source.c_str(), target.c_str(), kMove)) {
    e = GetLastError();
    MoveFileExW(aside.c_str(), target.c_str(), kMove);
    return MapError(e);
  }
  DeleteFileW(aside.c_str());
  return 0;
}

int Link(const std::string& fromHost, const std::string& toHost, FileRefusal& why) {
  const std::wstring target = WidePath(toHost);
  if (CreateHardLinkW(target.c_str(), WidePath(fromHost).c_str(), nullptr)) return 0;
  DWORD e = GetLastError();
  switch (e) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return NameTaken(target, why);
    case ERROR_INVALID_FUNCTION:  // FAT and other file systems without hard links
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return kErrFeatureUnavailable;
    default:
      return MapOpenError(e, why);
  }
}

// 0 when the path names the file that fd holds open, 53 when it names
// another or none.
int HeldAt(int fd, const std::wstring& path) {
  // What the name leads to now, opened for its attributes only (no share
  // mode stands against that).
  HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? kErrFileNotFound : MapError(e);
  }
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool same = GetFileInformationByHandle(LongToHandle(fd), &a) &&
                    GetFileInformationByHandle(named, &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(named);
  return same ? 0 : kErrFileNotFound;
}

int DeleteIfHeld(int fd, const std::string& hostPath) {
  const std::wstring path = WidePath(hostPath);
  if (int code = HeldAt(fd, path)) return code;
  if (!DeleteFileW(path.c_str())) return MapError(GetLastError());
  return 0;
}

int ReplaceIfHeld(int fd, const std::string& hostPath, const std::string& replacementHost) {
  const std::wstring path = WidePath(hostPath);
  if (int code = HeldAt(fd, path)) return code;
  // A held file may refuse to be replaced (its share mode): the caller then
  // removes it and makes the new one instead.
  if (!MoveFileExW(WidePath(replacementHost).c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return MapError(GetLastError());
  return 0;
}

int MakeDir(const std::string& hostPath) {
  if (!CreateDirectoryW(WidePath(hostPath).c_str(), nullptr)) {
    DWORD e = GetLastError();
    return e == ERROR_ALREADY_EXISTS                                ? kErrPathFileAccess
           : e == ERROR_PATH_NOT_FOUND || e == ERROR_FILE_NOT_FOUND ? kErrPathNotFound
                                                                    : MapError(e);
  }
  return 0;
}

}  // namespace host

int ProcessId() {
  return static_cast<int>(GetCurrentProcessId());
}

bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // runs, not ours to ask
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}
