// FileOpen: composed paths, the four access methods, missing directories, the
// conflict dialog with its counter line and the clock in its frame, break-off
// by key, packets through the packet writer's hooks, and the fatal lines.
#include "storage/fileopen.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "config/config.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "ui/windows.h"

namespace {

const Cell& ShotCell(const ScreenSnapshot& s, int row, int col) {
  return s.cells[static_cast<size_t>((row - 1) * s.cols + col - 1)];
}
// Row and column where text starts in the snapshot, or {0, 0}.
std::pair<int, int> FindInShot(const ScreenSnapshot& s, std::string_view text) {
  for (int r = 1; r <= s.rows; ++r) {
    std::string row = SnapText(s, r, 1, s.cols);
    size_t at = row.find(text);
    if (at != std::string::npos) return {r, static_cast<int>(at) + 1};
  }
  return {0, 0};
}
bool ScreenShows(std::string_view text) {
  for (int r = 1; r <= Console.rows; ++r)
    if (ScreenRow(r).find(text) != std::string::npos) return true;
  return false;
}

class FileOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    dir = MakeTempDir("fileopen");
    Config.MessageBaseDir = dir + "   ";  // trailing blanks do not count
    HomeDir = dir + "\\";
    std::filesystem::create_directories(dir + "/MAILBASE");
  }
  void TearDown() override {
    ResetProcessState();
    UnsetEnvVar("VELKO_DRIVE_T");
  }
  // The point's directory as drive T:, so that its DOS paths are the same
  // short ones on every host (T:\MAILBASE\...).
  void OnDriveT() {
    SetEnvVar("VELKO_DRIVE_T", dir);
    Config.MessageBaseDir = "T:";
    HomeDir = "T:\\";
  }

  // The host file of the area table in the mailbase.
  std::string Areabase() const { return dir + "/MAILBASE/AREABASE.DBF"; }
  // Holds the file as a writer does, in the same process (the lock belongs to
  // the open file, so it refuses FileOpen just as another process would).
  int Hold(const std::string& host) {
    int handle = 0;
    EXPECT_EQ(OpenPath(host, FileMode::Update, false, handle), 0);
    return handle;
  }

  std::string dir;
};

TEST(FileOpenNames, PathsFromKindAndType) {
  ResetProcessState();
  Config.MessageBaseDir = "C:\\QUORIX   ";
  HomeDir = "";
  struct Case {
    int kind, type;
    const char* path;
  } cases[] = {
      {-2, -1, "C:\\QUORIX\\MAILBASE\\AREABASE.DBF"},
      {-6, -4, "C:\\QUORIX\\MAILBASE\\INCOMING\\ROUTING.LOG"},
      {17, -3, "C:\\QUORIX\\MAILBASE\\AREA0017.DBT"},
      {1, -3, "C:\\QUORIX\\MAILBASE\\NET-MAIL.DBT"},
      {2, -1, "C:\\QUORIX\\MAILBASE\\CLIPMAIL.DBF"},
      {3, -6, "C:\\QUORIX\\MAILBASE\\AREA0003.PK"},
      {12345, -1, "C:\\QUORIX\\MAILBASE\\AREA2345.DBF"},
      {-2, -2, "C:\\QUORIX\\MAILBASE\\AREABASE.VLK"},
      {-5, -1, "C:\\QUORIX\\MAILBASE\\AKA-LIST.DBF"},
      {-4, -1, "USERLIST.DBF"},
      {-7, -10, "MAILPACK.BAT"},
      {-8, -2, "CONFIG.VLK"},
      {-97, -9, "BOSSNODE.KEY"},
      {-98, -8, "QXE.CFG"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilePath(c.kind, c.type), c.path) << c.kind << "/" << c.type;
  HomeDir = "D:\\POINT\\";
  EXPECT_EQ(FilePath(-8, -2), "D:\\POINT\\CONFIG.VLK");
}

TEST(FileOpenNames, FourDigitsAndErrorTexts) {
  struct {
    long n;
    const char* text;
  } digits[] = {{17, "0017"}, {123, "0123"}, {12345, "2345"}, {0, "0000"}, {9999, "9999"}};
  for (auto& d : digits) EXPECT_EQ(FourDigits(d.n), d.text) << d.n;
  struct {
    int code;
    const char* text;
  } errors[] = {{65, "unbekannt"},
                {0, "unbekannt"},
                {70, "Permission denied"},
                {76, "Path not found"},
                {73, "Feature unavalilable"},
                {24, "Device timeout"},
                {53, "File not found"},
                {61, "Disk full"}};
  for (auto& e : errors) EXPECT_EQ(ErrorText(e.code), e.text) << e.code;
}

TEST_F(FileOpenTest, ProgrammingFaultsStopAtOnce) {
  struct Case {
    int kind, type, method;
    std::string line;
  } cases[] = {
      {1, -5, 1, "FEHLER: in FileOpen, unbekannter Dateityp:-5 "},
      {0, -5, 1, "FEHLER: in FileOpen, unbekannter Dateityp:-5 "},  // the type is looked at first
      {0, -1, 1, "FEHLER: in FileOpen, Datei Null"},
      {0, -1, 0, "FEHLER: in FileOpen, Datei Null"},
      {1, -1, 0, "FEHLER: in FileOpen, Zugriffstyp Null."},
      {1, -1, 5, "FEHLER: in FileOpen, Zugriffstyp nicht definiert."},
      {1, -1, -1, "FEHLER: in FileOpen, Zugriffstyp nicht definiert."},
      {-3, -1, 1, "FEHLER: in FileOpen, unbekannte Dateiart:-3 "},
  };
  for (const Case& c : cases) {
    Console.plainText.clear();
    try {
      FileOpen(c.kind, c.type, c.method);
      ADD_FAILURE() << "no program end for " << c.line;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 1);
      EXPECT_EQ(end.message, c.line);
      EXPECT_EQ(Console.plainText, c.line + "\n");
    }
  }
}

