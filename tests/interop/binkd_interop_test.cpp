// Velko's outbound carried by binkd: a point mailer and a boss mailer on
// 127.0.0.1 (free ports, every known node at 127.0.0.1, time-bounded, both
// processes ended at the end). Every file the packet writer put into the
// outbound, the uplink packet, the zone directory and the point directory
// included, must arrive at the boss byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "export/packet.h"
#include "frame/program.h"
#include "interop/binkd_pair.h"
#include "interop/peer.h"
#include "interop/sources.h"
#include "kit/companion.h"

namespace fs = std::filesystem;

namespace {

class BinkdInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mailers.tool = FindTool("binkd");
    if (mailers.tool.empty()) GTEST_SKIP() << "binkd is not installed (tools/deps.sh installs it)";
    ResetProcessState();
    std::string dir = MakeTempDir("interop_binkd");
    point = dir + "/point";
    mailers.point = dir + "/point_binkd";
    mailers.boss = dir + "/boss_binkd";
    mailers.outbound = point + "/mailbase/outgoing";
    SetUpPoint(point);
    InstallBinkdPair(mailers);
  }
  void TearDown() override {
    StopBossMailer(mailers);
    ChangeDir(fs::temp_directory_path().string());
    ResetProcessState();
  }

  std::vector<std::pair<std::string, std::string>> Outbound() const {
    return FilesUnder(point + "/mailbase");
  }

  BinkdPair mailers;
  std::string point;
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

  ASSERT_TRUE(StartBossMailer(mailers)) << BinkdLog(mailers.boss);
  EXPECT_EQ(PollBoss(mailers), 0) << BinkdLog(mailers.point);
  ASSERT_TRUE(WaitFor([&] { return BossReceived(mailers).size() >= written.size(); }, 30))
      << BinkdLog(mailers.point) << BinkdLog(mailers.boss);
  StopBossMailer(mailers);

  std::vector<std::pair<std::string, std::string>> received = BossReceived(mailers);
  EXPECT_EQ(received.size(), written.size()) << BinkdLog(mailers.boss);
  for (const auto& [path, bytes] : written) {
    auto same = std::find_if(received.begin(), received.end(),
                             [&](const auto& file) { return file.second == bytes; });
    EXPECT_NE(same, received.end()) << path << " did not arrive byte for byte\n"
                                    << BinkdLog(mailers.boss);
  }
  EXPECT_TRUE(FilesUnder(mailers.boss + "/inbound-nonsecure").empty()) << BinkdLog(mailers.boss);
  // Sent mail leaves the outbound.
  EXPECT_TRUE(Outbound().empty()) << BinkdLog(mailers.point);
}

}  // namespace
