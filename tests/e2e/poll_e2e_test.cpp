// "Pollen" in a real terminal against a real boss: binkd on 127.0.0.1 (a
// free port, its own directories) answers for the demo point's boss
// 2:2410/208 with the point as a password-protected node. The demo point's
// mail is exported and polled through the menu: the packet arrives at the
// boss byte for byte and a file the boss queued arrives in the inbound; a
// wrong password, a port nobody listens on, Esc and the time limit each end
// the poll with their reason and leave the packet where it was. The private
// directory of binkd's configuration is checked while binkd runs and is gone
// after every poll. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "config/companion.h"
#include "config/config.h"
#include "e2e/export_check.h"
#include "e2e/tmux.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/mailer.h"
#include "platform/console.h"
#include "platform/text.h"
#include "storage/fileopen.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "GEHEIM";
// The demo point's boss and the point's packet for it in the outbound.
constexpr const char* kBossAddress = "2:2410/208@fidonet";
constexpr const char* kPointAddress = "2:2410/208.7@fidonet";
constexpr const char* kPacket = "MAILBASE/outgoing/096a00d0.out";

// The first link of the point in dir gets the phone field and the session
// password, and MailerType 2, through the program's own configuration file;
// "DiskPoll Inbound" (the demo's is INBOUND) the given one.
void SetLink(const std::string& dir, const std::string& phone, const std::string& password,
             const std::string& inbound = "INBOUND") {
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  HomeDir.clear();
  LoadConfig();
  ASSERT_GE(Config.LinkCount, 1);
  Config.MailerType = 2;
  Config.LinkPhone[0] = phone;
  Config.Links[0].SessionPassword = FixedText(password, 8);
  Config.DiskPollInbound = inbound;
  ASSERT_TRUE(SaveConfig());
  ResetProcessState();
  ChangeDir(back);
}

// A boss binkd with its own directories, the point as its node.
struct Boss {
  std::string home;
  int port = 0;
  pid_t pid = -1;
};

bool StartBoss(Boss& boss, const std::string& binkd, const std::string& password) {
  boss.home = MakeTempDir("e2e-poll-boss");
  boss.port = FreeLoopbackPort();
  WriteBinkdNode(boss.home, "Boss", boss.home + "/outbound", kBossAddress, boss.port,
                 std::string("node ") + kPointAddress + " - " + password + "\n");
  boss.pid =
      StartTool({binkd, "-s", boss.home + "/binkd.cfg"}, boss.home, boss.home + "/binkd.out");
  if (boss.pid <= 0) return false;
  WaitFor([&] { return LoopbackPortListening(boss.port) || !ToolRunning(boss.pid); }, 10);
  return ToolRunning(boss.pid);
}

// The boss queues a file for its point (a file list in the point's directory
// of its outbound).
void QueueFileForPoint(const Boss& boss, const std::string& name, const std::string& bytes) {
  const std::string file = boss.home + "/files/" + name;
  WriteHostFile(file, bytes);
  WriteHostFile(boss.home + "/outbound/096a00d0.pnt/00000007.flo", file + "\n");
}

// What arrived in the boss's inbound for the point.
std::vector<std::string> BossPackets(const Boss& boss) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(boss.home + "/inbound"))
    if (e.is_regular_file()) out.push_back(ReadHostFile(e.path().string()));
  return out;
}

std::string BossLog(const Boss& boss) {
  const std::string log = boss.home + "/binkd.log";
  return HostFileExists(log) ? ReadHostFile(log) : "";
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().string());
  return out;
}

