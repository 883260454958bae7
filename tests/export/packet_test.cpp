// The packet writer: packet and message headers byte for byte, appending,
// the check of an existing packet, short and torn packets, the packet
// password, name fields with zero bytes, refused addresses, lower-case
// outbound files, and every failing file operation of an append.
#include "export/packet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/config.h"
#include "export/outbound.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "storage/fileopen.h"

namespace fs = std::filesystem;

namespace {

const char kWrongPacket[] = "FEHLER: Falsche FTS-1 Packet bemerkt.";

// Little-endian 16-bit word, written out by hand.
void Word(std::string& b, int v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}

struct Moment {
  int year, month, day, hour, minute, second;
};

struct HeaderValues {
  int origZone, origNet, origNode, origPoint;
  int destZone, destNet, destNode, destPoint;
  std::string password;  // 8 bytes
};

// A packet header as the packet format lays it out.
std::string PacketHeaderBytes(const HeaderValues& v, const Moment& t) {
  std::string b;
  Word(b, v.origNode);
  Word(b, v.destNode);
  Word(b, t.year);
  Word(b, t.month - 1);
  Word(b, t.day);
  Word(b, t.hour);
  Word(b, t.minute);
  Word(b, t.second);
  Word(b, 0);  // baud
  Word(b, 2);  // packet type
  Word(b, v.origNet);
  Word(b, v.destNet);
  b += '\0';  // product code
  b += '\0';  // revision
  b += v.password;
  Word(b, v.origZone);
  Word(b, v.destZone);
  Word(b, 0);  // auxiliary net
  b += '\x00';
  b += '\x01';  // capability word, bytes swapped
  b += '\x00';
  b += '\x07';
  b += '\x01';
  b += '\x00';  // capability word
  Word(b, v.origZone);
  Word(b, v.destZone);
  Word(b, v.origPoint);
  Word(b, v.destPoint);
  b += "V---";
  return b;
}

std::string MessageHeaderBytes(int origNode, int destNode, int origNet, int destNet,
                               std::string_view date) {
  std::string b;
  Word(b, 2);
  Word(b, origNode);
  Word(b, destNode);
  Word(b, origNet);
  Word(b, destNet);
  Word(b, 0);
  Word(b, 0);
  b += date;
  b += '\0';
  return b;
}

const std::string kEnd(2, '\0');  // the packet terminator

class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    dir = MakeTempDir("packet");
    Config.MessageBaseDir = dir + "  ";
    Config.MailerType = 2;
    Config.LinkCount = 1;
    Config.Links.assign(1, LinkRecord{});
    LinkRecord& link = Config.Links[0];
    link.LinkId = 7;
    link.SystemName = FixedText("Boss", 32);
    link.Address = {1, 2, 240, 5, 0};
    link.MainAka = {1, 2, 240, 5, 7};
    link.SessionPassword = "GEHEIM  ";  // blank-padded as the settings store it
    Set({1993, 3, 5, 14, 7, 9});
  }
  void TearDown() override { ResetProcessState(); }

  void Set(const Moment& t) {
    now = t;
    ClockSet(t.year, t.month, t.day, t.hour, t.minute, t.second);
  }

  // The uplink's packet on the host: missing directories are made in lower case.
  std::string UplinkPacket() const { return dir + "/mailbase/outgoing/00f00005.out"; }

  HeaderValues LinkHeader() const {
    return {2, 240, 5, 7, 2, 240, 5, 0, std::string("GEHEIM\0\0", 8)};
  }

  static PacketMessage Echo(std::string_view text) {
    PacketMessage m;
    m.from = FixedText("Fritz Müller"_cp, 35);
    m.to = FixedText("Alle", 35);
    m.subject = FixedText("Grüße aus Köln"_cp, 68);
    m.text = std::string(text);
    return m;
  }
  static PacketMessage Netmail() {
    PacketMessage m = Echo(std::string("\x01INTL 1:105/6 2:240/5\rHallo\r\0", 29));
    m.netmail = true;
    m.to = FixedText("Hans Meier", 35);
    m.fromZone = 2, m.fromNet = 240, m.fromNode = 5, m.fromPoint = 7;
    m.destZone = 1, m.destNet = 105, m.destNode = 6, m.destPoint = 0;
    return m;
  }
  // The packed form of an echomail message of this fixture's link.
  std::string PackedEcho(const PacketMessage& m, std::string_view date) const {
    return MessageHeaderBytes(5, 5, 240, 240, date) + std::string(TrimRight(m.to)) + '\0' +
           std::string(TrimRight(m.from)) + '\0' + std::string(TrimRight(m.subject)) + '\0' +
           m.text;
  }

  std::string dir;
  Moment now{};
};

