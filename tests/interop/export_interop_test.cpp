// The export run against real peers: what "Exportieren" writes for a point
// with one uplink is tossed by crashmail at the boss, a second export adds
// nothing there, binkd carries the outbound (uplink, zone directory, point
// directory and direct packets) byte for byte, and the busy flags keep the
// export and binkd off each other's packets.
#include "export/export.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "export/packet.h"
#include "frame/program.h"
#include "frame/users.h"
#include "interop/binkd_pair.h"
#include "interop/crashmail_boss.h"
#include "interop/peer.h"
#include "interop/sources.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "kit/point.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "reader/msgbase.h"
#include "storage/areabase.h"

namespace fs = std::filesystem;

namespace {

KitMessage Waiting(std::string from, std::string to, std::string subject, std::string body) {
  KitMessage m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.body = std::move(body);
  m.waiting = true;
  return m;
}

KitMessage Netmail(std::string to, std::string subject, int dz, int dn, int df, int dp,
                   std::string body) {
  KitMessage m = Waiting("Fritz Müller"_cp, std::move(to), std::move(subject), std::move(body));
  m.fromZone = 2, m.fromNet = 240, m.fromNode = 5, m.fromPoint = 7;
  m.destZone = dz, m.destNet = dn, m.destNode = df, m.destPoint = dp;
  return m;
}

KitArea Echo(std::string tag, std::vector<KitMessage> messages, bool toExport = true) {
  KitArea a;
  a.kind = KitAreaKind::Echomail;
  a.description = tag;
  a.name = std::move(tag);
  a.origin = "Testpunkt in Köln"_cp;
  a.pZone = 2, a.pNet = 240, a.pNode = 5, a.pPoint = 7;
  a.toExport = toExport;
  a.messages = std::move(messages);
  return a;
}

// The echomail areas of the point: two marked for export, one not.
std::vector<KitArea> EchoAreas() {
  KitMessage sent = Waiting("Fritz Müller"_cp, "Alle", "Schon gesendet", "Alt.\r");
  sent.sent = true;
  return {
      Echo("VELKO.TEST",
           {Waiting("Fritz Müller"_cp, "Alle", "Grüße aus Köln"_cp,
                    "Hallo zusammen,\rdies ist die erste Nachricht.\r\rGruß Fritz\r"_cp),
            sent,
            Waiting("Fritz Müller"_cp, "Hans Meier", "Re: Termin", "Nur ASCII.\r> zitiert\r")}),
      Echo("ANDERES.ECHO", {Waiting("Fritz Müller"_cp, "Alle", "Zweites Brett", "Text.\r")}),
      Echo("NICHT.RAUS", {Waiting("Fritz Müller"_cp, "Alle", "Bleibt hier", "Nein.\r")}, false),
  };
}

// Netmail through the uplink: to the boss and into another zone.
std::vector<KitMessage> UplinkNetmail() {
  return {
      Netmail("Boss Sysop", "An den Boss", 2, 240, 5, 0, "Netmail an den Boss.\rÄrger? Nein.\r"_cp),
      Netmail("Hans Meier", "In die weite Welt", 1, 105, 6, 0, "Über den Boss geroutet.\r"_cp)};
}

// Crash netmail, each into a direct packet of its recipient.
std::vector<KitMessage> CrashNetmail() {
  KitMessage zone = Netmail("Hans Meier", "Eilig in Zone 1", 1, 105, 6, 0, "Direkt.\r");
  KitMessage point = Netmail("Gerd Punkt", "Eilig an den Nachbarpunkt", 2, 240, 5, 3, "Direkt.\r");
  zone.crash = point.crash = true;
  return {zone, point};
}

class ExportInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startDir = fs::current_path().string();
    ResetProcessState();
    dir = MakeTempDir("interop_export");
  }
  void TearDown() override {
    Files.operationHook = nullptr;
    StopBossMailer(mailers);
    StopTool(heldPoll);
    if (session >= 0) close(session);
    if (silent >= 0) close(silent);
    ResetProcessState();
    ChangeDir(startDir);
  }

  // The point's installation with the netmail in area 1 and the echo areas
  // from area 3 on: the point 2:240/5.7 with one uplink 2:240/5 (LinkId 7).
  void Install(std::vector<KitMessage> netmail, std::vector<KitArea> echos) {
    kit = KitInstallation{};
    kit.homeDir = dir + "/point";
    kit.akas = {{2, 240, 5, 7, "Hauptadresse"}};
    kit.areas = DefaultAreas();
    kit.areas[0].messages = std::move(netmail);
    kit.areas[0].toExport = true;
    for (KitArea& a : echos) kit.areas.push_back(a);
    WriteInstallation(kit);
    Configure();
  }
  void Configure() {
    ConfigureKitPoint(kit.homeDir, KitPoint{.zone = 2,
                                            .net = 240,
                                            .node = 5,
                                            .point = 7,
                                            .linkId = kUplinkId,
                                            .systemName = "Testpunkt"});
    ClockSet(2026, 12, 21, 10, 30, 0);
  }

  std::string Outbound() const { return MailbaseHostDir(kit) + "outgoing"; }
  std::string UplinkPacket() const { return Outbound() + "/00f00005.out"; }
  std::vector<std::pair<std::string, std::string>> OutboundFiles() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (auto& f : FilesUnder(MailbaseHostDir(kit)))
      if (f.first.rfind("outgoing", 0) == 0) files.push_back(f);
    return files;
  }

  bool NeedCrashmail() {
    boss.tool = FindTool("crashmail");
    boss.dir = dir + "/boss";
    return !boss.tool.empty();
  }
  bool NeedBinkd() {
    mailers.tool = FindTool("binkd");
    mailers.point = dir + "/point_binkd";
    mailers.boss = dir + "/boss_binkd";
    return !mailers.tool.empty();
  }
  // Binkd's configuration once the installation (and with it the outbound) is known.
  void InstallMailers() {
    mailers.outbound = Outbound();
    InstallBinkdPair(mailers);
  }

  // The exported messages of areas marked for export, as the peers must see them.
  std::vector<Source> Expected(bool withCrash) const {
    std::vector<Source> out;
    for (size_t a = 0; a < kit.areas.size(); ++a) {
      const KitArea& area = kit.areas[a];
      if (a == 1 || !area.toExport) continue;
      for (const KitMessage& m : area.messages) {
        if (!m.waiting || m.sent || (m.crash && !withCrash)) continue;
        Source s{a == 0 ? "" : area.name,
                 m.from,
                 m.to,
                 m.subject,
                 m.destZone,
                 m.destNet,
                 m.destNode,
                 m.destPoint,
                 m.body};
        out.push_back(s);
      }
    }
    return out;
  }
  // The packet texts Velko wrote for the sources (matched by subject).
  static std::vector<std::string> TextsOf(const std::vector<Source>& sources,
                                          const std::string& packet) {
    std::vector<PackedMsg> packed = PacketMessages(packet);
    std::vector<std::string> texts;
    for (const Source& s : sources) {
      auto p = std::find_if(packed.begin(), packed.end(),
                            [&](const PackedMsg& m) { return m.subject == s.subject; });
      texts.push_back(p == packed.end() ? std::string() : p->text);
    }
    return texts;
  }

  std::string startDir, dir;
  KitInstallation kit;
  CrashmailBoss boss;
  BinkdPair mailers;
  pid_t heldPoll = -1;
  int silent = -1, session = -1;  // the greeting-only boss and its connection
};

