// The FidoNet mailers and peers that tests run beside Velko (POSIX hosts):
// finding an installed program, running it with a time bound, starting and
// stopping a long-running one, free and silent loopback ports, the templates
// of tools/interop, and a binkd node with its own directories on 127.0.0.1.
// The interoperability tests and the end-to-end tests share them.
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

// The text of tools/interop/<name> with every "@KEY@" replaced by its value.
std::string FillTemplate(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& values);

// Whether something accepts TCP connections on 127.0.0.1:port.
bool LoopbackPortListening(int port);

// Binds the socket to a free port on 127.0.0.1 and listens there without
// ever accepting: connections complete and then hear nothing. Returns the
// port, or 0.
int ListenLoopback(int socketFd);

// Waits (bounded) for a connection on the listening socket, accepts it and
// sends the binkp greeting of a node with these addresses (M_ADR), then
// nothing more: the caller's session hangs until its own timeout. Returns
// the connection (close it when done), or -1.
int AcceptAndPresentAddresses(int listenFd, const std::string& addresses, int timeoutSeconds);

// Writes binkd.cfg of a binkd node in home from tools/interop/binkd.cfg.in
// (its inbound, non-secure and temporary inbound directories in home, made
// here, like the outbound): listening on 127.0.0.1:port with the addresses,
// the node lines as given.
void WriteBinkdNode(const std::string& home, const std::string& name, const std::string& outbound,
                    const std::string& addresses, int port, const std::string& nodes);
