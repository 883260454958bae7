// The export: which areas and messages are sent, the control lines of
// netmail and echomail, the export and route windows, direct packets, the
// busy flag, the export journal, and what the export tells the user.
#include "export/export.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "export/packet.h"
#include "export/routing.h"
#include "frame/program.h"
#include "frame/users.h"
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
#include "storage/fileopen.h"
#include "ui/windows.h"

namespace fs = std::filesystem;

namespace {

// One message as a packet holds it.
struct Packed {
  std::string to, from, subject, text;
  int origNode = 0, destNode = 0, origNet = 0, destNet = 0;
};

int Word(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

// The whole messages of a packet file (a torn tail is left out).
std::vector<Packed> ReadPacket(const std::string& path) {
  std::vector<Packed> out;
  if (!HostFileExists(path)) return out;
  std::string b = ReadHostFile(path);
  size_t pos = 58;
  while (pos + 34 <= b.size() && Word(b, pos) == 2) {
    Packed m;
    m.origNode = Word(b, pos + 2), m.destNode = Word(b, pos + 4);
    m.origNet = Word(b, pos + 6), m.destNet = Word(b, pos + 8);
    size_t p = pos + 34;
    std::string* fields[] = {&m.to, &m.from, &m.subject, &m.text};
    bool whole = true;
    for (std::string* f : fields) {
      size_t z = b.find('\0', p);
      if (z == std::string::npos) {
        whole = false;
        break;
      }
      *f = b.substr(p, z - p);
      p = z + 1;
    }
    if (!whole) break;
    out.push_back(m);
    pos = p;
  }
  return out;
}

KitMessage Waiting(std::string subject, std::string body = "Hallo Welt\r") {
  KitMessage m;
  m.from = "Petra Sommer";
  m.to = "Alle";
  m.subject = std::move(subject);
  m.body = std::move(body);
  m.waiting = true;
  return m;
}

KitMessage Netmail(std::string subject, int dz, int dn, int df, int dp) {
  KitMessage m = Waiting(std::move(subject));
  m.to = "Hans Meier";
  m.fromZone = 2, m.fromNet = 2410, m.fromNode = 208, m.fromPoint = 7;
  m.destZone = dz, m.destNet = dn, m.destNode = df, m.destPoint = dp;
  return m;
}

KitArea Echo(std::string name, std::vector<KitMessage> messages, bool toExport = true) {
  KitArea a;
  a.kind = KitAreaKind::Echomail;
  a.description = name;
  a.name = std::move(name);
  a.origin = "Sommers Punkt in Koeln";
  a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
  a.toExport = toExport;
  a.messages = std::move(messages);
  return a;
}

struct LinkSpec {
  int16_t id;
  const char* name;
  int16_t zone, net, node;
};

// The point 2:2410/208.7 with the link 2:2410/208 as LinkId 7.
const KitPoint kPoint{.linkId = 7};

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    startDir = fs::current_path().string();
  }
  void TearDown() override {
    ResetProcessState();
    ChangeDir(startDir);
    if (!kit.homeDir.empty()) fs::remove_all(kit.homeDir);
  }

  // An installation with the netmail messages in area 1 and the echomail
  // areas from area 3 on; one link 2:2410/208 with LinkId 7.
  void Install(std::vector<KitMessage> netmail, std::vector<KitArea> echos = {}) {
    ChangeDir(startDir);
    if (!kit.homeDir.empty()) fs::remove_all(kit.homeDir);
    ResetProcessState();
    kit = KitInstallation{};
    kit.homeDir = MakeTempDir("export");
    kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
    kit.areas = DefaultAreas();
    kit.areas[0].messages = std::move(netmail);
    kit.areas[0].toExport = true;
    for (KitArea& a : echos) kit.areas.push_back(a);
    WriteInstallation(kit);
    Configure();
  }

  // A fresh program on the installation as it lies on disk.
  void Configure() {
    ConfigureKitPoint(kit.homeDir, kPoint);
    ClockSet(2026, 12, 20, 18, 30, 0);
  }

  // The configuration's links: these instead of the boss alone.
  static void SetLinks(const std::vector<LinkSpec>& links) {
    Config.Links.clear();
    Config.LinkPhone.clear();
    Config.LinkRouting.clear();
    for (const LinkSpec& s : links) AddKitLink(kPoint, s.id, s.name, s.zone, s.net, s.node);
    Config.LinkCount = static_cast<int16_t>(links.size());
  }

  std::string Outbound(const std::string& file) const {
    return MailbaseHostDir(kit) + "outgoing/" + file;
  }
  std::string UplinkPacket() const { return Outbound("096a00d0.out"); }
  std::string JournalPath() const { return kit.homeDir + "/export.jnl"; }

  // Writes a byte into a field of an AREABASE.DBF record (area from 1).
  void PatchAreaField(int area, const std::string& field, char value) const {
    std::string path = MailbaseHostDir(kit) + "AREABASE.DBF";
    std::string b = ReadHostFile(path);
    int headerLength = Word(b, 8), recordLength = Word(b, 10);
    int offset = 1;
    for (size_t d = 32; b[d] != '\x0d'; d += 32) {
      std::string name = b.substr(d, b.find('\0', d) - d);
      if (name == field) break;
      offset += static_cast<uint8_t>(b[d + 16]);
    }
    b[static_cast<size_t>(headerLength + (area - 1) * recordLength + offset)] = value;
    WriteHostFile(path, b);
  }

  std::vector<std::string> Subjects(const std::string& path) const {
    std::vector<std::string> out;
    for (const Packed& m : ReadPacket(path)) out.push_back(m.subject);
    return out;
  }

  // Whether the packet file is whole: its messages end in the terminator
  // that ends the file.
  static bool WholePacketFile(const std::string& path) {
    const std::string b = ReadHostFile(path);
    return b.size() >= 60 && PacketMessagesEnd(b) + 2 == static_cast<int64_t>(b.size()) &&
           b.compare(b.size() - 2, 2, std::string(2, '\0')) == 0;
  }

  // What of Velko's own lies in the outbound or the pending directory besides
  // the packets: flags, temporary packets, pending batches and flag notes.
  std::vector<std::string> LeftOver() const {
    std::vector<std::string> found;
    for (const std::string& dir : {MailbaseHostDir(kit), kit.homeDir + "/pending"}) {
      if (!fs::exists(dir)) continue;
      for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        if (ext == ".bsy" || ext == ".tmp" || ext == ".pnd" || ext == ".flg")
          found.push_back(e.path().string());
      }
    }
    return found;
  }

  KitInstallation kit;
  std::string startDir;
};

using Strings = std::vector<std::string>;

// The busy flag of another program that runs now: it names a live process
// (the one that started the tests); on Windows, a flag just made whose
// owner has not written its id yet.
std::string ForeignFlag() {
#ifdef _WIN32
  return "";
#else
  return std::to_string(getppid()) + "\r\n";
#endif
}