class PollE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    binkd = FindTool("binkd");
    if (binkd.empty()) GTEST_SKIP() << "binkd is not installed (tools/deps.sh installs it)";
    dir = MakeDemoPoint("e2e-poll");
    ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
    temp = MakeTempDir("e2e-poll-tmp");
  }
  void TearDown() override {
    for (const TmuxSession& s : started) StopTmux(s);
    StopTool(boss.pid);
    if (silent >= 0) close(silent);
  }

  // Velko in the point's directory, with binkd's directory on the search
  // path, its private directories under temp and the poll's time limit.
  TmuxSession Start(int limitSeconds, const std::string& binkdDir = "") {
    const std::string path =
        (binkdDir.empty() ? fs::path(binkd).parent_path().string() : binkdDir) + ":/usr/bin:/bin";
    TmuxSession s =
        StartTmux(dir,
                  "env PATH=" + ShellQuote(path) + " TMPDIR=" + ShellQuote(temp) +
                      " VELKO_POLL_SECONDS=" + std::to_string(limitSeconds) + " " + VelkoCommand(),
                  80, 25);
    started.push_back(s);
    return s;
  }

  // The menu's "Pollen" (Poll, second entry), from the main menu or from
  // the Poll menu that an export leaves open on "Exportieren".
  void ChoosePoll(const TmuxSession& s) {
    std::string screen;
    const char* exportLine = "Geschriebene Nachrichten zum Versenden vorbereiten";
    ASSERT_TRUE(WaitScreen(
        s,
        [&](const std::string& sc) {
          return sc.find("Löschen der Benutzeridentifizierung") != std::string::npos ||
                 sc.find(exportLine) != std::string::npos;
        },
        &screen))
        << screen;
    if (screen.find(exportLine) == std::string::npos) {
      for (int i = 0; i < 3; ++i) SendKeys(s, "Right");
      ASSERT_TRUE(WaitFor(s, "Pollen, importieren, exportieren", &screen)) << screen;
      SendKeys(s, "Enter");
      ASSERT_TRUE(WaitFor(s, exportLine, &screen)) << screen;
    }
    SendKeys(s, "Down");
    ASSERT_TRUE(WaitFor(s, "Datenaustausch mit dem BossNode", &screen)) << screen;
    SendKeys(s, "Enter");
  }

  // The demo's mail exported through the menu; the packet's bytes.
  std::string ExportThroughMenu(const TmuxSession& s) {
    ChooseExport(s);
    CloseExportSummary(s);
    const std::string packet = dir + "/" + kPacket;
    EXPECT_TRUE(HostFileExists(packet)) << Capture(s);
    return HostFileExists(packet) ? ReadHostFile(packet) : "";
  }

  // Waits for the end of the poll (its key line); the screen then.
  std::string PollEnd(const TmuxSession& s, double timeoutSeconds) {
    std::string screen;
    EXPECT_TRUE(WaitScreen(
        s,
        [](const std::string& sc) {
          return sc.find("Pollen") != std::string::npos &&
                 sc.find("Weiter mit beliebiger Taste") != std::string::npos;
        },
        &screen, timeoutSeconds))
        << screen;
    return screen;
  }

  // After a poll: its window closes with a key, the menu is back, nothing of
  // binkd's configuration is left, and Velko ends normally.
  void CloseAndQuit(const TmuxSession& s) {
    SendKeys(s, "Enter");
    std::string screen;
    EXPECT_TRUE(WaitScreen(
        s,
        [](const std::string& sc) { return sc.find("Weiter mit beliebiger") == std::string::npos; },
        &screen, 10))
        << screen;
    EXPECT_TRUE(Entries(temp).empty()) << "left in the temporary directory: " << Entries(temp)[0];
    EXPECT_TRUE(QuitVelko(s, &screen)) << screen;
  }

  std::string binkd, dir, temp;
  Boss boss;
  int silent = -1;
  std::vector<TmuxSession> started;
};

