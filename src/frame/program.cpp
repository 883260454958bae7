#include "frame/program.h"

#include "config/areaedit.h"
#include "config/config.h"
#include "config/forms.h"
#include "config/lists.h"
#include "export/export.h"
#include "export/packet.h"
#include "export/routing.h"
#include "fido/fido.h"
#include "frame/menu.h"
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
#include "ui/input.h"
#include "ui/windows.h"

void ResetProcessState() {
  ResetConsole();
  ResetKeyboard();
  ResetClock();
  ResetMenu();
  ResetFiles();
  ResetFileOpen();
  ResetPacket();  // after ResetFileOpen: it installs the packet hooks
  ResetWindows();
  ResetInput();
  ResetAreabase();
  ResetFido();  // before ResetConfig: the network editor may set the domain hook again
  ResetConfig();
  ResetForms();
  ResetLists();  // after ResetInput, ResetFido and ResetConfig: it sets their hooks
  ResetMsgBase();  // after ResetAreabase: it sets the memo handle hook
  ResetRouting();
  ResetExport();
  ResetText();
  ResetReader();
  ResetControlLines();
  ResetSearch();
  ResetAreaEdit();
  ResetUsers();  // after ResetWindows: it sets the title screen's user-line hook
}

void RunProgram(const std::vector<std::string>& args) {
  // The same fresh state the tests start from: this also installs the hooks
  // through which lower layers reach the packet writer, the user line and the
  // link and AKA lists.
  ResetProcessState();
  // The program draws the part of a region that lies on the screen; only
  // the tests stop at such a region.
  RegionCheck.strict = false;
  ConsoleStart(DisplayKind::Terminal);
  ClockUseSystem();
  VelkoMain(args);
}
