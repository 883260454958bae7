// The file service: DOS paths on the host, handles, share modes between
// processes, create-anew under the lock, error codes and the fault countdown.
#include "platform/files.h"
#include "platform/files_host.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// aclapi.h needs the types of windows.h.
#include <aclapi.h>
#include <process.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

#include "frame/program.h"
#include "kit/companion.h"
#include "platform/cp437.h"
#include "platform/listing.h"

// For the messages of failed checks.
static std::ostream& operator<<(std::ostream& out, FileRefusal why) {
  const char* names[] = {"None", "NoRight", "ReadOnly", "Directory", "Device", "SymbolicLink"};
  return out << names[static_cast<int>(why)];
}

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

// A drive letter that its variable does not map is the real drive on
// Windows and a missing device on Linux; a variable maps it on both.
TEST_F(FilesTest, UnmappedDriveIsTheRealDriveOnWindowsAndMissingElsewhere) {
  WriteHostFile(dir + "/Sub/file.TXT", "x");
  struct Case {
    std::string dos;
    int code;
    std::string host;
  };
  std::vector<Case> cases;
#ifdef _WIN32
  // The temporary directory's drive, by its letter alone, and a letter
  // that names no drive of this system.
  const std::string letter(1, static_cast<char>(dir[0] & ~0x20));
  UnsetEnvVar("VELKO_DRIVE_" + letter);
  std::string missing;
  const DWORD drives = GetLogicalDrives();
  for (char c = 'Y'; c > 'E' && missing.empty(); --c)
    if ((drives & (1u << (c - 'A'))) == 0) missing = std::string(1, c);
  ASSERT_FALSE(missing.empty());
  UnsetEnvVar("VELKO_DRIVE_" + missing);
  const std::string below = dir.substr(2);  // "\\users\\...\\velko-files-..."
  cases = {
      {letter + ":" + below + "\\SUB\\FILE.TXT", 0, dir + "\\Sub\\file.TXT"},
      {letter + ":" + below + "\\sub\\new.dbf", 0, dir + "\\Sub\\new.dbf"},
      {letter + ":\\", 0, letter + ":\\"},
      {missing + ":\\QUORIX\\CONFIG.VLK", kErrDeviceUnavailable, ""},
  };
  EXPECT_TRUE(PathExists(letter + ":" + below + "\\SUB\\FILE.TXT"));
  EXPECT_TRUE(DirectoryExists(letter + ":\\"));
#else
  UnsetEnvVar("VELKO_DRIVE_C");
  cases = {
      {"C:\\QUORIX\\CONFIG.VLK", kErrDeviceUnavailable, ""},
      {"C:\\", kErrDeviceUnavailable, ""},
  };
  EXPECT_FALSE(PathExists("C:\\QUORIX\\CONFIG.VLK"));
  EXPECT_FALSE(DirectoryExists("C:\\"));
#endif
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(HostPath(c.dos, host), c.code) << c.dos;
    if (c.code == 0) {
      EXPECT_EQ(host, c.host) << c.dos;
    }
  }
  // Mapped, the letter is its directory, also where a real drive has it.
  SetEnvVar("VELKO_DRIVE_C", Native(dir + "/Sub"));
  std::string host;
  EXPECT_EQ(HostPath("C:\\FILE.TXT", host), 0);
  EXPECT_EQ(host, Native(dir + "/Sub/file.TXT"));
  UnsetEnvVar("VELKO_DRIVE_C");
}

// A path far beyond the classic 260 characters of Windows: an installation
// 400 characters deep is created, written, read, listed, renamed and removed.
TEST_F(FilesTest, PathsOfFourHundredCharactersWork) {
  std::string deep;
  while (deep.size() < 400) deep += "\\Verzeichnis-mit-einem-recht-langen-Namen";
  const std::string dos = "Q:" + deep + "\\MAILBASE\\AREA0017.DBF";
  ASSERT_GT(dir.size() + dos.size(), 400u);
  // The directories one by one, as GeneratePath makes them.
  for (size_t at = dos.find('\\', 3); at != std::string::npos; at = dos.find('\\', at + 1))
    ASSERT_EQ(MakeDirectory(dos.substr(0, at)), 0) << at;
  EXPECT_TRUE(DirectoryExists("Q:" + deep + "\\MAILBASE"));
  int handle = 0;
  const int code = OpenPath(dos, FileMode::CreateNew, false, handle);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(WriteHandle(handle, "Tabelle"), 0);
  EXPECT_EQ(CloseHandle(handle), 0);

  EXPECT_TRUE(PathExists(dos));
  ASSERT_EQ(OpenPath(dos, FileMode::Read, false, handle), 0);
  std::string bytes;
  EXPECT_EQ(ReadHandle(handle, 100, bytes), 0);
  EXPECT_EQ(bytes, "Tabelle");
  EXPECT_EQ(CloseHandle(handle), 0);

  std::vector<std::string> names;
  EXPECT_EQ(ListFiles("Q:" + deep + "\\MAILBASE", names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"area0017.dbf"});
  const std::string renamed = "Q:" + deep + "\\MAILBASE\\AREA0018.DBF";
  EXPECT_EQ(RenamePath(dos, renamed), 0);
  EXPECT_FALSE(PathExists(dos));
  EXPECT_TRUE(PathExists(renamed));
  EXPECT_EQ(DeletePath(renamed), 0);
  EXPECT_FALSE(PathExists(renamed));

  // The kit removes temporary directories through the standard library,
  // which on Windows stops at the classic limit: the deep tree goes here,
  // innermost first.
  std::vector<std::string> made;
  for (size_t at = dos.find('\\', 3); at != std::string::npos; at = dos.find('\\', at + 1))
    made.push_back(dos.substr(0, at));
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    std::string host;
    ASSERT_EQ(HostPath(*it, host), 0);
#ifdef _WIN32
    EXPECT_TRUE(RemoveDirectoryW(host::WidePath(host).c_str())) << host.size();
#else
    EXPECT_EQ(rmdir(host.c_str()), 0) << host.size();
#endif
  }
  EXPECT_FALSE(DirectoryExists("Q:" + deep.substr(0, deep.find('\\', 1))));
}