TEST_F(FileOpenTest, ReadingAMissingFileReportsItAndCreatesNothing) {
  EXPECT_EQ(FileOpen(kKindAreabase, kTypeDbf, kMethodRead), -99);
  EXPECT_EQ(Console.plainText,
            "INFO: Datei nicht gefunden (" + dir + "\\MAILBASE\\AREABASE.DBF)\n");
  EXPECT_FALSE(HostFileExists(Areabase()));
  EXPECT_FALSE(HostFileExists(dir + "/MAILBASE/areabase.dbf"));

  // In the full screen the line would break into a window: nothing is drawn.
  ConsoleEnterFullScreen();
  std::vector<Cell> before = Console.cells;
  EXPECT_EQ(FileOpen(kKindAreabase, kTypeDbf, kMethodRead), -99);
  EXPECT_EQ(Console.cells, before);
}

TEST_F(FileOpenTest, MethodsOnALongerFile) {
  struct Case {
    int method;
    std::string before, after;
  } cases[] = {
      {kMethodCreate, "0123456789", "AB"},
      {kMethodUpdate, "0123456789", "AB23456789"},
      {kMethodAppend, "0123456789", "0123456789AB"},
      {kMethodAppend, "0123456789\x1a", "0123456789AB"},
      {kMethodAppend, "", "AB"},
  };
  for (const Case& c : cases) {
    WriteHostFile(Areabase(), c.before);
    int h = FileOpen(kKindAreabase, kTypeDbf, c.method);
    ASSERT_GT(h, 0);
    FileWrite(h, "AB");
    EXPECT_EQ(FileClose(h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(ReadHostFile(Areabase()), c.after) << c.method << " on " << c.before;
  }
  // Reading keeps everything and sees the bytes from the start.
  int h = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(FileRead(h, 100), "AB");
  EXPECT_EQ(FileReadAt(h, 1, 100), "B");
  EXPECT_EQ(FileLength(h), 2);
  FileClose(h);
}

TEST_F(FileOpenTest, MissingDirectoryChainIsCreatedWithoutDialog) {
  ConsoleEnterFullScreen();
  Config.MessageBaseDir = dir + "\\Deep\\Er";
  Files.operationHook = [] { ConsoleSnapshot(); };
  int h = FileOpen(kKindRouting, kTypeLog, kMethodUpdate);
  ASSERT_GT(h, 0);
  FileWrite(h, "trace");
  FileClose(h);
  EXPECT_EQ(ReadHostFile(dir + "/deep/er/mailbase/incoming/routing.log"), "trace");
  ASSERT_FALSE(Console.snapshots.empty());
  for (const ScreenSnapshot& s : Console.snapshots)
    EXPECT_EQ(FindInShot(s, "Zugriffskonflikt").first, 0);
}

TEST_F(FileOpenTest, ConflictThatClearsAtOnceShowsTheDialogWithoutCounter) {
  ConsoleEnterFullScreen();
  WriteHostFile(Areabase(), "table");
  Files.faultCountdown = 1;
  Files.faultCode = kErrPermission;
  Files.operationHook = [] { ConsoleSnapshot(); };
  int h = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
  EXPECT_GT(h, 0);
  EXPECT_TRUE(Files.faultHit);
  ASSERT_EQ(Console.snapshots.size(), 2u);  // before the first and the second attempt
  EXPECT_EQ(FindInShot(Console.snapshots[0], "Zugriffskonflikt").first, 0);
  const ScreenSnapshot& shot = Console.snapshots[1];
  auto [row, col] = FindInShot(shot, "Wiederholversuche :");
  ASSERT_GT(row, 0);
  EXPECT_EQ(FindInShot(shot, "Zugriffskonflikt").first, row - 9);
  EXPECT_EQ(SnapText(shot, row, col + 19, 6), "      ");
  // Closed again: the screen beneath is back.
  EXPECT_FALSE(ScreenShows("Zugriffskonflikt"));
  EXPECT_FALSE(ScreenShows("Wiederholversuche"));
}

TEST_F(FileOpenTest, RetriesShowTheCounterAndTheClockInTheFrame) {
  ConsoleEnterFullScreen();
  ClockSet(2024, 5, 6, 12, 34, 56);
  StatusClock.row = 1;
  StatusClock.col = 69;
  StatusClock.attr = 2;
  TickEnable();  // the handler is installed with the hooks
  TickStart();
  ShowClock();
  WriteHostFile(Areabase(), "table");
  int held = Hold(Areabase());
  int waits = 0;
  Keyboard.waitHook = [&] {
    ConsoleSnapshot();
    if (++waits == 2) CloseHandle(held);
  };
  int h = FileOpen(kKindAreabase, kTypeDbf, kMethodUpdate);
  EXPECT_GT(h, 0);
  ASSERT_EQ(Console.snapshots.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const ScreenSnapshot& shot = Console.snapshots[static_cast<size_t>(i)];
    auto [row, col] = FindInShot(shot, "Wiederholversuche :");
    ASSERT_GT(row, 0);
    int counterCol = col + 19;
    std::string expected =
        (i == 0 ? " 2 " : " 3 ") + std::string("   (Code: 70 'Permission denied')");
    EXPECT_EQ(SnapText(shot, row, counterCol, static_cast<int>(expected.size()) + 1),
              expected + " ");
    // The lines above the counter: the file and the method's text.
    EXPECT_EQ(SnapText(shot, row - 7, col, 8 + static_cast<int>(dir.size()) + 19),
              "Datei : " + dir + "\\MAILBASE\\AREABASE ");
    EXPECT_EQ(SnapText(shot, row - 5, col, 55),
              "Die Datei kann nicht beschrieben werden, da ein anderer");
    // The clock in the top frame line, bright white on red.
    int clockRow = row - 9, clockCol = counterCol + 24;
    EXPECT_GT(FindInShot(shot, "Zugriffskonflikt").first, 0);
    EXPECT_EQ(FindInShot(shot, "Zugriffskonflikt").first, clockRow);
    EXPECT_EQ(ShotCell(shot, clockRow, clockCol).ch, 0xB5);
    EXPECT_EQ(ShotCell(shot, clockRow, clockCol).attr, 79);
    std::string time = i == 0 ? "12:34:57" : "12:34:58";
    EXPECT_EQ(SnapText(shot, clockRow, clockCol + 1, 11), "  " + time + "\xC6");
    EXPECT_EQ(ShotCell(shot, clockRow, clockCol + 10).attr, 79);
    // Not at its own place meanwhile: the dialog stopped it there.
    EXPECT_NE(SnapText(shot, 1, 72, 8), time);
  }
  // Afterwards: the clock record, its place and the tick are back, the dialog gone.
  EXPECT_EQ(StatusClock.row, 1);
  EXPECT_EQ(StatusClock.col, 69);
  EXPECT_EQ(StatusClock.attr, 2);
  EXPECT_TRUE(Clock.tickStarted);
  EXPECT_EQ(ConsoleCharAt(1, 69), 0xB5);
  EXPECT_EQ(ConsoleAttrAt(1, 69), 2);
  EXPECT_EQ(ScreenText(1, 72, 8), "12:34:58");
  EXPECT_FALSE(ScreenShows("Zugriffskonflikt"));
  for (const SaveSlot& s : SaveSlots) EXPECT_EQ(s.top, 0);
  FileClose(h);
}

TEST_F(FileOpenTest, DialogTextFollowsTheMethod) {
  ConsoleEnterFullScreen();
  struct Case {
    int method;
    std::string first, last;
  } cases[] = {
      {kMethodRead, std::string("Die Datei kann nicht eröffnet werden, da ein anderer Benutzer"_cp),
       "oder von Ihnen per Tastendruck abgebrochen wird."},
      {kMethodCreate, "Die Datei kann nicht (neu) erzeugt werden, da ein anderer",
       "von Ihnen per Tastendruck abgebrochen wird."},
      {kMethodUpdate, "Die Datei kann nicht beschrieben werden, da ein anderer",
       "von Ihnen per Tastendruck abgebrochen wird."},
      {kMethodAppend, "Die Datei kann nicht beschrieben werden, da ein anderer",
       "von Ihnen per Tastendruck abgebrochen wird."},
  };
  for (const Case& c : cases) {
    Console.snapshots.clear();
    WriteHostFile(Areabase(), "table");
    int held = Hold(Areabase());
    Keyboard.waitHook = [&] {
      ConsoleSnapshot();
      CloseHandle(held);
    };
    int h = FileOpen(kKindAreabase, kTypeDbf, c.method);
    EXPECT_GT(h, 0);
    FileClose(h);
    ASSERT_EQ(Console.snapshots.size(), 1u);
    const ScreenSnapshot& shot = Console.snapshots[0];
    auto [row, col] = FindInShot(shot, "Wiederholversuche :");
    ASSERT_GT(row, 0);
    EXPECT_EQ(SnapText(shot, row - 5, col, static_cast<int>(c.first.size())), c.first) << c.method;
    EXPECT_EQ(SnapText(shot, row - 2, col, static_cast<int>(c.last.size())), c.last) << c.method;
  }
}

// Only the first attempt creates missing directories; a later "path not
// found" (the directory went while another program held the file) is no
// conflict that waiting cures: the conflict dialog gives way to the refusal
// window with its code.
TEST_F(FileOpenTest, LaterPathNotFoundEndsTheRetries) {
  OnDriveT();
  ConsoleEnterFullScreen();
  WriteHostFile(Areabase(), "table");
  int held = Hold(Areabase());
  Files.faultCountdown = 2;  // the second attempt
  Files.faultCode = kErrPathNotFound;
  Files.operationHook = [] { ConsoleSnapshot(); };
  KeyPush("x");  // the refusal window's key
  EXPECT_EQ(FileOpen(kKindAreabase, kTypeDbf, kMethodUpdate), kFileRefused);
  Files.operationHook = nullptr;
  EXPECT_TRUE(Files.faultHit);
  EXPECT_TRUE(Keyboard.queue.empty());
  // Before each attempt, then at the refusal window's key.
  ASSERT_EQ(Console.snapshots.size(), 3u);
  EXPECT_EQ(FindInShot(Console.snapshots[0], "Zugriffskonflikt").first, 0);
  EXPECT_GT(FindInShot(Console.snapshots[1], "Zugriffskonflikt").first, 0);
  EXPECT_EQ(FindInShot(Console.snapshots[2], "Zugriffskonflikt").first, 0);
  EXPECT_GT(FindInShot(Console.snapshots[2], "Grund : Verzeichnis nicht vorhanden").first, 0);
  EXPECT_GT(FindInShot(Console.snapshots[2], "(Code: 76 'Path not found')").first, 0);
  EXPECT_FALSE(ScreenShows("Dateifehler"));
  CloseHandle(held);
}

TEST_F(FileOpenTest, KeyDuringRetriesBreaksOffAfterTheNotice) {
  for (int keyCount : {1, 2}) {
    SetUp();
    ConsoleEnterFullScreen();
    WriteHostFile(Areabase(), "table");
    int held = Hold(Areabase());
    KeyPush("x");
    if (keyCount == 2) KeyPush(keys::kEnter);
    if (keyCount == 1) {
      // One key only: it breaks off, and the notice still waits for its own.
      EXPECT_THROW(FileOpen(kKindAreabase, kTypeDbf, kMethodRead), KeysExhausted);
      ASSERT_FALSE(Console.snapshots.empty());
      EXPECT_GT(FindInShot(Console.snapshots.back(), "A C H T U N G").first, 0);
      EXPECT_EQ(FindInShot(Console.snapshots.back(), "Zugriffskonflikt").first, 0);
      continue;
    }
    EXPECT_EQ(FileOpen(kKindAreabase, kTypeDbf, kMethodRead), -1);
    EXPECT_TRUE(Keyboard.queue.empty());
    ASSERT_GE(Console.snapshots.size(), 2u);
    EXPECT_GT(FindInShot(Console.snapshots.back(), "A C H T U N G").first, 0);
    EXPECT_FALSE(ScreenShows("A C H T U N G"));
    EXPECT_FALSE(ScreenShows("Zugriffskonflikt"));
    EXPECT_FALSE(HandleOpen(held + 1));          // nothing else was opened
    EXPECT_EQ(FileReadAt(held, 0, 5), "table");  // and nothing changed
  }
}

TEST_F(FileOpenTest, PacketsAreNamedAndHeadedByThePacketWriter) {
  static std::string base;
  static std::vector<std::pair<int, int>> headed;
  base = dir + "\\OUT\\00F00005";
  headed.clear();
  // Without a packet writer the call is a fault of the program.
  PacketNameHook = nullptr;
  PacketHeaderHook = nullptr;
  try {
    FileOpen(5, kTypePacket, kMethodAppend);
    ADD_FAILURE();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message.rfind("FEHLER: in FileOpen, Paketdatei", 0), 0u) << end.message;
  }
  PacketNameHook = [](int uplink) { return uplink == 5 ? base : std::string("WRONG"); };
  PacketHeaderHook = [](int handle, int uplink) {
    headed.push_back({handle, uplink});
    FileWriteAt(handle, 0, "HDR");
  };
  struct Case {
    int mailer;
    const char* host;
  } cases[] = {{0, "/out/00f00005.out"}, {1, "/out/00f00005.qxt"}, {2, "/out/00f00005.out"}};
  for (const Case& c : cases) {
    headed.clear();
    Config.MailerType = static_cast<int16_t>(c.mailer);
    int h = FileOpen(5, kTypePacket, kMethodAppend);
    ASSERT_GT(h, 0);
    ASSERT_EQ(headed.size(), 1u);
    EXPECT_EQ(headed[0], std::make_pair(h, 5));
    FileClose(h);
    EXPECT_EQ(ReadHostFile(dir + c.host), "HDR") << c.mailer;
  }
}

TEST_F(FileOpenTest, ConfigurationIsCreatedForItsOwnerOnly) {
#ifndef _WIN32
  mode_t old = umask(022);
#endif
  int c = FileOpen(kKindConfig, kTypeVlk, kMethodCreate);
  int a = FileOpen(kKindAreabase, kTypeVlk, kMethodCreate);
#ifndef _WIN32
  umask(old);
#endif
  ASSERT_GT(c, 0);
  ASSERT_GT(a, 0);
  EXPECT_EQ(a, c + 1);
  EXPECT_TRUE(HostFileExists(dir + "/config.vlk"));
  EXPECT_TRUE(HostFileExists(dir + "/MAILBASE/areabase.vlk"));
#ifndef _WIN32
  // Windows: a new file takes the access list of its directory.
  struct stat sc {
  }, sa{};
  ASSERT_EQ(stat((dir + "/config.vlk").c_str(), &sc), 0);
  ASSERT_EQ(stat((dir + "/MAILBASE/areabase.vlk").c_str(), &sa), 0);
  EXPECT_EQ(sc.st_mode & 0777, 0600u);
  EXPECT_EQ(sa.st_mode & 0777, 0644u);
#endif
}

TEST_F(FileOpenTest, GeneratePathCreatesTheChainOrStops) {
  GeneratePath(dir + "\\A\\B/C\\FILE.DAT");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/a/b/c"));
  EXPECT_FALSE(HostFileExists(dir + "/a/b/c/file.dat"));
  struct Case {
    std::string path, line;
  } cases[] = {
      {"NOSEPARATOR", "Fehler: Pfad zu NOSEPARATOR konnte nicht erzeugt werden."},
      {dir + "\\A\\FILE.DAT", "Fehler: Nummer 75 bei GeneratePath."},  // already there
      {"R:\\X\\FILE.DAT", "Fehler: Nummer 68 bei GeneratePath."},      // unmapped drive
  };
  UnsetEnvVar("VELKO_DRIVE_R");
  for (const Case& c : cases) {
    try {
      GeneratePath(c.path);
      ADD_FAILURE() << c.path;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 1);
      EXPECT_EQ(end.message, c.line);
    }
  }
}

