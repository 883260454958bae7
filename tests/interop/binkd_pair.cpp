/*
 * Writes the configurations of two mailers, starts and stops the boss, and runs the point's polls
 * against it. InstallBinkdPair comes first, as it fills in the ports and files the other calls
 * rely on. The BinkdPair carries ports and the boss's process id from call to call.
 */
#include "interop/binkd_pair.h"

#include "interop/peer.h"
#include "kit/companion.h"

void InstallBinkdPair(BinkdPair& pair) {
  pair.bossPort = FreeLoopbackPort();
  int pointPort = FreeLoopbackPort();
  // The second pick may repeat the first, so it is drawn again, ten times at most.
  for (int tries = 0; pointPort == pair.bossPort && tries < 10; ++tries)
    pointPort = FreeLoopbackPort();
  // A port set beforehand survives, which lets a test put its own listener in the boss's place.
  if (pair.callPort == 0) pair.callPort = pair.bossPort;
  WriteBinkdNode(pair.boss, "Boss", pair.boss + "/outbound",
                 "2:240/5@fidonet 1:105/6@fidonet 2:240/5.3@fidonet", pair.bossPort,
                 "node 2:240/5.7@fidonet - GEHEIM\n");
  std::string at = "127.0.0.1:" + std::to_string(pair.callPort);
  WriteBinkdNode(pair.point, "Point", pair.outbound, "2:240/5.7@fidonet", pointPort,
                 "node 2:240/5@fidonet " + at + " GEHEIM\nnode 1:105/6@fidonet " + at +
                     " GEHEIM\nnode 2:240/5.3@fidonet " + at + " GEHEIM\n");
}

bool StartBossMailer(BinkdPair& pair) {
  pair.bossPid =
      StartTool({pair.tool, "-s", pair.boss + "/binkd.cfg"}, pair.boss, pair.boss + "/binkd.out");
  if (pair.bossPid <= 0) return false;
  // Also ends when the process dies, so a failed start doesn't use up the whole wait.
  WaitFor([&] { return LoopbackPortListening(pair.bossPort) || !ToolRunning(pair.bossPid); }, 10);
  return ToolRunning(pair.bossPid);
}

void StopBossMailer(BinkdPair& pair) {
  StopTool(pair.bossPid);
  // Forgetting the id keeps a second stop, as in a test's teardown, off a process that has since
  // taken the number.
  pair.bossPid = -1;
}

int PollBoss(const BinkdPair& pair, int timeoutSeconds) {
  return RunTool({pair.tool, "-p", "-P", "2:240/5@fidonet", pair.point + "/binkd.cfg"}, pair.point,
                 pair.point + "/binkd.out", timeoutSeconds);
}

pid_t StartPollBoss(const BinkdPair& pair) {
  return StartTool({pair.tool, "-p", "-P", "2:240/5@fidonet", pair.point + "/binkd.cfg"},
                   pair.point, pair.point + "/binkd.out");
}

std::string BinkdLog(const std::string& home) {
  return HostFileExists(home + "/binkd.log") ? ReadHostFile(home + "/binkd.log") : "";
}

std::vector<std::pair<std::string, std::string>> BossReceived(const BinkdPair& pair) {
  return FilesUnder(pair.boss + "/inbound");
}
