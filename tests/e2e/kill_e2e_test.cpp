// The real program killed with SIGKILL at seeded random moments: during a
// configuration save (velko /NewConfig over an older CONFIG.VLK) and during
// exports of a few thousand waiting messages driven in a terminal, several
// kills in a row with nothing cleared up between them, for both outbound
// conventions, and with binkd polling the boss all the while. After every
// kill CONFIG.VLK loads and is the old or the new one; no packet a mailer
// would take is torn unless the killed run's busy flag still guards it, and
// the export journal names only packed messages. One export that runs to its
// end then leaves every message in the packets exactly once, no flag and no
// other file of Velko's in the outbound, and a journal that names every
// message once; crashmail, its dupe check on, stores each message once.
#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "e2e/export_check.h"
#include "e2e/tmux.h"
#include "export/packet.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "kit/mailer.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Every terminal a test started; each test's end stops those still running,
// also after a failed assertion.
std::vector<TmuxSession> Started;

TmuxSession Track(TmuxSession s) {
  Started.push_back(s);
  return s;
}

constexpr unsigned kSeed = 20261221;  // the kill moments; change to explore others

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Starts velko with args in dir without a terminal; returns its process id.
pid_t SpawnVelko(const std::string& dir, const std::string& args) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::string cmd = "exec " + VelkoCommand(args) + " </dev/null >/dev/null 2>&1";
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits for the process (at most seconds), killing it when it takes longer.
int Reap(pid_t pid, double seconds = 20) {
  int status = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    SleepMs(2);
  }
  return status;
}

// The echo tags of the installations of the export kills.
const std::vector<std::string> kTags = {"KILL.EINS", "KILL.ZWEI"};

// An installation with `perArea` waiting messages in each of two echo areas,
// subjects "KILL.EINS 0001" …, each with a MSGID of its own, configured by
// velko /NewConfig.
KitInstallation ManyMessages(const std::string& name, int perArea) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir(name);
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  for (const std::string& tag : kTags) kit.areas.push_back(WaitingEchoArea(tag, perArea, true));
  WriteInstallation(kit);
  EXPECT_TRUE(ConfigurePoint(kit.homeDir)) << kit.homeDir;
  return kit;
}

std::vector<std::string> AllSubjects(const KitInstallation& kit) {
  std::vector<std::string> all;
  for (const KitArea& a : kit.areas)
    for (const KitMessage& m : a.messages) all.push_back(m.subject);
  return all;
}

// The lines of the export journal, without their line ends.
std::vector<std::string> JournalLines(const KitInstallation& kit) {
  std::vector<std::string> out;
  const std::string path = kit.homeDir + "/export.jnl";
  if (!HostFileExists(path)) return out;
  std::string text = ReadHostFile(path);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// The subject of a journal line (its fourth tab-separated field).
std::string JournalSubject(const std::string& line) {
  size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1),
         t4 = line.find('\t', t3 + 1);
  if (t4 == std::string::npos) return "<" + line + ">";
  return line.substr(t3 + 1, t4 - t3 - 1);
}

// Where the host path lies below the mailbase.
std::string BelowMailbase(const KitInstallation& kit, const std::string& path) {
  return fs::relative(path, MailbaseHostDir(kit)).generic_string();
}

// Runs velko in a terminal, noting its process id, and moves the menu bar to
// "Exportieren" (the first entry of the "Poll" drop-down).
TmuxSession StartAtExport(const std::string& dir, const std::string& pidFile, bool& ready) {
  ready = false;
  fs::remove(pidFile);
  std::string inner = "echo $$ >" + ShellQuote(pidFile) + "; exec " + VelkoCommand();
  TmuxSession s = Track(StartTmux(dir, "sh -c " + ShellQuote(inner), 80, 25));
  std::string screen;
  if (!WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) {
    ADD_FAILURE() << screen;
    return s;
  }
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  if (!WaitFor(s, "Pollen, importieren, exportieren", &screen)) {
    ADD_FAILURE() << screen;
    return s;
  }
  SendKeys(s, "Enter");
  if (!WaitFor(s, "Geschriebene Nachrichten zum Versenden vorbereiten", &screen)) {
    ADD_FAILURE() << screen;
    return s;
  }
  ready = HostFileExists(pidFile);
  return s;
}

pid_t PidOf(const std::string& pidFile) {
  return static_cast<pid_t>(std::atol(ReadHostFile(pidFile).c_str()));
}

// Kills the program in the terminal and waits (at most 20 seconds) until its
// shell has reaped it; false when it is still there.
bool KillInTerminal(pid_t pid) {
  kill(pid, SIGKILL);
  for (int i = 0; i < 2000; ++i) {
    if (kill(pid, 0) != 0) return true;
    SleepMs(10);
  }
  return false;
}

