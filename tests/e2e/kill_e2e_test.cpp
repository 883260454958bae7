// The real program killed with SIGKILL at seeded random moments: during a
// configuration save (velko /NewConfig over an older CONFIG.VLK) and during
// an export of a few thousand waiting messages driven in a terminal. After
// every kill CONFIG.VLK loads and is the old or the new one, every packet is
// unchanged or whole, the export journal names only packed messages, and
// crashmail tosses every packet; a last clean export packs every message, a
// second time only those that a killed run packed without journaling.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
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

// An installation with `perArea` waiting messages in each of two echo areas,
// subjects "KILL.EINS 0001" …, configured by velko /NewConfig.
KitInstallation ManyMessages(const std::string& name, int perArea) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir(name);
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  for (const char* tag : {"KILL.EINS", "KILL.ZWEI"})
    kit.areas.push_back(WaitingEchoArea(tag, perArea));
  WriteInstallation(kit);
  EXPECT_TRUE(ConfigurePoint(kit.homeDir)) << kit.homeDir;
  return kit;
}

// Busy flags left by a killed run: the operator (or the mailer) clears them.
int RemoveStaleFlags(const KitInstallation& kit) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(MailbaseHostDir(kit)))
    if (e.is_regular_file() && e.path().extension() == ".bsy") {
      fs::remove(e.path());
      ++n;
    }
  return n;
}

// Subjects named by the export journal (fourth tab-separated field).
std::vector<std::string> JournalSubjects(const KitInstallation& kit) {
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
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1),
           t4 = line.find('\t', t3 + 1);
    if (t4 == std::string::npos) continue;
    out.push_back(line.substr(t3 + 1, t4 - t3 - 1));
  }
  return out;
}

size_t MsgFiles(const std::string& dir) {
  size_t n = 0;
  if (!fs::is_directory(dir)) return 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".msg") ++n;
  return n;
}

// A fresh boss tosses the packet: no complaint, every message stored (or
// kept out as a dupe of a message packed twice).
void ExpectTossed(const std::string& packet, const std::string& label) {
  const std::string boss = InstallCrashmailBoss("e2e-kill-boss", {"KILL.EINS", "KILL.ZWEI"});
  fs::copy_file(packet, boss + "/inbound/00000001.pkt");
  std::string cmd = "cd " + ShellQuote(boss) + " && timeout 60 crashmail SETTINGS " +
                    ShellQuote(boss + "/crashmail.prefs") + " TOSS >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << label;
  std::string log =
      HostFileExists(boss + "/crashmail.log") ? ReadHostFile(boss + "/crashmail.log") : "";
  for (const char* complaint : {"Wrong password", "not to me", "Unknown area", "too short",
                                "is short", "unexpected EOF", "Renaming", "Bounced"})
    EXPECT_EQ(log.find(complaint), std::string::npos) << label << ": " << complaint << "\n" << log;
  EXPECT_NE(log.find("Bad messages:      0"), std::string::npos) << label << "\n" << log;
  // A message that a killed run packed without journaling is in the packet
  // twice with the same MSGID: the boss's dupe check may keep it out.
  const std::vector<std::string> subjects = PacketSubjects(ReadHostFile(packet));
  const size_t twice =
      subjects.size() - std::set<std::string>(subjects.begin(), subjects.end()).size();
  const size_t stored = MsgFiles(boss + "/area_KILL.EINS") + MsgFiles(boss + "/area_KILL.ZWEI");
  const size_t dupes = MsgFiles(boss + "/bad");
  EXPECT_LE(dupes, twice) << label;
  EXPECT_EQ(stored + dupes, subjects.size()) << label;
  fs::remove_all(boss);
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

class KillE2E : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const TmuxSession& s : Started) StopTmux(s);
    Started.clear();
  }
};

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

