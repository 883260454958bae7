// Child programs: another program (a mailer) run for one task while Velko
// goes on showing what it does, and the private directory that such a run
// gets its settings in. The child never has the terminal: its input is empty,
// its output goes into a file, it has a session of its own (a key typed at
// Velko's terminal never reaches it) and none of Velko's open files.
// Paths here are host paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One started child.
struct ChildProcess {
  int64_t id = 0;        // host process id; 0 while none was started
  intptr_t handle = 0;   // the host's handle of the process (Windows), 0 none
  bool running = false;  // started and not yet seen ending
  int exitCode = -1;     // after its end: its exit status; -1 when a signal ended it
  int signal = 0;        // the signal that ended it (POSIX), 0 none
};

// The full path of the program on the search path (PATH), "" when it is not
// there. Windows looks for name + ".exe".
std::string FindProgram(std::string_view name);
// The file name FindProgram looks for ("binkd" here, "binkd.exe" on Windows).
std::string ProgramFileName(std::string_view name);

// Starts argv[0] (a full path) with the arguments, its standard output and
// errors appended to outputPath, in directory dir. False, with failure saying
// why, when it could not be started.
bool StartProcess(const std::vector<std::string>& argv, const std::string& dir,
                  const std::string& outputPath, ChildProcess& child, std::string& failure);
// Waits at most milliseconds for the child to end (0: only looks); true once
// it has ended, its exit code or signal then set.
bool WaitProcess(ChildProcess& child, int milliseconds);
// Asks the child to end (SIGTERM; Windows has no such request and ends it at
// once, as KillProcess does).
void EndProcess(ChildProcess& child);
// Ends the child at once (SIGKILL, TerminateProcess).
void KillProcess(ChildProcess& child);

// Makes a new directory that only this user may enter (0700), under the
// host's directory for temporary files, named "velko-<pid>-<tail>"; its path
// into path. False, with failure saying why, when none could be made.
// Directories of that name that this user left behind from a process no
// longer running (a Velko killed during a poll) are removed first, so that
// no configuration with a session password outlives its poll for long.
bool MakePrivateDirectory(std::string& path, std::string& failure);
// The process id in the name of a private directory ("velko-<pid>-<tail>"),
// or 0 for any other name.
inline int PrivateDirectoryOwner(std::string_view name) {
  constexpr std::string_view kLead = "velko-";
  if (name.substr(0, kLead.size()) != kLead) return 0;
  long pid = 0;
  size_t i = kLead.size();
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000; ++i)
    pid = pid * 10 + (name[i] - '0');
  if (i == kLead.size() || i + 1 >= name.size() || name[i] != '-') return 0;
  return static_cast<int>(pid);
}

// Writes a new file that only this user may read (0600); false when it
// cannot be written whole.
bool WritePrivateFile(const std::string& path, std::string_view bytes);
// The bytes of the file from offset on ("" when there are none or it is not
// there).
std::string ReadFileFrom(const std::string& path, int64_t offset);
// Removes the directory with everything in it; true when it is gone.
bool RemovePrivateDirectory(const std::string& path);

// The host path made absolute (a relative one is taken from the current
// directory), so that a child running elsewhere finds it.
std::string AbsoluteHostPath(const std::string& path);

// The value of an environment variable of the process ("" when unset).
std::string EnvironmentValue(std::string_view name);
