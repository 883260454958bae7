// Program entry: start-up, the main loop and the program end.
#pragma once

#include <string>
#include <vector>

// Runs Velko with the command-line arguments; returns after a confirmed end
// (closing line printed), or throws ProgramEnd.
void RunProgram(const std::vector<std::string>& args);

// Puts every module's process-wide state back to that of a fresh program
// (headless console and keyboard, set clock). Tests call it first.
void ResetProcessState();