#ifdef _WIN32
// Wine takes paths of any length without the prefix, so the test above
// passes there either way; what the system is handed is checked here. A
// path at the classic limit or beyond goes absolute behind "\\?\", with
// "." and ".." resolved (the system leaves them alone behind the prefix).
TEST_F(FilesTest, LongHostPathsGoToTheSystemBehindThePrefix) {
  const std::string longName(300, 'a');
  std::wstring cwd(MAX_PATH * 4, L'\0');
  cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
  if (cwd.back() != L'\\') cwd += L'\\';
  const std::wstring wideName(longName.begin(), longName.end());
  struct Case {
    std::string host;
    std::wstring want;
  } cases[] = {
      {"C:\\QUORIX\\CONFIG.VLK", L"C:\\QUORIX\\CONFIG.VLK"},
      {"C:/QUORIX/CONFIG.VLK", L"C:/QUORIX/CONFIG.VLK"},
      {"C:\\" + longName + "\\x.dbf", L"\\\\?\\C:\\" + wideName + L"\\x.dbf"},
      {"C:/" + longName + "/./sub/../x.dbf", L"\\\\?\\C:\\" + wideName + L"\\x.dbf"},
      {longName + "\\x.dbf", L"\\\\?\\" + cwd + wideName + L"\\x.dbf"},
      {"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\" + wideName},
      {"\\\\?\\C:\\" + longName, L"\\\\?\\C:\\" + wideName},
      {"C:\\MÄRZ\\" + longName, L"\\\\?\\C:\\M\u00c4RZ\\" + wideName},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(host::WidePath(c.host) == c.want)
        << c.host.substr(0, 40) << " (" << c.host.size() << " characters)";
}
#endif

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

// Records of `stride` bytes whose every byte tells its place in the file.
std::string Strides(size_t records, size_t stride) {
  std::string bytes(records * stride, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

// The pieces as read, with "#" where the file (length bytes) holds nothing:
// what the read leaves there is not said.
std::string PiecesOf(std::string_view pieces, size_t length, int64_t position, size_t stride,
                     size_t piece) {
  std::string out(pieces);
  for (size_t i = 0; i < out.size(); ++i)
    if (static_cast<size_t>(position) + i / piece * stride + i % piece >= length) out[i] = '#';
  return out;
}

// Every piece that ReadPiecesByBlock hands out, block by block, one after the
// other; covered learns the sum of the blocks' and blocks each block's
// (first, covered).
std::string ReadAllPieces(int h, int64_t position, size_t stride, size_t piece, size_t count,
                          size_t perBlock, int64_t& covered,
                          std::vector<std::pair<size_t, int64_t>>& blocks, int& code) {
  std::string data(piece * perBlock, '#');
  std::string all(piece * count, '#');
  covered = 0;
  blocks.clear();
  code = ReadPiecesByBlock(h, position, stride, piece, count, perBlock, data.data(),
                           [&](size_t first, size_t n, int64_t c) {
                             all.replace(first * piece, n * piece, data, 0, n * piece);
                             covered += c;
                             blocks.emplace_back(first, c);
                           });
  return all;
}

TEST_F(FilesTest, PiecesOfStridesAreReadUpToTheFilesEnd) {
  // A small file goes by plain reads, a large one (over 256 KiB) through a
  // mapping; each from a place inside, with its end inside a piece, between
  // two pieces, and beyond the last asked one; all in one block and in blocks
  // of 7 and of 1,000 pieces.
  struct Case {
    size_t records;
    int64_t position;
    size_t stride, piece, count;
    size_t cutTo;  // the file's length (0: whole records)
  } cases[] = {
      {10, 3, 100, 7, 9, 0},         {10, 3, 100, 7, 12, 505},
      {10, 0, 100, 100, 10, 0},      {10, 3, 100, 7, 9, 553},
      {10, 2000, 100, 7, 3, 0},      {4000, 33, 100, 36, 3999, 0},
      {4000, 33, 100, 36, 4100, 0},  {4000, 33, 100, 36, 3999, 300050},
      {4000, 4096, 670, 36, 500, 0}, {4000, 0, 100, 32, 4000, 0},
      {4000, 0, 100, 31, 4000, 0},   {4000, 33, 100, 64, 3999, 300050},
  };
  for (const Case& c : cases)
    for (size_t perBlock : {c.count, size_t{7}, size_t{1000}}) {
      std::string file = Strides(c.records, c.stride);
      if (c.cutTo != 0) file.resize(c.cutTo);
      WriteHostFile(dir + "/table", file);
      int h = 0;
      ASSERT_EQ(OpenPath("Q:\\TABLE", FileMode::Read, false, h), 0);
      ASSERT_EQ(SeekHandle(h, 5), 0);
      SCOPED_TRACE("records " + std::to_string(c.records) + " from " + std::to_string(c.position) +
                   " length " + std::to_string(file.size()) + " blocks of " +
                   std::to_string(perBlock));
      int64_t covered = -1;
      std::vector<std::pair<size_t, int64_t>> blocks;
      int code = -1;
      const std::string got =
          ReadAllPieces(h, c.position, c.stride, c.piece, c.count, perBlock, covered, blocks, code);
      EXPECT_EQ(code, 0);
      const int64_t range = static_cast<int64_t>(c.stride * c.count);
      EXPECT_EQ(covered,
                std::clamp<int64_t>(static_cast<int64_t>(file.size()) - c.position, 0, range));
      // Every block in order, each with what the file holds of its strides.
      ASSERT_EQ(blocks.size(), (c.count + perBlock - 1) / perBlock);
      for (size_t b = 0; b < blocks.size(); ++b) {
        const size_t first = b * perBlock, n = std::min(perBlock, c.count - first);
        const int64_t at = c.position + static_cast<int64_t>(first * c.stride);
        EXPECT_EQ(blocks[b].first, first);
        EXPECT_EQ(blocks[b].second, std::clamp<int64_t>(static_cast<int64_t>(file.size()) - at, 0,
                                                        static_cast<int64_t>(n * c.stride)));
      }
      std::string want(c.piece * c.count, '#');
      for (size_t i = 0; i < want.size(); ++i) {
        size_t at = static_cast<size_t>(c.position) + i / c.piece * c.stride + i % c.piece;
        if (at < file.size()) want[i] = file[at];
      }
      EXPECT_EQ(PiecesOf(got, file.size(), c.position, c.stride, c.piece), want);
      int64_t at = -1;
      EXPECT_EQ(TellHandle(h, at), 0);
      EXPECT_EQ(at, 5);  // the handle's position stays
      CloseHandle(h);
    }
}

#ifndef _WIN32
TEST_F(FilesTest, FileCutShortUnderAMappedReadGivesWhatIsLeft) {
  // Another program cuts the table short while its pieces are being copied
  // out of the mapping: the read ends with what the file still holds, not
  // with a fault of the whole program.
  const std::string file = Strides(4000, 100);
  WriteHostFile(dir + "/table", file);
  int h = 0;
  ASSERT_EQ(OpenPath("Q:\\TABLE", FileMode::Read, false, h), 0);
  bool cut = false;
  Files.mappedReadHook = [&] {
    std::filesystem::resize_file(dir + "/table", 150000);
    cut = true;
  };
  // In blocks of 1,000 pieces: the cut falls into the second block, after the
  // first has been copied out of the mapping.
  int64_t covered = -1;
  std::vector<std::pair<size_t, int64_t>> blocks;
  int code = -1;
  const std::string got = ReadAllPieces(h, 0, 100, 36, 4000, 1000, covered, blocks, code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(cut);
  EXPECT_EQ(blocks, (std::vector<std::pair<size_t, int64_t>>{
                        {0, 100000}, {1000, 50000}, {2000, 0}, {3000, 0}}));
  EXPECT_EQ(covered, 150000);
  std::string want(36 * 4000, '#');
  for (size_t i = 0; i < want.size() && i / 36 * 100 + i % 36 < 150000; ++i)
    want[i] = file[i / 36 * 100 + i % 36];
  EXPECT_EQ(PiecesOf(got, 150000, 0, 100, 36), want);
  CloseHandle(h);
}
#endif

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

// The names in a host directory, sorted.
std::vector<std::string> Names(const std::string& hostDir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(hostDir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const char* ModeName(FileMode mode) {
  switch (mode) {
    case FileMode::Read:
      return "Read";
    case FileMode::CreateNew:
      return "CreateNew";
    case FileMode::Update:
      return "Update";
    case FileMode::CreateExclusive:
      return "CreateExclusive";
    case FileMode::UpdateExisting:
      return "UpdateExisting";
  }
  return "?";
}

// Only a lock held by another open file is 70. What waiting cannot cure is
// 75 with its cause, and leaves the name and whatever it points to as they
// were: nothing created, nothing written through a link.
TEST_F(FilesTest, OpenRefusalsTellTheirCause) {
  WriteHostFile(dir + "/target.txt", "target");
  WriteHostFile(dir + "/plain.txt", "plain");
  std::filesystem::create_directories(dir + "/d");
  const bool links = MakeHostSymlink(dir + "/target.txt", dir + "/link.txt") &&
                     MakeHostSymlink(dir + "/missing.txt", dir + "/dangling.txt") &&
                     MakeHostSymlink(dir + "/d", dir + "/dirlink");
  struct Case {
    std::string dos;
    FileMode mode;
    int code;
    FileRefusal why;
    bool needsLinks;
  } cases[] = {
      {"Q:\\D", FileMode::Read, kErrPathFileAccess, FileRefusal::Directory, false},
      {"Q:\\D", FileMode::CreateNew, kErrPathFileAccess, FileRefusal::Directory, false},
      {"Q:\\D", FileMode::Update, kErrPathFileAccess, FileRefusal::Directory, false},
      {"Q:\\D", FileMode::CreateExclusive, kErrPathFileAccess, FileRefusal::Directory, false},
      {"Q:\\D", FileMode::UpdateExisting, kErrPathFileAccess, FileRefusal::Directory, false},
      {"Q:\\LINK.TXT", FileMode::CreateNew, kErrPathFileAccess, FileRefusal::SymbolicLink, true},
      {"Q:\\LINK.TXT", FileMode::Update, kErrPathFileAccess, FileRefusal::SymbolicLink, true},
      {"Q:\\LINK.TXT", FileMode::CreateExclusive, kErrPathFileAccess, FileRefusal::SymbolicLink,
       true},
      {"Q:\\LINK.TXT", FileMode::UpdateExisting, kErrPathFileAccess, FileRefusal::SymbolicLink,
       true},
      {"Q:\\DANGLING.TXT", FileMode::CreateNew, kErrPathFileAccess, FileRefusal::SymbolicLink,
       true},
      {"Q:\\DANGLING.TXT", FileMode::Update, kErrPathFileAccess, FileRefusal::SymbolicLink, true},
      {"Q:\\DANGLING.TXT", FileMode::CreateExclusive, kErrPathFileAccess, FileRefusal::SymbolicLink,
       true},
      {"Q:\\DIRLINK", FileMode::Update, kErrPathFileAccess, FileRefusal::SymbolicLink, true},
      {"Q:\\DIRLINK", FileMode::Read, kErrPathFileAccess, FileRefusal::Directory, true},
      // The one cause that waiting cures: the name is another's already.
      {"Q:\\PLAIN.TXT", FileMode::CreateExclusive, kErrPermission, FileRefusal::None, false},
      {"Q:\\NONE.TXT", FileMode::UpdateExisting, kErrFileNotFound, FileRefusal::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos + " " + ModeName(c.mode));
    if (c.needsLinks && !links) continue;
    int handle = 7;
    FileRefusal why = FileRefusal::Directory;
    EXPECT_EQ(OpenPath(c.dos, c.mode, false, handle, kNoExactPart, &why), c.code);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(why, c.why);
  }
  EXPECT_EQ(ReadHostFile(dir + "/target.txt"), "target");
  EXPECT_EQ(ReadHostFile(dir + "/plain.txt"), "plain");
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/none.txt"));
  if (!links) {
    std::cout << "this host makes no symbolic links here: only the directory cases ran\n";
    return;
  }
  // Readers still follow a link (a companion table linked from elsewhere).
  int handle = 0;
  ASSERT_EQ(OpenPath("Q:\\LINK.TXT", FileMode::Read, false, handle), 0);
  std::string bytes;
  EXPECT_EQ(ReadHandle(handle, 100, bytes), 0);
  EXPECT_EQ(bytes, "target");
  CloseHandle(handle);
  EXPECT_EQ(OpenPath("Q:\\DANGLING.TXT", FileMode::Read, false, handle), kErrFileNotFound);
  // A rename onto the link's name replaces the link, not what it points to.
  WriteHostFile(dir + "/new.txt", "new");
  EXPECT_EQ(RenamePath("Q:\\NEW.TXT", "Q:\\LINK.TXT"), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/link.txt"));
  EXPECT_EQ(ReadHostFile(dir + "/link.txt"), "new");
  EXPECT_EQ(ReadHostFile(dir + "/target.txt"), "target");
}

#ifndef _WIN32
// What the mode bits deny, and a pipe or device at the name, are refusals as
// well; a pipe never makes the open wait for its other end.
TEST_F(FilesTest, DeniedAccessAndSpecialFilesAreRefusals) {
  WriteHostFile(dir + "/ro/file.txt", "kept");
  WriteHostFile(dir + "/secret.txt", "secret");
  chmod((dir + "/secret.txt").c_str(), 0600);
  chmod((dir + "/ro").c_str(), 0555);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0666), 0);
  chmod((dir + "/fifo").c_str(), 0666);  // whatever the umask: nobody's rights stop nobody
  struct Case {
    std::string dos;
    FileMode mode;
    int code;
    FileRefusal why;
  } cases[] = {
      {"Q:\\RO\\NEW.TXT", FileMode::CreateNew, kErrPathFileAccess, FileRefusal::NoRight},
      {"Q:\\RO\\NEW.TXT", FileMode::Update, kErrPathFileAccess, FileRefusal::NoRight},
      {"Q:\\RO\\NEW.TXT", FileMode::CreateExclusive, kErrPathFileAccess, FileRefusal::NoRight},
      {"Q:\\RO\\FILE.TXT", FileMode::Update, kErrPathFileAccess, FileRefusal::NoRight},
      {"Q:\\RO\\FILE.TXT", FileMode::CreateNew, kErrPathFileAccess, FileRefusal::NoRight},
      {"Q:\\RO\\FILE.TXT", FileMode::Read, 0, FileRefusal::None},
      {"Q:\\SECRET.TXT", FileMode::Read, kErrPathFileAccess, FileRefusal::NoRight},
      {"Q:\\FIFO", FileMode::Read, kErrPathFileAccess, FileRefusal::Device},
      {"Q:\\FIFO", FileMode::Update, kErrPathFileAccess, FileRefusal::Device},
      {"Q:\\FIFO", FileMode::CreateNew, kErrPathFileAccess, FileRefusal::Device},
  };
  {
    AsOrdinaryUser ordinary;
    ASSERT_TRUE(ordinary.active) << "mode bits cannot be made to count here";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.dos + " " + ModeName(c.mode));
      int handle = 0;
      FileRefusal why = FileRefusal::Directory;
      EXPECT_EQ(OpenPath(c.dos, c.mode, false, handle, kNoExactPart, &why), c.code);
      EXPECT_EQ(why, c.why);
      if (handle > 0) CloseHandle(handle);
    }
    int handle = 0;
    FileRefusal why = FileRefusal::None;
    EXPECT_EQ(CreateFlagFile("Q:\\RO\\NODE.BSY", "1\r\n", handle, kNoExactPart, &why),
              kErrPathFileAccess);
    EXPECT_EQ(why, FileRefusal::NoRight);
  }
  chmod((dir + "/ro").c_str(), 0755);
  EXPECT_EQ(Names(dir + "/ro"), std::vector<std::string>{"file.txt"});
  EXPECT_EQ(ReadHostFile(dir + "/ro/file.txt"), "kept");
}
#endif

// A busy flag is never seen empty: whenever its name exists, it holds the
// whole contents. Made through a temporary name, which is gone afterwards;
// held open with the writer's lock like any file written.
TEST_F(FilesTest, FlagHoldsItsContentsWheneverItsNameExists) {
  const std::string contents = "4711\r\n";
  std::vector<std::string> seen;  // what the flag held at each counted operation
  Files.operationHook = [&] {
    seen.push_back(HostFileExists(dir + "/node.bsy") ? ReadHostFile(dir + "/node.bsy") : "-");
  };
  int handle = 0;
  ASSERT_EQ(CreateFlagFile("Q:\\NODE.BSY", contents, handle), 0);
  Files.operationHook = nullptr;
  ASSERT_FALSE(seen.empty());
  for (const std::string& s : seen) EXPECT_EQ(s, "-");
  EXPECT_EQ(HandlePath(handle), "Q:\\NODE.BSY");
#ifndef _WIN32
  // Windows (Wine) lets the temporary name go when the flag is closed.
  EXPECT_EQ(Names(dir), std::vector<std::string>{"node.bsy"});
#endif
  int other = 0;
  EXPECT_EQ(OpenPath("Q:\\NODE.BSY", FileMode::Read, false, other), kErrPermission);
  EXPECT_EQ(CreateFlagFile("Q:\\NODE.BSY", "1\r\n", other), kErrPermission);
#ifndef _WIN32
  EXPECT_EQ(ReadHostFile(dir + "/node.bsy"), contents);  // locks do not stop a plain reader
#endif
  // The handle writes into the flag itself.
  EXPECT_EQ(SeekHandle(handle, 6), 0);
  EXPECT_EQ(WriteHandle(handle, "x"), 0);
  CloseHandle(handle);
  EXPECT_EQ(ReadHostFile(dir + "/node.bsy"), contents + "x");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"node.bsy"});
}

// What lies at a flag's name already: another's flag (70, the conflict), a
// directory or a symbolic link (75); none of them is touched, and no
// temporary name is left.
TEST_F(FilesTest, FlagNeverTakesWhatIsAtItsName) {
  WriteHostFile(dir + "/taken.bsy", "");
  WriteHostFile(dir + "/target.txt", "target");
  std::filesystem::create_directories(dir + "/dir.bsy");
  const bool links = MakeHostSymlink(dir + "/target.txt", dir + "/link.bsy") &&
                     MakeHostSymlink(dir + "/missing.txt", dir + "/dangling.bsy");
  struct Case {
    std::string dos;
    int code;
    FileRefusal why;
    bool needsLinks;
  } cases[] = {
      {"Q:\\TAKEN.BSY", kErrPermission, FileRefusal::None, false},
      {"Q:\\DIR.BSY", kErrPathFileAccess, FileRefusal::Directory, false},
      {"Q:\\LINK.BSY", kErrPathFileAccess, FileRefusal::SymbolicLink, true},
      {"Q:\\DANGLING.BSY", kErrPathFileAccess, FileRefusal::SymbolicLink, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    if (c.needsLinks && !links) continue;
    int handle = 0;
    FileRefusal why = FileRefusal::Directory;
    EXPECT_EQ(CreateFlagFile(c.dos, "1\r\n", handle, kNoExactPart, &why), c.code);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(handle, 0);
  }
  EXPECT_EQ(ReadHostFile(dir + "/taken.bsy"), "");
  EXPECT_EQ(ReadHostFile(dir + "/target.txt"), "target");
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing.txt"));
  for (const std::string& name : Names(dir))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Every counted step of a flag's making fails in turn: the code comes back
// and neither the flag nor its temporary name is left; a file system without
// hard links gets its flag made directly.
TEST_F(FilesTest, FlagFailingAtAnyStepLeavesNothing) {
  int n = 1;
  for (;; ++n) {
    ResetFiles();
    Files.faultCountdown = n;
    Files.faultCode = kErrDeviceIo;
    int handle = 0;
    int code = CreateFlagFile("Q:\\NODE.BSY", "4711\r\n", handle);
    if (!Files.faultHit) {
      EXPECT_EQ(code, 0);
      break;
    }
    SCOPED_TRACE("fault " + std::to_string(n));
    EXPECT_EQ(code, kErrDeviceIo);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(Names(dir), std::vector<std::string>{});
  }
  EXPECT_EQ(n, 5);  // the create, the write, the flush, the link, and one without fault
  ResetFiles();
  std::filesystem::remove(dir + "/node.bsy");

  Files.faultCountdown = 4;  // the link
  Files.faultCode = kErrFeatureUnavailable;
  int handle = 0;
  ASSERT_EQ(CreateFlagFile("Q:\\NODE.BSY", "4711\r\n", handle), 0);
  EXPECT_TRUE(Files.faultHit);
  EXPECT_EQ(CreateFlagFile("Q:\\NODE.BSY", "1\r\n", handle), kErrPermission);
  ResetFiles();
  EXPECT_EQ(ReadHostFile(dir + "/node.bsy"), "4711\r\n");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"node.bsy"});
}

// Temporary names of a flag: one of this process's id is an earlier
// process's and is made anew; one of a process that runs no more goes once
// the flag is made; one of a process that runs stays, as do other flags'.
TEST_F(FilesTest, FlagClearsTemporaryNamesOfProcessesGone) {
  IdleProcess running = StartIdleProcess();
  IdleProcess gone = StartIdleProcess();
  EndIdleProcess(gone);
  const std::string own = "node.bsy." + std::to_string(ProcessId()) + ".tmp";
  const std::string dead = "node.bsy." + std::to_string(gone.pid) + ".tmp";
  const std::string live = "node.bsy." + std::to_string(running.pid) + ".tmp";
  const std::string otherFlag = "other.bsy." + std::to_string(gone.pid) + ".tmp";
  for (const std::string& name : {own, dead, live, otherFlag})
    WriteHostFile(dir + "/" + name, "old");
  int handle = 0;
  EXPECT_EQ(CreateFlagFile("Q:\\NODE.BSY", "4711\r\n", handle), 0);
  CloseHandle(handle);
  EndIdleProcess(running);
  std::vector<std::string> expected = {live, "node.bsy", otherFlag};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir), expected);
  EXPECT_EQ(ReadHostFile(dir + "/node.bsy"), "4711\r\n");
}