std::string LowerText(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// --- control lines ------------------------------------------------------------------

TEST_F(ExportTest, EchomailTextRunsAreaMsgidBodyTearOriginSeenByPath) {
  Install({}, {Echo("TEST.ECHO", {Waiting("Gruss", "Hallo Welt\r")})});
  KeyPush(" ");  // the summary after the run
  ExportMail();
  std::vector<Packed> p = ReadPacket(UplinkPacket());
  ASSERT_EQ(p.size(), 1u);
  const std::string& t = p[0].text;
  const std::string head = "AREA:TEST.ECHO\r\x01MSGID: 2:2410/208.7 ";
  ASSERT_EQ(t.substr(0, head.size()), head);
  std::string serial = t.substr(head.size(), 8);
  EXPECT_EQ(serial.find_first_not_of("0123456789ABCDEF"), std::string::npos) << serial;
  EXPECT_EQ(t.substr(head.size() + 8),
            "\rHallo Welt\r\r--- Velko v0.07\r * Origin: Sommers Punkt in Koeln (2:2410/208.7)\r"
            "SEEN-BY: 2410/208\r\x01PATH: 2410/208\r"_cp);
  EXPECT_EQ(p[0].subject, "Gruss");
  EXPECT_EQ(p[0].from, "Petra Sommer");
}

TEST_F(ExportTest, NetmailTextRunsIntlFmptTopptPidMsgidBody) {
  struct Case {
    int fromPoint, destPoint;
    std::string lines;  // INTL to PID
  } cases[] = {
      {7, 0,
       "\x01INTL 1:105/6 2:240/5\r\x01"
       "FMPT 7\r\x01PID: Velko! v0.07\r"},
      {0, 3, "\x01INTL 1:105/6 2:240/5\r\x01TOPT 3\r\x01PID: Velko! v0.07\r"},
      {7, 3,
       "\x01INTL 1:105/6 2:240/5\r\x01"
       "FMPT 7\r\x01TOPT 3\r\x01PID: Velko! v0.07\r"},
      {0, 0, "\x01INTL 1:105/6 2:240/5\r\x01PID: Velko! v0.07\r"},
  };
  for (const Case& c : cases) {
    KitMessage m = Netmail("Frage", 1, 105, 6, c.destPoint);
    m.fromZone = 2, m.fromNet = 240, m.fromNode = 5, m.fromPoint = c.fromPoint;
    Install({m});
    KeyPush(" ");  // the summary after the run
    ExportMail();
    std::vector<Packed> p = ReadPacket(UplinkPacket());
    ASSERT_EQ(p.size(), 1u);
    const std::string& t = p[0].text;
    std::string msgid = "\x01MSGID: " + std::string("2:240/5.") + std::to_string(c.fromPoint) + " ";
    ASSERT_EQ(t.substr(0, c.lines.size()), c.lines) << c.fromPoint << " " << c.destPoint;
    EXPECT_EQ(t.substr(c.lines.size(), msgid.size()), msgid);
    EXPECT_EQ(t.substr(c.lines.size() + msgid.size() + 8), "\rHallo Welt\r\r--- Velko v0.07\r");
    // The packed header carries the message's own addresses.
    EXPECT_EQ(p[0].origNet, 240);
    EXPECT_EQ(p[0].destNet, 105);
    EXPECT_EQ(p[0].destNode, 6);
  }
}

TEST_F(ExportTest, ChrsLineOnlyForHighBytesAndNeverTwice) {
  struct Case {
    std::string body;
    int chrs, msgid;  // lines expected in the text
  } cases[] = {
      {"nur ASCII\r", 0, 1},
      {"Grüße\r"_cp, 1, 1},
      {"ä und ö und ü\r"_cp, 1, 1},
      {"\x01"
       "CHRS: IBMPC 2\rGrüße\r"_cp,
       1, 1},
      {"\x01MSGID: 2:2410/208.7 12345678\rText\r", 0, 1},
  };
  for (const Case& c : cases) {
    for (bool netmail : {false, true}) {
      KitMessage m = Netmail("x", 2, 2410, 208, 0);
      m.body = c.body;
      if (netmail)
        Install({m});
      else
        Install({}, {Echo("TEST.ECHO", {Waiting("x", c.body)})});
      KeyPush(" ");  // the summary after the run
      ExportMail();
      std::vector<Packed> p = ReadPacket(UplinkPacket());
      ASSERT_EQ(p.size(), 1u);
      auto count = [&](std::string_view what) {
        int n = 0;
        for (size_t at = p[0].text.find(what); at != std::string::npos;
             at = p[0].text.find(what, at + 1))
          ++n;
        return n;
      };
      EXPECT_EQ(count("\x01"
                      "CHRS: IBMPC 2\r"),
                c.chrs)
          << c.body << netmail;
      EXPECT_EQ(count("\x01MSGID: "), c.msgid) << c.body << netmail;
    }
  }
}

TEST_F(ExportTest, SerialsAreEightHexDigitsAndGrow) {
  Install({}, {Echo("TEST.ECHO", {Waiting("a"), Waiting("b"), Waiting("c")})});
  ClockSet(1970, 1, 1, 0, 0, 1);  // a small serial, that needs leading zeros
  KeyPush(" ");                   // the summary after the run
  ExportMail();
  std::vector<Packed> p = ReadPacket(UplinkPacket());
  ASSERT_EQ(p.size(), 3u);
  std::string last;
  for (const Packed& m : p) {
    size_t at = m.text.find("\x01MSGID: 2:2410/208.7 ") + 21;
    std::string serial = m.text.substr(at, m.text.find('\r', at) - at);
    EXPECT_EQ(serial.size(), 8u) << serial;
    EXPECT_GT(serial, last);
    last = serial;
  }
}

TEST_F(ExportTest, ZeroByteInBodyBecomesBlank) {
  Install({}, {Echo("TEST.ECHO", {Waiting("x", std::string("vor\0nach\r", 9))})});
  KeyPush(" ");  // the summary after the run
  ExportMail();
  std::vector<Packed> p = ReadPacket(UplinkPacket());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NE(p[0].text.find("vor nach\r"), std::string::npos);
  EXPECT_NE(p[0].text.find("\x01PATH: 2410/208\r"), std::string::npos);
}

TEST_F(ExportTest, BlankOriginUsesThePointSystemName) {
  KitArea a = Echo("TEST.ECHO", {Waiting("x")});
  a.origin = "";
  Install({}, {a});
  KeyPush(" ");  // the summary after the run
  ExportMail();
  std::vector<Packed> p = ReadPacket(UplinkPacket());
  ASSERT_EQ(p.size(), 1u);
  EXPECT_NE(p[0].text.find("\r * Origin: Punkt Sommer (2:2410/208.7)\rSEEN-BY: 2410/208\r"),
            std::string::npos);
}

// --- the selection ------------------------------------------------------------------

TEST_F(ExportTest, OnlyWaitingMessagesOfMarkedAreasAreSent) {
  KitMessage sentFlag = Waiting("sent flag");
  sentFlag.sent = true;
  KitMessage attrSent = Waiting("attribute 8");
  attrSent.attributes = 8;
  KitMessage deleted = Waiting("deleted");
  deleted.deleted = true;
  KitMessage notWaiting = Waiting("not waiting");
  notWaiting.waiting = false;
  KitArea deletedArea = Echo("DELETED.AREA", {Waiting("in deleted area")});
  deletedArea.deleted = true;
  Install({Netmail("netmail", 2, 2410, 208, 0)},
          {Echo("A", {Waiting("a1"), sentFlag, attrSent, deleted, notWaiting, Waiting("a2")}),
           Echo("UNMARKED", {Waiting("unmarked")}, false), deletedArea,
           Echo("LOWER", {Waiting("lower t")}, false)});
  kit.areas[1].messages = {Waiting("clip")};
  kit.areas[1].toExport = true;
  WriteInstallation(kit);
  PatchAreaField(6, "TOEXPORT", 't');  // "LOWER" is marked with a small t
  KeyPush(" ");                        // the summary after the run
  ExportMail();
  Strings got = Subjects(UplinkPacket());
  EXPECT_EQ(got, (Strings{"netmail", "a1", "a2", "lower t"}));
  EXPECT_EQ(Export.exported, 4);
  EXPECT_EQ(Console.bells, 1);  // one bell when the run is over, not one per message
}

TEST_F(ExportTest, OneLinkTakesEverythingWithoutRouteWindowOrKey) {
  Install({Netmail("weit weg", 1, 105, 6, 0)}, {Echo("A", {Waiting("a")})});
  SetLinks({{42, "Einziger", 2, 2410, 208}});
  KeyPush(" ");  // the summary after the run
  ExportMail();  // only the summary's key is queued: any other wait would throw
  EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"weit weg", "a"}));
  for (const ScreenSnapshot& s : Console.snapshots)
    for (int r = 1; r <= s.rows; ++r)
      EXPECT_EQ(SnapText(s, r, 1, 80).find("INTRACT"), std::string::npos);
}

