// Two Velko processes on one installation, each in a terminal of its own:
// one exporting while the other reads, both exporting at once, and one
// saving the configuration while the other starts. The file layer's sharing
// rules decide (a second export waits behind the first one's busy flag in the
// "Zugriffskonflikt" dialog); no file is torn and no message is packed twice.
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

// An installation with `perArea` waiting messages in each of two echo areas,
// subjects "KILL.EINS 0001" …, configured by velko /NewConfig.
KitInstallation ManyMessages(const std::string& name, int perArea) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir(name);
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  // Received netmail for the reader (nothing of it waits for export).
  for (int i = 1; i <= 5; ++i) {
    KitMessage m;
    m.from = "Hans Meier";
    m.to = "Petra Sommer";
    m.subject = "Gelesen " + std::to_string(i);
    m.fromZone = 2, m.fromNet = 2410, m.fromNode = 208, m.fromPoint = 0;
    m.destZone = 2, m.destNet = 2410, m.destNode = 208, m.destPoint = 7;
    m.body = "Hallo Petra,\r\rdies ist Nachricht " + std::to_string(i) + ".\r";
    kit.areas[0].messages.push_back(m);
  }
  for (const char* tag : {"ZWEI.EINS", "ZWEI.ZWEI"})
    kit.areas.push_back(WaitingEchoArea(tag, perArea));
  WriteInstallation(kit);
  EXPECT_TRUE(ConfigurePoint(kit.homeDir)) << kit.homeDir;
  return kit;
}

// Busy flags left by a killed run: the operator (or the mailer) clears them.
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

// Velko in a terminal of its own, logged in on the main menu.
TmuxSession Start(const std::string& dir) {
  TmuxSession s = Track(StartTmux(dir, VelkoCommand(), 80, 25));
  std::string screen;
  EXPECT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
  return s;
}

// From the main menu to "Exportieren" (the first entry of the "Poll" drop-down).
void ToExport(const TmuxSession& s) {
  std::string screen;
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Pollen, importieren, exportieren", &screen)) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Geschriebene Nachrichten zum Versenden vorbereiten", &screen)) << screen;
}

// Waits until an export started with Enter has journaled journalLines
// messages and shows its summary, and takes the summary away with a key.
// Returns the screen at the end of the run.
std::string WaitExportEnd(const TmuxSession& s, const KitInstallation& kit, size_t journalLines) {
  std::string screen;
  bool ended = WaitScreen(
      s,
      [&](const std::string& shown) {
        return shown.find("E X P O R T") != std::string::npos &&
               shown.find("Weiter mit beliebiger Taste") != std::string::npos &&
               JournalSubjects(kit).size() >= journalLines;
      },
      &screen, 60);
  EXPECT_TRUE(ended) << screen;
  CloseExportSummary(s);
  return screen;
}

void Quit(const TmuxSession& s) {
  std::string screen;
  EXPECT_TRUE(QuitVelko(s, &screen)) << screen;
  StopTmux(s);
}

// Every packet whole, every message in one exactly once, and the journal
// naming each once.
void ExpectExportedOnce(const KitInstallation& kit, const std::vector<std::string>& all) {
  const std::map<std::string, std::string> packets = Packets(kit);
  ASSERT_FALSE(packets.empty());
  for (const auto& [path, bytes] : packets) EXPECT_TRUE(WholePacket(bytes)) << path;
  const std::map<std::string, int> n = Counts(packets);
  for (const std::string& m : all) EXPECT_EQ(n.count(m) ? n.at(m) : 0, 1) << m;
  EXPECT_EQ(n.size(), all.size());
  const std::vector<std::string> journal = JournalSubjects(kit);
  EXPECT_EQ(journal.size(), all.size());
  EXPECT_EQ(std::set<std::string>(journal.begin(), journal.end()).size(), all.size());
}

std::vector<std::string> Waiting(const KitInstallation& kit) {
  std::vector<std::string> all;
  for (const KitArea& a : kit.areas)
    for (const KitMessage& m : a.messages)
      if (m.waiting) all.push_back(m.subject);
  return all;
}

class InstancesE2E : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const TmuxSession& s : Started) StopTmux(s);
    Started.clear();
  }
};

}  // namespace