TEST_F(FileOpenTest, SecondMissingDirectoryStopsInGeneratePath) {
  // The first attempt misses INCOMING, which is then created; a second
  // "path not found" finds the directory present and ends the program.
  Files.faultCountdown = 3;  // open, mkdir, open
  Files.faultCode = kErrPathNotFound;
  try {
    FileOpen(kKindRouting, kTypeLog, kMethodUpdate);
    ADD_FAILURE();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.message, "Fehler: Nummer 75 bei GeneratePath.");
  }
  EXPECT_TRUE(Files.faultHit);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/MAILBASE/incoming"));
}

TEST_F(FileOpenTest, FailingReadsAndWritesAreFatal) {
  struct Case {
    int code;
    bool write;
    std::string line;
  } cases[] = {
      {kErrDiskFull, true,
       "FEHLER: Schreibfehler in " + dir + "\\MAILBASE\\AREABASE.DBF (Code: 61 'Disk full')"},
      {kErrDeviceIo, false,
       "FEHLER: Lesefehler in " + dir + "\\MAILBASE\\AREABASE.DBF (Code: 57 'Device I/O error')"},
  };
  for (const Case& c : cases) {
    ResetFiles();
    int h = FileOpen(kKindAreabase, kTypeDbf, kMethodUpdate);
    ASSERT_GT(h, 0);
    Files.faultCountdown = 1;
    Files.faultCode = c.code;
    try {
      if (c.write)
        FileWrite(h, "data");
      else
        FileRead(h, 10);
      ADD_FAILURE() << c.line;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 1);
      EXPECT_EQ(end.message, c.line);
    }
  }
  // A handle that is not open is a fault of the program, not a silent no-op.
  EXPECT_THROW(FileWrite(9, "x"), ProgramEnd);
  EXPECT_THROW(FileRead(0, 1), ProgramEnd);
  int none = 0;
  EXPECT_EQ(FileClose(none), 0);
}