// --- windows --------------------------------------------------------------------------

TEST_F(ExportTest, SeveralLinksShowEachRoutedMessageAndWaitForAKey) {
  KitMessage crash = Netmail("eilig", 1, 105, 42, 0);
  crash.crash = true;
  Install({Netmail("nach Amerika", 1, 105, 42, 0), crash}, {Echo("TEST.ECHO", {Waiting("Gruss")})});
  SetLinks({{1, "Boss", 2, 2410, 208}, {2, "Amerika", 1, 105, 6}});
  Config.Links[0].SystemName = FixedText("Boss Köln"_cp, 32);
  for (int i = 0; i < 5; ++i) PrintAt(12 + i, 11, Repeat('.', 60), 7);
  PrintAt(20, 2, Repeat('#', 75), 5);
  const std::string before14 = ScreenRow(14), before20 = ScreenRow(20);
  Locate(3, 3);
  KeyPush("x");
  KeyPush("y");
  const size_t first = Console.snapshots.size();
  KeyPush(" ");  // the summary after the run
  ExportMail();
  EXPECT_TRUE(Keyboard.queue.empty());
  std::vector<ScreenSnapshot> shots(Console.snapshots.begin() + static_cast<long>(first),
                                    Console.snapshots.end());
  ASSERT_EQ(shots.size(), 3u);  // two routed messages (the crash mail is not shown), the summary
  const ScreenSnapshot& s = shots[0];
  EXPECT_NE(SnapText(s, 12, 11, 51).find("Velko! EXPORT"), std::string::npos);
  EXPECT_EQ(SnapText(s, 12, 48, 12).substr(0, 1), "╡"_cp);
  EXPECT_EQ(SnapText(s, 12, 59, 1), "╞"_cp);
  EXPECT_EQ(SnapText(s, 14, 13, 8), "BEREICH ");  // the name covers the colon
  EXPECT_EQ(SnapText(s, 14, 21, 7), "NETMAIL");
  EXPECT_EQ(SnapText(s, 15, 13, 11), "Nachricht :");
  EXPECT_EQ(SnapText(s, 15, 24, 8), "       1");
  EXPECT_EQ(SnapAttr(s, 14, 13), 23);
  EXPECT_NE(SnapText(s, 19, 2, 75).find("INTRACT"), std::string::npos);
  EXPECT_EQ(SnapText(s, 20, 4, 71),
            FixedText("Petra Sommer (2:2410/208.7) -> Hans Meier (1:105/42.0)", 71));
  EXPECT_EQ(SnapText(s, 21, 4, 72), FixedText("NETMAIL: nach Amerika", 72));
  EXPECT_EQ(SnapText(s, 22, 4, 6), "Route ");
  EXPECT_EQ(SnapText(s, 22, 10, 58), FixedText("(1:105/42.0) -> Amerika", 58));
  EXPECT_EQ(SnapText(s, 22, 68, 7), "<Taste>");
  EXPECT_EQ(SnapAttr(s, 22, 68), 130);
  const ScreenSnapshot& e = shots[1];
  EXPECT_EQ(SnapText(e, 20, 4, 71), FixedText("Petra Sommer (2:2410/208.7) -> Alle", 71));
  EXPECT_EQ(SnapText(e, 21, 4, 72), FixedText("TEST.ECHO: Gruss", 72));
  EXPECT_EQ(SnapText(e, 22, 10, 58), FixedText("(2:2410/208.7) -> Boss Köln"_cp, 58));
  // Both windows are gone, the screen is as it was, the area too.
  EXPECT_EQ(ScreenRow(14), before14);
  EXPECT_EQ(ScreenRow(20), before20);
  EXPECT_EQ(CurrentArea, 1);
  EXPECT_EQ(Subjects(MailbaseHostDir(kit) + "outgoing.001/00690006.out"),
            (Strings{"nach Amerika"}));
  EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"Gruss"}));
  EXPECT_EQ(Subjects(MailbaseHostDir(kit) + "outgoing.001/0069002a.cut"), (Strings{"eilig"}));
}