// The screen with every time of day (the status clock) blanked out.
std::string WithoutClock(const std::string& screen) {
  static const std::regex time("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
  return std::regex_replace(screen, time, "--:--:--");
}

// How an export driven to its end went.
struct ExportRun {
  bool ended = false;   // its window closed (and a notice after it was taken)
  int conflicts = 0;    // conflict dialogs it stood in (each broken off with a key)
  long ms = 0;          // from the key to the end of the export, as the screen shows it
  long journalMs = -1;  // from the key until the journal named every message (when timed)
  std::string notice;   // the last notice it showed, "" none
  std::string screen;   // the last screen seen
};

// Starts velko in a terminal, runs "Exportieren" to its end and ends velko.
// A conflict dialog is broken off with a key (and counted), a notice (the
// export's own at its end, or the one after a broken-off conflict) taken
// with a key. Every wait is bounded; all is the number of messages (a run
// too short for its window to be seen has ended when the journal names that
// many, or a few seconds after the key, with the menu shown again).
// With timeJournal the journal is watched closely first: how long the export
// takes to name every message, without the screen's latency.
ExportRun RunExportToEnd(const KitInstallation& kit, const std::string& pidFile, size_t all,
                         bool timeJournal = false, double timeoutSeconds = 60) {
  ExportRun r;
  bool ready = false;
  TmuxSession s = StartAtExport(kit.homeDir, pidFile, ready);
  if (!ready) {
    r.screen = Capture(s);
    StopTmux(s);
    return r;
  }
  SendKeys(s, "Enter");
  const auto t0 = std::chrono::steady_clock::now();
  auto elapsedMs = [&] {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
  };
  if (timeJournal) {
    while (elapsedMs() < timeoutSeconds * 1000 && JournalLines(kit).size() < all) SleepMs(2);
    if (JournalLines(kit).size() >= all) r.journalMs = elapsedMs();
  }
  enum class Shown { Running, Conflict, Notice, Done } shown = Shown::Running;
  bool windowSeen = false;
  auto classify = [&](const std::string& screen) {
    const bool window = screen.find("Velko! EXPORT") != std::string::npos;
    windowSeen = windowSeen || window;
    if (screen.find("Zugriffskonflikt") != std::string::npos)
      shown = Shown::Conflict;
    else if (screen.find("Weiter mit beliebiger Taste") != std::string::npos ||
             screen.find("eine beliebige Taste") != std::string::npos)
      shown = Shown::Notice;
    else if (!window &&
             screen.find("Geschriebene Nachrichten zum Versenden vorbereiten") !=
                 std::string::npos &&
             (windowSeen || JournalLines(kit).size() >= all || elapsedMs() > 3000))
      shown = Shown::Done;
    else
      shown = Shown::Running;
    return shown != Shown::Running;
  };
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  auto left = [&] {
    return std::max(
        0.5, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
  };
  for (int steps = 0; steps < 20 && std::chrono::steady_clock::now() < deadline; ++steps) {
    if (!WaitScreen(s, classify, &r.screen, left())) break;
    if (shown == Shown::Done) {
      if (r.ms == 0) r.ms = elapsedMs();
      r.ended = true;
      break;
    }
    // A key answers the dialog or the notice: the screen changes (more than
    // the status clock does).
    const std::string answered = WithoutClock(r.screen);
    const long shownMs = elapsedMs();
    if (shown == Shown::Conflict) {
      ++r.conflicts;
      SendKeys(s, "x", true);
    } else {
      r.notice = r.screen;
      SendKeys(s, "Space");
    }
    if (!WaitScreen(
            s, [&](const std::string& screen) { return WithoutClock(screen) != answered; },
            &r.screen, std::min(10.0, left()))) {
      ADD_FAILURE() << "the key did not answer what the export showed\n" << answered;
      break;
    }
    // The notice at the end comes after the export window has closed: with
    // the notice gone the window is not there again.
    if (shown == Shown::Notice && r.screen.find("Velko! EXPORT") == std::string::npos) {
      r.ms = shownMs;
      r.ended = true;
      break;
    }
  }
  if (r.ended) {
    std::string screen;
    EXPECT_TRUE(QuitVelko(s, &screen)) << screen;
  } else {
    ADD_FAILURE() << "the export did not come to its end within " << timeoutSeconds << " s\n"
                  << r.screen;
    if (HostFileExists(pidFile)) KillInTerminal(PidOf(pidFile));
  }
  StopTmux(s);
  return r;
}

// The sizes of the files the export writes: the outbound (busy flags and
// binkd's own poll and call flags left out) and the journal. It changes
// whenever the export has written something.
std::string WrittenSizes(const KitInstallation& kit) {
  std::string sizes;
  std::error_code ec;
  const std::string base = MailbaseHostDir(kit);
  for (fs::directory_iterator d(base, ec), end; !ec && d != end; d.increment(ec)) {
    const std::string name = d->path().filename().string();
    if (name.rfind("outgoing", 0) != 0 && name.rfind("OUTGOING", 0) != 0) continue;
    for (fs::recursive_directory_iterator e(d->path(), ec), last; !ec && e != last;
         e.increment(ec)) {
      std::string ext = e->path().extension().string();
      if (ext == ".bsy" || ext == ".csy" || ext == ".dlo" || ext == ".ilo") continue;
      std::error_code sizeEc;
      const auto size = fs::file_size(e->path(), sizeEc);
      if (!sizeEc) sizes += e->path().string() + "=" + std::to_string(size) + ";";
    }
    ec.clear();
  }
  std::error_code sizeEc;
  const auto journal = fs::file_size(kit.homeDir + "/export.jnl", sizeEc);
  if (!sizeEc) sizes += "journal=" + std::to_string(journal);
  return sizes;
}

// When a kill falls: delayMs after the key, or (onWrite) a few microseconds
// after the export has first written something (at the latest delayMs after
// the key), so that kills also land in the middle of the writes.
struct KillAt {
  bool onWrite = false;
  int delayMs = 0;
  int afterWriteUs = 0;
  std::string Text() const {
    return onWrite ? std::to_string(afterWriteUs) + " us after the first write (at most " +
                         std::to_string(delayMs) + " ms after the key)"
                   : std::to_string(delayMs) + " ms after the key";
  }
};

// A kill moment within the export still to do: spanMs (a whole export of
// `all` messages) shrunk to the share of the messages not yet journaled and
// stretched by reach (beyond 1 the end of a run is hit too); with onWrite
// the kill follows the export's first write instead.
KillAt NextKill(std::mt19937& random, long spanMs, size_t journaled, size_t all, bool onWrite,
                double reach = 1.05) {
  const double share =
      std::max(0.1, 1.0 - static_cast<double>(journaled) / static_cast<double>(all));
  std::uniform_int_distribution<int> moment(0, static_cast<int>(spanMs * share * reach + 5));
  std::uniform_int_distribution<int> afterWrite(0, 3000);
  KillAt k;
  k.onWrite = onWrite;
  k.delayMs = moment(random);
  k.afterWriteUs = afterWrite(random);
  if (onWrite) k.delayMs = static_cast<int>(2 * spanMs + 200);
  return k;
}

// A velko in a terminal that starts "Exportieren" and is killed at the
// moment; false when the menu did not come up.
bool ExportKilled(const KitInstallation& kit, const std::string& pidFile, const KillAt& at) {
  bool ready = false;
  TmuxSession s = StartAtExport(kit.homeDir, pidFile, ready);
  if (!ready) {
    StopTmux(s);
    return false;
  }
  const pid_t pid = PidOf(pidFile);
  if (pid <= 1) {
    StopTmux(s);
    return false;
  }
  const std::string before = at.onWrite ? WrittenSizes(kit) : "";
  SendKeys(s, "Enter");
  if (at.onWrite) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(at.delayMs);
    while (WrittenSizes(kit) == before && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::microseconds(at.afterWriteUs));
  } else {
    SleepMs(at.delayMs);
  }
  EXPECT_TRUE(KillInTerminal(pid)) << Capture(s);
  StopTmux(s);
  return true;
}

// What must hold after every kill: a packet a mailer would take is whole
// unless the killed run's busy flag still guards it; the journal names no
// message twice and none that is not whole in a packet. Returns the number
// of torn packets under a flag.
int ExpectFairAfterKill(const KitInstallation& kit) {
  int tornUnderFlag = 0;
  const std::map<std::string, std::string> packets = MailerPackets(kit);
  for (const auto& [path, bytes] : packets) {
    if (WholePacket(bytes)) continue;
    if (HostFileExists(FlagOf(path))) {
      ++tornUnderFlag;
      continue;
    }
    ADD_FAILURE() << BelowMailbase(kit, path) << " torn without a busy flag: " << bytes.size()
                  << " bytes, messages end at " << PacketMessagesEnd(bytes);
  }
  const std::map<std::string, int> packed = Counts(packets);
  const std::vector<std::string> journal = JournalLines(kit);
  std::set<std::string> lines;
  int twice = 0, notPacked = 0;
  std::string firstNotPacked;
  for (const std::string& line : journal) {
    twice += !lines.insert(line).second;
    if (packed.count(JournalSubject(line)) == 0 && notPacked++ == 0)
      firstNotPacked = JournalSubject(line);
  }
  EXPECT_EQ(twice, 0) << "journal lines written twice";
  EXPECT_EQ(notPacked, 0) << "journaled messages in no packet, the first " << firstNotPacked;
  return tornUnderFlag;
}

// What one export that ran to its end must leave: only the uplink's packet
// (packetName below the mailbase) in the outbound, no flag and no other file;
// the packet whole and holding every message once; the journal naming every
// message once; and with crashmail, the boss storing every message once.
void ExpectEveryMessageOnce(const KitInstallation& kit, const std::vector<std::string>& all,
                            const std::string& packetName, bool toss) {
  std::vector<std::string> leftovers;
  for (const auto& [path, bytes] : OutboundFiles(kit))
    if (!IsPacketName(path)) leftovers.push_back(BelowMailbase(kit, path));
  EXPECT_TRUE(leftovers.empty()) << leftovers.size() << " files left in the outbound, the first "
                                 << leftovers.front();
  const std::map<std::string, std::string> packets = MailerPackets(kit);
  std::vector<std::string> names, bytes;
  for (const auto& [path, b] : packets) {
    names.push_back(BelowMailbase(kit, path));
    bytes.push_back(b);
    EXPECT_TRUE(WholePacket(b)) << BelowMailbase(kit, path) << " torn: " << b.size()
                                << " bytes, messages end at " << PacketMessagesEnd(b);
  }
  EXPECT_EQ(names, std::vector<std::string>{packetName});
  const std::map<std::string, int> packed = Counts(packets);
  int missing = 0, twice = 0, surplus = 0;
  std::string firstMissing, firstTwice;
  for (const std::string& m : all) {
    auto it = packed.find(m);
    const int n = it == packed.end() ? 0 : it->second;
    if (n == 0 && missing++ == 0) firstMissing = m;
    if (n > 1 && twice++ == 0) firstTwice = m;
    if (n > 1) surplus += n - 1;
  }
  EXPECT_EQ(missing, 0) << "of " << all.size() << " messages in no packet, the first "
                        << firstMissing;
  EXPECT_EQ(twice, 0) << "of " << all.size() << " messages packed more than once (" << surplus
                      << " copies too many), the first " << firstTwice;
  const std::vector<std::string> journal = JournalLines(kit);
  std::set<std::string> subjects;
  for (const std::string& line : journal) subjects.insert(JournalSubject(line));
  EXPECT_EQ(journal.size(), all.size()) << "journal lines";
  EXPECT_EQ(subjects, std::set<std::string>(all.begin(), all.end())) << "messages journaled";
  if (toss) ExpectDeliveredOnce(TossAtBoss(bytes, kTags), all);
}

// Clears the outbound, the journal and the export's pending batches: the
// point as before its first export.
void ForgetExports(const KitInstallation& kit) {
  const std::string base = MailbaseHostDir(kit);
  if (fs::is_directory(base))
    for (const auto& d : fs::directory_iterator(base)) {
      std::string name = d.path().filename().string();
      if (d.is_directory() && (name.rfind("outgoing", 0) == 0 || name.rfind("OUTGOING", 0) == 0))
        fs::remove_all(d.path());
    }
  for (const char* name : {"/export.jnl", "/pending", "/PENDING"})
    fs::remove_all(kit.homeDir + name);
}

// --- binkd on both ends of the point's link ------------------------------------------

// Process groups a test started (mailers and their poll loop); each test's
// end stops those still running, also after a failed assertion.
std::vector<pid_t> StartedGroups;

// Runs the shell command in dir as the leader of a process group of its own.
// The leader (a mailer the command execs) gets SIGTERM when this test process
// dies, so that a crashed test leaves no mailer behind.
pid_t StartGroup(const std::string& dir, const std::string& command) {
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    setpgid(pid, pid);
    StartedGroups.push_back(pid);
  }
  return pid;
}