TEST_F(InstancesE2E, ExportWhileAnotherReads) {
  KitInstallation kit = ManyMessages("e2e-two-read", 400);
  const std::vector<std::string> all = Waiting(kit);
  TmuxSession reader = Start(kit.homeDir);
  std::string screen;
  SendKeys(reader, "Right");
  ASSERT_TRUE(WaitFor(reader, "Der Velko!-Editor", &screen)) << screen;
  SendKeys(reader, "Enter");
  ASSERT_TRUE(WaitFor(reader, "Letzte #0005", &screen)) << screen;
  SendKeys(reader, "Right");
  ASSERT_TRUE(WaitFor(reader, "Gelesen 1", &screen)) << screen;

  TmuxSession exporter = Start(kit.homeDir);
  ToExport(exporter);
  SendKeys(exporter, "Enter");
  WaitExportEnd(exporter, kit, all.size());
  EXPECT_EQ(Capture(exporter).find("Zugriffskonflikt"), std::string::npos);
  ExpectExportedOnce(kit, all);

  // The reader goes on as before.
  SendKeys(reader, "Right");
  EXPECT_TRUE(WaitFor(reader, "Gelesen 2", &screen)) << screen;
  Quit(exporter);
  SendKeys(reader, "Escape");
  Quit(reader);
  fs::remove_all(kit.homeDir);
}

TEST_F(InstancesE2E, TwoExportsAtOnceSendEachMessageOnce) {
  KitInstallation kit = ManyMessages("e2e-two-export", 1500);
  const std::vector<std::string> all = Waiting(kit);
  TmuxSession one = Start(kit.homeDir), two = Start(kit.homeDir);
  ToExport(one);
  ToExport(two);
  SendKeys(one, "Enter");
  SendKeys(two, "Enter");
  // The later one waits behind the busy flag (the conflict dialog counts its
  // retries) and goes on when the first one is done.
  const std::string endOne = WaitExportEnd(one, kit, all.size());
  const std::string endTwo = WaitExportEnd(two, kit, all.size());
  ExpectExportedOnce(kit, all);
  // The later one found every message in the journal, and said so.
  const std::string skipped = "3000 Nachricht(en) stehen schon im Exportjournal";
  EXPECT_NE(endOne.find(skipped) == std::string::npos, endTwo.find(skipped) == std::string::npos)
      << endOne << "\n"
      << endTwo;
  Quit(one);
  Quit(two);
  fs::remove_all(kit.homeDir);
}