const std::string kText1("AREA:TEST\rErste Nachricht\r--- Velko v0.07\r\0", 43);
const std::string kText2("AREA:TEST\rZweite\r\0", 18);
const std::string kText3("AREA:TEST\rDritte Nachricht, etwas länger\r\0"_cp);

TEST_F(PacketTest, NewPacketIsHeaderMessageAndTerminatorByteForByte) {
  PacketMessage m = Echo(kText1);
  ASSERT_EQ(AppendToPacket(7, m), kPacketWritten);
  std::string packed = PackedEcho(m, "05 Mar 93  14:07:09");
  std::string expected = PacketHeaderBytes(LinkHeader(), now) + packed + kEnd;
  EXPECT_EQ(ReadHostFile(UplinkPacket()), expected);
  EXPECT_EQ(expected.size(), 58 + 34 + 5 + 13 + 15 + kText1.size() + 2);
}

TEST_F(PacketTest, SecondMessageOverwritesTheTerminatorAndKeepsTheHeader) {
  PacketMessage a = Echo(kText1), b = Echo(kText2);
  ASSERT_EQ(AppendToPacket(7, a), kPacketWritten);
  std::string first = ReadHostFile(UplinkPacket());
  Moment created = now;
  Set({1994, 12, 31, 23, 59, 58});
  ASSERT_EQ(AppendToPacket(7, b), kPacketWritten);
  std::string packed = PackedEcho(b, "31 Dec 94  23:59:58");
  std::string after = ReadHostFile(UplinkPacket());
  EXPECT_EQ(after.size(), first.size() + packed.size());
  EXPECT_EQ(after, first.substr(0, first.size() - 2) + packed + kEnd);
  // The header keeps the moment the packet was created.
  EXPECT_EQ(after.substr(0, 58), PacketHeaderBytes(LinkHeader(), created));
}

TEST_F(PacketTest, EmptyExistingFileReceivesAFreshHeader) {
  WriteHostFile(UplinkPacket(), "");
  PacketMessage m = Echo(kText1);
  ASSERT_EQ(AppendToPacket(7, m), kPacketWritten);
  EXPECT_EQ(ReadHostFile(UplinkPacket()),
            PacketHeaderBytes(LinkHeader(), now) + PackedEcho(m, "05 Mar 93  14:07:09") + kEnd);
}

TEST_F(PacketTest, OpeningAPacketGivesAWholeEmptyPacketPositionedForTheFirstMessage) {
  int handle = FileOpen(7, kTypePacket, kMethodUpdate);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(FileTell(handle), 58);
  FileClose(handle);
  EXPECT_EQ(ReadHostFile(UplinkPacket()), PacketHeaderBytes(LinkHeader(), now) + kEnd);
  // Opened again, it is positioned on its terminator.
  handle = FileOpen(7, kTypePacket, kMethodUpdate);
  EXPECT_EQ(FileTell(handle), 58);
  FileClose(handle);
}