// Every file operation of a save in turn fails once: the save either ends the
// program with a clear line or leaves the complete file, never something between.
TEST_F(FileOpenTest, FaultLoopOverASave) {
  ConsoleEnterFullScreen();
  int n = 1;
  for (;; ++n) {
    ResetFiles();
    for (SaveSlot& s : SaveSlots) s = SaveSlot{};
    WriteHostFile(dir + "/MAILBASE/AREABASE.VLK", "old contents");
    Files.faultCountdown = n;
    Files.faultCode = kErrPermission;  // the open's conflict is retried at once
    std::string ended;
    try {
      int h = FileOpen(kKindAreabase, kTypeVlk, kMethodCreate);
      FileWrite(h, "payload");
      FileFlush(h);
      FileClose(h);
    } catch (const ProgramEnd& end) {
      ended = end.message;
    }
    if (!Files.faultHit) break;
    ResetFiles();  // closed as the program's end closes them (Windows reads no held file)
    std::string contents = ReadHostFile(dir + "/MAILBASE/AREABASE.VLK");
    if (ended.empty()) {
      EXPECT_EQ(contents, "payload") << "fault " << n;
    } else {
      EXPECT_EQ(ended.rfind("FEHLER: Schreibfehler in ", 0), 0u) << "fault " << n << ": " << ended;
    }
    for (const SaveSlot& s : SaveSlots) EXPECT_EQ(s.top, 0) << "fault " << n;
  }
  EXPECT_EQ(n, 4);  // open (then its retry), write, flush, and a run without fault
  EXPECT_EQ(ReadHostFile(dir + "/MAILBASE/AREABASE.VLK"), "payload");
}

