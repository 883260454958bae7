// Start-up: banner, command line, console measurement, home directory and the
// checks of configuration, user table and area table; then the main loop and
// the closing line.
#include <array>
#include <string>

#include "config/areaedit.h"
#include "config/companion.h"
#include "config/config.h"
#include "config/forms.h"
#include "config/lists.h"
#include "export/export.h"
#include "export/poll.h"
#include "frame/logview.h"
#include "frame/menu.h"
#include "frame/program.h"
#include "frame/statistics.h"
#include "frame/users.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "reader/reader.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {
void PrintLine(std::string_view text) {
  ConsolePrint(text);
  ConsoleNewLine();
}

// Finds the last position along one axis that the console accepts. The
// search starts at the first position, so a console smaller than the minimum
// reports its real size instead of the minimum it was probed from.
int MeasureAxis(bool columns) {
  int last = 0;
  for (int n = 1;; ++n) {
    bool accepted = columns ? ConsoleLocate(1, n) : ConsoleLocate(n, 1);
    if (!accepted) return last;
    last = n;
  }
}

}  // namespace

void MeasureConsole() {
  int row = Console.cursorRow, col = Console.cursorCol;
  bool wrap = Console.pendingWrap;
  auto putBack = [&] {
    ConsoleLocate(row, col);
    Console.pendingWrap = wrap;
  };
  ScreenCols = MeasureAxis(true);
  if (ScreenCols < 80) {
    putBack();
    EndProgram(1, {"FEHLER: Anzeigemodi unter 80 Zeichen Breite werden nicht unterstützt."_cp,
                   "Festgestellte Anzeigenbreite:" + NumberText(ScreenCols)});
  }
  ScreenRows = MeasureAxis(false);
  putBack();
  if (ScreenRows < 25) {
    EndProgram(1, {"FEHLER: Anzeigemodi unter 25 Zeilen werden nicht unterstützt."_cp,
                   "Festgestellte Zeilenanzahl:" + NumberText(ScreenRows)});
  }
}

namespace {
// The area table must open and match its layout. While it is open, the area
// cache is checked against it: a missing cache does not fit (the reader
// builds it), one that exists but cannot be opened ends the start.
void CheckAreaTable() {
  int handle = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
  if (handle < 1) Fatal("FEHLER: AreaBase konnte nicht geöffnet werden."_cp);
  AreabaseTable = AreabaseLayout();
  ValidateTable(handle, AreabaseTable);
  if (!PathExists(FilePath(kKindAreabase, kTypeVlk))) {
    AreaCacheValid = false;
  } else {
    int cache = FileOpen(kKindAreabase, kTypeVlk, kMethodRead);
    if (cache <= 0) Fatal("FEHLER: AREABASE.VLK kann nicht geöffnet werden."_cp);
    AreaCacheValid = CheckAreaCache(handle, cache);
    FileClose(cache);
  }
  FileClose(handle);
}

void ClosingLine() {
  SetColor(7);
  ConsoleClear();
  // The closing line belongs on the normal screen, where it stays visible.
  ConsoleLeaveFullScreen();
  ConsoleLocate(5, 1);
  PrintLine("******* Velko! v" + std::string(kVersion) + " beendet. ****");
  PrintLine("");
  PrintLine("");
}
}  // namespace

void ParseCommandLine(const std::vector<std::string>& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i];
  }
  text = UpperAscii(TrimLeft(text));
  if (text.empty()) return;
  if (text == "/NEWCONFIG")
    NewConfigRequested = true;
  else if (text == "/READQUORIXDATA")
    ReadCompanionRequested = true;
  else if (text == "--HELP" || text == "-H" || text == "/?")
    EndProgram(0,
               {"Aufruf: velko [/NewConfig | /ReadQuorixData | --help | --version]",
                "  ohne Schalter     startet Velko auf der Installation im Basisverzeichnis",
                "  /NewConfig        legt CONFIG.VLK neu an, übernimmt die Einstellungen"_cp,
                "                    des Point-Pakets und endet",
                "  /ReadQuorixData   erneuert CONFIG.VLK, übernimmt die Einstellungen des"_cp,
                "                    Point-Pakets und endet",
                "  --help, -h, /?    zeigt diese Hilfe; --version zeigt die Version",
                "Basisverzeichnis: das aktuelle Verzeichnis, sonst C:\\QUORIX\\, D:\\QUORIX\\ oder",
                "  E:\\QUORIX\\, das erste mit CONFIG.VLK oder BOSSNODE.KEY.",
                "Laufwerke: VELKO_DRIVE_X=/pfad ordnet dem Laufwerk X: ein Verzeichnis zu,",
                "  z. B. VELKO_DRIVE_C=/srv/fido: C:\\QUORIX\\ ist /srv/fido/QUORIX.",
                "  Ohne Variable ist X: unter Windows das Laufwerk selbst, unter Linux keines."});
  else if (text == "--VERSION")
    EndProgram(0, {});  // the banner line above says it
  else
    Fatal("FEHLER: Unbekannter Kommandozeilen-Parameter",
          "Erlaubt sind /NewConfig und /ReadQuorixData (Hilfe: velko --help).");
}