// What judges a flag learns of it: whether the process it names runs, how
// old it is, and whether its name still leads to the file held.
TEST_F(FilesTest, ProcessesAgesAndHeldNames) {
  IdleProcess idle = StartIdleProcess();
  const int idlePid = idle.pid;
  EXPECT_TRUE(ProcessAlive(ProcessId()));
  EXPECT_TRUE(ProcessAlive(idlePid));
  EndIdleProcess(idle);
  EXPECT_FALSE(ProcessAlive(idlePid));
  for (int pid : {0, -1, -4711}) EXPECT_FALSE(ProcessAlive(pid)) << pid;

  WriteHostFile(dir + "/old.bsy", "1");
  WriteHostFile(dir + "/new.bsy", "2");
  SetHostFileAge(dir + "/old.bsy", 13 * 3600);
  int old = 0, fresh = 0;
  ASSERT_EQ(OpenPath("Q:\\OLD.BSY", FileMode::UpdateExisting, false, old), 0);
  ASSERT_EQ(OpenPath("Q:\\NEW.BSY", FileMode::UpdateExisting, false, fresh), 0);
  int64_t oldAge = -1, freshAge = -1;
  EXPECT_EQ(AgeHandle(old, oldAge), 0);
  EXPECT_EQ(AgeHandle(fresh, freshAge), 0);
  EXPECT_GE(oldAge, 13 * 3600 - 5);
  EXPECT_LE(oldAge, 13 * 3600 + 60);
  EXPECT_LE(freshAge, 60);

  // The held file's name is removed (on Windows once the handle is closed);
  // the handle keeps the file.
  EXPECT_EQ(DeleteHeldPath(old), 0);
#ifndef _WIN32
  EXPECT_FALSE(HostFileExists(dir + "/old.bsy"));
  EXPECT_EQ(DeleteHeldPath(old), kErrFileNotFound);
#endif
  std::string bytes;
  EXPECT_EQ(SeekHandle(old, 0), 0);
  EXPECT_EQ(ReadHandle(old, 10, bytes), 0);
  EXPECT_EQ(bytes, "1");
  CloseHandle(old);
  EXPECT_FALSE(HostFileExists(dir + "/old.bsy"));
  // A name that leads to another file by now keeps that file.
  WriteHostFile(dir + "/other", "other");
  ASSERT_EQ(RenamePath("Q:\\OTHER", "Q:\\NEW.BSY"), 0);
  EXPECT_EQ(DeleteHeldPath(fresh), kErrFileNotFound);
  CloseHandle(fresh);
  EXPECT_EQ(ReadHostFile(dir + "/new.bsy"), "other");
}