// --- refusals: what no retry cures ------------------------------------------------

// The screen and what it showed while an open waited for keys.
struct Seen {
  bool conflict = false;     // the conflict dialog was up at some wait
  int refusals = 0;          // waits with the refusal window up
  ScreenSnapshot refusal{};  // the last of them
};
Seen SeenSince(size_t first) {
  Seen seen;
  for (size_t i = first; i < Console.snapshots.size(); ++i) {
    const ScreenSnapshot& shot = Console.snapshots[i];
    if (FindInShot(shot, "Zugriffskonflikt").first > 0) seen.conflict = true;
    if (FindInShot(shot, "Dateifehler").first > 0) {
      ++seen.refusals;
      seen.refusal = shot;
    }
  }
  return seen;
}

// The text lines of the refusal window, from the line below its title.
std::vector<std::string> RefusalLines(const ScreenSnapshot& shot) {
  auto [row, col] = FindInShot(shot, "Datei : ");
  std::vector<std::string> lines;
  if (row == 0) return lines;
  for (int r = row - 1; r <= row + 6; ++r) {
    std::string text = SnapText(shot, r, col, shot.cols - col + 1);
    text = text.substr(0, text.find('\xBA'));  // up to the frame
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

// An open that meets anything but another program's lock says so once, in
// one window that names the file and the reason, takes one key, restores the
// screen and returns kFileRefused, without creating or writing anything. The
// lock alone leads into the conflict dialog, whose retries go on once it is
// freed.
TEST_F(FileOpenTest, OpenFailuresByCause) {
  auto mailbase = [&] { return dir + "/MAILBASE"; };
  struct Case {
    std::string what;
    std::function<bool()> setup;  // false: the host cannot make this fixture
    int method;
    std::string reason;  // "" : the conflict dialog, then the file opens
    std::string code = " 75 'Path/File access error'";
    bool ordinaryUser = false;
  };
  auto directory = [&] {
    std::filesystem::create_directories(Areabase());
    return true;
  };
  auto link = [&] {
    WriteHostFile(dir + "/elsewhere.dbf", "target");
    return MakeHostSymlink(dir + "/elsewhere.dbf", Areabase());
  };
  auto dangling = [&] { return MakeHostSymlink(dir + "/nowhere.dbf", Areabase()); };
  auto readOnlyDirectory = [&] {
#ifdef _WIN32
    return false;  // Windows lets a read-only directory take new files
#else
    return chmod(mailbase().c_str(), 0555) == 0;
#endif
  };
  auto unreadable = [&] {
    WriteHostFile(Areabase(), "table");
#ifdef _WIN32
    return false;
#else
    return chmod(Areabase().c_str(), 0200) == 0;
#endif
  };
  // Windows: the read-only attribute. Where the host lets this process write
  // all the same (root under Wine), the case cannot be shown.
  auto readOnlyFile = [&] {
    WriteHostFile(Areabase(), "table");
    namespace fs = std::filesystem;
    fs::permissions(Areabase(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    AsOrdinaryUser ordinary;
    return !ordinary.active || !std::ofstream(Areabase(), std::ios::app | std::ios::binary);
  };
  int held = 0;
  auto lockedByAnother = [&] {
    WriteHostFile(Areabase(), "table");
    held = HoldHostFile(Areabase(), true);
    return held > 0;
  };
  auto deviceError = [&] {
    WriteHostFile(Areabase(), "table");
    Files.faultCountdown = 1;
    Files.faultCode = kErrDeviceIo;
    return true;
  };
  const std::string writeLead = "Die Datei kann nicht beschrieben werden.";
  Case cases[] = {
      {"directory", directory, kMethodRead, "ist ein Verzeichnis"},
      {"directory", directory, kMethodCreate, "ist ein Verzeichnis"},
      {"directory", directory, kMethodUpdate, "ist ein Verzeichnis"},
      {"directory", directory, kMethodAppend, "ist ein Verzeichnis"},
      {"link", link, kMethodCreate, "ist ein symbolischer Verweis"},
      {"link", link, kMethodUpdate, "ist ein symbolischer Verweis"},
      {"link", link, kMethodAppend, "ist ein symbolischer Verweis"},
      {"dangling link", dangling, kMethodCreate, "ist ein symbolischer Verweis"},
      {"dangling link", dangling, kMethodUpdate, "ist ein symbolischer Verweis"},
      {"dangling link", dangling, kMethodAppend, "ist ein symbolischer Verweis"},
      {"read-only directory", readOnlyDirectory, kMethodCreate, "kein Schreibrecht",
       " 75 'Path/File access error'", true},
      {"read-only directory", readOnlyDirectory, kMethodUpdate, "kein Schreibrecht",
       " 75 'Path/File access error'", true},
      {"read-only directory", readOnlyDirectory, kMethodAppend, "kein Schreibrecht",
       " 75 'Path/File access error'", true},
      {"unreadable file", unreadable, kMethodRead, "kein Leserecht", " 75 'Path/File access error'",
       true},
      {"read-only file", readOnlyFile, kMethodCreate, "kein Schreibrecht",
       " 75 'Path/File access error'", true},
      {"read-only file", readOnlyFile, kMethodUpdate, "kein Schreibrecht",
       " 75 'Path/File access error'", true},
      {"read-only file", readOnlyFile, kMethodAppend, "kein Schreibrecht",
       " 75 'Path/File access error'", true},
      {"device error", deviceError, kMethodUpdate, "Ein-/Ausgabefehler", " 57 'Device I/O error'"},
      {"locked by another program", lockedByAnother, kMethodRead, ""},
      {"locked by another program", lockedByAnother, kMethodUpdate, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ", method " + std::to_string(c.method));
    SetUp();
    OnDriveT();
    ConsoleEnterFullScreen();
    if (!c.setup()) {
      std::cout << "not shown on this host: " << c.what << "\n";
      continue;
    }
    const std::vector<Cell> before = Console.cells;
    const size_t first = Console.snapshots.size();
    int h = 0;
    if (c.reason.empty()) {
      Keyboard.waitHook = [&] {
        ConsoleSnapshot();
        ReleaseHostFile(held);
      };
      h = FileOpen(kKindAreabase, kTypeDbf, c.method);
      Keyboard.waitHook = nullptr;
      EXPECT_GT(h, 0);
      EXPECT_TRUE(SeenSince(first).conflict);
      EXPECT_EQ(SeenSince(first).refusals, 0);
      FileClose(h);
      continue;
    }
    KeyPush("x");
    {
      AsOrdinaryUser ordinary;
      if (c.ordinaryUser && !ordinary.active) {
        ADD_FAILURE() << "mode bits cannot be made to count here";
        continue;
      }
      h = FileOpen(kKindAreabase, kTypeDbf, c.method);
    }
#ifndef _WIN32
    chmod(mailbase().c_str(), 0755);
#endif
    EXPECT_EQ(h, kFileRefused);
    EXPECT_TRUE(Keyboard.queue.empty());
    Seen seen = SeenSince(first);
    EXPECT_FALSE(seen.conflict);
    ASSERT_EQ(seen.refusals, 1);
    const std::string lead = c.method == kMethodRead     ? "Die Datei kann nicht gelesen werden."
                             : c.method == kMethodCreate ? "Die Datei kann nicht erzeugt werden."
                                                         : writeLead;
    EXPECT_EQ(RefusalLines(seen.refusal),
              (std::vector<std::string>{"", "Datei : T:\\MAILBASE\\AREABASE.DBF",
                                        "Grund : " + c.reason, "        (Code:" + c.code + ")", "",
                                        lead, "", "Weiter mit beliebiger Taste ..."}));
    EXPECT_EQ(Console.cells, before);  // closed, the screen beneath restored
    for (const SaveSlot& slot : SaveSlots) EXPECT_EQ(slot.top, 0);
    // Nothing made or written, where the name is and where a link points.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(mailbase()))
      names.push_back(e.path().filename().string());
    EXPECT_LE(names.size(), 1u);
    if (c.what == "link") {
      EXPECT_EQ(ReadHostFile(dir + "/elsewhere.dbf"), "target");
    }
    if (c.what == "dangling link") {
      EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere.dbf"));
    }
    if (c.what == "read-only directory") {
      EXPECT_TRUE(names.empty());
    }
    if (c.what == "read-only file") {
      std::filesystem::permissions(Areabase(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
      EXPECT_EQ(ReadHostFile(Areabase()), "table");
    }
  }
}

// Reads follow a link; a link with nothing behind it is a missing file.
TEST_F(FileOpenTest, ReadsFollowSymbolicLinks) {
  WriteHostFile(dir + "/elsewhere.dbf", "target");
  if (!MakeHostSymlink(dir + "/elsewhere.dbf", Areabase()) ||
      !MakeHostSymlink(dir + "/nowhere.dbf", dir + "/MAILBASE/AKA-LIST.DBF")) {
    GTEST_SKIP() << "this host makes no symbolic links here";
  }
  int h = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(FileRead(h, 10), "target");
  FileClose(h);
  EXPECT_EQ(FileOpen(kKindAkaList, kTypeDbf, kMethodRead), -99);
}

// Before the full screen the refusal window is shown as plain lines, so that
// the user sees what the program waits for.
TEST_F(FileOpenTest, RefusalInThePlainPhaseIsPrinted) {
  OnDriveT();
  std::filesystem::create_directories(Areabase());
  KeyPush(" ");
  EXPECT_EQ(FileOpen(kKindAreabase, kTypeDbf, kMethodRead), kFileRefused);
  const std::string& out = Console.plainText;
  for (std::string line :
       {std::string("Dateifehler\n"), std::string("\nDatei : T:\\MAILBASE\\AREABASE.DBF\n"),
        std::string("\nGrund : ist ein Verzeichnis\n"),
        std::string("(Code: 75 'Path/File access error')\n"),
        std::string("\nWeiter mit beliebiger Taste ...\n")})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
  EXPECT_EQ(out.find("nicht gefunden"), std::string::npos);
}

// A path too long for the window shows its end, where the file's own name
// is, and the window stays on the screen (and goes again).
TEST_F(FileOpenTest, RefusalOfALongPathShowsItsEnd) {
  OnDriveT();
  ConsoleEnterFullScreen();
  const std::string deep = "\\POINTS\\FIDONET\\REGION24\\NET2410\\NODE208\\POINT7";
  Config.MessageBaseDir = "T:" + deep;
  std::filesystem::create_directories(dir +
                                      "/points/fidonet/region24/net2410/node208/point7/"
                                      "mailbase/areabase.dbf");
  const std::vector<Cell> before = Console.cells;
  KeyPush(" ");
  EXPECT_EQ(FileOpen(kKindAreabase, kTypeDbf, kMethodUpdate), kFileRefused);
  ASSERT_FALSE(Console.snapshots.empty());
  const ScreenSnapshot& shot = Console.snapshots.back();
  const std::string full = "T:" + deep + "\\MAILBASE\\AREABASE.DBF";
  ASSERT_GT(full.size(), 58u);
  auto [row, col] = FindInShot(shot, "Datei : ...");
  ASSERT_GT(row, 0);
  EXPECT_EQ(SnapText(shot, row, col + 8, 58), "..." + full.substr(full.size() - 55));
  // The frame: both sides on the screen.
  EXPECT_GE(col - 2, 1);
  EXPECT_EQ(ShotCell(shot, row, col - 2).ch, 0xB3);
  EXPECT_NE(SnapText(shot, row, col + 66, shot.cols - col - 65).find('\xBA'), std::string::npos);
  EXPECT_EQ(Console.cells, before);
}

// --- busy flags ------------------------------------------------------------------------

// A busy flag holds this process's id from its first moment. One in the way
// is judged: its process runs (and the flag is younger than 12 hours), or it
// names none yet and is younger than a minute: the conflict dialog with its
// retries; otherwise it is stale and replaced by ours at once, in one step,
// with a note of one short line. A flag that another Velko holds open is
// never judged.
TEST_F(FileOpenTest, BusyFlagsByOwnerAndAge) {
  const std::string own = std::to_string(ProcessId()) + "\r\n";
  IdleProcess running = StartIdleProcess();
  IdleProcess ended = StartIdleProcess();
  EndIdleProcess(ended);
  const std::string live = std::to_string(running.pid);
  const std::string dead = std::to_string(ended.pid);
  enum Outcome { Made, Conflict, MadeAfterConflict };
  struct Case {
    std::string what;
    std::string contents;  // "-": no flag there
    int64_t age;
    Outcome outcome;
    std::string note;
    bool heldByAnother = false;
  } cases[] = {
      {"no flag", "-", 0, Made, ""},
      {"live process", live + "\r\n", 0, Conflict, ""},
      {"live process, without line end", live, 600, Conflict, ""},
      {"ended process", dead + "\r\n", 0, Made,
       "00f00005.bsy entfernt: Prozess " + dead + " beendet"},
      {"seven-digit process id", "4194303\n", 0, Made,
       "00f00005.bsy entfernt: Prozess 4194303 beendet"},
      {"this process's id, left by an earlier one", own, 0, Made,
       "00f00005.bsy entfernt: Prozess " + std::to_string(ProcessId()) + " beendet"},
      {"live process, 13 hours old", live + "\r\n", 13 * 3600, Made,
       "00f00005.bsy entfernt: älter als 12 Stunden"_cp},
      {"empty, 2 minutes old", "", 120, Made, "00f00005.bsy entfernt: ohne PID, über 1 Minute"_cp},
      {"no id on its first line, 2 minutes old", "busy\r\n4711\r\n", 120, Made,
       "00f00005.bsy entfernt: ohne PID, über 1 Minute"_cp},
      {"empty and fresh, then a minute old", "", 0, MadeAfterConflict,
       "00f00005.bsy entfernt: ohne PID, über 1 Minute"_cp},
      {"held open by another Velko, naming an ended process", dead + "\r\n", 0, Conflict, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OnDriveT();
    Config.MailerType = 2;  // a BinkleyTerm outbound: names in lower case
    ConsoleEnterFullScreen();
    const std::string flagDos = "T:\\MAILBASE\\OUTGOING\\00F00005.BSY";
    const std::string flagHost = dir + "/MAILBASE/outgoing/00f00005.bsy";
    int other = 0;
    if (c.heldByAnother) {
      GeneratePath(flagDos, OutboundExactFrom(flagDos));
      ASSERT_EQ(CreateFlagFile(flagDos, c.contents, other, OutboundExactFrom(flagDos)), 0);
    } else if (c.contents != "-") {
      WriteHostFile(flagHost, c.contents);
      if (c.age > 0) SetHostFileAge(flagHost, c.age);
    }
    const size_t first = Console.snapshots.size();
    std::string note = "not set";
    int waits = 0;
    if (c.outcome == Conflict) {
      KeyPush("x");  // breaks off the retries
      KeyPush(" ");  // the notice
    }
    // A stale flag is taken over in one step: at no file operation on the
    // way does its name stand empty (a mailer would take the packet then).
    int gaps = 0;
    Files.operationHook = [&] {
      ConsoleSnapshot();
      if (c.contents != "-" && !std::filesystem::exists(flagHost)) ++gaps;
    };
    Keyboard.waitHook = [&] {
      // The flag stays as it was while the dialog retries; this one ages.
      if (++waits == 2 && c.outcome == MadeAfterConflict) SetHostFileAge(flagHost, 61);
    };
    int h = FileCreateFlag(flagDos, note);
    Keyboard.waitHook = nullptr;
    Files.operationHook = nullptr;
    const Seen seen = SeenSince(first);
    EXPECT_EQ(seen.refusals, 0);
    EXPECT_EQ(note, c.note);
#ifndef _WIN32
    EXPECT_EQ(gaps, 0) << "the flag's name stood without a flag";
#endif
    if (c.outcome == Conflict) {
      EXPECT_EQ(h, -1);
      EXPECT_TRUE(seen.conflict);
      EXPECT_EQ(note, "");
      if (other > 0) CloseHandle(other);
      EXPECT_EQ(ReadHostFile(flagHost), c.contents);
      continue;
    }
    ASSERT_GT(h, 0);
    EXPECT_EQ(seen.conflict, c.outcome == MadeAfterConflict);
    EXPECT_EQ(HandlePath(h), flagDos);
#ifndef _WIN32
    EXPECT_EQ(ReadHostFile(flagHost), own);  // at once, while held
#endif
    FileClose(h);
    EXPECT_EQ(ReadHostFile(flagHost), own);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/MAILBASE/outgoing"))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"00f00005.bsy"});
  }
  EndIdleProcess(running);
}

// The notes fit the line of the export window that shows them: 46 columns for
// an outbound flag of 8.3 and a process id of up to seven digits.
TEST_F(FileOpenTest, StaleFlagNotesFitTheirLine) {
  Config.MailerType = 2;
  const std::string flagDos = dir + "\\MAILBASE\\OUTGOING\\00F00005.BSY";
  const std::string flagHost = dir + "/MAILBASE/outgoing/00f00005.bsy";
  IdleProcess running = StartIdleProcess();
  struct Case {
    std::string contents;
    int64_t age;
  } cases[] = {{"4194303\r\n", 0}, {std::to_string(running.pid) + "\r\n", 13 * 3600}, {"", 120}};
  for (const Case& c : cases) {
    WriteHostFile(flagHost, c.contents);
    SetHostFileAge(flagHost, c.age);
    std::string note;
    int h = FileCreateFlag(flagDos, note);
    ASSERT_GT(h, 0);
    FileClose(h);
    std::filesystem::remove(flagHost);
    EXPECT_FALSE(note.empty()) << c.contents;
    EXPECT_LE(note.size(), 46u) << note;  // code page 437: one byte, one column
  }
  EndIdleProcess(running);
}

// A flag that cannot be made for anything but another program's flag is one
// refusal window, naming the flag, and kFileRefused.
TEST_F(FileOpenTest, FlagRefusalsNameTheFlag) {
  struct Case {
    std::string what, reason;
  } cases[] = {{"directory", "ist ein Verzeichnis"}, {"link", "ist ein symbolischer Verweis"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OnDriveT();
    Config.MailerType = 2;
    ConsoleEnterFullScreen();
    const std::string flagDos = "T:\\MAILBASE\\OUTGOING\\00F00005.BSY";
    const std::string flagHost = dir + "/MAILBASE/outgoing/00f00005.bsy";
    std::filesystem::create_directories(dir + "/MAILBASE/outgoing");
    WriteHostFile(dir + "/elsewhere", "target");
    if (c.what == "directory") {
      std::filesystem::create_directories(flagHost);
    } else if (!MakeHostSymlink(dir + "/elsewhere", flagHost)) {
      std::cout << "this host makes no symbolic links here\n";
      continue;
    }
    const size_t first = Console.snapshots.size();
    KeyPush(" ");
    std::string note = "not set";
    Files.operationHook = [] { ConsoleSnapshot(); };
    EXPECT_EQ(FileCreateFlag(flagDos, note), kFileRefused);
    Files.operationHook = nullptr;
    EXPECT_EQ(note, "");
    EXPECT_TRUE(Keyboard.queue.empty());
    const Seen seen = SeenSince(first);
    EXPECT_FALSE(seen.conflict);
    ASSERT_EQ(seen.refusals, 1);
    std::vector<std::string> lines = RefusalLines(seen.refusal);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Datei : " + flagDos);
    EXPECT_EQ(lines[2], "Grund : " + c.reason);
    EXPECT_EQ(lines[5], "Die Sperrdatei kann nicht angelegt werden.");
    EXPECT_EQ(ReadHostFile(dir + "/elsewhere"), "target");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/MAILBASE/outgoing"))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"00f00005.bsy"});
  }
}

}  // namespace