TEST_F(PacketTest, NetmailViaUplinkCarriesLinkAddressesInThePacketAndOwnInTheMessage) {
  PacketMessage m = Netmail();
  ASSERT_EQ(AppendToPacket(7, m), kPacketWritten);
  std::string expected = PacketHeaderBytes(LinkHeader(), now) +
                         MessageHeaderBytes(5, 6, 240, 105, "05 Mar 93  14:07:09") + "Hans Meier" +
                         '\0' + "Fritz Müller"_cp + '\0' + "Grüße aus Köln"_cp + '\0' + m.text +
                         kEnd;
  EXPECT_EQ(ReadHostFile(UplinkPacket()), expected);
}

TEST_F(PacketTest, DirectPacketIsNamedAndHeadedFromTheMessage) {
  PacketMessage m = Netmail();
  m.destPoint = 3;
  ASSERT_EQ(AppendToPacket(kDirectTarget, m), kPacketWritten);
  // Both points are in the header: the packet goes to the point 1:105/6.3
  // and comes from the point 2:240/5.7, not from their bosses.
  HeaderValues direct{2, 240, 5, 7, 1, 105, 6, 3, std::string(8, '\0')};
  std::string expected =
      PacketHeaderBytes(direct, now) + MessageHeaderBytes(5, 6, 240, 105, "05 Mar 93  14:07:09") +
      "Hans Meier" + '\0' + "Fritz Müller"_cp + '\0' + "Grüße aus Köln"_cp + '\0' + m.text + kEnd;
  EXPECT_EQ(ReadHostFile(dir + "/mailbase/outgoing.001/00690006.pnt/00000003.cut"), expected);
  EXPECT_FALSE(HostFileExists(UplinkPacket()));
  // A second crash mail to the same recipient joins that packet.
  ASSERT_EQ(AppendToPacket(kDirectTarget, m), kPacketWritten);
  EXPECT_EQ(ReadHostFile(dir + "/mailbase/outgoing.001/00690006.pnt/00000003.cut").size(),
            expected.size() * 2 - 60);
}

TEST_F(PacketTest, DateTextOfTheExportMoment) {
  struct {
    Moment t;
    const char* text;
  } cases[] = {
      {{1993, 3, 5, 14, 7, 9}, "05 Mar 93  14:07:09"},
      {{2000, 1, 1, 0, 0, 0}, "01 Jan 00  00:00:00"},
      {{2026, 6, 30, 9, 5, 1}, "30 Jun 26  09:05:01"},
      {{1999, 12, 31, 23, 59, 59}, "31 Dec 99  23:59:59"},
  };
  for (const auto& c : cases) {
    Set(c.t);
    std::string text = PacketDateText();
    EXPECT_EQ(text, std::string(c.text) + '\0') << c.text;
    EXPECT_EQ(text.size(), 20u);
  }
}

TEST_F(PacketTest, PasswordIsWrittenWithZeroBytesForItsTrailingBlanks) {
  struct {
    std::string stored;
    std::string written;
  } cases[] = {
      {"GEHEIM  ", std::string("GEHEIM\0\0", 8)},
      {std::string("GEHEIM\0\0", 8), std::string("GEHEIM\0\0", 8)},
      {"ABCDEFGH", "ABCDEFGH"},
      {"AB CD   ", std::string("AB CD\0\0\0", 8)},
      {"        ", std::string(8, '\0')},
      {std::string(8, '\0'), std::string(8, '\0')},
      {" X      ", std::string(" X\0\0\0\0\0\0", 8)},
  };
  for (const auto& c : cases) {
    Config.Links[0].SessionPassword = c.stored;
    EXPECT_EQ(BuildPacketHeader(7).substr(26, 8), c.written) << c.stored;
  }
}

// One change of an existing packet's header: `bytes` at `at`.
struct HeaderChange {
  int line;
  size_t at;
  std::string bytes;
};
std::string W(int v) {
  std::string b;
  Word(b, v);
  return b;
}

