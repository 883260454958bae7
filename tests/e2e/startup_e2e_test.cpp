// The real binary in a real terminal: start-up lines and fatal ends.
#include <gtest/gtest.h>

#include "e2e/tmux.h"
#include "kit/companion.h"

namespace {
struct Case {
  const char* name;
  const char* args;
  int cols, rows;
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
    std::string dir = MakeTempDir("e2e-start");
    TmuxSession s = StartTmux(dir, VelkoCommand(c.args), c.cols, c.rows);
    std::string screen;
    int code = WaitExit(s, &screen);
    StopTmux(s);
    EXPECT_EQ(code, 1) << screen;
    for (const std::string& line : c.lines)
      EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  }
}
