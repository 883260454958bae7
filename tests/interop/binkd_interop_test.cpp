// Velko's outbound carried by binkd: a point mailer and a boss mailer on
// 127.0.0.1 (free ports, every known node at 127.0.0.1, time-bounded, both
// processes ended at the end). Every file the packet writer put into the
// outbound, the uplink packet, the zone directory and the point directory
// included, must arrive at the boss byte for byte.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "export/packet.h"
#include "frame/program.h"
#include "interop/peer.h"
#include "interop/sources.h"
#include "kit/companion.h"

namespace fs = std::filesystem;

namespace {

class BinkdInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binkd = FindTool("binkd");
    if (binkd.empty()) GTEST_SKIP() << "binkd is not installed (tools/deps.sh installs it)";
    ResetProcessState();
    dir = MakeTempDir("interop_binkd");
    point = dir + "/point";
    boss = dir + "/boss";
    SetUpPoint(point);
    bossPort = FreeLoopbackPort();
    pointPort = FreeLoopbackPort();
    ASSERT_GT(bossPort, 0);
    ASSERT_GT(pointPort, 0);
    ASSERT_NE(bossPort, pointPort);
    // The boss answers for its own address and for the two systems the
    // point's direct packets go to, so that every call stays on the loopback.
    Install(boss, "Boss", boss + "/outbound", "2:240/5@fidonet 1:105/6@fidonet 2:240/5.3@fidonet",
            bossPort, "node 2:240/5.7@fidonet - GEHEIM\n");
    std::string at = "127.0.0.1:" + std::to_string(bossPort);
    Install(point, "Point", point + "/mailbase/outgoing", "2:240/5.7@fidonet", pointPort,
            "node 2:240/5@fidonet " + at + " GEHEIM\nnode 1:105/6@fidonet " + at +
                " GEHEIM\nnode 2:240/5.3@fidonet " + at + " GEHEIM\n");
  }
  void TearDown() override {
    StopTool(bossPid);
    ChangeDir(fs::temp_directory_path().string());
    ResetProcessState();
  }

  static void Install(const std::string& home, const std::string& name, const std::string& outbound,
                      const std::string& addresses, int port, const std::string& nodes) {
    for (const char* sub : {"inbound", "inbound-nonsecure", "temp-inbound"})
      fs::create_directories(home + "/" + sub);
    fs::create_directories(outbound);
    WriteHostFile(home + "/binkd.cfg", FillTemplate("binkd.cfg.in", {{"DIR", home},
                                                                     {"OUTBOUND", outbound},
                                                                     {"ADDRESSES", addresses},
                                                                     {"NAME", name},
                                                                     {"PORT", std::to_string(port)},
                                                                     {"NODES", nodes}}));
  }

  void StartBoss() {
    bossPid = StartTool({binkd, "-s", boss + "/binkd.cfg"}, boss, boss + "/binkd.out");
    ASSERT_GT(bossPid, 0);
    ASSERT_TRUE(
        WaitFor([&] { return LoopbackPortListening(bossPort) || !ToolRunning(bossPid); }, 10));
    ASSERT_TRUE(ToolRunning(bossPid)) << Log(boss);
  }
  // The point's mailer polls the boss once and ends when its queue is empty.
  int PollBoss() {
    return RunTool({binkd, "-p", "-P", "2:240/5@fidonet", point + "/binkd.cfg"}, point,
                   point + "/binkd.out", 60);
  }
  static std::string Log(const std::string& home) {
    return HostFileExists(home + "/binkd.log") ? ReadHostFile(home + "/binkd.log") : "";
  }
  std::vector<std::pair<std::string, std::string>> Outbound() const {
    return FilesUnder(point + "/mailbase");
  }

  std::string binkd, dir, point, boss;
  int bossPort = 0, pointPort = 0;
  pid_t bossPid = -1;
};

TEST_F(BinkdInteropTest, EveryOutboundFileArrivesAtTheBossByteForByte) {
  std::vector<Source> sources = Sources();
  int serial = 0x500;
  for (const Source& s : sources)  // everything through the uplink
    ASSERT_EQ(AppendToPacket(kUplinkId, ToPacket(s, serial++)), kPacketWritten);
  for (const Source& s : sources) {  // and the netmail once more as crash mail
    if (!s.area.empty() || (s.destZone == 2 && s.destPoint == 0)) continue;
    ASSERT_EQ(AppendToPacket(kDirectTarget, ToPacket(s, serial++)), kPacketWritten);
  }
  std::vector<std::pair<std::string, std::string>> written = Outbound();
  // The uplink's packet, one in the zone directory, one in the point directory.
  ASSERT_EQ(written.size(), 3u);
  int inZoneDir = 0, inPointDir = 0;
  for (const auto& [path, bytes] : written) {
    inZoneDir += path.find("outgoing.001/") == 0;
    inPointDir += path.find("outgoing/00f00005.pnt/") == 0;
  }
  EXPECT_EQ(inZoneDir, 1);
  EXPECT_EQ(inPointDir, 1);

  StartBoss();
  EXPECT_EQ(PollBoss(), 0) << Log(point);
  ASSERT_TRUE(WaitFor([&] { return FilesUnder(boss + "/inbound").size() >= written.size(); }, 30))
      << Log(point) << Log(boss);
  StopTool(bossPid);

  std::vector<std::pair<std::string, std::string>> received = FilesUnder(boss + "/inbound");
  EXPECT_EQ(received.size(), written.size()) << Log(boss);
  for (const auto& [path, bytes] : written) {
    auto same = std::find_if(received.begin(), received.end(),
                             [&](const auto& file) { return file.second == bytes; });
    EXPECT_NE(same, received.end()) << path << " did not arrive byte for byte\n" << Log(boss);
  }
  EXPECT_TRUE(FilesUnder(boss + "/inbound-nonsecure").empty()) << Log(boss);
  // Sent mail leaves the outbound.
  EXPECT_TRUE(Outbound().empty()) << Log(point);
}

}  // namespace