TEST_F(PacketTest, ExistingPacketWithAnotherHeaderStopsWithoutWritingIntoIt) {
  ASSERT_EQ(AppendToPacket(7, Echo(kText1)), kPacketWritten);
  const std::string good = ReadHostFile(UplinkPacket());
  const std::vector<std::vector<HeaderChange>> cases = {
      {{__LINE__, 0, W(6)}},                         // origin node
      {{__LINE__, 2, W(6)}},                         // destination node
      {{__LINE__, 20, W(241)}},                      // origin net
      {{__LINE__, 22, W(241)}},                      // destination net
      {{__LINE__, 26, "X"}},                         // password, first byte
      {{__LINE__, 32, "X"}},                         // password, where it is padded
      {{__LINE__, 26, "GEHEIMX "}},                  // another session password
      {{__LINE__, 46, W(1)}, {__LINE__, 34, W(1)}},  // origin zone
      {{__LINE__, 48, W(1)}, {__LINE__, 36, W(1)}},  // destination zone
      {{__LINE__, 34, W(0)}, {__LINE__, 36, W(0)}},  // a plain type 2 packet
      {{__LINE__, 34, W(3)}},                        // zone copies disagree
      {{__LINE__, 36, W(3)}},
      {{__LINE__, 50, W(0)}},  // origin point
      {{__LINE__, 52, W(1)}},  // destination point
      {{__LINE__, 18, W(3)}},  // packet type
      {{__LINE__, 40, W(1)}},  // validation copy not byte-swapped
      {{__LINE__, 44, W(0x0101)}, {__LINE__, 40, W(0x0001)}},
  };
  for (const auto& changes : cases) {
    std::string bad = good;
    for (const HeaderChange& c : changes) bad.replace(c.at, c.bytes.size(), c.bytes);
    WriteHostFile(UplinkPacket(), bad);
    ProgramEnd end = EndOf([&] { AppendToPacket(7, Echo(kText2)); });
    EXPECT_EQ(end.code, 1) << "line " << changes[0].line;
    EXPECT_EQ(end.message, kWrongPacket) << "line " << changes[0].line;
    EXPECT_EQ(ReadHostFile(UplinkPacket()), bad) << "line " << changes[0].line;
    EXPECT_FALSE(HandleOpen(1)) << "line " << changes[0].line;  // the packet was closed
  }
}

TEST_F(PacketTest, FieldsOutsideTheComparisonMayDiffer) {
  ASSERT_EQ(AppendToPacket(7, Echo(kText1)), kPacketWritten);
  const std::string good = ReadHostFile(UplinkPacket());
  const std::vector<std::vector<HeaderChange>> cases = {
      {{__LINE__, 4, W(2001)}, {__LINE__, 6, W(11)}, {__LINE__, 14, W(59)}},  // date and time
      {{__LINE__, 16, W(9600)}},                                              // baud
      {{__LINE__, 24, "\xFE\x03"}},                                           // product, serial
      {{__LINE__, 38, W(99)}},                                                // auxiliary net
      {{__LINE__, 42, "\x12\x34"}},                                           // product, revision
      {{__LINE__, 40, W(0x0300)}, {__LINE__, 44, W(0x0003)}},  // another capability word
      {{__LINE__, 54, "ABCD"}},                                // product data
      {{__LINE__, 26, "GEHEIM  "}},  // the password blank-padded, as older packets hold it
  };
  PacketMessage b = Echo(kText2);
  std::string packed = PackedEcho(b, "05 Mar 93  14:07:09");
  for (const auto& changes : cases) {
    std::string other = good;
    for (const HeaderChange& c : changes) other.replace(c.at, c.bytes.size(), c.bytes);
    WriteHostFile(UplinkPacket(), other);
    EXPECT_EQ(AppendToPacket(7, b), kPacketWritten) << "line " << changes[0].line;
    EXPECT_EQ(ReadHostFile(UplinkPacket()), other.substr(0, other.size() - 2) + packed + kEnd)
        << "line " << changes[0].line;
  }
}

