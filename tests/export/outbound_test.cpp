// Outbound names: every mailer convention, zone and point directories, the
// lower-case names of the BinkleyTerm-style outbound, addresses that do not
// fit the digits, and an unknown mailer.
#include "export/outbound.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "frame/program.h"
#include "kit/kit.h"

namespace {

class OutboundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    Config.MessageBaseDir = "C:\\QUORIX  ";  // trailing blanks do not count
    Config.LinkCount = 1;
    Config.Links.assign(1, LinkRecord{});
    Config.Links[0].LinkId = 1;
    Config.Links[0].Address = {1, 2, 240, 5, 0};  // the first link lies in zone 2
  }
  void TearDown() override { ResetProcessState(); }
};

struct NameCase {
  int line;  // for the failure message
  int mailer, zone, net, node, point;
  const char* name;
};

const NameCase kNames[] = {
    // The companion's scheme: base-31 digits, never a zone or point directory.
    {__LINE__, 1, 2, 240, 5, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\0207N005"},
    {__LINE__, 1, 2, 960, 961, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\020UU100"},
    {__LINE__, 1, 2, 240, 5, 7, "C:\\QUORIX\\MAILBASE\\OUTGOING\\0207N005"},
    {__LINE__, 1, 1, 105, 6, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\0103C006"},
    {__LINE__, 1, 960, 29790, 0, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\UUUUU000"},
    {__LINE__, 1, 31, 31, 31, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\10010010"},
    // BinkleyTerm-style outbound, all three variants alike.
    {__LINE__, 2, 2, 240, 5, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\00f00005"},
    {__LINE__, 3, 2, 240, 5, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\00f00005"},
    {__LINE__, 4, 2, 240, 5, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\00f00005"},
    {__LINE__, 2, 1, 105, 6, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING.001\\00690006"},
    {__LINE__, 3, 10, 1, 2, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING.00a\\00010002"},
    {__LINE__, 4, 4095, 1, 2, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING.fff\\00010002"},
    {__LINE__, 2, 2, 240, 5, 7, "C:\\QUORIX\\MAILBASE\\OUTGOING\\00f00005.pnt\\00000007"},
    {__LINE__, 2, 2, 240, 5, 255, "C:\\QUORIX\\MAILBASE\\OUTGOING\\00f00005.pnt\\000000ff"},
    {__LINE__, 3, 2, 65535, 0, 32767, "C:\\QUORIX\\MAILBASE\\OUTGOING\\ffff0000.pnt\\00007fff"},
    {__LINE__, 4, 1, 105, 6, 7, "C:\\QUORIX\\MAILBASE\\OUTGOING.001\\00690006.pnt\\00000007"},
    {__LINE__, 2, 2, 0, 0, 0, "C:\\QUORIX\\MAILBASE\\OUTGOING\\00000000"},
};

TEST_F(OutboundTest, NamesForEveryMailerType) {
  for (const NameCase& c : kNames) {
    Config.MailerType = static_cast<int16_t>(c.mailer);
    std::string name = "stale";
    EXPECT_EQ(MakeOutboundName(c.zone, c.net, c.node, c.point, name), kOutboundOk)
        << "line " << c.line;
    EXPECT_EQ(name, c.name) << "line " << c.line;
    EXPECT_EQ(OutboundName(c.zone, c.net, c.node, c.point), c.name) << "line " << c.line;
  }
}

TEST_F(OutboundTest, ZoneDirectoryFollowsTheFirstLink) {
  Config.MailerType = 2;
  Config.Links.resize(2);
  Config.LinkCount = 2;
  Config.Links[1].LinkId = 2;
  Config.Links[1].Address = {1, 1, 105, 6, 0};
  // Only the first link's zone is the home zone, not the zone of a later link.
  EXPECT_EQ(OutboundName(1, 105, 6, 0), "C:\\QUORIX\\MAILBASE\\OUTGOING.001\\00690006");
  Config.Links[0].Address.Zone = 1;
  EXPECT_EQ(OutboundName(1, 105, 6, 0), "C:\\QUORIX\\MAILBASE\\OUTGOING\\00690006");
  EXPECT_EQ(OutboundName(2, 240, 5, 0), "C:\\QUORIX\\MAILBASE\\OUTGOING.002\\00f00005");
  // Without any link there is no zone directory.
  Config.LinkCount = 0;
  EXPECT_EQ(OutboundName(7, 1, 1, 0), "C:\\QUORIX\\MAILBASE\\OUTGOING\\00010001");
}

struct RefusalCase {
  int line;
  int mailer, zone, net, node, point;
  OutboundResult result;
};

// Each of these would otherwise be cut or wrapped into the name of another node.
const RefusalCase kRefusals[] = {
    {__LINE__, 2, 0, 240, 5, 0, kOutboundZoneRange},
    {__LINE__, 2, 4096, 240, 5, 0, kOutboundZoneRange},  // OUTGOING.000 like zone 0
    {__LINE__, 3, 8193, 1, 1, 0, kOutboundZoneRange},    // OUTGOING.001 like zone 1
    {__LINE__, 4, 32767, 1, 1, 0, kOutboundZoneRange},
    {__LINE__, 2, -2, 240, 5, 0, kOutboundNegative},
    {__LINE__, 2, 2, -1, 5, 0, kOutboundNegative},  // would be net 65535
    {__LINE__, 2, 2, 240, -5, 0, kOutboundNegative},
    {__LINE__, 2, 2, 240, 5, -7, kOutboundNegative},
    {__LINE__, 2, 2, 65536, 5, 0, kOutboundTooLarge},  // would be net 0
    {__LINE__, 2, 2, 240, 65541, 0, kOutboundTooLarge},
    {__LINE__, 1, 961, 1, 1, 0, kOutboundTooLarge},  // "100" cut to "00"
    {__LINE__, 1, 2, 29791, 1, 0, kOutboundTooLarge},
    {__LINE__, 1, 2, 1, 32767, 0, kOutboundTooLarge},
    {__LINE__, 1, 0, 1, 1, 0, kOutboundZoneRange},
    {__LINE__, 1, 2, 1, 1, -1, kOutboundNegative},
    {__LINE__, 1, -1, 1, 1, 0, kOutboundNegative},
};

TEST_F(OutboundTest, AddressesThatTheNamingCannotHoldAreRefused) {
  for (const RefusalCase& c : kRefusals) {
    Config.MailerType = static_cast<int16_t>(c.mailer);
    std::string name = "stale";
    EXPECT_EQ(MakeOutboundName(c.zone, c.net, c.node, c.point, name), c.result)
        << "line " << c.line;
    EXPECT_EQ(name, "") << "line " << c.line;
    ProgramEnd end = EndOf([&] { OutboundName(c.zone, c.net, c.node, c.point); });
    EXPECT_EQ(end.code, 1) << "line " << c.line;
    EXPECT_EQ(end.message, OutboundRefusalLine(c.result, c.zone, c.net, c.node, c.point))
        << "line " << c.line;
  }
}

TEST_F(OutboundTest, RefusalLineNamesAddressAndReason) {
  EXPECT_EQ(OutboundRefusalLine(kOutboundZoneRange, 4096, 240, 5, 0),
            "FEHLER: Adresse 4096:240/5.0 hat keinen Outbound-Namen (Zone nicht von 1 bis 4095).");
  EXPECT_EQ(OutboundRefusalLine(kOutboundNegative, 2, -1, 5, 0),
            "FEHLER: Adresse 2:-1/5.0 hat keinen Outbound-Namen (negative Zahl).");
}

TEST_F(OutboundTest, UnknownMailerTypeIsFatal) {
  struct {
    int mailer;
    const char* line;
  } cases[] = {
      {0, "Fehler: Unbekannte MailerID ( 0 ) in 'OutboundName'."},
      {5, "Fehler: Unbekannte MailerID ( 5 ) in 'OutboundName'."},
      {-3, "Fehler: Unbekannte MailerID (-3 ) in 'OutboundName'."},
  };
  for (const auto& c : cases) {
    Config.MailerType = static_cast<int16_t>(c.mailer);
    std::string name;
    ProgramEnd end = EndOf([&] { MakeOutboundName(2, 240, 5, 0, name); });
    EXPECT_EQ(end.code, 1) << c.mailer;
    EXPECT_EQ(end.message, c.line) << c.mailer;
    // Even an address the naming would refuse meets the mailer check first.
    EXPECT_EQ(EndOf([&] { OutboundName(-1, 0, 0, 0); }).message, c.line) << c.mailer;
  }
}

}  // namespace