// Whether the group's leader has ended within seconds (reaping it; its exit
// status into status).
bool GroupEnded(pid_t pid, double seconds, int* status = nullptr) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int st = 0;
    pid_t done = waitpid(pid, &st, WNOHANG);
    if (done == pid && status != nullptr) *status = st;
    if (done == pid || done < 0) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    SleepMs(20);
  }
}

// Ends the group: SIGTERM, SIGKILL when its leader has not gone within three seconds.
void StopGroup(pid_t& pid) {
  if (pid <= 0) return;
  killpg(pid, SIGTERM);
  if (!GroupEnded(pid, 3)) {
    killpg(pid, SIGKILL);
    GroupEnded(pid, 10);
  }
  killpg(pid, SIGKILL);  // what the leader left behind
  StartedGroups.erase(std::remove(StartedGroups.begin(), StartedGroups.end(), pid),
                      StartedGroups.end());
  pid = -1;
}

// The point 2:2410/208.7 (outbound: the point's own) and its boss 2:2410/208,
// both binkd on 127.0.0.1, configured from the interop tests' template.
struct BinkdLink {
  std::string tool, point, boss, outbound;
  int bossPort = 0, pointPort = 0;
  pid_t bossGroup = -1, pollLoop = -1;
};

void InstallBinkdLink(BinkdLink& link) {
  link.bossPort = FreeLoopbackPort();
  do link.pointPort = FreeLoopbackPort();
  while (link.pointPort == link.bossPort);
  WriteBinkdNode(link.boss, "Boss", link.boss + "/outbound", "2:2410/208@fidonet", link.bossPort,
                 "node 2:2410/208.7@fidonet - GEHEIM\n");
  WriteBinkdNode(
      link.point, "Point", link.outbound, "2:2410/208.7@fidonet", link.pointPort,
      "node 2:2410/208@fidonet 127.0.0.1:" + std::to_string(link.bossPort) + " GEHEIM\n");
}