TEST_F(PacketTest, FileTooShortForAPacketIsAWrongPacket) {
  std::string whole = PacketHeaderBytes(LinkHeader(), now) + kEnd;
  for (size_t size : {1, 2, 30, 57, 58, 59}) {
    std::string shortFile = whole.substr(0, size);
    WriteHostFile(UplinkPacket(), shortFile);
    ProgramEnd end = EndOf([&] { AppendToPacket(7, Echo(kText1)); });
    EXPECT_EQ(end.code, 1) << size;
    EXPECT_EQ(end.message, kWrongPacket) << size;
    EXPECT_EQ(ReadHostFile(UplinkPacket()), shortFile) << size;
  }
  // Sixty bytes are a packet without messages.
  WriteHostFile(UplinkPacket(), whole);
  EXPECT_EQ(AppendToPacket(7, Echo(kText1)), kPacketWritten);
}

TEST_F(PacketTest, TornEndIsCutBackToTheLastWholeMessage) {
  std::string header = PacketHeaderBytes(LinkHeader(), now);
  std::string m1 = PackedEcho(Echo(kText1), "05 Mar 93  14:07:09");
  std::string m2 = PackedEcho(Echo(kText2), "05 Mar 93  14:07:09");
  PacketMessage third = Echo(kText3);
  std::string m3 = PackedEcho(third, "05 Mar 93  14:07:09");
  struct {
    int line;
    std::string file;  // the packet as the interrupted run left it
    std::string kept;  // the whole messages before the new one
  } cases[] = {
      {__LINE__, header + m1, header + m1},  // whole messages, terminator missing
      {__LINE__, header + m1 + m2, header + m1 + m2},
      {__LINE__, header + m1 + m2 + '\0', header + m1 + m2},  // half a terminator
      {__LINE__, header + m1 + m2.substr(0, 1), header + m1},
      {__LINE__, header + m1 + m2.substr(0, 2), header + m1},
      {__LINE__, header + m1 + m2.substr(0, 20), header + m1},  // inside the message header
      {__LINE__, header + m1 + m2.substr(0, 34), header + m1},
      {__LINE__, header + m1 + m2.substr(0, 40), header + m1},             // inside the names
      {__LINE__, header + m1 + m2.substr(0, m2.size() - 1), header + m1},  // text unended
      {__LINE__, header + m2.substr(0, 10), header},
      {__LINE__, header + m1 + kEnd + "stray", header + m1},  // bytes behind the terminator
      {__LINE__, header + m1 + W(5) + m2.substr(2) + kEnd, header + m1},  // no message type 2
  };
  for (const auto& c : cases) {
    WriteHostFile(UplinkPacket(), c.file);
    ASSERT_EQ(AppendToPacket(7, third), kPacketWritten) << "line " << c.line;
    EXPECT_EQ(ReadHostFile(UplinkPacket()), c.kept + m3 + kEnd) << "line " << c.line;
  }
}

TEST_F(PacketTest, WholePacketWalkEndsOnItsTerminator) {
  std::string header = PacketHeaderBytes(LinkHeader(), now);
  std::string m1 = PackedEcho(Echo(kText1), "05 Mar 93  14:07:09");
  std::string m2 = PackedEcho(Echo(kText2), "05 Mar 93  14:07:09");
  EXPECT_EQ(PacketMessagesEnd(header + kEnd), 58);
  EXPECT_EQ(PacketMessagesEnd(header + m1 + kEnd), static_cast<int64_t>(58 + m1.size()));
  EXPECT_EQ(PacketMessagesEnd(header + m1 + m2 + kEnd),
            static_cast<int64_t>(58 + m1.size() + m2.size()));
  EXPECT_EQ(PacketMessagesEnd(header), 58);
}

