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
    crashmail = FindTool("crashmail");
    if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed (tools/deps.sh installs it)";
    ResetProcessState();
    dir = MakeTempDir("interop_crashmail");
    point = dir + "/point";
    boss = dir + "/boss";
    SetUpPoint(point);
    InstallBoss({"VELKO.TEST", "ANDERES.ECHO"});
  }
  void TearDown() override {
    ChangeDir(fs::temp_directory_path().string());
    ResetProcessState();
  }

  void InstallBoss(const std::vector<std::string>& tags) {
    fs::remove_all(boss);
    for (const char* sub : {"inbound", "outbound", "temp", "netmail", "bad"})
      fs::create_directories(boss + "/" + sub);
    std::string areas;
    for (const std::string& tag : tags) {
      std::string path = boss + "/area_" + tag;
      fs::create_directories(path);
      areas += "AREA \"" + tag + "\" 2:240/5.0 MSG \"" + path + "\"\nEXPORT 2:240/5.7\n";
    }
    WriteHostFile(boss + "/crashmail.prefs",
                  FillTemplate("crashmail.prefs.in",
                               {{"DIR", boss}, {"PASSWORD", "GEHEIM"}, {"AREAS", areas}}));
  }

  // Hands the packet to the boss's inbound and tosses it. Returns the exit code.
  int Toss(const std::string& packetPath, const std::string& inboundName) {
    fs::copy_file(packetPath, boss + "/inbound/" + inboundName,
                  fs::copy_options::overwrite_existing);
    return RunTool({crashmail, "SETTINGS", boss + "/crashmail.prefs", "TOSS"}, boss,
                   boss + "/crashmail.out", 30);
  }
  std::string Log() const {
    return HostFileExists(boss + "/crashmail.log") ? ReadHostFile(boss + "/crashmail.log") : "";
  }
  std::vector<StoredMsg> Area(const std::string& tag) const {
    return ReadMsgArea(boss + "/area_" + tag);
  }
  std::vector<StoredMsg> Netmail() const { return ReadMsgArea(boss + "/netmail"); }
  std::vector<StoredMsg> Bad() const { return ReadMsgArea(boss + "/bad"); }

  // No complaint in the log, no .bad packet left, the inbound emptied.
  void ExpectCleanToss() const {
    std::string log = Log();
    for (const char* complaint :
         {"Wrong password", "not to me", "Unknown area", "too short", "is short", "unexpected EOF",
          "Unknown message type", "Renaming", "Unknown node", "Bounced"}) {
      EXPECT_EQ(log.find(complaint), std::string::npos)
          << "crashmail complained (" << complaint << "):\n"
          << log;
    }
    EXPECT_NE(log.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos)
        << log;
    EXPECT_TRUE(FilesEndingWith(boss + "/inbound", ".bad").empty()) << log;
    EXPECT_TRUE(FilesEndingWith(boss + "/inbound", ".pkt").empty()) << log;
    EXPECT_TRUE(Bad().empty()) << log;
  }

  // Each source message is stored once, in its area, with its fields and
  // every line of its packet text.
  void ExpectStored(const std::vector<Source>& sources, const std::vector<PacketMessage>& sent) {
    std::vector<std::string> tags;
    size_t expectedNetmail = 0;
    for (const Source& s : sources) {
      if (s.area.empty())
        ++expectedNetmail;
      else if (std::find(tags.begin(), tags.end(), s.area) == tags.end())
        tags.push_back(s.area);
    }
    size_t stored = Netmail().size();
    EXPECT_EQ(Netmail().size(), expectedNetmail) << Log();
    for (const std::string& tag : tags) stored += Area(tag).size();
    EXPECT_EQ(stored, sources.size()) << Log();
    for (size_t i = 0; i < sources.size(); ++i) {
      const Source& s = sources[i];
      SCOPED_TRACE(s.area + " / " + s.subject);
      std::vector<StoredMsg> area = s.area.empty() ? Netmail() : Area(s.area);
      auto found = std::find_if(area.begin(), area.end(), [&](const StoredMsg& m) {
        return m.subject == s.subject && m.to == s.to;
      });
      ASSERT_NE(found, area.end()) << Log();
      EXPECT_EQ(found->from, s.from);
      EXPECT_EQ(found->to, s.to);
      EXPECT_EQ(found->subject, s.subject);
      std::vector<std::string> stored = TextLines(found->text);
      for (const std::string& line : KeptLines(sent[i].text)) {
        EXPECT_NE(std::find(stored.begin(), stored.end(), line), stored.end())
            << "line missing in the tossed message: " << line << "\nstored text:\n"
            << found->text;
      }
      if (s.area.empty()) {
        EXPECT_EQ(found->origZone, 2);
        EXPECT_EQ(found->origNet, 240);
        EXPECT_EQ(found->origNode, 5);
        EXPECT_EQ(found->origPoint, 7);
        EXPECT_EQ(found->destZone, s.destZone);
        EXPECT_EQ(found->destNet, s.destNet);
        EXPECT_EQ(found->destNode, s.destNode);
        EXPECT_EQ(found->destPoint, s.destPoint);
      }
    }
  }

  std::string UplinkPacket() const { return point + "/mailbase/outgoing/00f00005.out"; }

  std::string crashmail, dir, point, boss;
};

TEST_F(CrashmailInteropTest, EveryMessageOfTheUplinkPacketIsTossedIntoItsArea) {
  std::vector<Source> sources = Sources();
  std::vector<PacketMessage> sent;
  for (size_t i = 0; i < sources.size(); ++i) {
    sent.push_back(ToPacket(sources[i], static_cast<int>(0x6762A000 + i)));
    ASSERT_EQ(AppendToPacket(kUplinkId, sent.back()), kPacketWritten);
  }
  ASSERT_TRUE(HostFileExists(UplinkPacket()));
  EXPECT_EQ(Toss(UplinkPacket(), "00f00005.pkt"), 0) << ReadHostFile(boss + "/crashmail.out");
  ExpectCleanToss();
  ExpectStored(sources, sent);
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
    InstallBoss({"VELKO.TEST", "ANDERES.ECHO"});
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
    EXPECT_EQ(Toss(UplinkPacket(), "00f00005.pkt"), 0) << ReadHostFile(boss + "/crashmail.out");
    ExpectCleanToss();
    ExpectStored(expected, expectedSent);
  }
}

}  // namespace