TEST_F(ExportTest, NoRouteEndsTheProgramAndLeavesNoFlag) {
  Install({Netmail("nirgendwo", 3, 1, 1, 0)});
  SetLinks({{1, "Boss", 2, 2410, 208}, {2, "Amerika", 1, 105, 6}});
  ProgramEnd end = EndOf([] { ExportMail(); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: Kein passender Uplink gefunden!: end 1");
  EXPECT_FALSE(HostFileExists(Outbound("096a00d0.bsy")));
  EXPECT_FALSE(HostFileExists(Outbound("00010006.bsy")));
}

TEST_F(ExportTest, CurrentAreaAndMessageComeBack) {
  Install({Netmail("n", 2, 2410, 208, 0)}, {Echo("A", {Waiting("a")}), Echo("B", {Waiting("b")})});
  CurrentArea = 4;
  ASSERT_TRUE(OpenArea());
  LoadArea(CurrentUser);
  CurrentMessage = 1;
  ReadMessage(CurrentMessage, CurrentMsg);
  KeyPush(" ");  // the summary after the run
  ExportMail();
  EXPECT_EQ(CurrentArea, 4);
  EXPECT_EQ(MsgBase.area, 4);
  EXPECT_EQ(TrimRight(AreaInfo.name), "B");
  EXPECT_EQ(CurrentMessage, 1);
  EXPECT_EQ(TrimRight(CurrentMsg.subject), "b");
}

// --- direct packets ---------------------------------------------------------------------

TEST_F(ExportTest, CrashNetmailGoesIntoTheRecipientsDirectPacket) {
  KitMessage crash = Netmail("eilig", 2, 240, 5, 3);
  crash.crash = true;
  Install({crash});
  KeyPush(" ");  // the summary after the run
  ExportMail();
  std::vector<Packed> p = ReadPacket(Outbound("00f00005.pnt/00000003.cut"));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].subject, "eilig");
  EXPECT_FALSE(HostFileExists(UplinkPacket()));
  std::string header = ReadHostFile(Outbound("00f00005.pnt/00000003.cut")).substr(0, 58);
  EXPECT_EQ(Word(header, 2), 5);     // destination node
  EXPECT_EQ(Word(header, 22), 240);  // destination net
}

TEST_F(ExportTest, CompanionMailerSendsCrashMailThroughTheUplink) {
  KitMessage crash = Netmail("eilig", 2, 240, 5, 0);
  crash.crash = true;
  Install({crash});
  Config.MailerType = 1;
  KeyPush(" ");  // the summary after the run
  ExportMail();
  bool found = false;
  for (const auto& e : fs::directory_iterator(MailbaseHostDir(kit) + "outgoing")) {
    EXPECT_EQ(e.path().extension(), ".qxt") << e.path();
    found = found || ReadPacket(e.path().string()).size() == 1;
  }
  EXPECT_TRUE(found);
}

TEST_F(ExportTest, DirectPacketWithAnotherHeaderSkipsTheMessageWithANotice) {
  KitMessage crash = Netmail("eilig", 2, 240, 5, 0);
  crash.crash = true;
  KitMessage other = Netmail("anderer Absender", 2, 240, 5, 0);
  other.crash = true;
  other.fromNode = 209;
  Install({crash, other, Netmail("normal", 2, 2410, 208, 0)});
  KeyPush(" ");
  ExportMail();
  EXPECT_EQ(Subjects(Outbound("00f00005.cut")), (Strings{"eilig"}));
  EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"normal"}));
  ASSERT_FALSE(Export.notices.empty());
  EXPECT_NE(Export.notices[0].find("anderer Absender"), std::string::npos);
  EXPECT_TRUE(Keyboard.queue.empty());  // the notice waited for its key

  // An existing direct packet of another sender, from an earlier run.
  std::string before = ReadHostFile(Outbound("00f00005.cut"));
  Install({other});
  WriteHostFile(Outbound("00f00005.cut"), before);
  KeyPush(" ");
  ExportMail();
  EXPECT_EQ(ReadHostFile(Outbound("00f00005.cut")), before);
  EXPECT_EQ(Export.exported, 0);
}

// --- what the export tells -------------------------------------------------------------

TEST_F(ExportTest, NoLinkGivesANoticeAndTouchesNoFile) {
  Install({Netmail("n", 2, 2410, 208, 0)}, {Echo("A", {Waiting("a")})});
  SetLinks(std::vector<LinkSpec>{});
  KeyPush(" ");
  ExportMail();
  ASSERT_EQ(Export.notices.size(), 1u);
  EXPECT_NE(Export.notices[0].find("kein Uplink"), std::string::npos);
  EXPECT_FALSE(fs::exists(MailbaseHostDir(kit) + "outgoing"));
  EXPECT_FALSE(HostFileExists(JournalPath()));
  EXPECT_FALSE(HostFileExists(MailbaseHostDir(kit) + "areabase.vlk"));
  EXPECT_TRUE(Keyboard.queue.empty());
}

TEST_F(ExportTest, CutMessagesAreListedAfterTheExport) {
  Install({}, {Echo("A", {Waiting("lang", std::string(20000, 'x') + "\r"), Waiting("kurz")})});
  KeyPush(" ");
  const size_t first = Console.snapshots.size();
  KeyPush(" ");  // the summary after the run
  ExportMail();
  EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"lang", "kurz"}));
  ASSERT_EQ(Console.snapshots.size(), first + 1);
  const ScreenSnapshot& s = Console.snapshots.back();
  bool listed = false, heading = false;
  for (int r = 1; r <= 25; ++r) {
    std::string row = SnapText(s, r, 1, 80);
    listed = listed || row.find("A: Petra Sommer -> Alle, lang") != std::string::npos;
    heading = heading || row.find("gekürzt"_cp) != std::string::npos;
    EXPECT_EQ(row.find(", kurz"), std::string::npos);
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(heading);
}

TEST_F(ExportTest, AddressWithoutOutboundNameIsRefusedWithANotice) {
  KitMessage crash = Netmail("zu gross", 2, 240, -5, 0);
  crash.crash = true;
  Install({crash, Netmail("normal", 2, 2410, 208, 0)});
  KeyPush(" ");
  ExportMail();
  EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"normal"}));
  ASSERT_EQ(Export.notices.size(), 1u);
  EXPECT_NE(Export.notices[0].find("2:240/-5.0"), std::string::npos);
  EXPECT_NE(Export.notices[0].find("zu gross"), std::string::npos);
}

TEST_F(ExportTest, AreaThatCannotBeOpenedIsNamedAndSkipped) {
  KitArea broken = Echo("KAPUTT.ECHO", {Waiting("nie")});
  broken.writeTable = false;
  Install({}, {Echo("A", {Waiting("a")}), broken, Echo("B", {Waiting("b")})});
  KeyPush(" ");
  const size_t first = Console.snapshots.size();
  KeyPush(" ");  // the summary after the run
  ExportMail();
  EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"a", "b"}));
  ASSERT_EQ(Console.snapshots.size(), first + 2);  // the warning, then the summary
  bool named = false;
  for (int r = 1; r <= 25; ++r)
    named = named ||
            SnapText(Console.snapshots[first], r, 1, 80).find("KAPUTT.ECHO") != std::string::npos;
  EXPECT_TRUE(named);
}

// --- busy flag ----------------------------------------------------------------------------

TEST_F(ExportTest, BusyFlagIsHeldWhileThePacketIsWrittenAndRemovedAfterwards) {
  Install({}, {Echo("A", {Waiting("a"), Waiting("b")})});
  int writesWithFlag = 0, packetOpsWithoutFlag = 0;
  const std::string flag = Outbound("096a00d0.bsy");
  Files.operationHook = [&] {
    bool packetThere = HostFileExists(UplinkPacket());
    if (!packetThere) return;
    if (HostFileExists(flag))
      ++writesWithFlag;
    else if (ReadPacket(UplinkPacket()).size() < 2)
      ++packetOpsWithoutFlag;
  };
  KeyPush(" ");  // the summary after the run
  ExportMail();
  Files.operationHook = nullptr;
  EXPECT_GT(writesWithFlag, 0);
  EXPECT_EQ(packetOpsWithoutFlag, 0);
  EXPECT_FALSE(HostFileExists(flag));
  EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"a", "b"}));
}

