// The file service: DOS paths on the host, handles, share modes between
// processes, create-anew under the lock, error codes and the fault countdown.
#include "platform/files.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// aclapi.h needs the types of windows.h.
#include <aclapi.h>
#include <process.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "frame/program.h"
#include "kit/companion.h"
#include "platform/cp437.h"

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    dir = MakeTempDir("files");
    oldCwd = std::filesystem::current_path().string();
    SetEnvVar("VELKO_DRIVE_Q", dir);
    UnsetEnvVar("VELKO_DRIVE_R");
    SetEnvVar("VELKO_DRIVE_S", dir + "/not-there");
  }
  void TearDown() override {
    ResetFiles();
    ChangeDir(oldCwd);
    UnsetEnvVar("VELKO_DRIVE_Q");
    UnsetEnvVar("VELKO_DRIVE_S");
  }
  std::string dir, oldCwd;
};

// A host path written with "/" as the file layer gives it on this system.
std::string Native(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

#ifdef _WIN32
// Windows keeps share modes per open handle, whichever process holds it: a
// second handle of this process meets the first as another process's would.
struct Holder {
  int handle = 0;
};

Holder HoldInChild(const std::string& dosPath, FileMode mode) {
  Holder h;
  EXPECT_EQ(OpenPath(dosPath, mode, false, h.handle), 0) << "could not hold " << dosPath;
  return h;
}

void Release(Holder& h) {
  CloseHandle(h.handle);
}
#else
// A child process that holds a file open until the parent lets it go.
struct Holder {
  pid_t pid = -1;
  int release = -1;  // parent writes here to end the child
};

Holder HoldInChild(const std::string& dosPath, FileMode mode) {
  int ready[2], release[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    int handle = 0;
    char status = OpenPath(dosPath, mode, false, handle) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &status, 1);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char status = '?';
  EXPECT_EQ(read(ready[0], &status, 1), 1);
  close(ready[0]);
  EXPECT_EQ(status, 'y') << "the child could not open " << dosPath;
  return {pid, release[1]};
}

void Release(Holder& h) {
  char c = 'x';
  (void)!write(h.release, &c, 1);
  close(h.release);
  int status = 0;
  waitpid(h.pid, &status, 0);
}
#endif

TEST_F(FilesTest, DosPathsMapOntoTheHost) {
  WriteHostFile(dir + "/Sub/file.TXT", "x");
  std::filesystem::create_directories(dir + "/lower");
  struct Case {
    std::string dos;
    int code;
    std::string host;  // below dir
  } cases[] = {
      {"Q:\\SUB\\FILE.TXT", 0, "/Sub/file.TXT"},
      {"q:/sub/file.txt", 0, "/Sub/file.TXT"},
      {"Q:\\Sub/File.Txt", 0, "/Sub/file.TXT"},
      {"Q:\\SUB\\NEW.DBF", 0, "/Sub/new.dbf"},
      {"Q:\\LOWER\\NEW.DBF", 0, "/lower/new.dbf"},
      {"Q:\\MISSING\\DEEP\\X.LOG", 0, "/missing/deep/x.log"},
      {"Q:SUB\\FILE.TXT", 0, "/Sub/file.TXT"},
      {"R:\\FILE.TXT", kErrDeviceUnavailable, ""},
      {"S:\\FILE.TXT", kErrNotReady, ""},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(HostPath(c.dos, host), c.code) << c.dos;
    if (c.code == 0) {
      EXPECT_EQ(host, Native(dir + c.host)) << c.dos;
    }
  }
  // Without a drive: relative to the current directory, or from the host root.
  ChangeDir(dir);
  std::string host;
  EXPECT_EQ(HostPath("SUB\\FILE.TXT", host), 0);
  EXPECT_EQ(host, Native("Sub/file.TXT"));
  EXPECT_EQ(HostPath(".\\SUB\\FILE.TXT", host), 0);
  EXPECT_EQ(host, Native("./Sub/file.TXT"));
#ifdef _WIN32
  // The temporary directory's own drive letter is a DOS drive here; from
  // the root of the current drive the path is found without it.
  const std::string rootward = dir.substr(2);
  EXPECT_EQ(HostPath(rootward + "\\SUB\\FILE.TXT", host), 0);
  EXPECT_EQ(host, rootward + "\\Sub\\file.TXT");
#else
  EXPECT_EQ(HostPath(dir + "\\SUB\\FILE.TXT", host), 0);
  EXPECT_EQ(host, dir + "/Sub/file.TXT");
#endif
}

TEST_F(FilesTest, FindsExistingNamesAndCreatesNewOnesInLowerCase) {
  WriteHostFile(dir + "/MailBase/AREA0017.DBF", "table");
  EXPECT_TRUE(PathExists("Q:\\mailbase\\area0017.dbf"));
  EXPECT_FALSE(PathExists("Q:\\MAILBASE"));  // a directory is no file
  EXPECT_TRUE(DirectoryExists("Q:\\MAILBASE"));

  int handle = 0;
  ASSERT_EQ(OpenPath("Q:\\MAILBASE\\AREA0017.DBF", FileMode::Read, false, handle), 0);
  std::string bytes;
  EXPECT_EQ(ReadHandle(handle, 100, bytes), 0);
  EXPECT_EQ(bytes, "table");
  CloseHandle(handle);

  ASSERT_EQ(MakeDirectory("Q:\\MAILBASE\\INCOMING"), 0);
  ASSERT_EQ(OpenPath("Q:\\MAILBASE\\INCOMING\\ROUTING.LOG", FileMode::Update, false, handle), 0);
  EXPECT_EQ(WriteHandle(handle, "log"), 0);
  CloseHandle(handle);
  EXPECT_EQ(ReadHostFile(dir + "/MailBase/incoming/routing.log"), "log");
  // The new names are found again whatever their case.
  EXPECT_TRUE(PathExists("Q:\\MAILBASE\\Incoming\\Routing.Log"));
}

// A name with a letter beyond ASCII: Linux keeps the code page 437 byte as
// it is, Windows lays the file down under the letter's Unicode character.
TEST_F(FilesTest, NamesBeyondAsciiKeepTheirLetter) {
  int handle = 0;
  ASSERT_EQ(OpenPath("Q:\\MÄRZ.TXT"_cp, FileMode::Update, false, handle), 0);
  EXPECT_EQ(WriteHandle(handle, "x"), 0);
  CloseHandle(handle);
  std::vector<std::string> names;  // as the host spells them, in UTF-8 on Windows
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
#ifdef _WIN32
  EXPECT_EQ(names, std::vector<std::string>{Cp437ToUtf8("mÄrz.txt"_cp)});
#else
  EXPECT_EQ(names, std::vector<std::string>{"mÄrz.txt"_cp});
#endif
  EXPECT_TRUE(PathExists("Q:\\mÄrz.txt"_cp));
  EXPECT_FALSE(PathExists("Q:\\MARZ.TXT"));
}

TEST_F(FilesTest, ErrorCodesOfOpenAndDirectories) {
  WriteHostFile(dir + "/file", "x");
  std::filesystem::create_directories(dir + "/d");
  struct Case {
    std::string dos;
    FileMode mode;
    int code;
  } cases[] = {
      {"Q:\\NOPE.DBF", FileMode::Read, kErrFileNotFound},
      {"Q:\\NODIR\\X.DBF", FileMode::Read, kErrPathNotFound},
      {"Q:\\NODIR\\X.DBF", FileMode::Update, kErrPathNotFound},
      {"Q:\\FILE\\X.DBF", FileMode::Update, kErrPathNotFound},  // a file on the way
      {"Q:\\D", FileMode::Update, kErrPathFileAccess},          // a directory
      {"R:\\X.DBF", FileMode::Update, kErrDeviceUnavailable},
      {"S:\\X.DBF", FileMode::CreateNew, kErrNotReady},
  };
  for (const Case& c : cases) {
    int handle = 7;
    EXPECT_EQ(OpenPath(c.dos, c.mode, false, handle), c.code) << c.dos;
    EXPECT_EQ(handle, 0) << c.dos;
  }
  EXPECT_EQ(MakeDirectory("Q:\\D"), kErrPathFileAccess);
  EXPECT_EQ(MakeDirectory("Q:\\A\\B"), kErrPathNotFound);
  EXPECT_EQ(MakeDirectory("R:\\A"), kErrDeviceUnavailable);
  EXPECT_EQ(DeletePath("Q:\\NOPE"), kErrFileNotFound);
  EXPECT_EQ(RenamePath("Q:\\NOPE", "Q:\\OTHER"), kErrFileNotFound);
  std::string bytes;
  EXPECT_EQ(ReadHandle(3, 1, bytes), kErrBadFileNumber);
  EXPECT_EQ(WriteHandle(0, "x"), kErrBadFileNumber);
}

TEST_F(FilesTest, HandlesAreTheLowestFree) {
  int a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(OpenPath("Q:\\A", FileMode::Update, false, a), 0);
  ASSERT_EQ(OpenPath("Q:\\B", FileMode::Update, false, b), 0);
  ASSERT_EQ(OpenPath("Q:\\C", FileMode::Update, false, c), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(CloseHandle(b), 0);
  EXPECT_FALSE(HandleOpen(b));
  EXPECT_EQ(CloseHandle(b), kErrBadFileNumber);
  ASSERT_EQ(OpenPath("Q:\\D", FileMode::Update, false, d), 0);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(HandlePath(d), "Q:\\D");
}

TEST_F(FilesTest, PositionsReadsAndWrites) {
  int h = 0;
  ASSERT_EQ(OpenPath("Q:\\DATA", FileMode::Update, false, h), 0);
  EXPECT_EQ(WriteHandle(h, "0123456789"), 0);
  int64_t pos = -1, length = -1;
  EXPECT_EQ(TellHandle(h, pos), 0);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(SeekHandle(h, 3), 0);
  EXPECT_EQ(WriteHandle(h, "ab"), 0);
  EXPECT_EQ(SeekHandle(h, 8), 0);
  std::string bytes;
  EXPECT_EQ(ReadHandle(h, 5, bytes), 0);
  EXPECT_EQ(bytes, "89");  // fewer at the end
  EXPECT_EQ(ReadHandle(h, 5, bytes), 0);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(LengthHandle(h, length), 0);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(FlushHandle(h), 0);
  EXPECT_EQ(TruncateHandle(h, 4), 0);
  CloseHandle(h);
  EXPECT_EQ(ReadHostFile(dir + "/data"), "012a");
}

TEST_F(FilesTest, RenameReplacesAndDeleteRemoves) {
  WriteHostFile(dir + "/CONFIG.VLK", "old");
  WriteHostFile(dir + "/config.new", "new");
  EXPECT_EQ(RenamePath("Q:\\CONFIG.NEW", "Q:\\CONFIG.VLK"), 0);
  EXPECT_EQ(ReadHostFile(dir + "/CONFIG.VLK"), "new");
  EXPECT_FALSE(HostFileExists(dir + "/config.new"));
  EXPECT_EQ(DeletePath("Q:\\config.vlk"), 0);
  EXPECT_FALSE(PathExists("Q:\\CONFIG.VLK"));
}

TEST_F(FilesTest, ShareModesHoldBetweenProcesses) {
  WriteHostFile(dir + "/table.dbf", "content");
  const std::string path = "Q:\\TABLE.DBF";
  struct Case {
    FileMode held, wanted;
    int code;
  } cases[] = {
      {FileMode::Update, FileMode::Read, kErrPermission},
      {FileMode::Update, FileMode::Update, kErrPermission},
      {FileMode::CreateNew, FileMode::Read, kErrPermission},
      {FileMode::Read, FileMode::Read, 0},
      {FileMode::Read, FileMode::Update, kErrPermission},
      {FileMode::Read, FileMode::CreateNew, kErrPermission},
  };
  for (const Case& c : cases) {
    Holder holder = HoldInChild(path, c.held);
    int handle = 0;
    EXPECT_EQ(OpenPath(path, c.wanted, false, handle), c.code)
        << static_cast<int>(c.held) << " then " << static_cast<int>(c.wanted);
    if (handle > 0) CloseHandle(handle);
    Release(holder);
    // Once the other process has gone, the file opens.
    ASSERT_EQ(OpenPath(path, c.wanted, false, handle), 0);
    CloseHandle(handle);
    WriteHostFile(dir + "/table.dbf", "content");
  }
}

TEST_F(FilesTest, CreateAnewEmptiesOnlyUnderItsLock) {
  WriteHostFile(dir + "/packet.out", "old packet");
  Holder reader = HoldInChild("Q:\\PACKET.OUT", FileMode::Read);
  int handle = 0;
  EXPECT_EQ(OpenPath("Q:\\PACKET.OUT", FileMode::CreateNew, false, handle), kErrPermission);
  EXPECT_EQ(ReadHostFile(dir + "/packet.out"), "old packet");
  Release(reader);
  ASSERT_EQ(OpenPath("Q:\\PACKET.OUT", FileMode::CreateNew, false, handle), 0);
#ifdef _WIN32
  // The writer lets no other reader in: its own handle tells the length.
  int64_t length = -1;
  EXPECT_EQ(LengthHandle(handle, length), 0);
  EXPECT_EQ(length, 0);
#else
  EXPECT_EQ(ReadHostFile(dir + "/packet.out"), "");
#endif
  // Update never shortens.
  WriteHandle(handle, "0123456789");
  CloseHandle(handle);
  ASSERT_EQ(OpenPath("Q:\\PACKET.OUT", FileMode::Update, false, handle), 0);
  WriteHandle(handle, "ab");
  CloseHandle(handle);
  EXPECT_EQ(ReadHostFile(dir + "/packet.out"), "ab23456789");
}

TEST_F(FilesTest, ExactPartIsTakenInLowerCaseWhateverExistsInUpperCase) {
  WriteHostFile(dir + "/MailBase/OUTGOING/00F00005.PNT/00000007.OUT", "companion");
  WriteHostFile(dir + "/MailBase/OUTGOING/00F00005.OUT", "companion");
  std::filesystem::create_directories(dir + "/MailBase/OUTGOING.00A");
  const std::string base = "Q:\\MAILBASE\\OUTGOING";
  const size_t exact = base.size();
  struct Case {
    std::string tail;  // behind the outbound directory
    std::string host;  // below dir
  } cases[] = {
      {"\\00F00005.OUT", "/MailBase/OUTGOING/00f00005.out"},
      {"\\00f00005.pnt\\00000007.out", "/MailBase/OUTGOING/00f00005.pnt/00000007.out"},
      // A zone directory: the outbound directory as it lies on disk, the
      // extension in lower case.
      {".00A\\00F00005.OUT", "/MailBase/OUTGOING.00a/00f00005.out"},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(HostPath(base + c.tail, host, exact), 0) << c.tail;
    EXPECT_EQ(host, Native(dir + c.host)) << c.tail;
    // Without the exact part the companion's names are found.
    EXPECT_EQ(HostPath(base + c.tail, host), 0) << c.tail;
    EXPECT_NE(host, Native(dir + c.host)) << c.tail;
  }
  EXPECT_TRUE(PathExists(base + "\\00F00005.OUT"));
#ifdef _WIN32
  // Windows finds names without regard to case, so the companion's file is
  // the lower-case one as well; a name made new is made in lower case.
  EXPECT_TRUE(PathExists(base + "\\00F00005.OUT", exact));
  EXPECT_EQ(MakeDirectory(base + "\\00F00009.PNT", exact), 0);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/MailBase/OUTGOING"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"00F00005.OUT", "00F00005.PNT", "00f00009.pnt"}));
#else
  EXPECT_FALSE(PathExists(base + "\\00F00005.OUT", exact));

  // Directories and files are made beside the companion's, which stay as they are.
  EXPECT_EQ(MakeDirectory(base + "\\00F00005.PNT", exact), 0);
  int handle = 0;
  ASSERT_EQ(OpenPath(base + "\\00F00005.PNT\\00000007.OUT", FileMode::Update, false, handle, exact),
            0);
  EXPECT_EQ(WriteHandle(handle, "new"), 0);
  CloseHandle(handle);
  EXPECT_EQ(ReadHostFile(dir + "/MailBase/OUTGOING/00f00005.pnt/00000007.out"), "new");
  EXPECT_EQ(ReadHostFile(dir + "/MailBase/OUTGOING/00F00005.PNT/00000007.OUT"), "companion");
  EXPECT_EQ(DeletePath(base + "\\00F00005.OUT", exact), kErrFileNotFound);
  EXPECT_EQ(ReadHostFile(dir + "/MailBase/OUTGOING/00F00005.OUT"), "companion");
#endif
}

TEST_F(FilesTest, ExclusiveCreateNeverTakesAnExistingFile) {
  int handle = 0;
  ASSERT_EQ(OpenPath("Q:\\NODE.BSY", FileMode::CreateExclusive, false, handle), 0);
  EXPECT_EQ(WriteHandle(handle, "1234"), 0);
  // Neither a second create nor another process gets it while it exists,
  // held open or not, nor under a name that differs only in case.
  int second = 0;
  EXPECT_EQ(OpenPath("Q:\\NODE.BSY", FileMode::CreateExclusive, false, second), kErrPermission);
  CloseHandle(handle);
  EXPECT_EQ(OpenPath("q:\\node.bsy", FileMode::CreateExclusive, false, second), kErrPermission);
  EXPECT_EQ(ReadHostFile(dir + "/node.bsy"), "1234");
  // A file that appears between the look and the create is refused as well.
  Files.operationHook = [&] {
    if (!HostFileExists(dir + "/race.bsy")) WriteHostFile(dir + "/race.bsy", "4711");
  };
  EXPECT_EQ(OpenPath("Q:\\RACE.BSY", FileMode::CreateExclusive, false, second), kErrPermission);
  Files.operationHook = nullptr;
  EXPECT_EQ(ReadHostFile(dir + "/race.bsy"), "4711");
  EXPECT_EQ(HandleOpen(second), false);
#ifdef _WIN32
  EXPECT_EQ(ProcessId(), _getpid());
#else
  EXPECT_EQ(ProcessId(), static_cast<int>(getpid()));
#endif
}

#ifdef _WIN32
namespace {
// The identities that the access list of a host file allows anything, other
// than the user of this process and the system itself ("" when none; "?" when
// the list cannot be read). Wine keeps access lists as mode bits and shows
// them back as entries for the system, the user and everybody.
std::string OthersAllowed(const std::string& path) {
  HANDLE token = nullptr;
  BYTE user[256];
  DWORD size = sizeof user;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "?";
  const bool known = GetTokenInformation(token, TokenUser, user, size, &size);
  ::CloseHandle(token);
  BYTE system[SECURITY_MAX_SID_SIZE];
  DWORD systemSize = sizeof system;
  if (!known || !CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize)) return "?";
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring wide(path.begin(), path.end());
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return "?";
  std::string others = dacl == nullptr ? "everybody (no list)" : "";
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &allowed->SidStart;
    if (EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) || EqualSid(sid, system))
      continue;
    char* text = nullptr;
    others += ConvertSidToStringSidA(sid, &text) ? std::string(text) + " " : "? ";
    LocalFree(text);
  }
  LocalFree(sd);
  return others;
}
}  // namespace