TEST_F(ExportInteropTest, ExportedMailIsTossedOnceAtTheBossAndASecondExportAddsNothing) {
  if (!NeedCrashmail()) GTEST_SKIP() << "crashmail is not installed (tools/deps.sh installs it)";
  Install(UplinkNetmail(), EchoAreas());
  InstallCrashmailBoss(boss, {"VELKO.TEST", "ANDERES.ECHO", "NICHT.RAUS"});
  KeyPush(" ");  // the summary after the run
  ExportMail();
  std::vector<Source> expected = Expected(false);
  ASSERT_EQ(Export.exported, static_cast<int>(expected.size()));
  std::string packet = ReadHostFile(UplinkPacket());
  ASSERT_EQ(PacketMessages(packet).size(), expected.size());

  EXPECT_EQ(TossPacket(boss, UplinkPacket(), "00f00005.pkt"), 0) << CrashmailLog(boss);
  ExpectCleanToss(boss);
  ExpectStored(boss, expected, TextsOf(expected, packet));
  // The user's own lines arrive as written, and the control lines name the
  // point: MSGID always, INTL and FMPT for netmail, the origin for echomail.
  for (const Source& s : expected) {
    SCOPED_TRACE(s.subject);
    std::vector<StoredMsg> area = BossArea(boss, s.area);
    auto m = std::find_if(area.begin(), area.end(),
                          [&](const StoredMsg& x) { return x.subject == s.subject; });
    ASSERT_NE(m, area.end());
    std::vector<std::string> lines = TextLines(m->text);
    for (const std::string& line : TextLines(s.body))
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                          << m->text;
    auto has = [&](const std::string& prefix) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("\x01MSGID: 2:240/5.7 ")) << m->text;
    if (s.area.empty()) {
      EXPECT_TRUE(has("\x01INTL " + std::to_string(s.destZone) + ":" + std::to_string(s.destNet) +
                      "/" + std::to_string(s.destNode) + " 2:240/5"))
          << m->text;
      EXPECT_TRUE(
          has("\x01"
              "FMPT 7"))
          << m->text;
    } else {
      EXPECT_TRUE(has(" * Origin: Testpunkt in Köln (2:240/5.7)"_cp)) << m->text;
    }
  }
  EXPECT_TRUE(BossArea(boss, "NICHT.RAUS").empty());

  // The mailer took the packet away; the next export packs nothing again.
  fs::remove(UplinkPacket());
  KeyPush(" ");  // the notice that tells how many were skipped
  ExportMail();
  EXPECT_EQ(Export.exported, 0);
  EXPECT_EQ(Export.skippedJournal, static_cast<int>(expected.size()));
  if (HostFileExists(UplinkPacket())) {
    EXPECT_TRUE(PacketMessages(ReadHostFile(UplinkPacket())).empty());
    EXPECT_EQ(TossPacket(boss, UplinkPacket(), "00f00006.pkt"), 0) << CrashmailLog(boss);
  }
  ExpectStored(boss, expected, TextsOf(expected, packet));
  EXPECT_TRUE(BossArea(boss, "BAD").empty()) << CrashmailLog(boss);
}

