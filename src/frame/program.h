// Program entry: start-up, the main loop and the program end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Runs Velko in the terminal with the system clock: the program's entry.
void RunProgram(const std::vector<std::string>& args);
// Runs Velko on the console and clock as they are set (tests: headless):
// start-up, title screen, login, main loop, closing line. Returns after a
// confirmed end; every other end throws ProgramEnd.
void VelkoMain(const std::vector<std::string>& args);

// The start-up checks, from the command line to the area table.
void ParseCommandLine(const std::vector<std::string>& args);
void StartUp();
void MeasureConsole();
void FindHomeDirectory();
// One pass of the main loop's dispatch; false when the end was confirmed.
bool DispatchChoice(int choice);
// Whether the current user may use the menu entry.
bool ChoiceAllowed(int choice);

// Puts every module's process-wide state back to that of a fresh program
// (headless console and keyboard, set clock) and installs the hooks.
// Tests call it first.
void ResetProcessState();
// Connects the lower layers to the higher ones they reach through hooks and
// settings records.
void InstallHooks();
