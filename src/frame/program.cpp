#include "frame/program.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "storage/areabase.h"

void ResetProcessState() {
  ResetConsole();
  ResetKeyboard();
  ResetClock();
  ResetAreabase();
}

void RunProgram(const std::vector<std::string>& args) {
  ConsoleStart(DisplayKind::Terminal);
  ClockUseSystem();
  VelkoMain(args);
}