std::string PollCommand(const BinkdLink& link) {
  return "exec timeout 30 " + ShellQuote(link.tool) + " -p -P 2:2410/208@fidonet " +
         ShellQuote(link.point + "/binkd.cfg") + " >>" + ShellQuote(link.point + "/binkd.out") +
         " 2>&1";
}

std::string LogOf(const std::string& home) {
  return HostFileExists(home + "/binkd.log") ? ReadHostFile(home + "/binkd.log") : "";
}

// What arrived in the boss's inbound for the point (a password-protected node).
std::vector<std::string> BossReceived(const BinkdLink& link) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(link.boss + "/inbound"))
    if (e.is_regular_file()) out.push_back(ReadHostFile(e.path().string()));
  return out;
}

// The failures a check reports, caught instead of failing the test.
std::vector<std::string> FailuresOf(const std::function<void()>& check) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    check();
  }
  std::vector<std::string> out;
  for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
  return out;
}

class KillE2E : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const TmuxSession& s : Started) StopTmux(s);
    Started.clear();
    while (!StartedGroups.empty()) {
      pid_t pid = StartedGroups.back();
      StopGroup(pid);
    }
  }
};

// The outbound conventions the export kills run under.
struct MailerCase {
  int mailerType;
  const char* packet;  // the uplink's packet, below the mailbase
  const char* name;
};

const MailerCase kMailers[] = {
    {1, "outgoing/022fn06m.qxt", "CompanionNames"},  // base-31 name, *.QXT
    {2, "outgoing/096a00d0.out", "BinkleyNames"},    // hexadecimal net and node, *.OUT
};