TEST_F(ExportTest, ForeignBusyFlagIsAConflictAndLeavesThePacketUntouched) {
  Install({}, {Echo("A", {Waiting("a")})});
  WriteHostFile(Outbound("096a00d0.bsy"), ForeignFlag());
  KeyPush("x");  // breaks off the conflict dialog
  KeyPush(" ");  // the locked-base notice
  KeyPush(" ");  // the export's own notice
  const size_t first = Console.snapshots.size();
  KeyPush(" ");  // the summary after the run
  ExportMail();
  EXPECT_FALSE(HostFileExists(UplinkPacket()));
  EXPECT_EQ(ReadHostFile(Outbound("096a00d0.bsy")), ForeignFlag());
  bool dialog = false;
  for (size_t i = first; i < Console.snapshots.size(); ++i)
    for (int r = 1; r <= 25; ++r)
      dialog = dialog || SnapText(Console.snapshots[i], r, 1, 80).find("Zugriffskonflikt") !=
                             std::string::npos;
  EXPECT_TRUE(dialog);
  EXPECT_EQ(Export.exported, 0);
  EXPECT_FALSE(HostFileExists(JournalPath()));
}

TEST_F(ExportTest, BusyFlagMadeByAnotherProgramAtTheSameMomentIsNeverOverwritten) {
  Install({}, {Echo("A", {Waiting("a")})});
  const std::string outgoing = MailbaseHostDir(kit) + "outgoing";
  const std::string flag = Outbound("096a00d0.bsy");
  ASSERT_FALSE(fs::exists(outgoing));
  // The mailer makes its flag as soon as the outbound directory is there: between
  // the export's look for a flag and its own create.
  Files.operationHook = [&] {
    if (fs::exists(outgoing) && !HostFileExists(flag)) WriteHostFile(flag, ForeignFlag());
  };
  KeyPush("x");  // breaks off the conflict dialog
  KeyPush(" ");  // the locked-base notice
  KeyPush(" ");  // the export's own notice
  ExportMail();
  Files.operationHook = nullptr;
  EXPECT_EQ(ReadHostFile(flag), ForeignFlag());
  EXPECT_FALSE(HostFileExists(UplinkPacket()));
  EXPECT_EQ(Export.exported, 0);
}

TEST_F(ExportTest, CompanionUpperCaseOutboundNamesAreLeftAloneAndNewMailGoesToLowerCase) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows: names that differ only in case are one file";
#endif
  KitMessage point = Netmail("eilig", 2, 240, 5, 3);
  point.crash = true;
  KitMessage zoned = Netmail("fern", 10, 1, 2, 0);
  zoned.crash = true;
  const std::vector<KitMessage> mail = {point, zoned, Netmail("normal", 2, 2410, 208, 0)};
  struct Name {
    std::string lower, upper;  // below the mailbase
  } names[] = {
      {"outgoing/096a00d0.out", "outgoing/096A00D0.OUT"},
      {"outgoing/00f00005.pnt/00000003.cut", "outgoing/00F00005.PNT/00000003.CUT"},
      {"outgoing.00a/00010002.cut", "outgoing.00A/00010002.CUT"},
  };
  // The companion's packets: those of a first run, under upper-case names.
  Install(mail);
  KeyPush(" ");  // the summary after the run
  ExportMail();
  std::vector<std::string> companion;
  for (const Name& n : names) companion.push_back(ReadHostFile(MailbaseHostDir(kit) + n.lower));
  Install(mail);
  for (size_t i = 0; i < std::size(names); ++i)
    WriteHostFile(MailbaseHostDir(kit) + names[i].upper, companion[i]);

  KeyPush(" ");  // the summary after the run
  ExportMail();
  EXPECT_EQ(Export.exported, 3);
  const Strings subjects[] = {{"normal"}, {"eilig"}, {"fern"}};
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(ReadHostFile(MailbaseHostDir(kit) + names[i].upper), companion[i]) << names[i].upper;
    EXPECT_EQ(Subjects(MailbaseHostDir(kit) + names[i].lower), subjects[i]) << names[i].lower;
  }
  // Nothing else was made, no busy flag in any case left behind.
  Strings found;
  for (const auto& e : fs::recursive_directory_iterator(MailbaseHostDir(kit)))
    if (e.path().string().find("outgoing") != std::string::npos && e.is_regular_file())
      found.push_back(fs::relative(e.path(), MailbaseHostDir(kit)).string());
  std::sort(found.begin(), found.end());
  Strings expected;
  for (const Name& n : names) expected.insert(expected.end(), {n.lower, n.upper});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

// Every mailer type writes under the node's busy flag, the companion's too:
// two Velkos (or a mailer that looks for flags) never meet in one packet.
TEST_F(ExportTest, EveryMailerTypeWritesUnderTheBusyFlag) {
  for (int mailer : {1, 2}) {
    SCOPED_TRACE("MailerType " + std::to_string(mailer));
    Install({}, {Echo("A", {Waiting("a")})});
    Config.MailerType = static_cast<int16_t>(mailer);
    const std::string flag = Outbound(mailer == 1 ? "022fn06m.bsy" : "096a00d0.bsy");
    const std::string packet = Outbound(mailer == 1 ? "022fn06m.qxt" : "096a00d0.out");
    // Whenever the packet is there without the flag, it is already as it ends.
    int writesWithFlag = 0;
    std::set<std::string> withoutFlag;
    Files.operationHook = [&] {
      if (!HostFileExists(packet)) return;
      if (HostFileExists(flag))
        ++writesWithFlag;
      else
        withoutFlag.insert(ReadHostFile(packet));
    };
    KeyPush(" ");  // the summary after the run
    ExportMail();
    Files.operationHook = nullptr;
    EXPECT_GT(writesWithFlag, 0);
    for (const std::string& seen : withoutFlag) EXPECT_EQ(seen, ReadHostFile(packet));
    EXPECT_FALSE(HostFileExists(flag));
    EXPECT_EQ(Subjects(packet), (Strings{"a"}));
  }
}

// --- journal -------------------------------------------------------------------------------

TEST_F(ExportTest, ExportingAgainSendsNothingTwiceAndSaysHowMany) {
  Install({Netmail("n", 2, 2410, 208, 0)}, {Echo("A", {Waiting("a"), Waiting("b")})});
  KeyPush(" ");  // the summary after the run
  ExportMail();
  const std::string once = ReadHostFile(UplinkPacket());
  ASSERT_EQ(ReadPacket(UplinkPacket()).size(), 3u);
  KeyPush(" ");
  ExportMail();
  EXPECT_EQ(ReadHostFile(UplinkPacket()), once);
  EXPECT_EQ(Export.skippedJournal, 3);
  ASSERT_FALSE(Export.notices.empty());
  EXPECT_EQ(Export.notices[0].substr(0, 2), "3 ");
  EXPECT_EQ(Console.bells, 2);  // one for each run

  // A line taken out of the journal sends that message again.
  std::string journal = ReadHostFile(JournalPath());
  size_t line = journal.find("A\tPetra Sommer\tAlle\tb\t");
  ASSERT_NE(line, std::string::npos);
  journal.erase(line, journal.find("\r\n", line) + 2 - line);
  WriteHostFile(JournalPath(), journal);
  KeyPush(" ");
  ExportMail();
  EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"n", "a", "b", "b"}));
}