// Holds the file the way a writing Velko does, for some seconds, in a process
// of its own; returns its process id once the lock is held (0 when not).
pid_t HoldFile(const std::string& path, int seconds, const std::string& out) {
  fs::remove(out);
  pid_t pid = fork();
  if (pid == 0) {
    std::string cmd = "exec " + ShellQuote(VELKO_LOCK_TOOL) + " " + ShellQuote(path) + " " +
                      std::to_string(seconds) + " >" + ShellQuote(out) + " 2>&1";
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500; ++i) {
    if (HostFileExists(out) && ReadHostFile(out).find("locked") != std::string::npos) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 0;
}

void EndHolder(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The uplink's packet held by another Velko: the export waits in the
// "Zugriffskonflikt" dialog; a key breaks it off (nothing packed, nothing
// journaled), or the export goes on once the other one lets go.
TEST_F(InstancesE2E, ExportWaitingForAHeldPacketBreaksOffOrGoesOn) {
  KitInstallation kit = ManyMessages("e2e-two-held", 20);
  const std::vector<std::string> all = Waiting(kit);
  TmuxSession one = Start(kit.homeDir);
  // A first run makes the uplink's packet; it is emptied again (header and
  // terminator) and the journal removed, so that everything waits once more.
  ToExport(one);
  SendKeys(one, "Enter");
  WaitExportEnd(one, kit, all.size());
  ASSERT_EQ(Packets(kit).size(), 1u);
  const std::string packet = Packets(kit).begin()->first;
  const std::string empty =
      ReadHostFile(packet).substr(0, kPacketHeaderSize) + std::string(2, '\0');
  WriteHostFile(packet, empty);
  fs::remove(kit.homeDir + "/export.jnl");
  const std::string out =
      kit.homeDir + "/../" + fs::path(kit.homeDir).filename().string() + ".lock";

  pid_t holder = HoldFile(packet, 20, out);
  ASSERT_GT(holder, 0) << ReadHostFile(out);
  SendKeys(one, "Enter");
  std::string screen;
  bool shown = WaitFor(one, "Zugriffskonflikt", &screen);
  EXPECT_TRUE(shown) << screen;
  SendKeys(one, "x", true);
  EXPECT_TRUE(WaitFor(one, "anderen Benutzer blockiert", &screen)) << screen;
  SendKeys(one, "Enter");
  // The notice after the run names the packet that was not written.
  EXPECT_TRUE(WaitFor(one, "ist belegt", &screen)) << screen;
  SendKeys(one, "Enter");
  EndHolder(holder);
  EXPECT_EQ(ReadHostFile(packet), empty);
  EXPECT_TRUE(JournalSubjects(kit).empty());

  // Let it continue: the other one lets go after a few seconds.
  ASSERT_TRUE(WaitFor(one, "Geschriebene Nachrichten zum Versenden", &screen)) << screen;
  holder = HoldFile(packet, 3, out);
  ASSERT_GT(holder, 0) << ReadHostFile(out);
  SendKeys(one, "Enter");
  EXPECT_TRUE(WaitFor(one, "Zugriffskonflikt", &screen)) << screen;
  WaitExportEnd(one, kit, all.size());
  EndHolder(holder);
  ExpectExportedOnce(kit, all);
  Quit(one);
  fs::remove(out);
  fs::remove_all(kit.homeDir);
}

// "Speichern" of the point form in one Velko just as another one starts: the
// starting one reads CONFIG.VLK whole (waiting in the conflict dialog while
// the file is being written) and reaches its menu; the file is the new one.
TEST_F(InstancesE2E, ConfigurationSavedWhileAnotherStarts) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("e2e-two-config");
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  WriteInstallation(kit);
  ASSERT_TRUE(ConfigurePoint(kit.homeDir));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string newName = "Schreibstube " + std::to_string(round);
    SetSystemName(kit.homeDir, "Alte Schreibstube");
    const std::string oldBytes = ReadHostFile(ConfigPath(kit.homeDir));
    SetSystemName(kit.homeDir, newName);
    const std::string newBytes = ReadHostFile(ConfigPath(kit.homeDir));
    WriteHostFile(ConfigPath(kit.homeDir), oldBytes);

    TmuxSession one = Start(kit.homeDir);
    std::string screen;
    SendKeys(one, "c", true);
    ASSERT_TRUE(WaitFor(one, "Point konfigurieren", &screen)) << screen;
    SendKeys(one, "Enter");
    ASSERT_TRUE(WaitFor(one, "POINT EINSTELLUNGEN", &screen)) << screen;
    SendKeys(one, "p", true);
    SendKeys(one, "Enter");
    ASSERT_TRUE(WaitFor(one, "Daten Ihres Points", &screen)) << screen;
    SendKeys(one, "Enter");
    SendKeys(one, "Enter");
    SendKeys(one, "C-y");
    SendKeys(one, newName, true);
    ASSERT_TRUE(WaitFor(one, newName, &screen)) << screen;
    SendKeys(one, "PageDown");
    ASSERT_TRUE(WaitFor(one, "Und nun?", &screen)) << screen;

    TmuxSession two = Track(StartTmux(kit.homeDir, VelkoCommand(), 80, 25));
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 4));
    SendKeys(one, "s", true);
    EXPECT_TRUE(WaitScreen(
        one,
        [](const std::string& shown) { return shown.find("Daten Ihres") == std::string::npos; },
        &screen))
        << screen;
    EXPECT_TRUE(WaitFor(two, "Löschen der Benutzeridentifizierung", &screen)) << screen;
    EXPECT_EQ(ReadHostFile(ConfigPath(kit.homeDir)), newBytes);
    std::string name;
    EXPECT_TRUE(LoadCopy(kit.homeDir, name));
    EXPECT_EQ(name, newName);
    Quit(two);
    Quit(one);
  }
  fs::remove_all(kit.homeDir);
}