#ifndef _WIN32
// --- the directory listings of the case-insensitive lookup (POSIX) ----------

// The directory's time of last change, and setting it (as a change within
// one tick of the file system's clock leaves it, or as it was long ago).
struct timespec ChangeTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}
void SetChangeTime(const std::string& path, struct timespec when) {
  struct timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}
struct timespec HourAgo() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec -= 3600;
  return now;
}

// Every lookup after a change sees it, whoever made it. The directory's time
// of last change lies an hour back before each step, so that a listing kept
// from before the step would be trusted; a change made by Velko puts that
// time back afterwards as well, so that only Velko's own bookkeeping shows
// the change, while another program's change moves the time. Drive Q: is
// root.
void LookupsSeeEveryChange(const std::string& root) {
  const std::string base = root + "/Base";
  WriteHostFile(base + "/AREABASE.DBF", "table");
  std::filesystem::create_directories(base + "/Outbound");
  const std::string outbound = "Q:\\BASE\\OUTBOUND.00A\\00F00005.OUT";
  const size_t exact = std::string("Q:\\BASE\\OUTBOUND").size();
  struct Step {
    const char* what;
    bool byVelko;                  // the directory's time is put back after it
    std::function<void()> change;  // what happens in the directory
    std::string lookup;            // DOS path looked up (and looked up before the step)
    size_t exactFrom;              // the exact part of the lookup
    std::string host;              // where it is found, below root
    bool exists;                   // whether a file lies there
  };
  int handle = 0;
  const Step steps[] = {
      {"Velko creates the cache", true,
       [&] {
         ASSERT_EQ(OpenPath("Q:\\BASE\\AREABASE.VLK", FileMode::CreateNew, false, handle), 0);
         CloseHandle(handle);
       },
       "Q:\\BASE\\AREABASE.VLK", kNoExactPart, "/Base/areabase.vlk", true},
      {"Velko makes a directory", true, [&] { ASSERT_EQ(MakeDirectory("Q:\\BASE\\SUB"), 0); },
       "Q:\\BASE\\SUB\\X.DAT", kNoExactPart, "/Base/sub/x.dat", false},
      {"another program creates a file", false, [&] { WriteHostFile(base + "/Neu.TXT", "1"); },
       "Q:\\BASE\\NEU.TXT", kNoExactPart, "/Base/Neu.TXT", true},
      {"another program creates a smaller spelling", false,
       [&] { WriteHostFile(base + "/NEU.txt", "2"); }, "Q:\\BASE\\neu.TXT", kNoExactPart,
       "/Base/NEU.txt", true},
      {"Velko deletes the smallest spelling", true,
       [&] { ASSERT_EQ(DeletePath("Q:\\BASE\\neu.TXT"), 0); }, "Q:\\BASE\\neu.TXT", kNoExactPart,
       "/Base/Neu.TXT", true},
      {"Velko renames the other one into another directory", true,
       [&] { ASSERT_EQ(RenamePath("Q:\\BASE\\NEU.TXT", "Q:\\BASE\\SUB\\ALT.TXT"), 0); },
       "Q:\\BASE\\NEU.TXT", kNoExactPart, "/Base/neu.txt", false},
      {"the renamed file under its new name", true, [] {}, "Q:\\BASE\\SUB\\ALT.TXT", kNoExactPart,
       "/Base/sub/alt.txt", true},
      {"another program deletes it", false, [&] { std::filesystem::remove(base + "/sub/alt.txt"); },
       "Q:\\BASE\\SUB\\ALT.TXT", kNoExactPart, "/Base/sub/alt.txt", false},
      {"Velko makes a busy flag", true,
       [&] {
         ASSERT_EQ(CreateFlagFile("Q:\\BASE\\00F00005.BSY", "4711", handle), 0);
         CloseHandle(handle);
       },
       "Q:\\BASE\\00F00005.BSY", kNoExactPart, "/Base/00f00005.bsy", true},
      // The exact part: the head of the zone directory keeps the spelling on
      // disk as it is now.
      {"Velko makes a zone directory", true,
       [&] { ASSERT_EQ(MakeDirectory("Q:\\BASE\\OUTBOUND.00A", exact), 0); }, outbound, exact,
       "/Base/Outbound.00a/00f00005.out", false},
      {"another program renames the outbound", false,
       [&] { std::filesystem::rename(base + "/Outbound", base + "/OUTBOUND"); }, outbound, exact,
       "/Base/OUTBOUND.00a/00f00005.out", false},
  };
  for (const Step& step : steps) {
    SetChangeTime(base, HourAgo());
    const struct timespec before = ChangeTime(base);
    std::string host;
    ASSERT_EQ(HostPath(step.lookup, host, step.exactFrom), 0) << step.what;  // the listing is read
    step.change();
    if (step.byVelko) SetChangeTime(base, before);
    EXPECT_EQ(HostPath(step.lookup, host, step.exactFrom), 0) << step.what;
    EXPECT_EQ(host, root + step.host) << step.what;
    EXPECT_EQ(PathExists(step.lookup, step.exactFrom), step.exists) << step.what;
  }
}