TEST_F(ExportTest, FingerprintTellsMessagesApart) {
  // Messages that differ in one part of the fingerprint are each sent.
  KitMessage base = Waiting("s", "Text\r");
  KitMessage otherFrom = base, otherTo = base, otherSubject = base, otherDate = base,
             otherTime = base, otherBody = base;
  otherFrom.from = "Fritz";
  otherTo.to = "Hans";
  otherSubject.subject = "t";
  otherDate.writeDate = "19970506";
  otherTime.writeTime = "14:30:01";
  otherBody.body = "Texte\r";
  Install({}, {Echo("A", {base, otherFrom, otherTo, otherSubject, otherDate, otherTime, otherBody}),
               Echo("B", {base})});
  KeyPush(" ");  // the summary after the run
  ExportMail();
  EXPECT_EQ(Export.exported, 8);
  std::string journal = ReadHostFile(JournalPath());
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 8);
  KeyPush(" ");
  ExportMail();
  EXPECT_EQ(Export.exported, 0);
  EXPECT_EQ(Export.skippedJournal, 8);
}

// Every failing file operation in turn, as a device error and as a full
// disk: the journal never names a message that is not whole in the packet,
// no packet is left torn, and a clean run afterwards leaves every message in
// the packet exactly once and nothing of Velko's in the outbound.
TEST_F(ExportTest, FailureAtAnyFileOperationLosesNoMessageAndDoublesNone) {
  const Strings all = {"n1", "a1", "a2", "b1"};
  for (int code : {kErrDeviceIo, kErrDiskFull}) {
    for (int countdown = 1;; ++countdown) {
      SCOPED_TRACE("code " + std::to_string(code) + " countdown " + std::to_string(countdown));
      Install({Netmail("n1", 2, 2410, 208, 0)},
              {Echo("A", {Waiting("a1"), Waiting("a2")}), Echo("B", {Waiting("b1")})});
      ExportLimits.batchMessages = 2;
      for (int i = 0; i < 8; ++i) KeyPush(" ");
      Files.faultCountdown = countdown;
      Files.faultCode = code;
      Files.faultHit = false;
      EndOf([] { ExportMail(); });
      Files.faultCountdown = 0;
      const bool hit = Files.faultHit;
      ResetFiles();  // closed as the program's end closes them (Windows reads no held file)

      Strings packed = Subjects(UplinkPacket());
      std::string journal = HostFileExists(JournalPath()) ? ReadHostFile(JournalPath()) : "";
      for (const std::string& s : all) {
        bool journaled = journal.find("\t" + s + "\t") != std::string::npos;
        bool inPacket = std::count(packed.begin(), packed.end(), s) > 0;
        EXPECT_TRUE(!journaled || inPacket) << s;
      }
      if (HostFileExists(UplinkPacket()) && !fs::exists(Outbound("096a00d0.bsy"))) {
        EXPECT_TRUE(WholePacketFile(UplinkPacket()));
      }
      Configure();  // a fatal end ends the program: the next run is a new one
      ExportLimits.batchMessages = 2;
      for (int i = 0; i < 8; ++i) KeyPush(" ");
      ProgramEnd clean = EndOf([] { ExportMail(); });
      EXPECT_EQ(clean.code, -1) << clean.message;
      packed = Subjects(UplinkPacket());
      for (const std::string& s : all)
        EXPECT_EQ(std::count(packed.begin(), packed.end(), s), 1) << s;
      EXPECT_TRUE(WholePacketFile(UplinkPacket()));
      EXPECT_EQ(LeftOver(), Strings{});
      if (!hit) break;
      ASSERT_LT(countdown, 2000);
    }
  }
}

#ifndef _WIN32
// The program killed at every file operation of an export in turn (a child
// process that stops itself with SIGKILL just before the n-th operation),
// with batches of two messages, for the companion's mailer and a BinkleyTerm
// outbound. After each kill the journal names only messages whole in a packet,
// and a packet is torn only under the flag the killed run left; one clean run
// afterwards packs every message exactly once and leaves no flag, no pending
// and no temporary file.
TEST_F(ExportTest, KilledAtAnyFileOperationOneCleanRunPacksEveryMessageOnce) {
  const Strings all = {"n1", "a1", "a2", "a3", "b1"};
  for (int mailer : {1, 2}) {
    for (int kill = 1;; ++kill) {
      SCOPED_TRACE("MailerType " + std::to_string(mailer) + ", killed before operation " +
                   std::to_string(kill));
      Install(
          {Netmail("n1", 2, 2410, 208, 0)},
          {Echo("A", {Waiting("a1"), Waiting("a2"), Waiting("a3")}), Echo("B", {Waiting("b1")})});
      const std::string packet = Outbound(mailer == 1 ? "022fn06m.qxt" : "096a00d0.out");
      const std::string flag = Outbound(mailer == 1 ? "022fn06m.bsy" : "096a00d0.bsy");
      Config.MailerType = static_cast<int16_t>(mailer);
      ExportLimits.batchMessages = 2;
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        for (int i = 0; i < 8; ++i) KeyPush(" ");
        int operations = 0;
        Files.operationHook = [&] {
          if (++operations == kill) raise(SIGKILL);
        };
        EndOf([] { ExportMail(); });
        _exit(0);  // the export ended before the n-th operation
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const bool killed = WIFSIGNALED(status);

      const Strings packed = Subjects(packet);
      const std::string journal = HostFileExists(JournalPath()) ? ReadHostFile(JournalPath()) : "";
      for (const std::string& m : all)
        EXPECT_TRUE(journal.find("\t" + m + "\t") == std::string::npos ||
                    std::count(packed.begin(), packed.end(), m) > 0)
            << m;
      if (HostFileExists(packet) && !HostFileExists(flag)) {
        EXPECT_TRUE(WholePacketFile(packet));
      }

      // The next program on the same files.
      Configure();
      Config.MailerType = static_cast<int16_t>(mailer);
      ExportLimits.batchMessages = 2;
      for (int i = 0; i < 8; ++i) KeyPush(" ");
      ProgramEnd clean = EndOf([] { ExportMail(); });
      EXPECT_EQ(clean.code, -1) << clean.message;
      const Strings after = Subjects(packet);
      std::string notices;
      for (const std::string& n : Export.notices) notices += n + "\n";
      for (const std::string& m : all)
        EXPECT_EQ(std::count(after.begin(), after.end(), m), 1) << m << "\n" << notices;
      EXPECT_TRUE(WholePacketFile(packet));
      EXPECT_EQ(LeftOver(), Strings{});
      if (!killed) break;
      ASSERT_LT(kill, 2000);
    }
  }
}

