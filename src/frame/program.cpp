#include "frame/program.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"

void ResetProcessState() {
  ResetConsole();
  ResetKeyboard();
  ResetClock();
}

void RunProgram(const std::vector<std::string>& args) {
  (void)args;
  ConsoleStart(DisplayKind::Terminal);
  ClockUseSystem();
}