void PrintTo(const MailerCase& c, std::ostream* os) {
  *os << "MailerType " << c.mailerType;
}

class KillExportE2E : public KillE2E, public ::testing::WithParamInterface<MailerCase> {};

}  // namespace

// /NewConfig killed on its way: afterwards there is no configuration (or an
// empty file) and a new /NewConfig run succeeds, or the whole new one.
TEST_F(KillE2E, KilledNewConfigLeavesNothingOrTheWholeFile) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("e2e-kill-newconfig");
  WriteInstallation(kit);
  // How long an undisturbed run takes: the kill moments spread over it.
  auto t0 = std::chrono::steady_clock::now();
  int status = Reap(SpawnVelko(kit.homeDir, "/NewConfig"));
  const int spanUs = static_cast<int>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string newName;
  ASSERT_TRUE(LoadCopy(kit.homeDir, newName));
  const std::string newBytes = ReadHostFile(ConfigPath(kit.homeDir));

  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> moment(0, spanUs * 5 / 4);
  int killed = 0, none = 0, whole = 0;
  for (int round = 0; round < 60; ++round) {
    fs::remove(ConfigPath(kit.homeDir));
    const int delay = moment(random);
    SCOPED_TRACE("seed " + std::to_string(kSeed) + " round " + std::to_string(round) + " delay " +
                 std::to_string(delay) + "us");
    pid_t pid = SpawnVelko(kit.homeDir, "/NewConfig");
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(pid, SIGKILL);
    status = Reap(pid);
    killed += WIFSIGNALED(status);
    const std::string path = ConfigPath(kit.homeDir);
    if (!path.empty() && !ReadHostFile(path).empty()) {
      ++whole;
      EXPECT_EQ(ReadHostFile(path), newBytes);
      std::string name;
      EXPECT_TRUE(LoadCopy(kit.homeDir, name));
      EXPECT_EQ(name, newName);
      continue;
    }
    ++none;
    status = Reap(SpawnVelko(kit.homeDir, "/NewConfig"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_FALSE(ConfigPath(kit.homeDir).empty());
    EXPECT_EQ(ReadHostFile(ConfigPath(kit.homeDir)), newBytes);
  }
  std::printf("/NewConfig kills: %d killed, %d left nothing, %d the whole file (span %d us)\n",
              killed, none, whole, spanUs);
  fs::remove_all(kit.homeDir);
}

// "Speichern" of the point form with a new system name, killed a random moment
// after the key: CONFIG.VLK loads and is the old or the new file.
TEST_F(KillE2E, KilledFormSaveLeavesTheOldOrTheNewFile) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("e2e-kill-save");
  WriteInstallation(kit);
  ASSERT_TRUE(ConfigurePoint(kit.homeDir));
  const std::string pidFile = MakeTempDir("e2e-kill-save-pid") + "/velko.pid";
  const std::string oldName = "Alte Schreibstube", newName = "Neue Schreibstube";
  SetSystemName(kit.homeDir, oldName);
  const std::string oldBytes = ReadHostFile(ConfigPath(kit.homeDir));
  SetSystemName(kit.homeDir, newName);
  const std::string newBytes = ReadHostFile(ConfigPath(kit.homeDir));

  std::mt19937 random(kSeed);
  // The save itself takes about a millisecond after the key reached the terminal.
  std::uniform_int_distribution<int> moment(0, 3000);
  int old = 0, fresh = 0;
  for (int round = 0; round < 16; ++round) {
    WriteHostFile(ConfigPath(kit.homeDir), oldBytes);
    const int delay = moment(random);
    SCOPED_TRACE("seed " + std::to_string(kSeed) + " round " + std::to_string(round) + " delay " +
                 std::to_string(delay) + "us");
    fs::remove(pidFile);
    std::string inner = "echo $$ >" + ShellQuote(pidFile) + "; exec " + VelkoCommand();
    TmuxSession s = Track(StartTmux(kit.homeDir, "sh -c " + ShellQuote(inner), 80, 25));
    std::string screen;
    bool ready = WaitFor(s, "Löschen der Benutzeridentifizierung", &screen);
    if (ready) {
      SendKeys(s, "c", true);
      ready = WaitFor(s, "Point konfigurieren", &screen);
    }
    if (ready) {
      SendKeys(s, "Enter");
      ready = WaitFor(s, "POINT EINSTELLUNGEN", &screen);
    }
    if (ready) {
      SendKeys(s, "p", true);
      SendKeys(s, "Enter");
      ready = WaitFor(s, "Daten Ihres Points", &screen);
    }
    if (ready) {
      SendKeys(s, "Enter");
      SendKeys(s, "Enter");
      SendKeys(s, "C-y");
      SendKeys(s, newName, true);
      ready = WaitFor(s, newName, &screen);
    }
    if (ready) {
      // Leave the form with PgDn: the question what to do with it.
      SendKeys(s, "PageDown");
      ready = WaitFor(s, "Und nun?", &screen);
    }
    if (!ready || !HostFileExists(pidFile)) {
      StopTmux(s);
      FAIL() << screen;
    }
    const pid_t pid = PidOf(pidFile);
    SendKeys(s, "s", true);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    EXPECT_TRUE(KillInTerminal(pid)) << Capture(s);
    StopTmux(s);

    ASSERT_FALSE(ConfigPath(kit.homeDir).empty());
    const std::string bytes = ReadHostFile(ConfigPath(kit.homeDir));
    EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << bytes.size();
    std::string name;
    EXPECT_TRUE(LoadCopy(kit.homeDir, name));
    EXPECT_TRUE(name == oldName || name == newName) << name;
    old += bytes == oldBytes;
    fresh += bytes == newBytes;
  }
  std::printf("form save kills: %d left the old file, %d the new one\n", old, fresh);
  fs::remove_all(fs::path(pidFile).parent_path());
  fs::remove_all(kit.homeDir);
}