// Crash netmail goes straight to its recipient: each direct packet is tossed
// by the system it is addressed to, in another zone and at another point of
// the boss alike. The recipient exchanges mail with the boss under a packet
// password, but has none for the point: the packet must name the point, not
// its boss, as its origin, and the recipient itself (its point too) as its
// destination.
TEST_F(ExportInteropTest, DirectPacketsAreTossedByTheirRecipients) {
  if (!NeedCrashmail()) GTEST_SKIP() << "crashmail is not installed (tools/deps.sh installs it)";
  Install(CrashNetmail(), {});
  KeyPush(" ");  // the summary after the run
  ExportMail();
  struct {
    const char* aka;
    const char* packet;  // below the mailbase
    const char* subject;
  } cases[] = {
      {"1:105/6.0", "outgoing.001/00690006.cut", "Eilig in Zone 1"},
      {"2:240/5.3", "outgoing/00f00005.pnt/00000003.cut", "Eilig an den Nachbarpunkt"},
  };
  std::vector<Source> all = Expected(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aka);
    boss.aka = c.aka;
    boss.knowsPoint = false;
    boss.otherNodes = "NODE 2:240/5.0 \"\" \"BOSSPW\"\n";
    boss.dir = dir + "/recipient_" + std::to_string(&c - cases);
    InstallCrashmailBoss(boss, {});
    std::string path = MailbaseHostDir(kit) + c.packet;
    ASSERT_TRUE(HostFileExists(path));
    std::vector<Source> expected;
    for (const Source& s : all)
      if (s.subject == c.subject) expected.push_back(s);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(TossPacket(boss, path, "0000000a.pkt"), 0) << CrashmailLog(boss);
    ExpectCleanToss(boss);
    ExpectStored(boss, expected, TextsOf(expected, ReadHostFile(path)));
  }
}

TEST_F(ExportInteropTest, BinkdCarriesEveryExportedPacketByteForByte) {
  if (!NeedBinkd()) GTEST_SKIP() << "binkd is not installed (tools/deps.sh installs it)";
  std::vector<KitMessage> netmail = UplinkNetmail();
  for (const KitMessage& m : CrashNetmail()) netmail.push_back(m);
  Install(netmail, EchoAreas());
  InstallMailers();
  KeyPush(" ");  // the summary after the run
  ExportMail();
  std::vector<std::pair<std::string, std::string>> written = OutboundFiles();
  // The uplink's packet, a direct packet in the zone directory and one in the
  // point directory; no busy flag left behind.
  std::vector<std::string> names;
  for (const auto& f : written) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"outgoing.001/00690006.cut", "outgoing/00f00005.out",
                                             "outgoing/00f00005.pnt/00000003.cut"}));

  ASSERT_TRUE(StartBossMailer(mailers)) << BinkdLog(mailers.boss);
  EXPECT_EQ(PollBoss(mailers), 0) << BinkdLog(mailers.point);
  ASSERT_TRUE(WaitFor([&] { return BossReceived(mailers).size() >= written.size(); }, 30))
      << BinkdLog(mailers.point) << BinkdLog(mailers.boss);
  StopBossMailer(mailers);
  std::vector<std::pair<std::string, std::string>> received = BossReceived(mailers);
  EXPECT_EQ(received.size(), written.size());
  for (const auto& [path, bytes] : written) {
    EXPECT_NE(std::find_if(received.begin(), received.end(),
                           [&](const auto& file) { return file.second == bytes; }),
              received.end())
        << path << " did not arrive byte for byte\n"
        << BinkdLog(mailers.boss);
  }
  EXPECT_TRUE(OutboundFiles().empty()) << BinkdLog(mailers.point);
}

