#include "frame/program.h"

#include "config/addresses.h"
#include "config/areaedit.h"
#include "config/config.h"
#include "config/forms.h"
#include "config/lists.h"
#include "export/export.h"
#include "export/packet.h"
#include "export/poll.h"
#include "export/routing.h"
#include "fido/fido.h"
#include "frame/menu.h"
#include "frame/progress.h"
#include "frame/users.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "reader/controllines.h"
#include "reader/msgbase.h"
#include "reader/reader.h"
#include "reader/search.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"
#include "storage/session.h"
#include "ui/input.h"
#include "ui/windows.h"

void InstallHooks() {
  // Storage reads the mail-base directory and the mailer type where the
  // configuration keeps them, and finds an area's AKA through the AKA list.
  StorageSettings.messageBaseDir = &Config.MessageBaseDir;
  StorageSettings.mailerType = &Config.MailerType;
  StorageSettings.akaOfAddress = AkaOfAreaAddress;
  // The file layer names and heads packets through the packet writer.
  PacketNameHook = PacketName;
  PacketHeaderHook = PreparePacket;
  // The area base reads an area's header through the message base's open memo file.
  AreaMemoHandleHook = OpenMemoHandle;
  // A long build of the area cache shows its progress in the program's window.
  AreaBuildProgressDrawing = {OpenAreaSortProgress, ShowAreaSortProgress, CloseAreaSortProgress};
  // The address field of the forms reaches the link and AKA lists.
  AddressHooks = {AddressFieldText, AddressFieldLookUp, AddressFieldChoose, AddressFieldNewAka};
  // The title screen shows the user line.
  UserLineHook = ShowUserLine;
  // The one-second tick draws the status clock; it runs only once the
  // start-up has enabled it, so that a test sees the clock only where it
  // enables the tick itself.
  Clock.tickHandler = ShowClock;
}

void ResetProcessState() {
  // Every reset puts its own record back and nothing else, so their order is
  // free; the hooks are installed once all are done.
  // The machine: screen, keyboard, clock, open files.
  ResetConsole();
  ResetKeyboard();
  ResetClock();
  ResetFiles();
  ResetFileOpen();
  // The screen's windows, saved regions and input modes.
  ResetWindows();
  ResetInput();
  ResetText();
  ResetMenu();
  // The loaded configuration and the installation's tables.
  ResetConfig();
  ResetAreabase();
  ResetRouting();
  // The session: who is logged in, the area and message the reader stands on.
  ResetSession();
  ResetUsers();
  ResetMsgBase();
  ResetReader();
  ResetControlLines();
  ResetSearch();
  // The work in hand: editors and forms, the export and its packets, the
  // message-identification serial.
  ResetForms();
  ResetLists();
  ResetAreaEdit();
  ResetExport();
  ResetPoll();
  ResetPacket();
  ResetFido();
  InstallHooks();
}

void RunProgram(const std::vector<std::string>& args) {
  // The same fresh state the tests start from, with the hooks installed.
  ResetProcessState();
  // The program draws the part of a region that lies on the screen; only
  // the tests stop at such a region.
  RegionCheck.strict = false;
  ConsoleStart(DisplayKind::Terminal);
  ClockUseSystem();
  VelkoMain(args);
}