// Several exports in a row killed at seeded moments spread over a whole
// export, nothing cleared up between them (the flags the kills leave stay),
// then one export to its end: every message is in the uplink's packet
// exactly once. After every kill no packet a mailer would take is torn
// unless the dead run's busy flag still guards it, and the journal names only
// packed messages. A first undisturbed export already packs everything once;
// its length spreads the kill moments.
TEST_P(KillExportE2E, KilledExportsThenOneToItsEndPackEveryMessageExactlyOnce) {
  const MailerCase& mailer = GetParam();
  const bool crashmail = HaveCrashmail();
  if (!crashmail)
    std::printf("crashmail is not installed: the toss checks are skipped (tools/deps.sh)\n");
  KitInstallation kit = ManyMessages("e2e-kill-export", 1500);
  SetMailerType(kit.homeDir, mailer.mailerType);
  const std::vector<std::string> all = AllSubjects(kit);
  const std::string pidFile = MakeTempDir("e2e-kill-pid") + "/velko.pid";

  const ExportRun whole = RunExportToEnd(kit, pidFile, all.size(), true);
  ASSERT_TRUE(whole.ended) << whole.screen;
  {
    SCOPED_TRACE("the undisturbed export");
    EXPECT_EQ(whole.conflicts, 0) << whole.screen;
    ExpectEveryMessageOnce(kit, all, mailer.packet, false);
  }
  ASSERT_GT(whole.journalMs, 0) << "the undisturbed export never journaled every message";
  const long span = std::max(20L, whole.journalMs);
  std::printf(
      "MailerType %d: %zu messages, an undisturbed export %ld ms (journal complete after "
      "%ld ms)\n",
      mailer.mailerType, all.size(), whole.ms, whole.journalMs);

  const unsigned seed = kSeed + static_cast<unsigned>(mailer.mailerType);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killsInARow(2, 4);
  for (int cycle = 0; cycle < 3; ++cycle) {
    ForgetExports(kit);
    const int kills = killsInARow(random);
    for (int k = 0; k < kills; ++k) {
      const size_t journaledBefore = JournalLines(kit).size();
      const KillAt at = NextKill(random, span, journaledBefore, all.size(), k % 2 == 1);
      SCOPED_TRACE("seed " + std::to_string(seed) + " cycle " + std::to_string(cycle) + " kill " +
                   std::to_string(k) + " " + at.Text());
      ASSERT_TRUE(ExportKilled(kit, pidFile, at)) << "the menu did not come up";
      const int tornUnderFlag = ExpectFairAfterKill(kit);
      size_t packed = 0, flags = 0, others = 0;
      for (const auto& [path, n] : Counts(MailerPackets(kit))) packed += static_cast<size_t>(n);
      for (const auto& [path, bytes] : OutboundFiles(kit)) {
        flags += fs::path(path).extension() == ".bsy";
        others += !IsPacketName(path) && fs::path(path).extension() != ".bsy";
      }
      std::printf(
          "MailerType %d cycle %d kill %d: %s; %zu packed, %zu journaled, "
          "%zu flags, %zu other files, %d torn under a flag\n",
          mailer.mailerType, cycle, k, at.Text().c_str(), packed, JournalLines(kit).size(), flags,
          others, tornUnderFlag);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + " cycle " + std::to_string(cycle) +
                 ": the export to its end after " + std::to_string(kills) + " kills");
    const ExportRun last = RunExportToEnd(kit, pidFile, all.size());
    EXPECT_TRUE(last.ended) << last.screen;
    EXPECT_EQ(last.conflicts, 0) << "a busy flag of a killed run held the export up";
    ExpectEveryMessageOnce(kit, all, mailer.packet, crashmail);
    size_t packed = 0;
    for (const auto& [path, n] : Counts(MailerPackets(kit))) packed += static_cast<size_t>(n);
    std::printf(
        "MailerType %d cycle %d: the export to its end took %ld ms; %zu packed for %zu "
        "messages, %d conflict dialogs%s\n",
        mailer.mailerType, cycle, last.ms, packed, all.size(), last.conflicts,
        last.notice.empty() ? "" : ", a notice at the end");
  }
  fs::remove_all(fs::path(pidFile).parent_path());
  fs::remove_all(kit.homeDir);
}

INSTANTIATE_TEST_SUITE_P(Mailers, KillExportE2E, ::testing::ValuesIn(kMailers),
                         [](const ::testing::TestParamInfo<MailerCase>& test) {
                           return std::string(test.param.name);
                         });

