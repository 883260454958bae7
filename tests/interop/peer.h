// Running the FidoNet peers the interop tests hand Velko's packets to:
// finding an installed tool, running it with a time bound, starting and
// stopping a long-running one, free loopback ports, and reading the *.MSG
// message bases a tosser writes.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// Full path of an installed program (PATH, then /usr/sbin and /usr/bin), or "".
std::string FindTool(const std::string& name);

// Runs argv in dir with stdout and stderr into logPath; returns the exit code,
// or -1 when it had to be killed after timeoutSeconds.
int RunTool(const std::vector<std::string>& argv, const std::string& dir,
            const std::string& logPath, int timeoutSeconds);

// Starts argv in dir (output into logPath) and returns its process id.
pid_t StartTool(const std::vector<std::string>& argv, const std::string& dir,
                const std::string& logPath);
// Ends a started process: SIGTERM, and SIGKILL when it has not gone within
// two seconds. Reaps it.
void StopTool(pid_t pid);
// Whether the started process still runs (reaps it when it ended).
bool ToolRunning(pid_t pid);

// A TCP port on 127.0.0.1 that nothing listens on at the moment.
int FreeLoopbackPort();

// Waits until condition() holds, checking every 50 ms, at most timeoutSeconds.
template <typename F>
bool WaitFor(F condition, int timeoutSeconds);
bool WaitForImpl(bool (*check)(void*), void* context, int timeoutSeconds);
template <typename F>
bool WaitFor(F condition, int timeoutSeconds) {
  return WaitForImpl([](void* c) { return (*static_cast<F*>(c))(); }, &condition, timeoutSeconds);
}

// One message of a *.MSG message base (a directory of N.MSG files).
struct StoredMsg {
  int number = 0;
  std::string from, to, subject, date;
  int origZone = 0, origNet = 0, origNode = 0, origPoint = 0;
  int destZone = 0, destNet = 0, destNode = 0, destPoint = 0;
  int attribute = 0;
  std::string text;  // up to the first zero byte
};
// The messages of the directory in the order of their numbers.
std::vector<StoredMsg> ReadMsgArea(const std::string& dir);

// The lines (split at CR, LF removed) of a message text.
std::vector<std::string> TextLines(const std::string& text);

// Names of the files in dir whose name ends with suffix (case-insensitive).
std::vector<std::string> FilesEndingWith(const std::string& dir, const std::string& suffix);

// The text of tools/interop/<name> with every "@KEY@" replaced by its value.
std::string FillTemplate(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& values);

// Whether something accepts TCP connections on 127.0.0.1:port.
bool LoopbackPortListening(int port);

// Every regular file under dir (recursively) by its path relative to dir,
// with its bytes.
std::vector<std::pair<std::string, std::string>> FilesUnder(const std::string& dir);

// One whole packed message of a packet file.
struct PackedMsg {
  std::string to, from, subject, text;  // text without its zero byte
};
// The whole messages of the packet bytes (a torn tail is left out).
std::vector<PackedMsg> PacketMessages(const std::string& packet);

// Binds the socket to a free port on 127.0.0.1 and listens there without
// ever accepting: connections complete and then hear nothing. Returns the
// port, or 0.
int ListenLoopback(int socketFd);

// Waits (bounded) for a connection on the listening socket, accepts it and
// sends the binkp greeting of a node with these addresses (M_ADR), then
// nothing more: the caller's session hangs until its own timeout. Returns
// the connection (close it when done), or -1.
int AcceptAndPresentAddresses(int listenFd, const std::string& addresses, int timeoutSeconds);