TEST_F(PacketTest, AppendedMessageAndTerminatorGoOutInOneWrite) {
  PacketMessage m = Echo(kText1);
  std::string packed = PackedEcho(m, "05 Mar 93  14:07:09");
  ASSERT_EQ(AppendToPacket(7, Echo(kText2)), kPacketWritten);
  const std::string one = ReadHostFile(UplinkPacket());
  const std::string two = one.substr(0, one.size() - 2) + packed + kEnd;
  const std::string fresh = PacketHeaderBytes(LinkHeader(), now) + kEnd;
  const Moment created = now;
  // Every file operation of an append fails once, one after the other: the
  // packet is always whole, either as before or with the message.
  for (bool existing : {true, false}) {
    bool hit = true;
    for (int k = 1; hit && k < 100; ++k) {
      fs::remove_all(dir + "/mailbase");
      Set(created);  // waits of earlier runs moved the clock
      if (existing) WriteHostFile(UplinkPacket(), one);
      Files.faultCountdown = k;
      // A failed open leads into the conflict dialog, which would wait for a key.
      ProgramEnd end = EndOf([&] {
        try {
          AppendToPacket(7, m);
        } catch (const KeysExhausted&) {
        }
      });
      hit = Files.faultHit;
      ResetFiles();  // closes what the failed operation left open
      if (!hit) {
        EXPECT_EQ(end.code, -1) << k;
      }
      if (existing) {
        std::string after = ReadHostFile(UplinkPacket());
        EXPECT_TRUE(after == one || after == two) << "operation " << k;
      } else if (HostFileExists(UplinkPacket())) {
        // The conflict dialog waited a second: the new header's time may be later.
        std::string after = ReadHostFile(UplinkPacket());
        if (after.size() >= 16) after.replace(4, 12, fresh.substr(4, 12));
        EXPECT_TRUE(after.empty() || after == fresh || after == fresh.substr(0, 58) + packed + kEnd)
            << "operation " << k << " size " << after.size();
      }
    }
    EXPECT_FALSE(hit) << "no run without a fault";
  }
}

TEST_F(PacketTest, ZeroBytesEndNameFieldsAndText) {
  PacketMessage m = Echo("");
  m.to = std::string("Hans") + std::string(31, '\0');  // never filled beyond the name
  m.from = FixedText(std::string("Fritz  \0xyz", 11), 35);
  m.subject = FixedText(std::string("Hallo\0Welt", 10), 68);
  m.text = std::string("AREA:TEST\rabc\0def\rghi\0", 22);
  ASSERT_EQ(AppendToPacket(7, m), kPacketWritten);
  std::string first = PacketHeaderBytes(LinkHeader(), now) +
                      MessageHeaderBytes(5, 5, 240, 240, "05 Mar 93  14:07:09") +
                      std::string("Hans\0Fritz\0Hallo\0AREA:TEST\rabc\0", 31) + kEnd;
  EXPECT_EQ(ReadHostFile(UplinkPacket()), first);
  // The packet stays walkable: the next message follows the first one whole.
  PacketMessage next = Echo("AREA:TEST\rohne Ende");  // a text without its zero byte
  ASSERT_EQ(AppendToPacket(7, next), kPacketWritten);
  std::string packedNext = PackedEcho(next, "05 Mar 93  14:07:09") + '\0';
  EXPECT_EQ(ReadHostFile(UplinkPacket()), first.substr(0, first.size() - 2) + packedNext + kEnd);
}