// The delivery checks of the kill tests see a message that went out twice:
// crashmail's dupe check keeps out a second copy with the same MSGID, in the
// same packet or in another, and the count of stored subjects sees a copy
// under another MSGID (as a message without a MSGID of its own would get
// from a second run).
TEST_F(KillE2E, TheDeliveryCheckCatchesAMessageSentTwice) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (tools/deps.sh installs it)";
  KitInstallation kit = ManyMessages("e2e-kill-twice", 2);
  const std::vector<std::string> all = AllSubjects(kit);
  const std::string pidFile = MakeTempDir("e2e-kill-twice-pid") + "/velko.pid";
  const ExportRun run = RunExportToEnd(kit, pidFile, all.size());
  ASSERT_TRUE(run.ended) << run.screen;
  const std::map<std::string, std::string> packets = MailerPackets(kit);
  ASSERT_EQ(packets.size(), 1u);
  const std::string packet = packets.begin()->second;
  ASSERT_TRUE(WholePacket(packet));
  const std::vector<std::pair<size_t, size_t>> spans = PacketMessageSpans(packet);
  ASSERT_EQ(spans.size(), all.size());

  // The second message once more: behind the others, alone in a packet of
  // its own, and behind the others with another MSGID serial.
  const std::string header = packet.substr(0, kPacketHeaderSize);
  const std::string terminator(2, '\0');
  const std::string second = packet.substr(spans[1].first, spans[1].second - spans[1].first);
  const std::string body = packet.substr(0, packet.size() - 2);
  std::string renamed = second;
  const std::string kludge = "\x01MSGID: 2:2410/208.7 ";
  const size_t msgid = renamed.find(kludge);
  ASSERT_NE(msgid, std::string::npos);
  renamed.replace(msgid + kludge.size() + 6, 2, "ff");  // the serial's last two digits
  ASSERT_NE(renamed, second);
  struct {
    const char* label;
    std::vector<std::string> packets;
    int duplicates, bad, storedTwice;
    const char* failure;  // what the delivery check says, "" when it passes
  } cases[] = {
      {"the packet as written", {packet}, 0, 0, 0, ""},
      {"one message twice in the packet",
       {body + second + terminator},
       1,
       1,
       0,
       "crashmail's dupe check"},
      {"one message in two packets",
       {packet, header + second + terminator},
       1,
       1,
       0,
       "crashmail's dupe check"},
      {"one message twice under two MSGIDs",
       {body + renamed + terminator},
       0,
       0,
       1,
       "stored more than once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int packedTwice = 0;
    std::map<std::string, std::string> named;
    for (size_t i = 0; i < c.packets.size(); ++i) {
      EXPECT_TRUE(WholePacket(c.packets[i]));
      named[std::to_string(i)] = c.packets[i];
    }
    for (const auto& [subject, n] : Counts(named)) packedTwice += n > 1;
    EXPECT_EQ(packedTwice, std::string(c.failure).empty() ? 0 : 1);
    const TossReport report = TossAtBoss(c.packets, kTags);
    EXPECT_EQ(report.exitCode, 0) << report.log;
    EXPECT_TRUE(report.complaints.empty()) << report.log;
    EXPECT_EQ(report.duplicates, c.duplicates) << report.log;
    EXPECT_EQ(report.bad, c.bad) << report.log;
    int storedTwice = 0;
    for (const auto& [subject, n] : report.stored) storedTwice += n > 1;
    EXPECT_EQ(storedTwice, c.storedTwice) << report.log;
    const std::vector<std::string> failures = FailuresOf([&] { ExpectDeliveredOnce(report, all); });
    if (std::string(c.failure).empty()) {
      EXPECT_TRUE(failures.empty()) << failures.front();
    } else {
      EXPECT_TRUE(
          std::any_of(failures.begin(), failures.end(),
                      [&](const std::string& f) { return f.find(c.failure) != std::string::npos; }))
          << failures.size() << " failures, none says " << c.failure;
    }
  }
  fs::remove_all(fs::path(pidFile).parent_path());
  fs::remove_all(kit.homeDir);
}