TEST_F(PollE2E, PacketReachesTheBossAndTheQueuedFileTheInbound) {
  ASSERT_TRUE(StartBoss(boss, binkd, kPassword));
  SetLink(dir, "127.0.0.1:" + std::to_string(boss.port), kPassword);
  QueueFileForPoint(boss, "gruss.txt", "Hallo Point, hier ist der Boss.\r\n");
  TmuxSession s = Start(30);
  const std::string packet = ExportThroughMenu(s);
  ASSERT_FALSE(packet.empty());

  // Nothing waits any more: the poll starts without the question.
  ChoosePoll(s);
  const std::string screen = PollEnd(s, 30);
  EXPECT_EQ(screen.find("auf den Export"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Verbinde mit 2:2410/208@fidonet"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Fertig: 1 gesendet, 1 empfangen."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Gesendet : 1 Datei, " + std::to_string(packet.size()) + " Bytes"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Empfangen: 1 Datei, 33 Bytes"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(kPassword), std::string::npos) << screen;

  const std::vector<std::string> arrived = BossPackets(boss);
  ASSERT_EQ(arrived.size(), 1u) << BossLog(boss);
  EXPECT_TRUE(arrived[0] == packet) << "the packet at the boss differs from the exported one";
  // "DiskPoll Inbound" of the system form is INBOUND: the home directory's.
  const std::string received = dir + "/inbound/gruss.txt";
  ASSERT_TRUE(HostFileExists(received)) << "the queued file is not in the point's inbound";
  EXPECT_NE(screen.find("Empfangene Dateien liegen in " + dir + "/inbound"), std::string::npos)
      << screen;
  EXPECT_EQ(ReadHostFile(received), "Hallo Point, hier ist der Boss.\r\n");
  CloseAndQuit(s);
}

TEST_F(PollE2E, WaitingMailIsExportedFirstWhenTheUserSaysYes) {
  ASSERT_TRUE(StartBoss(boss, binkd, kPassword));
  // Without a "DiskPoll Inbound", received files go to the mail base's INCOMING.
  SetLink(dir, "127.0.0.1:" + std::to_string(boss.port), kPassword, "");
  QueueFileForPoint(boss, "liste.txt", "Arealiste\r\n");
  TmuxSession s = Start(30);
  ChoosePoll(s);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "auf den Export", &screen)) << screen;
  SendKeys(s, "Enter");  // " Ja ", the default
  ASSERT_TRUE(WaitFor(s, "E X P O R T", &screen, 60)) << screen;
  ASSERT_TRUE(WaitFor(s, "Weiter mit beliebiger Taste", &screen, 60)) << screen;
  EXPECT_NE(screen.find("Nachricht(en) exportiert:"), std::string::npos) << screen;
  SendKeys(s, "Enter");
  screen = PollEnd(s, 30);
  EXPECT_NE(screen.find("Fertig: 1 gesendet, 1 empfangen."), std::string::npos) << screen;
  EXPECT_TRUE(HostFileExists(dir + "/MAILBASE/INCOMING/liste.txt"));
  // What the export wrote went to the boss: the demo's waiting messages.
  const std::vector<std::string> arrived = BossPackets(boss);
  ASSERT_EQ(arrived.size(), 1u) << BossLog(boss);
  EXPECT_FALSE(PacketSubjects(arrived[0]).empty());
  EXPECT_FALSE(HostFileExists(dir + "/" + kPacket));
  CloseAndQuit(s);
}