TEST_F(FilesTest, SecretFilesAreCreatedForTheOwnerOnly) {
  int a = 0;
  ASSERT_EQ(OpenPath("Q:\\CONFIG.VLK", FileMode::CreateNew, true, a), 0);
  CloseHandle(a);
  EXPECT_EQ(OthersAllowed(dir + "\\config.vlk"), "");
  // The user can open it again: the list names the user, not a role.
  EXPECT_EQ(OpenPath("Q:\\CONFIG.VLK", FileMode::Read, false, a), 0);
  CloseHandle(a);
}
#else
TEST_F(FilesTest, SecretFilesAreCreatedForTheOwnerOnly) {
  mode_t old = umask(022);
  int a = 0, b = 0;
  ASSERT_EQ(OpenPath("Q:\\CONFIG.VLK", FileMode::CreateNew, true, a), 0);
  ASSERT_EQ(OpenPath("Q:\\AREABASE.VLK", FileMode::CreateNew, false, b), 0);
  umask(old);
  struct stat sa {
  }, sb{};
  ASSERT_EQ(stat((dir + "/config.vlk").c_str(), &sa), 0);
  ASSERT_EQ(stat((dir + "/areabase.vlk").c_str(), &sb), 0);
  EXPECT_EQ(sa.st_mode & 0777, 0600u);
  EXPECT_EQ(sb.st_mode & 0777, 0644u);
}
#endif

TEST_F(FilesTest, FaultCountdownFailsExactlyTheNthOperation) {
  for (int n = 1; n <= 3; ++n) {
    ResetFiles();
    Files.faultCountdown = n;
    Files.faultCode = kErrDiskFull;
    int results[3];
    int h = 0;
    results[0] = OpenPath("Q:\\F" + std::to_string(n), FileMode::Update, false, h);
    results[1] = h > 0 ? WriteHandle(h, "x") : -1;
    results[2] = h > 0 ? FlushHandle(h) : -1;
    EXPECT_TRUE(Files.faultHit);
    EXPECT_EQ(results[n - 1], kErrDiskFull) << n;
    for (int i = 0; i < n - 1; ++i) EXPECT_EQ(results[i], 0) << n << " op " << i + 1;
  }
  ResetFiles();
  Files.faultCountdown = 5;
  int h = 0;
  EXPECT_EQ(OpenPath("Q:\\G", FileMode::Update, false, h), 0);
  EXPECT_FALSE(Files.faultHit);
  EXPECT_EQ(Files.operations, 1);
}

}  // namespace