// Both with the host's watches on the directories and without them.
TEST_F(FilesTest, LookupsSeeEveryChangeInTheDirectory) {
  for (bool watchesOff : {false, true}) {
    Files.watchesOff = watchesOff;
    const std::string root = dir + (watchesOff ? "/unwatched" : "/watched");
    SetEnvVar("VELKO_DRIVE_Q", root);
    LookupsSeeEveryChange(root);
  }
}

// Whether the directory's listing has a watch that reports every change.
bool WatchedFully(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  for (const DirectoryListing& l : Files.listings)
    if (l.device == static_cast<uint64_t>(st.st_dev) && l.inode == static_cast<uint64_t>(st.st_ino))
      return l.watch >= 0 && l.local;
  return false;
}

// A change within the same tick of the file system's clock as the reading
// leaves the directory's time as it was. The directory's time is set before
// the first lookup and set back to it after another program's change: a
// listing read that soon after the last change is not trusted, and where the
// host's watch reports the change, it is seen whenever the time lies.
TEST_F(FilesTest, ChangesThatLeaveTheTimeAsItWasAreSeen) {
  struct Case {
    const char* what;
    struct timespec (*time)();
    bool byWatch;  // only the watch can see it
  } cases[] = {
      // Whole seconds kept (FAT, ext3): the tick lasts up to two seconds.
      {"this whole second",
       [] {
         struct timespec now {};
         clock_gettime(CLOCK_REALTIME, &now);
         now.tv_nsec = 0;
         return now;
       },
       false},
      // A time ahead of the host's clock (another machine's file system).
      {"ahead of the clock",
       [] {
         struct timespec now {};
         clock_gettime(CLOCK_REALTIME, &now);
         now.tv_sec += 5;
         return now;
       },
       false},
      {"an hour ago", HourAgo, true},
  };
  int n = 0;
  for (bool watchesOff : {false, true}) {
    Files.watchesOff = watchesOff;
    for (const Case& c : cases) {
      if (c.byWatch && watchesOff) continue;
      const std::string what = std::string(c.what) + (watchesOff ? ", no watches" : "");
      const std::string sub = "d" + std::to_string(++n);
      const std::string base = dir + "/" + sub;
      WriteHostFile(base + "/a.dat", "a");
      const struct timespec tick = c.time();
      SetChangeTime(base, tick);
      EXPECT_FALSE(PathExists("Q:\\" + sub + "\\B.DAT")) << what;
      if (c.byWatch && !WatchedFully(base)) {
        std::cout << "no watch that reports every change here: " << what << " not tried\n";
        continue;
      }
      // Another program makes two spellings, then deletes the smaller one.
      const std::string name = "Q:\\" + sub + "\\B.DAT";
      WriteHostFile(base + "/B.Dat", "b");
      WriteHostFile(base + "/b.dat", "b");
      SetChangeTime(base, tick);
      std::string host;
      EXPECT_EQ(HostPath(name, host), 0) << what;
      EXPECT_EQ(host, base + "/B.Dat") << what;
      std::filesystem::remove(base + "/B.Dat");
      SetChangeTime(base, tick);
      EXPECT_EQ(HostPath(name, host), 0) << what;
      EXPECT_EQ(host, base + "/b.dat") << what;
      EXPECT_TRUE(PathExists(name)) << what;
    }
  }
}

