// Child programs on Windows: CreateProcessW without a console window, its
// output into a file handle it inherits alone, WaitForSingleObject to watch
// it, TerminateProcess to end it; the private directory under the user's
// temporary directory with an access list for this user alone.
//
// files.h comes before <windows.h>, whose function OpenFile would hide the
// file layer's record of that name.
#include "platform/files.h"

#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "platform/process.h"

// The access list of files that hold secrets, made by the file layer.
bool UserOnlyDescriptor(PSECURITY_DESCRIPTOR& descriptor);

namespace {

// Byte strings here are in the system's ANSI code page. The first call has no buffer and only
// returns the length, the second fills a string of that size. Since the length is passed
// explicitly, no terminator is counted. Empty text returns early because the conversion function
// treats a length of 0 as an error.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return L"";
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return "";
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::string ErrorText(DWORD code) {
  return "Windows-Fehler " + std::to_string(code);
}

// One argument as the C runtime of the child splits its command line:
// quoted, with the backslashes before a quote doubled.
std::wstring QuoteArgument(const std::wstring& arg) {
  // Without a blank, tab or quote the argument goes through unchanged, as backslashes are literal
  // when no quote follows them. An empty argument still needs its quotes, or it would vanish from
  // the command line and shift the ones after it.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    // A backslash's meaning depends on what follows the run, so backslashes are counted here and
    // written once the next other character is known. Two before a letter stay two. Two before a
    // quote become five: four that stand for the two, and one that escapes the quote.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

bool IsFile(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Works depth first. Results for the entries inside are ignored, because the final
// RemoveDirectoryW fails as long as anything is left, and that result is what the caller gets.
bool RemoveTree(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  // A junction or symbolic link is removed itself and not entered, otherwise the contents of its
  // target would be deleted. Links to directories need RemoveDirectoryW, links to files
  // DeleteFileW.
  if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0 || (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return RemoveDirectoryW(path.c_str()) != 0;
    return DeleteFileW(path.c_str()) != 0;
  }
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      RemoveTree(path + L"\\" + name);
    } while (FindNextFileW(find, &found));
    // The search handle has to be closed before the directory is removed, since an open one would
    // keep the directory in place.
    FindClose(find);
  }
  return RemoveDirectoryW(path.c_str()) != 0;
}

}  // namespace

std::string ProgramFileName(std::string_view name) {
  return std::string(name) + ".exe";
}

std::string FindProgram(std::string_view name) {
  const std::wstring file = Wide(ProgramFileName(name));
  // Asked without a buffer, the call returns the size including the terminator; with one, it
  // returns the length without it. A value of 4 characters gives 5 and then 4, so the resize below
  // cuts off the terminator.
  DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return "";
  std::wstring path(n, L'\0');
  n = GetEnvironmentVariableW(L"PATH", path.data(), n);
  path.resize(n);
  size_t start = 0;
  // For "A;B" the entries start at 0 and 2. The last one ends at the string's size, 3, which sets
  // start to 4 and ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
      dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      std::wstring candidate = dir;
      if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
      candidate += file;
      if (IsFile(candidate)) return Narrow(candidate);
    }
    start = end + 1;
  }
  return "";
}

bool StartProcess(const std::vector<std::string>& argv, const std::string& dir,
                  const std::string& outputPath, ChildProcess& child, std::string& failure) {
  // Resetting first means that a failed start leaves a record with id 0 and running false, on
  // which WaitProcess and KillProcess return at once.
  child = ChildProcess{};
  if (argv.empty()) {
    failure = "kein Programm";
    return false;
  }
  // Both handles must be inheritable to be allowed in the handle list below; the list narrows
  // inheritance but does not grant it.
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  // With append access alone, each write lands at the end of the file. The sharing flags let
  // ReadFileFrom open the file while the child is still writing to it.
  HANDLE out = CreateFileW(Wide(outputPath).c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
    failure = ErrorText(GetLastError());
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    return false;
  }
  // Only these two handles are handed down, none of Velko's open files.
  HANDLE handles[2] = {in, out};
  // This first call is expected to fail; it only reports how many bytes the list needs. The list
  // refers to the handles array without copying it, so both must live until the list is deleted.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> listBytes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
  bool listMade = InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                            sizeof handles, nullptr, nullptr);
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = in;
  start.StartupInfo.hStdOutput = out;
  start.StartupInfo.hStdError = out;
  start.lpAttributeList = listMade ? list : nullptr;
  // Windows passes one command line instead of an array, so the arguments are quoted and joined.
  // The program's path is included, as the child expects its own name first.
  std::wstring line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += L' ';
    line += QuoteArgument(Wide(a));
  }
  PROCESS_INFORMATION info{};
  const std::wstring program = Wide(argv[0]);
  const std::wstring where = Wide(dir);
  // CreateProcessW may write into the command line, hence the modifiable buffer. Inheritance must
  // be TRUE for the standard handles to reach the child. The null environment gives it a copy of
  // this process's own.
  BOOL made = CreateProcessW(
      program.c_str(), line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | (listMade ? EXTENDED_STARTUPINFO_PRESENT : 0),
      nullptr, where.empty() ? nullptr : where.c_str(), &start.StartupInfo, &info);
  // Taken before the cleanup calls, which may overwrite the last error.
  DWORD err = made ? 0 : GetLastError();
  if (listMade) DeleteProcThreadAttributeList(list);
  CloseHandle(out);
  CloseHandle(in);
  if (!made) {
    failure = ErrorText(err);
    return false;
  }
  // The thread handle is not used again. The process handle stays open in child until WaitProcess
  // sees the end and closes it.
  CloseHandle(info.hThread);
  child.id = info.dwProcessId;
  child.handle = reinterpret_cast<intptr_t>(info.hProcess);
  child.running = true;
  return true;
}