TEST_F(PacketTest, AddressWithoutOutboundNameIsRefusedBeforeAnythingIsOpened) {
  struct {
    int16_t zone, net, node, point;
    int result;
  } cases[] = {
      {0, 240, 5, 0, kOutboundZoneRange},
      {4096, 240, 5, 0, kOutboundZoneRange},
      {2, -240, 5, 0, kOutboundNegative},
      {2, 240, 5, -1, kOutboundNegative},
  };
  for (const auto& c : cases) {
    Config.Links[0].Address = {1, c.zone, c.net, c.node, c.point};
    EXPECT_EQ(AppendToPacket(7, Echo(kText1)), c.result) << c.zone << ":" << c.net;
    EXPECT_TRUE(fs::is_empty(dir)) << c.zone << ":" << c.net;
  }
  PacketMessage m = Netmail();
  m.destZone = 5000;
  EXPECT_EQ(AppendToPacket(kDirectTarget, m), kOutboundZoneRange);
  EXPECT_TRUE(fs::is_empty(dir));
  Config.MailerType = 1;
  Config.Links[0].Address = {1, 2, 29791, 5, 0};
  EXPECT_EQ(AppendToPacket(7, Echo(kText1)), kOutboundTooLarge);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(PacketTest, UnknownLinkEndsTheProgram) {
  ProgramEnd end = EndOf([&] { AppendToPacket(9, Echo(kText1)); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: Unbekannte Uplink-ID 9");
}

TEST_F(PacketTest, CompanionSchemeWritesQxtPackets) {
  Config.MailerType = 1;
  ASSERT_EQ(AppendToPacket(7, Echo(kText1)), kPacketWritten);
  EXPECT_TRUE(HostFileExists(dir + "/mailbase/outgoing/0207n005.qxt"));
  EXPECT_FALSE(HostFileExists(UplinkPacket()));
}

TEST_F(PacketTest, PointPacketIsCreatedInLowerCase) {
  Config.Links[0].Address = {1, 2, 240, 5, 7};
  ASSERT_EQ(AppendToPacket(7, Echo(kText1)), kPacketWritten);
  EXPECT_TRUE(fs::is_regular_file(dir + "/mailbase/outgoing/00f00005.pnt/00000007.out"));
  // A zone directory as well: a second link outside the first link's zone.
  Config.Links.push_back(Config.Links[0]);
  Config.LinkCount = 2;
  Config.Links[1].LinkId = 8;
  Config.Links[1].Address = {1, 10, 240, 5, 7};
  ASSERT_EQ(AppendToPacket(8, Echo(kText1)), kPacketWritten);
  EXPECT_TRUE(fs::is_regular_file(dir + "/mailbase/outgoing.00a/00f00005.pnt/00000007.out"));
}

TEST_F(PacketTest, ExistingUpperCasePacketOfTheCompanionIsLeftAloneBesideTheNewOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows: names that differ only in case are one file";
#endif
  ASSERT_EQ(AppendToPacket(7, Echo(kText1)), kPacketWritten);
  std::string one = ReadHostFile(UplinkPacket());
  fs::remove_all(dir + "/mailbase");
  std::string upper = dir + "/MAILBASE/OUTGOING/00F00005.OUT";
  WriteHostFile(upper, one);
  PacketMessage m = Echo(kText2);
  ASSERT_EQ(AppendToPacket(7, m), kPacketWritten);
  // The mailers look for the lower-case name only: the new mail goes there,
  // in the companion's outbound directory as it lies on disk.
  EXPECT_EQ(ReadHostFile(upper), one);
  EXPECT_EQ(ReadHostFile(dir + "/MAILBASE/OUTGOING/00f00005.out"),
            PacketHeaderBytes(LinkHeader(), now) + PackedEcho(m, "05 Mar 93  14:07:09") + kEnd);
  EXPECT_FALSE(fs::exists(dir + "/mailbase"));
}

TEST_F(PacketTest, LowerCasePointDirectoryWinsOverAnUpperCaseOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows: names that differ only in case are one file";
#endif
  Config.Links[0].Address = {1, 2, 240, 5, 7};
  fs::create_directories(dir + "/mailbase/outgoing/00F00005.PNT");
  fs::create_directories(dir + "/mailbase/outgoing/00f00005.pnt");
  ASSERT_EQ(AppendToPacket(7, Echo(kText1)), kPacketWritten);
  EXPECT_TRUE(fs::is_regular_file(dir + "/mailbase/outgoing/00f00005.pnt/00000007.out"));
  EXPECT_TRUE(fs::is_empty(dir + "/mailbase/outgoing/00F00005.PNT"));
}

}  // namespace