// A directory that stays as it was is read once, whatever is looked up in it
// how often; a name found under its exact spelling needs no reading at all.
TEST_F(FilesTest, DirectoryIsReadOnceWhileItStaysAsItWas) {
  const std::string base = dir + "/MAILBASE";
  WriteHostFile(base + "/AREABASE.DBF", "table");
  WriteHostFile(base + "/areabase.vlk", "cache");
  for (int n = 3; n < 40; ++n) WriteHostFile(base + "/AREA00" + std::to_string(n) + ".DBF", "t");
  SetChangeTime(dir, HourAgo());
  SetChangeTime(base, HourAgo());
  Files.directoryReads = 0;

  int handle = 0;
  ASSERT_EQ(OpenPath("Q:\\MAILBASE\\AREABASE.DBF", FileMode::Read, false, handle), 0);
  CloseHandle(handle);
  EXPECT_EQ(Files.directoryReads, 0);

  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(PathExists("Q:\\MAILBASE\\AREABASE.VLK"));
    EXPECT_FALSE(PathExists("Q:\\MAILBASE\\AREA0001.DBF"));
    EXPECT_TRUE(PathExists("Q:\\MAILBASE\\area0017.dbf"));
    ASSERT_EQ(OpenPath("Q:\\MAILBASE\\AREABASE.VLK", FileMode::Read, false, handle), 0);
    CloseHandle(handle);
  }
  EXPECT_EQ(Files.directoryReads, 1);

  // Another program's change: read again once, then kept again.
  WriteHostFile(base + "/AREA0001.DBF", "t");
  EXPECT_TRUE(PathExists("Q:\\MAILBASE\\area0001.dbf"));
  EXPECT_EQ(Files.directoryReads, 2);
  // A watch that reports every change needs no wait for the clock's tick.
  if (WatchedFully(base)) {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(PathExists("Q:\\MAILBASE\\area0001.dbf"));
    EXPECT_EQ(Files.directoryReads, 2);
  }
  SetChangeTime(base, HourAgo());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(PathExists("Q:\\MAILBASE\\area0001.dbf"));
  EXPECT_EQ(Files.directoryReads, 3);
  // Rewriting a file that exists changes no directory.
  ASSERT_EQ(OpenPath("Q:\\MAILBASE\\AREABASE.VLK", FileMode::CreateNew, false, handle), 0);
  CloseHandle(handle);
  EXPECT_TRUE(PathExists("Q:\\MAILBASE\\AREABASE.VLK"));
  EXPECT_EQ(Files.directoryReads, 3);
}

// More directories than listings are kept: each lookup still finds its own
// directory's names.
TEST_F(FilesTest, LookupsInManyDirectoriesKeepToTheirOwn) {
  const int kDirectories = 12;
  for (int d = 0; d < kDirectories; ++d) {
    const std::string sub = dir + "/D" + std::to_string(d);
    WriteHostFile(sub + "/FILE" + std::to_string(d) + ".DAT", "x");
    SetChangeTime(sub, HourAgo());
  }
  for (int round = 0; round < 3; ++round)
    for (int d = 0; d < kDirectories; ++d)
      for (int other = 0; other < kDirectories; other += 5) {
        const std::string name =
            "Q:\\d" + std::to_string(d) + "\\file" + std::to_string(other) + ".dat";
        EXPECT_EQ(PathExists(name), other == d) << name;
      }
}
#endif

}  // namespace