// binkd on the point calls its boss (binkd on 127.0.0.1) again and again
// while Velko exports in a terminal and is killed at seeded moments, nothing
// cleared up between the kills; the user writes more mail before each run,
// and some runs get to their end, so that binkd takes packets away between
// them. Then the polls end, one export runs to its end and a last poll
// carries what is left. The boss has received every message exactly once,
// in whole packets, and nothing is left at the point.
TEST_F(KillE2E, BinkdPollingThroughKilledExportsDeliversEveryMessageOnce) {
  BinkdLink link;
  link.tool = FindTool("binkd");
  if (link.tool.empty()) GTEST_SKIP() << "binkd is not installed (tools/deps.sh installs it)";
  constexpr int kFirst = 1000, kMore = 250, kKills = 8;  // messages per area
  KitInstallation kit = ManyMessages("e2e-kill-binkd", kFirst);
  SetMailerType(kit.homeDir, 2);
  const std::string pidFile = MakeTempDir("e2e-kill-binkd-pid") + "/velko.pid";
  const size_t first = AllSubjects(kit).size();
  const ExportRun whole = RunExportToEnd(kit, pidFile, first, true);
  ASSERT_TRUE(whole.ended) << whole.screen;
  ASSERT_GT(whole.journalMs, 0) << "the undisturbed export never journaled every message";
  const long span = std::max(20L, whole.journalMs);
  ForgetExports(kit);

  const std::string dir = MakeTempDir("e2e-kill-binkd-mailers");
  link.point = dir + "/point";
  link.boss = dir + "/boss";
  link.outbound = MailbaseHostDir(kit) + "outgoing";
  InstallBinkdLink(link);
  link.bossGroup = StartGroup(link.boss, "exec " + ShellQuote(link.tool) + " -s " +
                                             ShellQuote(link.boss + "/binkd.cfg") + " >" +
                                             ShellQuote(link.boss + "/binkd.out") + " 2>&1");
  bool listening = false;
  for (int i = 0; i < 200 && !listening; ++i) {
    listening = LoopbackPortListening(link.bossPort);
    if (!listening) SleepMs(50);
  }
  ASSERT_TRUE(listening) << LogOf(link.boss);
  const std::string stop = dir + "/stop-polling", polls = dir + "/polls";
  // The loop also ends when this test process is gone.
  link.pollLoop = StartGroup(link.point, "while [ ! -e " + ShellQuote(stop) + " ] && kill -0 " +
                                             std::to_string(getpid()) + " 2>/dev/null; do (" +
                                             PollCommand(link) + "); echo >>" + ShellQuote(polls) +
                                             "; sleep 0.2; done");

  const unsigned seed = kSeed + 100;
  std::mt19937 random(seed);
  for (int k = 0; k < kKills; ++k) {
    if (k > 0) {
      // More mail written since the last run: the areas grow, the messages
      // already there stay as they were.
      for (KitArea& area : kit.areas)
        if (std::find(kTags.begin(), kTags.end(), area.name) != kTags.end())
          area = WaitingEchoArea(area.name, kFirst + k * kMore, true);
      WriteInstallation(kit);
    }
    const size_t now = AllSubjects(kit).size();
    const KillAt at = NextKill(random, static_cast<long>(span * now / first),
                               JournalLines(kit).size(), now, k % 2 == 1, 1.4);
    SCOPED_TRACE("seed " + std::to_string(seed) + " kill " + std::to_string(k) + " " + at.Text());
    ASSERT_TRUE(ExportKilled(kit, pidFile, at)) << "the menu did not come up";
    size_t received = 0;
    for (const std::string& p : BossReceived(link)) received += PacketSubjects(p).size();
    std::printf("binkd kill %d: %s; %zu of %zu journaled, %zu messages at the boss\n", k,
                at.Text().c_str(), JournalLines(kit).size(), now, received);
  }
  const std::vector<std::string> all = AllSubjects(kit);
  WriteHostFile(stop, "");
  EXPECT_TRUE(GroupEnded(link.pollLoop, 45)) << "the polls did not end\n" << LogOf(link.point);
  StopGroup(link.pollLoop);

  const ExportRun last = RunExportToEnd(kit, pidFile, all.size());
  EXPECT_TRUE(last.ended) << last.screen;
  EXPECT_EQ(last.conflicts, 0) << "a busy flag of a killed run held the export up";
  pid_t poll = StartGroup(link.point, PollCommand(link));
  int status = -1;
  EXPECT_TRUE(GroupEnded(poll, 45, &status)) << LogOf(link.point);
  StopGroup(poll);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << LogOf(link.point);
  // The boss has stored what the last session carried once that session ended.
  const auto subjectsAtBoss = [&] {
    size_t n = 0;
    for (const std::string& p : BossReceived(link)) n += PacketSubjects(p).size();
    return n;
  };
  for (int i = 0; i < 100 && subjectsAtBoss() < all.size(); ++i) SleepMs(100);
  StopGroup(link.bossGroup);

  std::vector<std::string> leftAtPoint;
  for (const auto& [path, bytes] : OutboundFiles(kit))
    leftAtPoint.push_back(BelowMailbase(kit, path));
  EXPECT_TRUE(leftAtPoint.empty())
      << leftAtPoint.size() << " files left in the outbound, the first " << leftAtPoint.front()
      << "\n"
      << LogOf(link.point);
  const std::vector<std::string> received = BossReceived(link);
  std::map<std::string, std::string> named;
  for (size_t i = 0; i < received.size(); ++i) {
    EXPECT_TRUE(WholePacket(received[i]))
        << "received packet " << i << " torn: " << received[i].size() << " bytes, messages end at "
        << PacketMessagesEnd(received[i]);
    named[std::to_string(i)] = received[i];
  }
  const std::map<std::string, int> got = Counts(named);
  int missing = 0, twice = 0, copies = 0;
  for (const std::string& m : all) {
    auto it = got.find(m);
    const int n = it == got.end() ? 0 : it->second;
    missing += n == 0;
    twice += n > 1;
    copies += n;
  }
  EXPECT_EQ(missing, 0) << "of " << all.size() << " messages never reached the boss";
  EXPECT_EQ(twice, 0) << "of " << all.size() << " messages reached the boss more than once";
  const std::vector<std::string> journal = JournalLines(kit);
  EXPECT_EQ(journal.size(), all.size()) << "journal lines";
  if (HaveCrashmail()) ExpectDeliveredOnce(TossAtBoss(received, kTags), all);
  size_t pollCount = HostFileExists(polls) ? ReadHostFile(polls).size() : 0;
  std::printf(
      "binkd: %zu polls during the kills, %zu packets received holding %d copies of %zu "
      "messages; the export to its end %ld ms\n",
      pollCount, received.size(), copies, all.size(), last.ms);
  fs::remove_all(dir);
  fs::remove_all(fs::path(pidFile).parent_path());
  fs::remove_all(kit.homeDir);
}
