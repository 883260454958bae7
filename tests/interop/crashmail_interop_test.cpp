// Velko's packets tossed by crashmail: a throw-away boss installation knows
// the point as a node with its packet password, checks each packet's
// destination and tosses into *.MSG areas. Every message the packet writer
// wrote must arrive in its area with its names, subject and control lines,
// nothing may land in BAD, and the log must hold no complaint.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "export/packet.h"
#include "frame/program.h"
#include "interop/crashmail_boss.h"
#include "interop/peer.h"
#include "interop/sources.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

class CrashmailInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boss.tool = FindTool("crashmail");
    if (boss.tool.empty()) GTEST_SKIP() << "crashmail is not installed (tools/deps.sh installs it)";
    ResetProcessState();
    dir = MakeTempDir("interop_crashmail");
    point = dir + "/point";
    boss.dir = dir + "/boss";
    SetUpPoint(point);
    InstallCrashmailBoss(boss, kTags);
  }
  void TearDown() override {
    ChangeDir(fs::temp_directory_path().string());
    ResetProcessState();
  }

  std::string UplinkPacket() const { return point + "/mailbase/outgoing/00f00005.out"; }

  const std::vector<std::string> kTags{"VELKO.TEST", "ANDERES.ECHO"};
  CrashmailBoss boss;
  std::string dir, point;
};

std::vector<std::string> Texts(const std::vector<PacketMessage>& sent) {
  std::vector<std::string> texts;
  for (const PacketMessage& m : sent) texts.push_back(m.text);
  return texts;
}

TEST_F(CrashmailInteropTest, EveryMessageOfTheUplinkPacketIsTossedIntoItsArea) {
  std::vector<Source> sources = Sources();
  std::vector<PacketMessage> sent;
  for (size_t i = 0; i < sources.size(); ++i) {
    sent.push_back(ToPacket(sources[i], static_cast<int>(0x6762A000 + i)));
    ASSERT_EQ(AppendToPacket(kUplinkId, sent.back()), kPacketWritten);
  }
  ASSERT_TRUE(HostFileExists(UplinkPacket()));
  EXPECT_EQ(TossPacket(boss, UplinkPacket(), "00f00005.pkt"), 0) << CrashmailLog(boss);
  ExpectCleanToss(boss);
  ExpectStored(boss, sources, Texts(sent));
}

// A kill in the middle of an append leaves a packet cut short; the next
// append walks the packet, cuts it back to its last whole message and adds
// the new one, so that crashmail tosses every whole message in it.
TEST_F(CrashmailInteropTest, TornPacketIsRepairedByTheNextAppendAndTossedWhole) {
  std::vector<Source> sources = Sources();
  const Source& late = sources[3];  // the message appended after the kill
  struct {
    const char* where;
    int cutFromEnd;  // bytes of the packet dropped before the next append
  } cases[] = {
      {"terminator gone", 2},
      {"one terminator byte gone", 1},
      {"inside the text of the last message", 20},
      {"inside the names of the last message", -20},
      {"inside the header of the last message", -40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    fs::remove_all(point + "/mailbase");
    InstallCrashmailBoss(boss, kTags);
    std::vector<PacketMessage> sent;
    for (int i = 0; i < 3; ++i) {
      sent.push_back(ToPacket(sources[i], 0x100 + i));
      ASSERT_EQ(AppendToPacket(kUplinkId, sent.back()), kPacketWritten);
    }
    std::string whole = ReadHostFile(UplinkPacket());
    // A negative cut counts from the end of the text of the message before the
    // last one: into the last message's names or header.
    size_t keep = c.cutFromEnd > 0 ? whole.size() - c.cutFromEnd
                                   : whole.size() - 2 - sent[2].text.size() + c.cutFromEnd;
    WriteHostFile(UplinkPacket(), whole.substr(0, keep));
    std::vector<Source> expected{sources[0], sources[1]};
    std::vector<PacketMessage> expectedSent{sent[0], sent[1]};
    if (c.cutFromEnd > 0 && c.cutFromEnd <= 2) {  // the last message is whole
      expected.push_back(sources[2]);
      expectedSent.push_back(sent[2]);
    }
    PacketMessage next = ToPacket(late, 0x200);
    ASSERT_EQ(AppendToPacket(kUplinkId, next), kPacketWritten);
    expected.push_back(late);
    expectedSent.push_back(next);
    EXPECT_EQ(TossPacket(boss, UplinkPacket(), "00f00005.pkt"), 0) << CrashmailLog(boss);
    ExpectCleanToss(boss);
    ExpectStored(boss, expected, Texts(expectedSent));
  }
}

}  // namespace
