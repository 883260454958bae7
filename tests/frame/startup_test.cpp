/*
 * Checks the start of the program piece by piece, from switches and screen size to the search for
 * the home directory, then the rules for menu choices, and finally whole runs through VelkoMain.
 * EndOf runs a step and hands back how it ended: code -1 if it returned, otherwise the exit code
 * and message. The steps leave their results in globals and in the console text, so
 * ResetProcessState has to come before each new case.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/config.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "storage/fileopen.h"
#include "ui/windows.h"

namespace {
// Runs f and returns the program end it caused (code -1: it returned).
}  // namespace

TEST(CommandLine, SwitchesAndRefusals) {
  // At most one switch is accepted, so two valid ones together are refused. Case and leading
  // blanks are ignored, but a trailing blank or a shortened name is an error. Help and version end
  // the program too, with code 0.
  struct {
    std::vector<std::string> args;
    int code;  // -1 accepted
    bool newConfig, readCompanion;
  } cases[] = {
      {{}, -1, false, false},
      {{"/NewConfig"}, -1, true, false},
      {{"/newconfig"}, -1, true, false},
      {{"  /NEWCONFIG"}, -1, true, false},
      {{"/ReadQuorixData"}, -1, false, true},
      {{"/readquorixDATA"}, -1, false, true},
      {{"/NewConfig", "/ReadQuorixData"}, 1, false, false},
      {{"/NewConfig "}, 1, false, false},
      {{"/New"}, 1, false, false},
      {{"NewConfig"}, 1, false, false},
      {{"--help"}, 0, false, false},
      {{"-h"}, 0, false, false},
      {{"/?"}, 0, false, false},
      {{"--version"}, 0, false, false},
      {{"--versions"}, 1, false, false},
  };
  for (const auto& c : cases) {
    ResetProcessState();
    ProgramEnd end = EndOf([&] { ParseCommandLine(c.args); });
    // The empty argument list has no first element to name in the failure text.
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(end.code, c.code) << shown;
    if (c.code == 1) {
      EXPECT_EQ(end.message,
                "FEHLER: Unbekannter Kommandozeilen-Parameter\n"
                "Erlaubt sind /NewConfig und /ReadQuorixData (Hilfe: velko --help).");
    }
    // The help names both switches, the home search and the drive variables.
    if (c.code == 0 && shown != "--version") {
      for (const char* part : {"/NewConfig", "/ReadQuorixData", "C:\\QUORIX\\", "VELKO_DRIVE_X"})
        EXPECT_NE(end.message.find(part), std::string::npos) << shown << ": " << part;
    }
    // Checked for the refused and help cases as well: none of them may leave a switch set.
    EXPECT_EQ(NewConfigRequested, c.newConfig) << shown;
    EXPECT_EQ(ReadCompanionRequested, c.readCompanion) << shown;
  }
}

TEST(ConsoleMeasurement, SizesAndErrors) {
  // The limits themselves, 80 columns and 25 rows, are accepted; 79 and 24 are the first refused
  // values.
  struct {
    int rows, cols;
    int code;
    std::string message;
  } cases[] = {
      {25, 80, -1, ""},
      {50, 132, -1, ""},
      {25, 40, 1,
       "FEHLER: Anzeigemodi unter 80 Zeichen Breite werden nicht unterstützt.\n"
       "Festgestellte Anzeigenbreite: 40 "_cp.data()},
      {25, 79, 1,
       "FEHLER: Anzeigemodi unter 80 Zeichen Breite werden nicht unterstützt.\n"
       "Festgestellte Anzeigenbreite: 79 "_cp.data()},
      {24, 80, 1,
       "FEHLER: Anzeigemodi unter 25 Zeilen werden nicht unterstützt.\n"
       "Festgestellte Zeilenanzahl: 24 "_cp.data()},
  };
  for (const auto& c : cases) {
    ResetProcessState();
    ConsoleStart(DisplayKind::Headless, c.rows, c.cols);
    // A position away from the top left corner, so that a measurement which moves the cursor and
    // does not put it back is noticed.
    ConsoleLocate(3, 7);
    ProgramEnd end = EndOf([] { MeasureConsole(); });
    EXPECT_EQ(end.code, c.code) << c.cols << "x" << c.rows;
    if (c.code == -1) {
      EXPECT_EQ(ScreenCols, c.cols);
      EXPECT_EQ(ScreenRows, c.rows);
      EXPECT_EQ(Console.cursorRow, 3);  // the cursor is put back
      EXPECT_EQ(Console.cursorCol, 7);
    } else {
      EXPECT_EQ(end.message, c.message);
    }
  }
}

TEST(HomeDirectory, SearchLinesAndDriveMapping) {
  ResetProcessState();
  std::string cur = MakeTempDir("home-cur");
  std::string d = MakeTempDir("home-d");
  ChangeDir(cur);
  UnsetEnvVar("VELKO_DRIVE_C");
  UnsetEnvVar("VELKO_DRIVE_E");
  SetEnvVar("VELKO_DRIVE_D", d);

  // Only BOSSNODE.KEY in the current directory.
  WriteHostFile(cur + "/BOSSNODE.KEY", "x");
  FindHomeDirectory();
  EXPECT_EQ(Console.plainText, "Suche: .\\CONFIG.VLK, .\\BOSSNODE.KEY gefunden.\n");
  // A find in the current directory leaves the home directory empty, so file names are used
  // without a prefix.
  EXPECT_EQ(HomeDir, "");

  // Nothing here, both files in D:\QUORIX\: C's line comes first, CONFIG.VLK wins.
  ResetProcessState();
  // With this file left in place, the search would end on its first line again and never reach the
  // drives.
  std::remove((cur + "/BOSSNODE.KEY").c_str());
  WriteHostFile(d + "/QUORIX/CONFIG.VLK", "x");
  WriteHostFile(d + "/QUORIX/BOSSNODE.KEY", "x");
  FindHomeDirectory();
  // Drive C gets its line although it is not mapped. The search stops at the first file found, so
  // the key file beside CONFIG.VLK is not mentioned.
  EXPECT_EQ(Console.plainText,
            "Suche: .\\CONFIG.VLK, .\\BOSSNODE.KEY\n"
            "Suche: C:\\QUORIX\\CONFIG.VLK, C:\\QUORIX\\BOSSNODE.KEY\n"
            "Suche: D:\\QUORIX\\CONFIG.VLK gefunden.\n");
  EXPECT_EQ(HomeDir, "D:\\QUORIX\\");

  // Nothing anywhere.
  ResetProcessState();
  UnsetEnvVar("VELKO_DRIVE_D");
  // E is the last drive tried; the error follows directly after its line.
  ProgramEnd end = EndOf([] { FindHomeDirectory(); });
  EXPECT_EQ(end.code, 1);
  EXPECT_NE(Console.plainText.find("Suche: E:\\QUORIX\\CONFIG.VLK, E:\\QUORIX\\BOSSNODE.KEY\n"
                                   "FEHLER: Keine Konfigurations-Datei gefunden.\n"
                                   "Bitte zuerst Quorix! installieren, und danach Velko! erneut "
                                   "starten.\n"),
            std::string::npos)
      << Console.plainText;
}

TEST(MainLoop, AccessRuleWhileNobodyIsLoggedIn) {
  ResetProcessState();
  CurrentUser = 0;
  // In the menu, 0 is Ende, 2 the login, and 27 to 29 are Nodelist Browser, Area-Statistik and DOS
  // Shell. These work without a user, whereas Mail, number 3, does not.
  for (int choice : {0, 1, 2, 27, 28, 29, 94}) EXPECT_TRUE(ChoiceAllowed(choice)) << choice;
  for (int choice : {3, 22, 32, 33, 41, 91, 101}) EXPECT_FALSE(ChoiceAllowed(choice)) << choice;
  CurrentUser = 1;
  for (int choice : {3, 22, 41, 91}) EXPECT_TRUE(ChoiceAllowed(choice)) << choice;
}

TEST(MainLoop, RefusedAndUnsupportedNotices) {
  // Choice 27 is allowed without a login, so it passes the access rule and gets the other notice.
  // The expected text stops before the umlaut, so it needs no CP437 conversion.
  struct {
    int user, choice;
    const char* text;
  } cases[] = {
      {0, 3, "Ohne Benutzerkennung"},
      {0, 27, "Diese Funktion wird von Velko! noch nicht unterst"},
      {1, 43, "Diese Funktion wird von Velko! noch nicht unterst"},
  };
  for (const auto& c : cases) {
    ResetProcessState();
    ConsoleEnterFullScreen();
    PaintDesktop();
    std::vector<Cell> before = Console.cells;
    CurrentUser = c.user;
    // Answers the wait of the notice, and the snapshot taken at that wait is the one that shows
    // it.
    KeyPush("x");
    EXPECT_TRUE(DispatchChoice(c.choice));
    ASSERT_FALSE(Console.snapshots.empty());
    const ScreenSnapshot& shot = Console.snapshots.back();
    // Joins the cells row by row, so the notice is found wherever it stands, as long as the text
    // is not split over two rows.
    std::string all;
    for (const Cell& cell : shot.cells) all += static_cast<char>(cell.ch);
    EXPECT_NE(all.find(c.text), std::string::npos) << c.choice;
    EXPECT_EQ(Console.cells, before) << "the screen beneath comes back";
  }
}

namespace {
// A companion installation in a fresh current directory, configured with /NewConfig.
KitInstallation ConfiguredPoint(bool withAreabase) {
  ResetProcessState();
  KitInstallation kit;
  kit.homeDir = MakeTempDir("startup-point");
  kit.writeAreabase = withAreabase;
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  // Runs the real configuration in the new directory, so it must come after the files are written
  // and the directory is changed. It ends the program with code 0.
  ProgramEnd made = EndOf([] { VelkoMain({"/NewConfig"}); });
  EXPECT_EQ(made.code, 0) << made.message;
  // Clears what that run left in memory and on the console; the files and the current directory
  // stay for the start under test.
  ResetProcessState();
  return kit;
}
}  // namespace

TEST(StartUp, WholeRunFromBannerToClosingLine) {
  ConfiguredPoint(true);
  KeyPush("\x1b");  // Esc on the bar: the end question
  KeyPush("j");
  ProgramEnd end = EndOf([] { VelkoMain({}); });
  EXPECT_EQ(end.code, -1) << end.message;  // returned: a normal end
  // Compares only the text before the first "Lese", so the reading messages after it can change
  // freely.
  EXPECT_EQ(Console.plainText.substr(0, Console.plainText.find("Lese")),
            "Velko v0.07\n"
            "INIT: Betrieb im Modus 80 x 25 .\n"
            "Suche: .\\CONFIG.VLK gefunden.\n");
  EXPECT_EQ(CurrentUser, 1);  // the only user, logged in at start-up
  EXPECT_NE(Console.plainText.find("******* Velko! v0.07 beendet. ****\n\n\n"), std::string::npos)
      << Console.plainText;
  EXPECT_EQ(ScreenRow(5).substr(0, 34), "******* Velko! v0.07 beendet. ****");
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));  // the screen was cleared first
}

TEST(StartUp, MissingAreaTableEndsTheStart) {
  ConfiguredPoint(false);
  // The configuration exists, so the start gets past the search and fails only at the area table.
  // The file name is in the console text, the reason in the end message.
  ProgramEnd end = EndOf([] { VelkoMain({}); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: AreaBase konnte nicht geöffnet werden."_cp);
  EXPECT_NE(Console.plainText.find("INFO: Datei nicht gefunden (.\\MAILBASE\\AREABASE.DBF)"),
            std::string::npos)
      << Console.plainText;
}