// While Velko writes the packet it holds the node's busy flag: a poll of the
// point's binkd in that moment sends nothing; once the export has ended, the
// next poll carries the whole packet.
TEST_F(ExportInteropTest, BinkdSendsNothingWhileTheExportHoldsTheBusyFlag) {
  if (!NeedBinkd()) GTEST_SKIP() << "binkd is not installed (tools/deps.sh installs it)";
  Install(UplinkNetmail(), EchoAreas());
  InstallMailers();
  ASSERT_TRUE(StartBossMailer(mailers)) << BinkdLog(mailers.boss);
  const std::string flag = Outbound() + "/00f00005.bsy";
  bool polled = false;
  int pollResult = -2;
  size_t receivedDuringExport = 0;
  bool packetStayed = false;
  Files.operationHook = [&] {
    if (polled || !HostFileExists(flag) || !HostFileExists(UplinkPacket())) return;
    polled = true;
    pollResult = PollBoss(mailers, 30);
    receivedDuringExport = BossReceived(mailers).size();
    packetStayed = HostFileExists(UplinkPacket());
  };
  KeyPush(" ");  // the summary after the run
  ExportMail();
  Files.operationHook = nullptr;
  ASSERT_TRUE(polled) << "the export never held the busy flag with the packet there";
  EXPECT_EQ(pollResult, 0) << BinkdLog(mailers.point);
  EXPECT_EQ(receivedDuringExport, 0u) << BinkdLog(mailers.point);
  EXPECT_TRUE(packetStayed) << BinkdLog(mailers.point);
  EXPECT_FALSE(HostFileExists(flag));
  const std::string packet = ReadHostFile(UplinkPacket());
  EXPECT_EQ(PacketMessages(packet).size(), Expected(false).size());

  EXPECT_EQ(PollBoss(mailers), 0) << BinkdLog(mailers.point);
  ASSERT_TRUE(WaitFor([&] { return !BossReceived(mailers).empty(); }, 30))
      << BinkdLog(mailers.point);
  std::vector<std::pair<std::string, std::string>> received = BossReceived(mailers);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].second, packet);
}

// While binkd is in a session with the boss it holds the node's busy flag:
// the export meets a sharing conflict, the user breaks it off, and the
// packet binkd is sending stays as it was.
TEST_F(ExportInteropTest, ExportLeavesThePacketAloneWhileBinkdHoldsTheBusyFlag) {
  if (!NeedBinkd()) GTEST_SKIP() << "binkd is not installed (tools/deps.sh installs it)";
  std::vector<KitArea> echos = EchoAreas();
  Install({}, {echos[1]});
  KeyPush(" ");  // the summary after the run
  ExportMail();  // a packet waits in the outbound
  const std::string before = ReadHostFile(UplinkPacket());
  ASSERT_EQ(PacketMessages(before).size(), 1u);
  Install({}, echos);  // more mail written since; the journal stays

  // A boss that greets with its address and then says nothing more keeps
  // binkd's session, and with it the busy flag, open until binkd's timeout.
  silent = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  mailers.callPort = ListenLoopback(silent);
  ASSERT_GT(mailers.callPort, 0);
  InstallMailers();
  heldPoll = StartPollBoss(mailers);
  session = AcceptAndPresentAddresses(silent, "2:240/5@fidonet", 10);
  ASSERT_GE(session, 0) << BinkdLog(mailers.point);
  const std::string flag = Outbound() + "/00f00005.bsy";
  ASSERT_TRUE(WaitFor([&] { return HostFileExists(flag); }, 10)) << BinkdLog(mailers.point);
  const std::string binkdFlag = ReadHostFile(flag);

  KeyPush("x");  // breaks off the conflict dialog
  KeyPush(" ");  // the notice about the packet left alone
  KeyPush(" ");  // the export's own notice
  const size_t first = Console.snapshots.size();
  KeyPush(" ");  // the summary after the run
  ExportMail();
  bool dialog = false;
  for (size_t i = first; i < Console.snapshots.size(); ++i)
    for (int r = 1; r <= 25; ++r)
      dialog = dialog || SnapText(Console.snapshots[i], r, 1, 80).find("Zugriffskonflikt") !=
                             std::string::npos;
  EXPECT_TRUE(dialog);
  EXPECT_EQ(Export.exported, 0);
  EXPECT_EQ(ReadHostFile(UplinkPacket()), before);
  ASSERT_TRUE(HostFileExists(flag));
  EXPECT_EQ(ReadHostFile(flag), binkdFlag);  // still binkd's
  // binkd never got to send it.
  EXPECT_EQ(BinkdLog(mailers.point).find("sending"), std::string::npos) << BinkdLog(mailers.point);
  EXPECT_EQ(BinkdLog(mailers.point).find("sent:"), std::string::npos) << BinkdLog(mailers.point);
  StopTool(heldPoll);
  heldPoll = -1;
}

}  // namespace