// A kill in the middle of the journal's write leaves its last line cut
// short. The next run enters the killed run's batch again: the torn line
// gives way to the whole one, so that the journal names every message once
// and holds nothing else.
TEST_F(ExportTest, JournalLineTornByAKillGivesWayToTheWholeOne) {
  const Strings all = {"a1", "a2", "a3"};
  bool torn = false;
  for (int kill = 1; kill < 400 && !torn; ++kill) {
    Install({}, {Echo("A", {Waiting("a1"), Waiting("a2"), Waiting("a3")})});
    Config.MailerType = 2;
    ExportLimits.batchMessages = 2;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 8; ++i) KeyPush(" ");
      int operations = 0;
      Files.operationHook = [&] {
        if (++operations == kill) raise(SIGKILL);
      };
      EndOf([] { ExportMail(); });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (!WIFSIGNALED(status)) break;
    // Wanted: killed with its first batch in the packet and not yet in the
    // journal; the write the kill came before is then torn here by hand.
    const Strings packed = Subjects(UplinkPacket());
    if (packed.empty() || HostFileExists(JournalPath())) continue;
    const std::string pendingDir = kit.homeDir + "/pending";
    if (!std::filesystem::exists(pendingDir) || std::filesystem::is_empty(pendingDir)) continue;
    std::string pending;
    for (const auto& e : std::filesystem::directory_iterator(pendingDir))
      pending = ReadHostFile(e.path().string());
    const size_t second = pending.find("\r\n") + 2;
    const size_t tab = pending.find('\t', second);
    const std::string line = pending.substr(tab + 1, pending.find("\r\n", tab) - tab - 1);
    WriteHostFile(JournalPath(), line.substr(0, line.size() / 2));
    torn = true;

    Configure();
    Config.MailerType = 2;
    ExportLimits.batchMessages = 2;
    for (int i = 0; i < 8; ++i) KeyPush(" ");
    ProgramEnd clean = EndOf([] { ExportMail(); });
    EXPECT_EQ(clean.code, -1) << clean.message;
    const Strings after = Subjects(UplinkPacket());
    for (const std::string& m : all) EXPECT_EQ(std::count(after.begin(), after.end(), m), 1) << m;
    std::string journal = ReadHostFile(JournalPath());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 3) << journal;
    for (const std::string& m : all)
      EXPECT_NE(journal.find("\t" + m + "\t"), std::string::npos) << m << "\n" << journal;
    EXPECT_EQ(journal.find(line.substr(0, line.size() / 2) + "\r\n"), std::string::npos)
        << "the torn line stayed\n"
        << journal;
  }
  EXPECT_TRUE(torn) << "no kill left a batch in the packet without its journal lines";
}
#endif

// A batch that does not read back as it was written (here: the disk changes
// the type word of one of its messages) is cut back to its last whole message
// before that one; only the messages before it are journaled, the export
// stops with a notice, and the next run sends the rest once. The batch is read
// back in pieces: a spoiled message far behind the first piece is found as
// well, and messages that a piece's end cuts in two read back whole.
TEST_F(ExportTest, BatchThatDoesNotReadBackIsCutOffAndEndsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows: the held packet cannot be changed from beside the export";
#endif
  const struct {
    const char* what;
    int messages;
    size_t bodyBytes;
    int spoiled;  // message whose type word the disk changes (from 1)
  } cases[] = {
      {"short messages, the second spoiled", 3, 10, 2},
      {"a batch of several pieces, a message in a later piece spoiled", 40, 15000, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Strings subjects;
    std::vector<KitMessage> waiting;
    for (int i = 1; i <= c.messages; ++i) {
      subjects.push_back("m" + std::to_string(i));
      std::string body;
      while (body.size() < c.bodyBytes) body += "Zeile " + std::to_string(i) + " des Textes.\r";
      waiting.push_back(Waiting(subjects.back(), body));
    }
    Install({}, {Echo("A", waiting)});
    ExportLimits.batchMessages = static_cast<size_t>(c.messages);
    const std::string temp = Outbound("096a00d0.out.tmp");
    bool spoiled = false;
    Files.operationHook = [&] {
      if (spoiled || !HostFileExists(temp)) return;
      std::string b = ReadHostFile(temp);
      if (ReadPacket(temp).size() < static_cast<size_t>(c.messages)) return;
      // The type word behind the messages before the spoiled one: each is its
      // header and four texts ended by a zero byte.
      size_t at = 58;
      for (int m = 1; m < c.spoiled; ++m) {
        at += 34;
        for (int zeros = 0; zeros < 4; ++at) zeros += b[at] == '\0';
      }
      b[at] = 'X';
      WriteHostFile(temp, b);
      spoiled = true;
    };
    KeyPush(" ");
    ExportMail();
    Files.operationHook = nullptr;
    ASSERT_TRUE(spoiled);
    EXPECT_TRUE(Export.stopped);
    const Strings before(subjects.begin(), subjects.begin() + (c.spoiled - 1));
    EXPECT_EQ(Subjects(UplinkPacket()), before);
    EXPECT_TRUE(WholePacketFile(UplinkPacket()));
    const std::string journal = ReadHostFile(JournalPath());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), c.spoiled - 1);
    for (const std::string& m : before) EXPECT_NE(journal.find("\t" + m + "\t"), std::string::npos);
    bool said = false;
    for (const std::string& n : Export.notices)
      said = said || LowerText(n).find("096a00d0.out las sich nicht") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_EQ(LeftOver(), Strings{});

    Configure();
    KeyPush(" ");
    ExportMail();
    EXPECT_EQ(Subjects(UplinkPacket()), subjects);
  }
}