TEST_F(KillE2E, KilledExportLosesNoMessageAndSendsNoneTwiceOnceJournaled) {
  const bool crashmail = HaveCrashmail();
  if (!crashmail)
    std::printf("crashmail is not installed: the toss checks are skipped (tools/deps.sh)\n");
  KitInstallation kit = ManyMessages("e2e-kill-export", 1500);
  std::vector<std::string> all;
  for (const KitArea& a : kit.areas)
    for (const KitMessage& m : a.messages) all.push_back(m.subject);
  const std::string pidFile = MakeTempDir("e2e-kill-pid") + "/velko.pid";

  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> moment(0, 400);
  std::map<std::string, std::string> before = Packets(kit);
  std::set<std::string> tossed;
  for (int round = 0; round < 10; ++round) {
    const int delay = moment(random);
    SCOPED_TRACE("seed " + std::to_string(kSeed) + " round " + std::to_string(round) + " delay " +
                 std::to_string(delay) + "ms");
    const std::vector<std::string> journalBefore = JournalSubjects(kit);
    const std::set<std::string> journaled(journalBefore.begin(), journalBefore.end());
    bool ready = false;
    TmuxSession s = StartAtExport(kit.homeDir, pidFile, ready);
    if (!ready) {
      StopTmux(s);
      FAIL() << "the menu did not come up";
    }
    const pid_t pid = PidOf(pidFile);
    ASSERT_GT(pid, 1);
    SendKeys(s, "Enter");
    SleepMs(delay);
    EXPECT_TRUE(KillInTerminal(pid)) << Capture(s);
    StopTmux(s);
    RemoveStaleFlags(kit);

    const std::map<std::string, std::string> after = Packets(kit);
    for (const auto& [path, bytes] : after) {
      auto was = before.find(path);
      const bool unchanged = was != before.end() && was->second == bytes;
      EXPECT_TRUE(unchanged || WholePacket(bytes))
          << path << " torn: " << bytes.size() << " bytes, messages end at "
          << PacketMessagesEnd(bytes);
      if (crashmail && !unchanged && WholePacket(bytes) && tossed.insert(bytes).second)
        ExpectTossed(path, "round " + std::to_string(round));
    }
    const std::map<std::string, int> had = Counts(before), has = Counts(after);
    for (const std::string& j : JournalSubjects(kit)) EXPECT_GT(has.count(j), 0u) << j;
    for (const std::string& m : all) {
      const int was = had.count(m) ? had.at(m) : 0, now = has.count(m) ? has.at(m) : 0;
      EXPECT_GE(now, was) << m;
      EXPECT_LE(now, was + (journaled.count(m) ? 0 : 1)) << m;
    }
    size_t packed = 0;
    for (const auto& [m, n] : has) packed += static_cast<size_t>(n);
    std::printf("round %d: killed %d ms after the key, %zu packed, %zu journaled\n", round, delay,
                packed, JournalSubjects(kit).size());
    before = after;
    // A run that got through is undone (packets and journal removed), so that
    // the next run has everything to export again.
    if (JournalSubjects(kit).size() >= all.size()) {
      for (const auto& [path, bytes] : after) fs::remove(path);
      fs::remove(kit.homeDir + "/export.jnl");
      before.clear();
    }
  }

  // A last clean run: every message not yet journaled is packed once more.
  const std::vector<std::string> journalBefore = JournalSubjects(kit);
  const std::set<std::string> journaled(journalBefore.begin(), journalBefore.end());
  bool ready = false;
  TmuxSession s = StartAtExport(kit.homeDir, pidFile, ready);
  ASSERT_TRUE(ready);
  const auto t0 = std::chrono::steady_clock::now();
  SendKeys(s, "Enter");
  std::string screen;
  // No run before journaled everything: this one has ended when the journal
  // names every message and its window has closed (or its notice is shown).
  const bool ended = WaitScreen(
      s,
      [&](const std::string& shown) {
        return shown.find("Exportjournal") != std::string::npos ||
               (shown.find("Velko! EXPORT") == std::string::npos &&
                shown.find("Geschriebene Nachrichten") != std::string::npos &&
                JournalSubjects(kit).size() >= all.size());
      },
      &screen, 120);
  EXPECT_TRUE(ended) << screen;
  const long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count());
  if (screen.find("Exportjournal") != std::string::npos) {
    SendKeys(s, "Enter");
    EXPECT_TRUE(WaitScreen(
        s,
        [](const std::string& shown) { return shown.find("Exportjournal") == std::string::npos; },
        &screen))
        << screen;
  }
  SendKeys(s, "Escape");
  if (!WaitFor(s, "Möchten Sie wirklich das Programm verlassen?", &screen, 3)) {
    SendKeys(s, "Escape");
    EXPECT_TRUE(WaitFor(s, "Möchten Sie wirklich das Programm verlassen?", &screen)) << screen;
  }
  SendKeys(s, "j", true);
  EXPECT_EQ(WaitExit(s, &screen), 0) << screen;
  StopTmux(s);

  const std::map<std::string, std::string> after = Packets(kit);
  ASSERT_FALSE(after.empty());
  const std::map<std::string, int> had = Counts(before), has = Counts(after);
  int twice = 0;
  for (const std::string& m : all) {
    const int was = had.count(m) ? had.at(m) : 0, now = has.count(m) ? has.at(m) : 0;
    EXPECT_GE(now, 1) << m;
    EXPECT_EQ(now, was + (journaled.count(m) ? 0 : 1)) << m;
    twice += now > 1;
  }
  const std::vector<std::string> journal = JournalSubjects(kit);
  EXPECT_EQ(std::set<std::string>(journal.begin(), journal.end()).size(), all.size());
  for (const auto& [path, bytes] : after) {
    EXPECT_TRUE(WholePacket(bytes)) << path;
    if (crashmail) ExpectTossed(path, "after the clean run");
  }
  std::printf("export kills: %zu messages, %d packed twice by killed runs; clean run %ld ms\n",
              all.size(), twice, ms);
  fs::remove_all(fs::path(pidFile).parent_path());
  fs::remove_all(kit.homeDir);
}