void FindHomeDirectory() {
  static const std::array<std::string_view, 4> kCandidates = {"", "C:\\QUORIX\\", "D:\\QUORIX\\",
                                                              "E:\\QUORIX\\"};
  for (size_t i = 0; i < kCandidates.size(); ++i) {
    std::string dir(kCandidates[i]);
    std::string shown = i == 0 ? ".\\" : dir;
    if (i > 0) ConsoleNewLine();
    ConsolePrint("Suche: " + shown + "CONFIG.VLK");
    bool found = PathExists(dir + "CONFIG.VLK");
    if (!found) {
      ConsolePrint(", " + shown + "BOSSNODE.KEY");
      found = PathExists(dir + "BOSSNODE.KEY");
    }
    if (found) {
      PrintLine(" gefunden.");
      HomeDir = dir;
      return;
    }
  }
  ConsoleNewLine();
  Fatal("FEHLER: Keine Konfigurations-Datei gefunden.",
        "Bitte zuerst Quorix! installieren, und danach Velko! erneut starten.");
}

void StartUp() {
  CurrentArea = 1;
  CurrentUser = -1;
  GetUserInfo();
  YesNoLabels = {" Ja ", "Nein"};
  InsertMode = true;
  // The status clock begins: the title screen starts its tick.
  TickEnable();
  MeasureConsole();
  PrintLine("INIT: Betrieb im Modus" + NumberText(ScreenCols) + "x" + NumberText(ScreenRows) + ".");
  SetCursor(0);
  FindHomeDirectory();
  LoadConfig();
  ValidateUserTable();
  CheckAreaTable();
}

bool ChoiceAllowed(int choice) {
  if (CurrentUser != 0) return true;
  switch (choice) {
    case 0:
    case 1:
    case 2:
    case 27:
    case 28:
    case 29:
    case 94:
      return true;
    default:
      return false;
  }
}

namespace {
void ActionQuit(bool& goOn) {
  goOn = !ConfirmQuit();
}
void ActionLogout(bool&) {
  LogoutUser();
}
void ActionLogin(bool&) {
  LoginUser();
  PaintDesktop();
  ShowUserLine();
}
void ActionRefused(bool&) {
  NoticeNoUser();
}
void ActionReadMail(bool&) {
  ReadMail();
}
void ActionLinks(bool&) {
  RunLinkMenu();
}
void ActionAkas(bool&) {
  RunAkaMenu();
}
void ActionNetworks(bool&) {
  RunNetworkMenu();
}
void ActionExport(bool&) {
  ExportMessages();
}
void ActionPoll(bool&) {
  PollMail();
}
void ActionEditAreas(bool&) {
  EditAreas();
}
// Finding one's way: the area statistics (28).
void ActionAreaStatistics(bool&) {
  ShowAreaStatistics();
}
// Finding one's way: the log viewer with the route of an address (50).
void ActionRoutingLog(bool&) {
  ShowRoutingLog();
}
void ActionNotSupported(bool&) {
  NoticeNotSupported();
}

void ActionPointForm(bool&) {
  EditPointData();
}
void ActionSystemForm(bool&) {
  EditSystemConfig();
}
void ActionRequestForm(bool&) {
  EditRequestConfig();
}
void ActionNodelistForm(bool&) {
  EditNodelistConfig();
}
void ActionEditorForm(bool&) {
  EditEditorConfig();
}

struct Dispatch {
  int choice;
  void (*action)(bool& goOn);
};
// The reader (3), export (41), area editor (22) and settings editors (32-37,
// 39, 40) join this table as they are built; until then those entries fall
// through to the "not supported" notice like every other number.
constexpr Dispatch kDispatch[] = {
    {-1, ActionRefused},        {0, ActionQuit},
    {1, ActionLogout},          {2, ActionLogin},
    {3, ActionReadMail},        {33, ActionPointForm},
    {34, ActionSystemForm},     {35, ActionRequestForm},
    {36, ActionNodelistForm},   {39, ActionEditorForm},
    {22, ActionEditAreas},      {41, ActionExport},
    {42, ActionPoll},           {32, ActionLinks},
    {37, ActionAkas},           {40, ActionNetworks},
    {28, ActionAreaStatistics}, {50, ActionRoutingLog},
};
}  // namespace

bool DispatchChoice(int choice) {
  if (!ChoiceAllowed(choice)) choice = -1;
  bool goOn = true;
  for (const Dispatch& d : kDispatch) {
    if (d.choice == choice) {
      d.action(goOn);
      return goOn;
    }
  }
  ActionNotSupported(goOn);
  return goOn;
}

void VelkoMain(const std::vector<std::string>& args) {
  PrintLine("Velko v" + std::string(kVersion));
  ParseCommandLine(args);
  StartUp();
  TitleScreen();
  LoginUser();
  ShowUserLine();
  while (DispatchChoice(MenuChoice())) {
  }
  ClosingLine();
}