bool WaitProcess(ChildProcess& child, int milliseconds) {
  if (!child.running) return true;
  HANDLE process = reinterpret_cast<HANDLE>(child.handle);
  // A timeout returns false and leaves the record untouched, so the call can be repeated; 0
  // milliseconds only looks.
  if (WaitForSingleObject(process, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  // Exit codes are unsigned on Windows, so one above 0x7FFFFFFF, such as 0xC0000005 after an
  // access violation, shows up as a negative number.
  child.exitCode = static_cast<int>(code);
  child.running = false;
  CloseHandle(process);
  child.handle = 0;
  return true;
}

void EndProcess(ChildProcess& child) {
  KillProcess(child);
}

void KillProcess(ChildProcess& child) {
  if (!child.running) return;
  // The 1 becomes the exit code that WaitProcess reports. The record still says running and the
  // handle stays open until WaitProcess is called.
  TerminateProcess(reinterpret_cast<HANDLE>(child.handle), 1);
}

namespace {

// Removes the private directories in temp (the user's own directory for
// temporary files) that processes no longer running left behind.
void RemoveLeftPrivateDirectories(const std::wstring& temp) {
  WIN32_FIND_DATAW found;
  // GetTempPathW returns a path ending in a backslash, so names are appended directly. Matches are
  // collected first and removed after the search is closed, so that deleting does not disturb the
  // enumeration.
  HANDLE search = FindFirstFileW((temp + L"velko-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> left;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      continue;
    const int pid = PrivateDirectoryOwner(Narrow(found.cFileName));
    // For velko-1234-567890 the id is 1234. This process's own id is skipped so that directories
    // it made earlier survive.
    if (pid <= 0 || pid == static_cast<int>(GetCurrentProcessId()) || ProcessAlive(pid)) continue;
    left.push_back(temp + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& path : left) RemoveTree(path);
}

}  // namespace

bool MakePrivateDirectory(std::string& path, std::string& failure) {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) {
    failure = ErrorText(GetLastError());
    return false;
  }
  RemoveLeftPrivateDirectories(temp);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!UserOnlyDescriptor(descriptor)) {
    failure = ErrorText(GetLastError());
    return false;
  }
  // The access list is applied as the directory is created, so it never exists with wider access.
  // The descriptor must stay allocated until the loop is done.
  SECURITY_ATTRIBUTES privateDir{};
  privateDir.nLength = sizeof privateDir;
  privateDir.lpSecurityDescriptor = descriptor;
  bool made = false;
  DWORD err = 0;
  // The tail comes from the tick count: 5123456789 gives 456789, and the next attempt 456790. A
  // name already taken is passed over and not reused, since that directory may have another access
  // list. Other errors end the loop, as a new name would not help.
  for (int attempt = 0; attempt < 100 && !made; ++attempt) {
    std::wstring candidate = std::wstring(temp) + L"velko-" +
                             std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64() % 1000000 + attempt);
    if (CreateDirectoryW(candidate.c_str(), &privateDir)) {
      made = true;
      path = Narrow(candidate);
    } else {
      err = GetLastError();
      if (err != ERROR_ALREADY_EXISTS) break;
    }
  }
  LocalFree(descriptor);
  if (!made) failure = ErrorText(err);
  return made;
}

bool WritePrivateFile(const std::string& path, std::string_view bytes) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!UserOnlyDescriptor(descriptor)) return false;
  SECURITY_ATTRIBUTES privateFile{};
  privateFile.nLength = sizeof privateFile;
  privateFile.lpSecurityDescriptor = descriptor;
  // CREATE_NEW fails if the file exists. That matters because the descriptor only takes effect on
  // a newly created file. With sharing 0, nobody else can open it until it is closed.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, &privateFile, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  if (!CloseHandle(file)) ok = false;
  return ok;
}

std::string ReadFileFrom(const std::string& path, int64_t offset) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  LARGE_INTEGER at;
  at.QuadPart = offset;
  std::string bytes;
  // An offset at or past the end reads 0 bytes and yields "", while a negative one makes the seek
  // fail, with the same result.
  if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) {
    char buffer[8192];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  }
  CloseHandle(file);
  return bytes;
}

bool RemovePrivateDirectory(const std::string& path) {
  if (path.empty()) return true;
  return RemoveTree(Wide(path));
}

std::string EnvironmentValue(std::string_view name) {
  const std::wstring var = Wide(name);
  DWORD n = GetEnvironmentVariableW(var.c_str(), nullptr, 0);
  // A variable that is set but empty reports size 1 for its terminator and then length 0, so it
  // yields "" just like an unset one.
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(var.c_str(), value.data(), n);
  value.resize(n);
  return Narrow(value);
}

std::string AbsoluteHostPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  // The path is resolved as text against the current directory, without checking that it exists.
  // If that fails, the caller gets the path back unchanged.
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return Narrow(full);
}