// An area whose name cannot stand as an echo tag in the AREA line would split
// its packed messages at the boss (a zero byte) or be refused there: it is
// not exported, a notice names it with its record number, its mail stays
// waiting (not journaled), and every other area goes out.
TEST_F(ExportTest, AreaWithoutAValidEchoTagWaitsWithANotice) {
  const struct {
    const char* why;
    std::string name;
  } cases[] = {
      {"zero byte", std::string("KAPUTT\0ECHO", 11)},
      {"end-of-text mark", "KAPUTT\x1a"},
      {"blank", "KAPUTT ECHO"},
      {"exclamation mark", "KAPUTT!"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Install({}, {Echo(c.name, {Waiting("kaputt")}), Echo("GUT.ECHO", {Waiting("gut")})});
    KeyPush(" ");
    ExportMail();
    EXPECT_EQ(Subjects(UplinkPacket()), (Strings{"gut"}));
    const std::string journal = ReadHostFile(JournalPath());
    EXPECT_EQ(journal.find("kaputt"), std::string::npos);
    std::string notice;
    for (const std::string& n : Export.notices) notice += n + "|";
    EXPECT_NE(notice.find("(Satz 3)"), std::string::npos) << notice;
    for (char ch : notice) EXPECT_GE(static_cast<uint8_t>(ch), 0x20) << notice;
  }
}

// Where the export would write lies something it must not write into: a
// symbolic link (to a file, or dangling), a directory, a directory without
// the right to write. One window names the file and the reason, the run
// ends, nothing is written there nor where a link points, and nothing is
// journaled; the next run, once the name is free again, sends everything.
TEST_F(ExportTest, RefusedFileEndsTheRunWithAWindowAndWritesNothing) {
  const std::string outside = MakeTempDir("export-outside") + "/target";
  struct Case {
    const char* what;
    std::string name;  // the file the window must name (lower case, its end)
    std::function<bool()> make;
    std::function<void()> undo;
  };
  // Paths are taken when a case runs, in the installation it runs on.
  auto linkAt = [&](std::function<std::string()> at, bool targetThere) {
    return [=] {
      if (targetThere) WriteHostFile(outside, "fremd");
      fs::create_directories(fs::path(at()).parent_path());
      return MakeHostSymlink(outside, at());
    };
  };
  auto packetPath = [&] { return UplinkPacket(); };
  auto flagPath = [&] { return Outbound("096a00d0.bsy"); };
  auto journalPath = [&] { return JournalPath(); };
  const Case cases[] = {
      {"link at the packet", "096a00d0.out", linkAt(packetPath, true),
       [&] { fs::remove(packetPath()); }},
      {"dangling link at the packet", "096a00d0.out", linkAt(packetPath, false),
       [&] { fs::remove(packetPath()); }},
      {"link at the flag", "096a00d0.bsy", linkAt(flagPath, true), [&] { fs::remove(flagPath()); }},
      {"link at the journal", "export.jnl", linkAt(journalPath, true),
       [&] { fs::remove(journalPath()); }},
      {"journal is a directory", "export.jnl",
       [&] { return fs::create_directories(journalPath()); },
       [&] { fs::remove_all(journalPath()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install({}, {Echo("A", {Waiting("a")})});
    fs::remove(outside);
    if (!c.make()) {
      std::printf("%s: cannot be made on this host\n", c.what);
      continue;
    }
    const bool targetThere = fs::exists(outside);
    for (int i = 0; i < 4; ++i) KeyPush(" ");
    const size_t first = Console.snapshots.size();
    ExportMail();
    EXPECT_TRUE(Export.stopped);
    EXPECT_EQ(Export.exported, 0);
    bool window = false;
    for (size_t i = first; i < Console.snapshots.size(); ++i) {
      std::string text;
      for (int r = 1; r <= 25; ++r) text += LowerText(SnapText(Console.snapshots[i], r, 1, 80));
      window = window || (text.find("dateifehler") != std::string::npos &&
                          text.find(c.name) != std::string::npos);
    }
    EXPECT_TRUE(window);
    // Nothing went where the link points, nothing into the outbound.
    EXPECT_EQ(fs::exists(outside), targetThere);
    if (targetThere) {
      EXPECT_EQ(ReadHostFile(outside), "fremd");
    }
    const std::string packet = UplinkPacket();
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(packet)));
    // Of Velko's own files nothing is left; the case's own link stays as it was.
    for (const std::string& left : LeftOver()) EXPECT_TRUE(fs::is_symlink(left)) << left;

    c.undo();
    Configure();
    KeyPush(" ");
    ExportMail();
    EXPECT_FALSE(Export.stopped);
    EXPECT_EQ(Subjects(packet), (Strings{"a"}));
  }
}

#ifndef _WIN32
// An outbound without the right to write (the export runs as an ordinary
// user here, whom the mode bits stop): the same one window, nothing written.
TEST_F(ExportTest, ReadOnlyOutboundEndsTheRunWithAWindow) {
  Install({}, {Echo("A", {Waiting("a")})});
  const std::string outgoing = MailbaseHostDir(kit) + "outgoing";
  fs::create_directories(outgoing);
  for (const auto& e : fs::recursive_directory_iterator(kit.homeDir))
    fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(kit.homeDir, fs::perms::all, fs::perm_options::add);
  fs::permissions(outgoing,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  for (int i = 0; i < 4; ++i) KeyPush(" ");
  const size_t first = Console.snapshots.size();
  {
    AsOrdinaryUser ordinary;
    if (!ordinary.active) GTEST_SKIP() << "no ordinary user to run as";
    ExportMail();
  }
  fs::permissions(outgoing, fs::perms::all, fs::perm_options::add);
  EXPECT_TRUE(Export.stopped);
  EXPECT_EQ(Export.exported, 0);
  bool window = false;
  for (size_t i = first; i < Console.snapshots.size(); ++i)
    for (int r = 1; r <= 25; ++r)
      window = window || SnapText(Console.snapshots[i], r, 1, 80).find("kein Schreibrecht") !=
                             std::string::npos;
  EXPECT_TRUE(window);
  EXPECT_TRUE(fs::is_empty(outgoing));
  EXPECT_FALSE(HostFileExists(JournalPath()));
}
#endif

// Another Velko holds the uplink's busy flag when this run starts, and packs
// and journals the same messages before it lets go: once this run holds the
// flag it reads the journal again and packs none of them a second time.
TEST_F(ExportTest, JournalWrittenWhileWaitingForThePacketIsHonoured) {
  const std::vector<KitArea> echos = {Echo("A", {Waiting("a1"), Waiting("a2")})};
  Install({}, echos);
  KeyPush(" ");  // the summary after the run
  ExportMail();
  const std::string journal = ReadHostFile(JournalPath());
  const std::string packet = ReadHostFile(UplinkPacket());
  ASSERT_EQ(Subjects(UplinkPacket()), (Strings{"a1", "a2"}));

  Install({}, echos);
  const std::string flag = Outbound("096a00d0.bsy");
  WriteHostFile(flag, ForeignFlag());
  bool otherDone = false;
  Files.operationHook = [&] {
    if (otherDone) return;
    for (int r = 1; r <= 25; ++r)
      if (ScreenRow(r).find("Zugriffskonflikt") != std::string::npos) {
        // The other program finishes while the conflict dialog is up.
        WriteHostFile(UplinkPacket(), packet);
        WriteHostFile(JournalPath(), journal);
        fs::remove(flag);
        otherDone = true;
        return;
      }
  };
  KeyPush(" ");  // the notice of the skipped messages
  ProgramEnd end = EndOf([] { ExportMail(); });
  Files.operationHook = nullptr;
  EXPECT_EQ(end.code, -1) << end.message;
  ASSERT_TRUE(otherDone);
  EXPECT_EQ(Export.exported, 0);
  EXPECT_EQ(Export.skippedJournal, 2);
  EXPECT_EQ(ReadHostFile(UplinkPacket()), packet);
  EXPECT_EQ(ReadHostFile(JournalPath()), journal);
  EXPECT_FALSE(HostFileExists(flag));
}

}  // namespace
