// The real binary in a real terminal: start-up lines and fatal ends.
#include <gtest/gtest.h>

#include "e2e/tmux.h"
#include "kit/companion.h"

namespace {
// One start that must fail. There is no exit code field because the loop expects 1 from every row
// of the table.
struct Case {
  const char* name;
  const char* args;
  // Size of the terminal the program starts in. The "24 rows" case is one row short of the 25 that
  // its expected message names as the minimum.
  int cols, rows;
  // Each entry is searched for as a substring, so it may be part of a row, and the order of the
  // entries is not checked.
  std::vector<std::string> lines;  // must all be on the screen
};
}  // namespace

TEST(StartupE2E, FatalStartLinesAndExitCodes) {
  const Case cases[] = {
      {"unknown switch",
       "/Foo",
       80,
       25,
       {"Velko v0.07", "FEHLER: Unbekannter Kommandozeilen-Parameter"}},
      {"both switches",
       "/NewConfig /ReadQuorixData",
       80,
       25,
       {"FEHLER: Unbekannter Kommandozeilen-Parameter"}},
      {"40 columns", "", 40, 25, {"Festgestellte Anzeigenbreite: 40"}},
      {"24 rows",
       "",
       80,
       24,
       {"FEHLER: Anzeigemodi unter 25 Zeilen werden nicht unterstützt.",
        "Festgestellte Zeilenanzahl: 24"}},
      {"no configuration",
       "",
       80,
       25,
       {"INIT: Betrieb im Modus 80 x 25 .", "Suche: .\\CONFIG.VLK, .\\BOSSNODE.KEY",
        "Suche: C:\\QUORIX\\CONFIG.VLK, C:\\QUORIX\\BOSSNODE.KEY",
        "Suche: E:\\QUORIX\\CONFIG.VLK, E:\\QUORIX\\BOSSNODE.KEY",
        "FEHLER: Keine Konfigurations-Datei gefunden.",
        "Bitte zuerst Quorix! installieren, und danach Velko! erneut starten."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bare temporary directory instead of a demo point, because the last case expects the search
    // for CONFIG.VLK to find nothing.
    std::string dir = MakeTempDir("e2e-start");
    TmuxSession s = StartTmux(dir, VelkoCommand(c.args), c.cols, c.rows);
    std::string screen;
    // Yields the exit code and fills the screen text before StopTmux ends the session; the checks
    // below need only these two.
    int code = WaitExit(s, &screen);
    StopTmux(s);
    EXPECT_EQ(code, 1) << screen;
    for (const std::string& line : c.lines)
      EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  }
}

// Help and version end with 0; a terminal type that terminfo does not know,
// or none at all, ends with a line that names it instead of curses' own.
TEST(StartupE2E, HelpVersionAndTerminalType) {
  const struct {
    const char* name;
    // The whole shell command, not just the arguments, since two cases must change TERM in front
    // of the program: one sets an unknown type, the other removes the variable with env -u.
    std::string command;
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {"help", VelkoCommand("--help"), 0, {"Aufruf: velko", "/NewConfig", "VELKO_DRIVE_X"}},
      {"short help", VelkoCommand("-h"), 0, {"Aufruf: velko"}},
      {"version", VelkoCommand("--version"), 0, {"Velko v0.07"}},
      {"unknown switch",
       VelkoCommand("/Foo"),
       1,
       {"FEHLER: Unbekannter Kommandozeilen-Parameter",
        "Erlaubt sind /NewConfig und /ReadQuorixData"}},
      {"unknown terminal",
       "TERM=velko-unbekannt " + VelkoCommand(),
       1,
       {"FEHLER: Der Terminaltyp \"velko-unbekannt\" ist unbekannt"}},
      {"no terminal type",
       "env -u TERM " + VelkoCommand(),
       1,
       {"FEHLER: Der Terminaltyp ist nicht gesetzt"}},
  };
  // All cases share this one demo point, so a failure to make it ends the test before any terminal
  // starts.
  const std::string demo = MakeDemoPoint("e2e-start-term");
  ASSERT_FALSE(demo.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession s = StartTmux(demo, c.command, 80, 25);
    std::string screen;
    int code = WaitExit(s, &screen);
    StopTmux(s);
    EXPECT_EQ(code, c.code) << screen;
    for (const std::string& line : c.lines)
      EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
    // The message ncurses' initscr prints before it exits by itself when it cannot set up the
    // terminal. Exit code 1 alone would not tell that end from Velko's own.
    EXPECT_EQ(screen.find("Error opening terminal"), std::string::npos) << screen;
  }
}
