// Two binkd mailers on 127.0.0.1: the point 2:240/5.7, whose outbound is the
// point's own, and its boss, which also answers for 1:105/6 and 2:240/5.3 so
// that the point's direct packets go there too. Every node the point knows
// lies at 127.0.0.1; ports are free ones; every wait is bounded.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct BinkdPair {
  std::string tool;         // the binkd program
  std::string point, boss;  // their working directories
  std::string outbound;     // the point's outbound (the point's mailbase/outgoing)
  int bossPort = 0;         // where the boss listens
  int callPort = 0;         // where the point calls its nodes (normally bossPort)
  pid_t bossPid = -1;
};

// Picks the ports (callPort stays when it is set) and writes both configurations.
void InstallBinkdPair(BinkdPair& pair);
// Starts the boss and waits until it listens; false when it does not.
bool StartBossMailer(BinkdPair& pair);
void StopBossMailer(BinkdPair& pair);
// The point's mailer polls the boss and ends when its queue is empty (killed
// after timeoutSeconds). Returns its exit code.
int PollBoss(const BinkdPair& pair, int timeoutSeconds = 60);
// Starts the point's poll without waiting for it.
pid_t StartPollBoss(const BinkdPair& pair);
// The log of the mailer in home ("" when there is none).
std::string BinkdLog(const std::string& home);
// What arrived in the boss's secure inbound, by file name with its bytes.
std::vector<std::pair<std::string, std::string>> BossReceived(const BinkdPair& pair);
