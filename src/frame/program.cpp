#include "frame/program.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "ui/input.h"
#include "ui/windows.h"
#include "storage/areabase.h"

void ResetProcessState() {
  ResetConsole();
  ResetKeyboard();
  ResetClock();
  ResetWindows();
  ResetInput();
  ResetAreabase();
}

void RunProgram(const std::vector<std::string>& args) {
  ConsoleStart(DisplayKind::Terminal);
  ClockUseSystem();
  VelkoMain(args);
}