TEST_F(PollE2E, WrongPasswordFailsAndLeavesThePacket) {
  ASSERT_TRUE(StartBoss(boss, binkd, "ANDERES"));
  SetLink(dir, "127.0.0.1:" + std::to_string(boss.port), kPassword);
  TmuxSession s = Start(30);
  const std::string packet = ExportThroughMenu(s);
  ASSERT_FALSE(packet.empty());
  ChoosePoll(s);
  const std::string screen = PollEnd(s, 30);
  EXPECT_NE(screen.find("Fehlgeschlagen: falsches Session-Password"), std::string::npos) << screen;
  EXPECT_NE(screen.find("bleibt im Outbound"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(kPassword), std::string::npos) << screen;
  EXPECT_TRUE(BossPackets(boss).empty());
  ASSERT_TRUE(HostFileExists(dir + "/" + kPacket));
  EXPECT_TRUE(ReadHostFile(dir + "/" + kPacket) == packet);
  CloseAndQuit(s);
}

TEST_F(PollE2E, UnreachablePortFailsWithinTheLimit) {
  const int port = FreeLoopbackPort();  // nobody listens there
  SetLink(dir, "127.0.0.1:" + std::to_string(port), kPassword);
  TmuxSession s = Start(10);
  const std::string packet = ExportThroughMenu(s);
  ChoosePoll(s);
  const auto begun = std::chrono::steady_clock::now();
  const std::string screen = PollEnd(s, 20);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  EXPECT_NE(screen.find("Fehlgeschlagen: keine Verbindung"), std::string::npos) << screen;
  EXPECT_LT(took, 10.0);
  EXPECT_TRUE(ReadHostFile(dir + "/" + kPacket) == packet);
  CloseAndQuit(s);
}

// A boss that takes the call and never says a word: the poll hangs until Esc.
// While binkd waits, its configuration lies in a directory of the user's
// alone, the file readable by the user alone, with the node's host in it.
TEST_F(PollE2E, EscEndsAPollOfABossThatNeverAnswers) {
  silent = socket(AF_INET, SOCK_STREAM, 0);
  const int port = ListenLoopback(silent);
  ASSERT_GT(port, 0);
  SetLink(dir, "127.0.0.1:" + std::to_string(port), kPassword);
  TmuxSession s = Start(60);
  const std::string packet = ExportThroughMenu(s);
  ChoosePoll(s);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Verbinde mit 2:2410/208@fidonet", &screen, 20)) << screen;
  ASSERT_TRUE(WaitFor(s, "[ESC] beendet binkd", &screen, 5)) << screen;

  const std::vector<std::string> privateDirs = Entries(temp);
  ASSERT_EQ(privateDirs.size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(privateDirs[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string config = privateDirs[0] + "/binkd.cfg";
  ASSERT_EQ(stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = ReadHostFile(config);
  EXPECT_NE(text.find("node 2:2410/208@fidonet \"127.0.0.1:" + std::to_string(port) + "\" \"" +
                      kPassword + "\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("address \"2:2410/208.7@fidonet\""), std::string::npos) << text;

  const auto begun = std::chrono::steady_clock::now();
  SendKeys(s, "Escape");
  screen = PollEnd(s, 10);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  EXPECT_LT(took, 8.0);
  EXPECT_NE(screen.find("Fehlgeschlagen: mit [ESC] abgebrochen"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Abbruch mit [ESC]"), std::string::npos) << screen;
  EXPECT_TRUE(ReadHostFile(dir + "/" + kPacket) == packet);
  CloseAndQuit(s);
}

TEST_F(PollE2E, TimeLimitEndsAPollOfABossThatNeverAnswers) {
  silent = socket(AF_INET, SOCK_STREAM, 0);
  const int port = ListenLoopback(silent);
  ASSERT_GT(port, 0);
  SetLink(dir, "127.0.0.1:" + std::to_string(port), kPassword);
  TmuxSession s = Start(3);
  const std::string packet = ExportThroughMenu(s);
  ChoosePoll(s);
  const auto begun = std::chrono::steady_clock::now();
  const std::string screen = PollEnd(s, 20);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  EXPECT_GE(took, 2.5);
  EXPECT_LT(took, 3 + 5 + 4.0);  // the limit, the grace before the kill, the terminal
  EXPECT_NE(screen.find("Fehlgeschlagen: nach 3 Sekunden abgebrochen (Zeitlimit)"),
            std::string::npos)
      << screen;
  EXPECT_TRUE(ReadHostFile(dir + "/" + kPacket) == packet);
  CloseAndQuit(s);
}

// A binkd that shrugs SIGTERM off (a stand-in that ignores it and waits) is
// killed 5 seconds after Esc asked it to end.
TEST_F(PollE2E, ABinkdThatIgnoresTheRequestToEndIsKilled) {
  const std::string fake = MakeTempDir("e2e-poll-stubborn");
  WriteHostFile(fake + "/binkd", "#!/bin/sh\ntrap '' TERM\nsleep 60\n");
  fs::permissions(fake + "/binkd", fs::perms::owner_all);
  SetLink(dir, "127.0.0.1:1", kPassword);
  TmuxSession s = Start(60, fake);
  const std::string packet = ExportThroughMenu(s);
  ChoosePoll(s);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "[ESC] beendet binkd", &screen, 20)) << screen;
  const auto begun = std::chrono::steady_clock::now();
  SendKeys(s, "Escape");
  ASSERT_TRUE(WaitFor(s, "Abbruch mit [ESC]", &screen, 5)) << screen;
  screen = PollEnd(s, 15);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  EXPECT_GE(took, 4.5);
  EXPECT_LT(took, 12.0);
  EXPECT_NE(screen.find("binkd endet nicht: es wird abgebrochen (SIGKILL)."), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Fehlgeschlagen: mit [ESC] abgebrochen"), std::string::npos) << screen;
  EXPECT_TRUE(ReadHostFile(dir + "/" + kPacket) == packet);
  CloseAndQuit(s);
}

}  // namespace
