/*
 * Builds small mailbases in a temporary directory and checks what the reader makes of them, from
 * table records through the converted body to the lines printed on the screen. A test fills the
 * kit's areas, calls Write, opens an area and reads a message. Each step needs the one before it,
 * because the state passes through the globals Config, CurrentArea, CurrentMsg, AreaInfo and
 * MsgBase. Damaged input comes from altering the written files before the step under test. Tests
 * that write several installations in a loop reset the globals before each one. The date and end
 * line tests need no files.
 */
#include "reader/msgbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "reader/lines.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"
#include "ui/windows.h"

namespace {

// The reader's steps for the message it shows: its body and its display
// lines at the screen width.
void BuildLines() {
  // The lines hold no text of their own: printing takes the body and the lines together, so both
  // are renewed here in this order. The body comes from CurrentMsg, so a message must have been
  // read first.
  MsgBase.body = ShownBody(CurrentMsg);
  MsgBase.lines = BuildDisplayLines(MsgBase.body, ScreenCols);
  MsgBase.bodyState = kBodyLinesBuilt;
}

// 31 bytes long. A cut body keeps at most 16999 - 31 = 16968 bytes of text in front of it, which
// is where the expected strings below get their length.
const std::string kCutNote = "\r<... cut by Velko v0.07 ...>\r\x1a";

// Names and subject are fixed so that a test spells out only what it examines. The body is the raw
// memo text, with CR as the paragraph end.
KitMessage Text(std::string body) {
  KitMessage m;
  m.from = "Jochen Brandt";
  m.to = "Petra Sommer";
  m.subject = "Betreff";
  m.body = std::move(body);
  return m;
}

// The address and origin text here reappear in the expected line " * Origin: Sommers Schreibstube
// (2:2410/208.7)", so changing them changes the length sums of the body tests too.
KitArea Echo(std::vector<KitMessage> messages) {
  KitArea a;
  a.kind = KitAreaKind::Echomail;
  a.description = "Pointtreffen";
  a.name = "PT.GER";
  a.origin = "Sommers Schreibstube";
  a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
  a.messages = std::move(messages);
  return a;
}

// The kit starts with two areas, so the first Echo pushed becomes area 3, the number the echomail
// tests open.
class MsgBaseTest : public ::testing::Test {
 public:
  KitInstallation kit;
  // Taken when the fixture is constructed, before Write changes the current directory, so that
  // TearDown can go back to it.
  std::string startDir = std::filesystem::current_path().string();

  void SetUp() override {
    ResetProcessState();
    // Set after the reset, so the tests start at 80 columns whatever the reset leaves behind.
    ScreenCols = 80;
    kit.homeDir = MakeTempDir("msgbase");
  }
  void TearDown() override {
    // The order matters: the reset closes the open area, then the process leaves the directory,
    // and only then is the directory removed. Windows does not remove a directory that is still a
    // process's current one.
    ResetProcessState();
    ScreenCols = 80;
    ChangeDir(startDir);
    std::filesystem::remove_all(kit.homeDir);
  }

  // Writes the installation and makes it the program's mailbase.
  void Write() {
    WriteInstallation(kit);
    ChangeDir(kit.homeDir);
    // Relative to the directory just entered, so the kit's files are found only while the current
    // directory stays there.
    Config.MessageBaseDir = ".";
  }
  std::string TablePath(int area, const char* ext = ".DBF") {
    return MailbaseHostDir(kit) + AreaTableName(area) + ext;
  }
  // The current area's settings the origin line uses, as LoadArea sets them.
  void AreaSettings(int area) {
    // Areas are numbered from 1 and the vector from 0, so area 3 is kit.areas[2]. An area the kit
    // does not have must not be asked for.
    const KitArea& a = kit.areas[static_cast<size_t>(area - 1)];
    AreaInfo.origin = FixedText(a.origin, 52);
    AreaInfo.pZone = static_cast<int16_t>(a.pZone);
    AreaInfo.pNet = static_cast<int16_t>(a.pNet);
    AreaInfo.pNode = static_cast<int16_t>(a.pNode);
    AreaInfo.pPoint = static_cast<int16_t>(a.pPoint);
  }
  void Open(int area) {
    CurrentArea = area;
    // A failing ASSERT leaves only this helper, not the calling test: the area settings are then
    // skipped and the test runs on with the failure recorded.
    ASSERT_TRUE(OpenArea()) << MsgBase.failure;
    AreaSettings(area);
  }
  // Reads message n and loads its body.
  std::string Body(int32_t n) {
    // The number goes into the global as well as into the call, as in the reader. Area and files
    // must be open already.
    CurrentMessage = n;
    ReadMessage(CurrentMessage, CurrentMsg);
    MsgBase.body = ShownBody(CurrentMsg);
    return MsgBase.body;
  }
  // The body of a single echomail message with this memo text.
  std::string BodyOf(KitMessage m) {
    // Opens area 3 by number, so kit.areas must hold exactly the two default areas when this is
    // called. Loops therefore assign DefaultAreas() again before each case.
    kit.areas.push_back(Echo({std::move(m)}));
    Write();
    Open(3);
    return Body(1);
  }
  // Replaces a field's bytes in record n of a message table file written by the kit.
  void PatchField(int area, int n, std::string_view name, std::string_view value) {
    // Works on the closed file: call it after Write and before Open, so that the opening sees the
    // changed bytes.
    std::string image = ReadHostFile(TablePath(area));
    KitAreaKind kind = kit.areas[static_cast<size_t>(area - 1)].kind;
    // Byte 0 of a dBASE record is the deletion flag, so the fields start at 1. The loop adds up
    // the widths of the fields in front of the wanted one. The name must be one of this kind's
    // fields, or the offset ends up behind the last field.
    size_t offset = 1;
    for (const KitField& f : MessageTableFields(kind)) {
      if (f.name == name) break;
      offset += static_cast<size_t>(f.length);
    }
    // The dBASE header holds its own length at byte 8 and the record length at byte 10, both 16
    // bits. Record n starts n - 1 records after the header.
    size_t at = GetU16(image, 8) + static_cast<size_t>(n - 1) * GetU16(image, 10) + offset;
    // Replaces as many bytes as the value has, so the file keeps its size. A value narrower than
    // the field leaves the field's remaining bytes as they were.
    image.replace(at, value.size(), value);
    WriteHostFile(TablePath(area), image);
  }
};

// --- opening an area ------------------------------------------------------------

TEST_F(MsgBaseTest, OpensNetmailAndEchomailTablesWithTheirFieldCounts) {
  KitMessage net = Text("Hallo\r");
  // Two messages here and three in the echomail area: a count left over from the first area would
  // show after the second is opened without a close in between.
  kit.areas[0].messages = {net, net};
  kit.areas.push_back(Echo({net, net, net}));
  Write();
  CurrentArea = 1;
  ASSERT_TRUE(OpenArea()) << MsgBase.failure;
  EXPECT_EQ(MsgBase.layout.offsets.size(), 26u);
  EXPECT_EQ(MessageCount(), 2);
  CurrentArea = 3;
  ASSERT_TRUE(OpenArea()) << MsgBase.failure;
  EXPECT_EQ(MsgBase.area, 3);
  EXPECT_EQ(MessageCount(), 3);
  EXPECT_EQ(MsgBase.layout.fieldCount, 15u);
}

TEST_F(MsgBaseTest, AnAreaThatCannotBeUsedIsReportedAndThePreviousOneStaysOpen) {
  struct Case {
    const char* what;
    // A plain function pointer, which the captureless lambdas below convert to. They get the
    // fixture as an argument because they cannot capture it.
    void (*spoil)(MsgBaseTest&);
    const char* mentions;  // a text the failure lines must hold
  };
  const Case cases[] = {
      {"table missing", [](MsgBaseTest& t) { std::filesystem::remove(t.TablePath(3)); },
       "AREA0003.DBF"},
      {"memo missing", [](MsgBaseTest& t) { std::filesystem::remove(t.TablePath(3, ".DBT")); },
       "AREA0003.DBT"},
      {"wrong version",
       [](MsgBaseTest& t) {
         std::string image = ReadHostFile(t.TablePath(3));
         // Byte 0 is the dBASE version, and 0x03 stands for a table without a memo file, which
         // does not fit a message table.
         image[0] = 0x03;
         WriteHostFile(t.TablePath(3), image);
       },
       "Falsche Datenbank-Version der Area 3 ."},
      {"netmail layout in an echomail area",
       [](MsgBaseTest& t) {
         std::string dbf, dbt;
         KitArea net;
         net.kind = KitAreaKind::Netmail;
         net.messages = {Text("x\r")};
         // Yields both images, but only the table is written: the echomail memo file stays in
         // place, so the field layout alone is wrong.
         MessageTableImages(net, dbf, dbt);
         WriteHostFile(t.TablePath(3), dbf);
       },
       "Unbekannte Daten in Area 3 ."},
      {"header beyond the file",
       [](MsgBaseTest& t) {
         std::string image = ReadHostFile(t.TablePath(3));
         // Sets the header length to 65520 bytes, far more than this one-message table has.
         PutU16(image, 8, 0xFFF0);
         WriteHostFile(t.TablePath(3), image);
       },
       "AREA0003.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    kit.areas = DefaultAreas();
    kit.areas[0].messages = {Text("Netz\r")};
    kit.areas.push_back(Echo({Text("Echo\r")}));
    Write();
    // Spoiled after writing and before any opening, so area 1 opens normally and only the change
    // to area 3 can fail.
    c.spoil(*this);
    Open(1);
    CurrentArea = 3;
    EXPECT_FALSE(OpenArea());
    EXPECT_NE(MsgBase.failure.find("Area 3 "), std::string::npos) << MsgBase.failure;
    EXPECT_NE(MsgBase.failure.find(c.mentions), std::string::npos) << MsgBase.failure;
    // Still on area 1, whose table reads on.
    EXPECT_EQ(MsgBase.area, 1);
    EXPECT_GT(MsgBase.tableHandle, 0);
    // The caller sets CurrentArea, while MsgBase.area tells which area is really open. After the
    // failed change the two differ, so the test brings them together again before reading.
    CurrentArea = 1;
    EXPECT_EQ(Body(1), "Netz\r\r\x1a");
  }
}

TEST_F(MsgBaseTest, RecordsThatTheFileDoesNotHoldReadAsThePlaceholder) {
  kit.areas.push_back(Echo({Text("eins\r"), Text("zwei\r"), Text("drei\r")}));
  Write();
  // The header claims 50 records; the file holds 3 (the last one cut short).
  std::string image = ReadHostFile(TablePath(3));
  PutU32(image, 4, 50);
  // Ten bytes are more than the single end byte a dBASE file may close with, so the third record
  // loses part of its data and no longer counts.
  image.resize(image.size() - 10);
  WriteHostFile(TablePath(3), image);
  Open(3);
  // The count follows the complete records in the file, not the 50 in the header. The walks keep
  // to the same limit: 2 is the last message going forward and the first one met from 51 going
  // back.
  EXPECT_EQ(MessageCount(), 2);
  EXPECT_EQ(NextMessage(1), 2);
  EXPECT_EQ(NextMessage(2), -1);
  EXPECT_EQ(PrevMessage(51), 2);
  // In turn: the record cut short, one that only the header claims, one beyond even that claim,
  // and a negative number.
  for (int32_t n : {3, 50, 51, -7}) {
    CurrentMessage = n;
    ReadMessage(CurrentMessage, CurrentMsg);
    EXPECT_EQ(TrimRight(CurrentMsg.subject), kNoMessageSubject) << n;
    MsgBase.body = ShownBody(CurrentMsg);
    EXPECT_EQ(MsgBase.body, "\r\x1a") << n;
  }
}

TEST_F(MsgBaseTest, FieldsBeyondAShortRecordReadAsBlanks) {
  KitMessage m = Text("Text\r");
  // Stored as nonzero numbers, so a 0 read back below can only come from the blank rule and not
  // from the data.
  m.reply = 4;
  m.up = 2;
  kit.areas.push_back(Echo({m}));
  Write();
  // Records of 80 bytes: FROM and TO lie inside, the rest does not.
  std::string image = ReadHostFile(TablePath(3));
  PutU16(image, 10, 80);
  WriteHostFile(TablePath(3), image);
  Open(3);
  CurrentMessage = 1;
  ReadMessage(CurrentMessage, CurrentMsg);
  EXPECT_EQ(TrimRight(CurrentMsg.from), "Jochen Brandt");
  // The flag byte and the two names take 1 + 35 + 35 = 71 of the 80 bytes. The subject does not
  // fit and comes back as blanks in its full width of 68, never as bytes of the following record.
  EXPECT_EQ(CurrentMsg.subject, std::string(68, ' '));
  EXPECT_EQ(CurrentMsg.reply, 0);
  EXPECT_EQ(CurrentMsg.msgBody, 0);
  MsgBase.body = ShownBody(CurrentMsg);
  EXPECT_EQ(MsgBase.body, "\r\x1a");
}

// --- headers ----------------------------------------------------------------------

TEST_F(MsgBaseTest, ReadsTheNetmailHeaderWithAttributeWordAndReadMask) {
  KitMessage m = Text("Hallo\r");
  m.attributes = 0x0189;
  // Bit n - 1 belongs to user n: 0x8005 has bits 0, 2 and 15 set, so users 1, 3 and 16 have read
  // the message and user 2 has not.
  m.readMask = 0x8005;
  m.destZone = 1, m.destNet = 105, m.destNode = 6, m.destPoint = 0;
  m.fromZone = 2, m.fromNet = 240, m.fromNode = 5, m.fromPoint = 7;
  m.writeDate = "19970305";
  m.writeTime = "14:07:09";
  m.arriveDate = "19970306";
  m.arriveTime = "08:15";
  m.reply = 12, m.up = 3;
  // Two of these flags have other names in the record read back: crash arrives as crsh and waiting
  // as qmsg.
  m.priv = true, m.crash = true, m.rreq = true, m.waiting = true;
  kit.areas[0].messages = {m};
  KitMessage e = Text("Echo\r");
  e.sent = true, e.recv = true;
  kit.areas.push_back(Echo({e}));
  Write();
  Open(1);
  CurrentMessage = 1;
  ReadMessage(CurrentMessage, CurrentMsg);
  const MessageRecord& r = CurrentMsg;
  EXPECT_FALSE(r.deleted);
  EXPECT_EQ(r.from, FixedText("Jochen Brandt", 35));
  EXPECT_EQ(r.subject, FixedText("Betreff", 68));
  EXPECT_EQ(r.attributes, 0x0189);
  EXPECT_EQ(r.readMask, 0x8005);
  EXPECT_EQ(r.writeDate, "19970305");
  EXPECT_EQ(r.writeTime, "14:07:09");
  EXPECT_EQ(r.arriveDate, "19970306");
  // Only five characters were given for this time, so only these are compared.
  EXPECT_EQ(r.arriveTime.substr(0, 5), "08:15");
  EXPECT_EQ(r.reply, 12);
  EXPECT_EQ(r.up, 3);
  EXPECT_TRUE(r.priv && r.crsh && r.rreq && r.qmsg);
  EXPECT_FALSE(r.sent || r.recv || r.kill);
  EXPECT_EQ(r.destZone, 1);
  EXPECT_EQ(r.destNet, 105);
  EXPECT_EQ(r.destNode, 6);
  EXPECT_EQ(r.fromNet, 240);
  EXPECT_EQ(r.fromPoint, 7);
  EXPECT_TRUE(MessageReadBy(CurrentMsg.readMask, 1));
  EXPECT_FALSE(MessageReadBy(CurrentMsg.readMask, 2));
  EXPECT_TRUE(MessageReadBy(CurrentMsg.readMask, 3));
  EXPECT_TRUE(MessageReadBy(CurrentMsg.readMask, 16));
  // Users without a bit in the mask have read nothing.
  for (int32_t u : {0, -1, 17, 49, 50, 1000})
    EXPECT_FALSE(MessageReadBy(CurrentMsg.readMask, u)) << u;
  // An echomail message keeps the addresses of the last netmail.
  Open(3);
  // Reads into the same CurrentMsg without clearing it. The four flags checked first come from the
  // echomail record, while destNet and crsh keep the values of the netmail read before. Clearing
  // the record between reads would break this.
  ReadMessage(CurrentMessage, CurrentMsg);
  EXPECT_TRUE(CurrentMsg.sent && CurrentMsg.recv);
  EXPECT_FALSE(CurrentMsg.qmsg || CurrentMsg.priv);
  EXPECT_EQ(CurrentMsg.destNet, 105);
  EXPECT_TRUE(CurrentMsg.crsh);
}

TEST_F(MsgBaseTest, NumbersTooLargeForTheirValueAreClamped) {
  KitMessage m = Text("Hallo\r");
  kit.areas[0].messages = {m};
  Write();
  // Each value fills its field with more than the number type can hold or, for REPLY, with a
  // negative one that fits. 9999999999 becomes the 32-bit maximum, 99999 the 16-bit maximum, and
  // -9999 stays.
  PatchField(1, 1, "MSGBODY", "9999999999");
  PatchField(1, 1, "DESTNET", "99999");
  PatchField(1, 1, "REPLY", "-9999");
  Open(1);
  CurrentMessage = 1;
  ReadMessage(CurrentMessage, CurrentMsg);
  EXPECT_EQ(CurrentMsg.msgBody, 2147483647);
  EXPECT_EQ(CurrentMsg.destNet, 32767);
  EXPECT_EQ(CurrentMsg.reply, -9999);
  // A memo block far beyond the memo file: a blank window, cut.
  MsgBase.body = ShownBody(CurrentMsg);
  EXPECT_EQ(MsgBase.body, std::string(16999 - kCutNote.size(), ' ') + kCutNote);
}

TEST_F(MsgBaseTest, MessageZeroAndStaleNumbersShowThePlaceholder) {
  // The placeholder takes its date and time from the clock, so the clock must be set before the
  // reads for the fixed values below to match.
  ClockSet(1997, 5, 5, 14, 30, 12);
  KitMessage m = Text("Hallo\r");
  // These values differ from those of the placeholder, so each one left over from the real message
  // would fail a check below.
  m.attributes = 9;
  m.sent = true;
  m.destNet = 105;
  m.bodyBlock = 1;
  kit.areas[0].messages = {m};
  Write();
  Open(1);
  for (int32_t n : {0, 2, 99, -1}) {
    SCOPED_TRACE(n);
    CurrentMessage = 1;
    ReadMessage(CurrentMessage,
                CurrentMsg);  // a real message first: the placeholder replaces all of it
    CurrentMessage = n;
    ReadMessage(CurrentMessage, CurrentMsg);
    const MessageRecord& r = CurrentMsg;
    EXPECT_EQ(r.from, std::string(35, ' '));
    EXPECT_EQ(r.to, std::string(35, ' '));
    EXPECT_EQ(r.subject, FixedText(kNoMessageSubject, 68));
    EXPECT_EQ(r.dateText, FixedText("05 Mai 97 14:30", 17));
    EXPECT_EQ(r.writeDate, "19970505");
    EXPECT_EQ(r.writeTime, "14:30:12");
    EXPECT_EQ(TrimRight(r.arriveDate), "");
    EXPECT_EQ(r.attributes, 0);
    EXPECT_TRUE(r.priv);
    EXPECT_FALSE(r.sent || r.recv || r.qmsg || r.crsh || r.kill || r.rreq);
    EXPECT_EQ(r.msgBody, 0);
    EXPECT_EQ(r.destNet, 0);
    BuildLines();
    EXPECT_EQ(MsgBase.body, "\r\x1a");
    // A body of just a line end and the end mark still counts as one empty line, not as none.
    EXPECT_EQ(MsgBase.lines.lineCount, 1);
  }
}

TEST_F(MsgBaseTest, WalksSkipDeletedRecords) {
  // Leaves 2, 4 and 5 present. Deleted records at the start, in the middle and at the end cover
  // each way a walk can run into them.
  std::vector<KitMessage> msgs(6, Text("x\r"));
  for (int d : {1, 3, 6}) msgs[static_cast<size_t>(d - 1)].deleted = true;
  kit.areas.push_back(Echo(msgs));
  Write();
  Open(3);
  struct Step {
    int32_t n, next, prev;
  };
  // The starting number need not be a present message: from the deleted 3 the walk finds 4 and 2,
  // and from 100 it goes back to 5. With nothing left the result is -1, except that PrevMessage(0)
  // stays at 0.
  const Step steps[] = {{-1, -1, -1}, {0, 2, 0},  {1, 2, -1}, {2, 4, -1}, {3, 4, 2},
                        {4, 5, 2},    {5, -1, 4}, {6, -1, 5}, {7, -1, 5}, {100, -1, 5}};
  for (const Step& s : steps) {
    EXPECT_EQ(NextMessage(s.n), s.next) << s.n;
    EXPECT_EQ(PrevMessage(s.n), s.prev) << s.n;
  }
  // Only the walks skip deleted records: reading one by its number loads it with its flag set.
  CurrentMessage = 3;
  ReadMessage(CurrentMessage, CurrentMsg);
  EXPECT_TRUE(CurrentMsg.deleted);
}

TEST_F(MsgBaseTest, WalksAcrossLongRunsOfDeletedRecords) {
  // Runs longer than any block the walk reads at once.
  const int count = 20000;
  std::vector<KitMessage> msgs(count, Text(""));
  for (auto& m : msgs) m.deleted = true;
  // The gaps are 2 to 8, 11 to 4999 and 5001 to 19999, so the longest run has 14999 records. 9 and
  // 10 are neighbours, for a step without any gap, and the first and last records are present to
  // test both ends.
  for (int present : {1, 9, 10, 5000, count})
    msgs[static_cast<size_t>(present - 1)].deleted = false;
  kit.areas.push_back(Echo(msgs));
  Write();
  Open(3);
  std::vector<int32_t> forward, backward;
  // Starting at 0 and at count + 1 lets both end records be found. The loop ends at -1, the result
  // of a walk that finds nothing more.
  for (int32_t n = NextMessage(0); n > 0; n = NextMessage(n)) forward.push_back(n);
  for (int32_t n = PrevMessage(count + 1); n > 0; n = PrevMessage(n)) backward.push_back(n);
  EXPECT_EQ(forward, (std::vector<int32_t>{1, 9, 10, 5000, count}));
  EXPECT_EQ(backward, (std::vector<int32_t>{count, 5000, 10, 9, 1}));
}

// --- body ---------------------------------------------------------------------------

TEST_F(MsgBaseTest, EveryBodyEndsWithLineEndAndEndMark) {
  const std::string tear = "\r--- Velko v0.07\r";
  const std::string origin = " * Origin: Sommers Schreibstube (2:2410/208.7)\r";
  struct Case {
    const char* what;
    std::string text;
    bool waiting;
    bool sent;
    std::string expected;
  };
  // Longer than the window of 17000 bytes, so no end mark lies inside it.
  const std::string full(17005, 'x');
  const std::string near(16990, 'y');
  // Text, added lines and end mark together may take 17000 bytes: 16998 + 2 just fits, 16999 + 2
  // does not. Tear line, origin line and mark need 17 + 47 + 1 = 65 bytes, so 16950 waiting bytes
  // would make 17015. Then the added lines are dropped whole and the cut note follows all 16950
  // bytes, since these are fewer than 16968.
  const Case cases[] = {
      {"no memo block", "", false, false, "\r\x1a"},
      {"plain text", "Hallo\r", false, false, "Hallo\r\r\x1a"},
      {"text ending with LF", "Hallo\r\n", false, false, "Hallo\r\r\x1a"},
      {"empty text in a memo block", "\x1aRest", false, false, "\r\x1a"},
      {"waiting for export", "Hallo\r", true, false, "Hallo\r" + tear + origin + "\x1a"},
      {"exported", "Hallo\r", true, true, "Hallo\r\r\x1a"},
      {"window without end mark", full, false, false,
       full.substr(0, 16999 - kCutNote.size()) + kCutNote},
      {"16998 bytes", std::string(16998, 'z'), false, false, std::string(16998, 'z') + "\r\x1a"},
      {"16999 bytes", std::string(16999, 'z'), false, false,
       std::string(16999 - kCutNote.size(), 'z') + kCutNote},
      {"waiting text whose end lines do not fit", near, true, false,
       near.substr(0, 16999 - kCutNote.size()) + kCutNote},
      {"short waiting text whose origin line does not fit", std::string(16950, 'w'), true, false,
       std::string(16950, 'w') + kCutNote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets before BodyOf writes the next installation, so the files of the previous case are no
    // longer open when they are replaced.
    ResetProcessState();
    kit.areas = DefaultAreas();
    KitMessage m = Text(c.text);
    m.waiting = c.waiting;
    m.sent = c.sent;
    std::string body = BodyOf(m);
    EXPECT_EQ(body.size(), c.expected.size());
    EXPECT_TRUE(body == c.expected);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\x1a'), 1);
    EXPECT_TRUE(body.ends_with("\r\x1a"));
    // Display lines of any of them build and print without a program end.
    ConsoleEnterFullScreen();
    // EndOf reports how the code in the lambda ended the program; -1 stands for no program end at
    // all.
    ProgramEnd end = EndOf([] {
      BuildLines();
      for (int32_t i = 1; i <= MsgBase.lines.lineCount; ++i) {
        Locate(9, 1);
        PrintDisplayLine(MsgBase.body, MsgBase.lines, i);
      }
    });
    EXPECT_EQ(end.code, -1) << end.message;
  }
}

// The body is read in pieces up to its end mark: wherever the mark falls
// against those pieces (the first one is 2048 bytes), and whatever follows it in the memo file
// (another message's blocks, or nothing at all), the body is the same.
TEST_F(MsgBaseTest, TheBodyIsTheSameWhereverItsEndMarkFallsAndWhateverFollowsIt) {
  struct Case {
    const char* what;
    // Also the offset of the end mark from the start of the body. At 2047 the mark is the last
    // byte of the first piece, at 2048 it is the first byte after it.
    size_t length;  // text bytes before the end mark
  };
  const Case cases[] = {
      {"short", 40},
      {"first block less one", 2047},
      {"first block", 2048},
      {"first block and one", 2049},
      {"beyond the first block", 6144},
      {"far beyond the first block", 14337},
      {"just under the window", 16998},
  };
  // With NextMessage the memo file stays whole. The other two shorten it just behind the mark or
  // just before it, so that a read meets the end of the file.
  enum class Tail { NextMessage, FileEndsAfterMark, FileEndsBeforeMark };
  for (const Case& c : cases) {
    std::string text;
    while (text.size() < c.length) text += "Zeile " + std::to_string(text.size()) + "\r";
    // Brings the text to exactly the wanted length with a CR as its last byte, wherever the last
    // generated line was broken off.
    text.resize(c.length - 1);
    text += '\r';
    for (Tail tail : {Tail::NextMessage, Tail::FileEndsAfterMark, Tail::FileEndsBeforeMark}) {
      SCOPED_TRACE(std::string(c.what) + " / " + std::to_string(static_cast<int>(tail)));
      ResetProcessState();
      kit.areas = DefaultAreas();
      kit.areas.push_back(Echo({Text(text), Text("Folgetext der zweiten Nachricht\r")}));
      Write();
      Open(3);
      CurrentMessage = 1;
      ReadMessage(CurrentMessage, CurrentMsg);
      // msgBody is a block number, and a dBASE memo block has 512 bytes, so this is the byte at
      // which the text starts in the memo file.
      const auto start = static_cast<uintmax_t>(CurrentMsg.msgBody) * 512;
#ifdef _WIN32
      // Windows lets no other program shorten a file that is held open: the
      // memo file is shortened with the area closed, and the area opened again.
      if (tail != Tail::NextMessage) {
        // The reset closes the area but also undoes the screen width and the mailbase directory,
        // so both are set again before the area is reopened.
        ResetProcessState();
        ScreenCols = 80;
        Config.MessageBaseDir = ".";
      }
#endif
      // The one extra byte is the end mark itself. Both changes come after the table record was
      // read, because its block number is needed to find the new length.
      if (tail == Tail::FileEndsAfterMark)
        std::filesystem::resize_file(TablePath(3, ".DBT"), start + text.size() + 1);
      if (tail == Tail::FileEndsBeforeMark)
        std::filesystem::resize_file(TablePath(3, ".DBT"), start + text.size());
#ifdef _WIN32
      if (tail != Tail::NextMessage) {
        Open(3);
        CurrentMessage = 1;
        ReadMessage(CurrentMessage, CurrentMsg);
      }
#endif
      // Loaded only now, after the file has its final length. With 40 bytes of text and no mark,
      // the result is those 40 bytes, 16928 blanks and the cut note.
      MsgBase.body = ShownBody(CurrentMsg);
      // Without its end mark the text is taken as the whole window, blank
      // where the file ends, and cut.
      const std::string expected =
          tail == Tail::FileEndsBeforeMark
              ? (text + std::string(kBodyWindow, ' ')).substr(0, 16999 - kCutNote.size()) + kCutNote
              : text + "\r\x1a";
      EXPECT_EQ(MsgBase.body.size(), expected.size());
      EXPECT_TRUE(MsgBase.body == expected);
      if (tail == Tail::NextMessage) {
        EXPECT_EQ(Body(2), "Folgetext der zweiten Nachricht\r\r\x1a");
      }
    }
  }
}

TEST_F(MsgBaseTest, WaitingNetmailGetsOnlyTheTearLine) {
  KitMessage m = Text("Hallo\r");
  m.waiting = true;
  kit.areas[0].messages = {m};
  Write();
  Open(1);
  // OriginLine is empty for areas 1 and 2, so the tear line and the end mark are all that is
  // added.
  EXPECT_EQ(Body(1), "Hallo\r" + TearLine() + "\x1a");
}

TEST_F(MsgBaseTest, AMemoBlockBeyondTheMemoFileGivesTheCutBlankWindow) {
  KitMessage m = Text("Hallo\r");
  // Block 999 would start at byte 511488, far behind the end of this small file. The window is
  // then all blanks with no end mark in it, and so is treated as cut.
  m.bodyBlock = 999;
  std::string body = BodyOf(m);
  EXPECT_EQ(body, std::string(16999 - kCutNote.size(), ' ') + kCutNote);
}

// --- character sets -------------------------------------------------------------------

TEST_F(MsgBaseTest, MailInOtherCharacterSetsIsConvertedToCodePage437) {
  struct Case {
    const char* what;
    std::string memo;
    std::string expected;
  };
  // The literals below are split after \x01 because a hex escape runs on as long as hex digits
  // follow: "\x01C" would be one character. The same goes for "\xdf" in front of "e".
  const std::string umlautsUtf8 = "Grüße aus Köln, Ärger über Öl\r";
  // The _cp suffix gives the CP437 bytes of the UTF-8 source text. Such bytes without a control
  // line are not valid UTF-8, for example 0x81 after "Gr", and so they must pass through
  // unchanged.
  const std::string umlauts437 = "Grüße aus Köln, Ärger über Öl\r"_cp;
  const Case cases[] = {
      {"UTF-8 with control line",
       "\x01"
       "CHRS: UTF-8 4\r" +
           umlautsUtf8,
       "\x01"
       "CHRS: IBMPC 2\r" +
           umlauts437 + "\r\x1a"},
      {"UTF-8 without control line", umlautsUtf8, umlauts437 + "\r\x1a"},
      {"LATIN-1",
       "\x01"
       "CHRS: LATIN-1 2\rGr\xfc\xdf"
       "e \xc4rger\r",
       "\x01"
       "CHRS: IBMPC 2\r" +
           std::string("Grüße Ärger\r"_cp) + "\r\x1a"},
      {"ISO-8859-1 via CHARSET",
       "\x01"
       "CHARSET: iso-8859-1\r\xf6\r",
       "\x01"
       "CHRS: IBMPC 2\r" +
           std::string("ö\r"_cp) + "\r\x1a"},
      {"CP437 with control line",
       "\x01"
       "CHRS: IBMPC 2\r" +
           umlauts437,
       "\x01"
       "CHRS: IBMPC 2\r" +
           umlauts437 + "\r\x1a"},
      {"CP437 without control line", umlauts437, umlauts437 + "\r\x1a"},
      {"UTF-8 character without CP437 form",
       "\x01"
       "CHRS: UTF-8 4\r\xe2\x82\xac 5\r",
       "\x01"
       "CHRS: IBMPC 2\r? 5\r\r\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    kit.areas = DefaultAreas();
    std::string body = BodyOf(Text(c.memo));
    // Both sides are turned into UTF-8 only so that a failure prints readable text.
    EXPECT_EQ(Cp437ToUtf8(body), Cp437ToUtf8(c.expected));
  }
}

TEST_F(MsgBaseTest, AUtf8SequenceCutByTheWindowIsDropped) {
  // 16999 bytes, then the two bytes of "ü": the window ends after its first.
  std::string memo =
      "\x01"
      "CHRS: UTF-8 4\r" +
      std::string(16999 - 14, 'a') + "\xc3\xbc" + "b";
  std::string body = BodyOf(Text(memo));
  EXPECT_EQ(body.find('\xc3'), std::string::npos);
  EXPECT_TRUE(body.ends_with(kCutNote));
  EXPECT_EQ(std::count(body.begin(), body.end(), '\x1a'), 1);
}

TEST_F(MsgBaseTest, LoadBodyGivesTheStoredTextAndEndBodyAddsTheLinesItIsGiven) {
  KitMessage m = Text("Hallo\r\n");
  m.waiting = true;
  kit.areas.push_back(Echo({m, Text(std::string(17005, 'x'))}));
  Write();
  Open(3);
  // A record of the test's own: LoadBody works on the message it is given, so CurrentMsg plays no
  // part here.
  MessageRecord message;
  ReadMessage(1, message);
  const StoredBody stored = LoadBody(message);
  EXPECT_EQ(stored.text, "Hallo\r\n");  // no tear line: the export adds its own
  EXPECT_TRUE(stored.ended);
  struct Case {
    const char* what;
    std::string added;
    std::string expected;
  };
  // With nothing added, the closing CR replaces the stored LF; with added lines, the text keeps
  // its CR LF. Lines that do not fit are left out as a whole, and the cut note follows the text
  // directly.
  const Case cases[] = {
      {"nothing added: the line end", "", "Hallo\r\r\x1a"},
      {"added lines after the text", "\r--- X\r", "Hallo\r\n\r--- X\r\x1a"},
      {"added lines beyond the window", std::string(17000, 'a'), "Hallo\r\n" + kCutNote},
  };
  for (const Case& c : cases) EXPECT_EQ(EndBody(stored, c.added), c.expected) << c.what;
  // A window without end mark is stored whole and always ends with the cut note.
  ReadMessage(2, message);
  const StoredBody window = LoadBody(message);
  EXPECT_FALSE(window.ended);
  EXPECT_EQ(window.text, std::string(17000, 'x'));
  EXPECT_EQ(EndBody(window, ""), std::string(16999 - kCutNote.size(), 'x') + kCutNote);
}

// --- display lines ---------------------------------------------------------------------

// What each display line prints, for lines 1 … L.
std::vector<std::string> Lines() {
  // Loads the body afresh from CurrentMsg and breaks it at the present ScreenCols, so a message
  // must be read and the width set before the call.
  BuildLines();
  std::vector<std::string> out;
  for (int32_t i = 1; i <= MsgBase.lines.lineCount; ++i)
    out.push_back(DisplayLineText(MsgBase.body, MsgBase.lines, i));
  return out;
}

TEST_F(MsgBaseTest, ParagraphCodesSpreadLongParagraphsOver255ByteUnits) {
  // 600 bytes: words of 9 letters and a blank, then CR.
  std::string para;
  while (para.size() < 599) para += "abcdefghi ";
  // 599 bytes and the CR make 600 = 255 + 255 + 90, the three codes expected below. The paragraph
  // needs at least eight lines of 80 columns, so there are more lines than codes, and the spare
  // ones hold 0.
  para.resize(599);
  para += '\r';
  BodyOf(Text(para + "kurz\r"));
  BuildLines();
  const auto& code = MsgBase.lines.paragraphCode;
  ASSERT_GE(code.size(), 4u);
  EXPECT_EQ(code[0], 255);
  EXPECT_EQ(code[1], 255);
  EXPECT_EQ(code[2], 90);
  size_t paraLines = code.size() - 2;  // the short paragraph and the empty last line
  for (size_t k = 3; k < paraLines; ++k) EXPECT_EQ(code[k], 0) << k;
  // The next paragraph starts with its own length: "kurz" and its CR are 5 bytes.
  EXPECT_EQ(code[paraLines], 5);
  EXPECT_EQ(MsgBase.lines.lineCount, static_cast<int32_t>(code.size()));
}

TEST_F(MsgBaseTest, QuotedParagraphsCarryTheirPrefixOnEveryLine) {
  // The quote has 200 bytes. The first line takes up to 80 of them, and each later one up to 76
  // behind the repeated 4-byte prefix, so two lines reach only 156 and a third is needed.
  std::string quoted = " MS> ";
  while (quoted.size() < 200) quoted += "Wort ";
  quoted.resize(200);
  BodyOf(Text(quoted + "\r"));
  std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 4u);  // three lines of the quote and the empty last one
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    EXPECT_TRUE(lines[k].starts_with(" MS>")) << k << ": " << lines[k];
    EXPECT_LE(lines[k].size(), 80u);
  }
  // Without the prefixes the lines give back the paragraph.
  std::string joined = lines[0];
  // Drops the repeated " MS>" from each line but the first, where it belongs to the text itself.
  // The empty last line is left out.
  for (size_t k = 1; k + 1 < lines.size(); ++k) joined += lines[k].substr(4);
  EXPECT_EQ(joined, quoted);
}

TEST_F(MsgBaseTest, APrefixLeavingTooFewColumnsCountsAsNone) {
  // ">" every 6 bytes for 70 bytes: a prefix of 67 bytes on an 80-column screen.
  std::string line;
  while (line.size() < 66) line += "abcde>";
  line += std::string(300, 'q');
  BodyOf(Text(line + "\r"));
  std::vector<std::string> lines = Lines();
  ASSERT_GT(lines.size(), 3u);
  std::string joined;
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    EXPECT_LE(lines[k].size(), 80u);
    joined += lines[k];
  }
  // The lines are joined without removing anything, so a prefix repeated on even one of them would
  // make the result longer than the paragraph.
  EXPECT_EQ(joined, line);
}

TEST_F(MsgBaseTest, ALoneLineFeedEndsTheParagraphWithoutAWarning) {
  // Holds the three kinds of line end: a lone LF, CR LF and a lone CR. Each must end exactly one
  // paragraph, so CR LF must not leave an empty line.
  BodyOf(Text("eins\nzwei\r\ndrei\r"));
  ConsoleEnterFullScreen();
  BuildLines();
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= MsgBase.lines.lineCount; ++i) {
    lines.push_back(DisplayLineText(MsgBase.body, MsgBase.lines, i));
    // Line i goes to screen row 9 + i, so "eins" is looked for in row 10 and "zwei" in row 11.
    Locate(9 + i, 1);
    PrintDisplayLine(MsgBase.body, MsgBase.lines, i);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"eins", "zwei", "drei", ""}));
  EXPECT_EQ(TextWarnings.count, 0);
  EXPECT_EQ(ScreenText(10, 1, 5), "eins ");
  EXPECT_EQ(ScreenText(11, 1, 5), "zwei ");
}

TEST_F(MsgBaseTest, SeenByAndControlParagraphsPrintAsControlLinesOnEveryLine) {
  // Has no \x01 of its own and, with 8 + 40 * 9 = 368 bytes, runs over several lines. The mark
  // expected in front of each printed line must therefore come from the line building.
  std::string seen = "SEEN-BY:";
  for (int k = 0; k < 40; ++k) seen += " 2410/" + std::to_string(100 + k);
  std::string kludge = "\x01PATH: " + std::string(120, 'p');
  BodyOf(Text("Text\r" + seen + "\r" + kludge + "\r"));
  std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Text");
  size_t k = 1;
  for (; k + 1 < lines.size(); ++k) EXPECT_EQ(lines[k][0], '\x01') << k << ": " << lines[k];
}

TEST_F(MsgBaseTest, TextWithoutBlanksIsCutAndBuildingEnds) {
  // Lies on both sides of 255, the paragraph unit at narrow widths, so that lines shorter and
  // longer than one unit are both cut.
  for (int width : {80, 132, 250, 253, 300, 1000}) {
    SCOPED_TRACE(width);
    ResetProcessState();
    kit.areas = DefaultAreas();
    ScreenCols = width;
    std::string text(5000, 'x');
    BodyOf(Text(text + "\r"));
    std::vector<std::string> lines = Lines();
    std::string joined;
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
      EXPECT_LE(lines[k].size(), static_cast<size_t>(width));
      joined += lines[k];
    }
    EXPECT_EQ(joined, text);
  }
}

// Paragraphs of assorted lengths (also exactly 253, 254 and 255 bytes with
// their line end) and a quoted one; the lines of each paragraph, printed
// without prefixes, must give back each paragraph in order, on every width.
TEST_F(MsgBaseTest, DisplayLinesGiveBackEveryParagraphOnAnyWidth) {
  std::vector<std::string> paragraphs;
  for (size_t n : {1u, 252u, 253u, 254u, 255u, 256u, 509u, 510u, 511u, 600u, 1200u}) {
    std::string p;
    // Every seventh byte is a blank, so the words have six letters and the line breaks fall at
    // different places for each width.
    for (size_t i = 0; p.size() < n; ++i) p += (i % 7 == 6) ? ' ' : static_cast<char>('a' + i % 26);
    p.resize(n);
    paragraphs.push_back(p);
  }
  paragraphs.push_back(" AB> " + std::string(700, 'q'));
  std::string memo;
  for (const std::string& p : paragraphs) memo += p + "\r\n";
  for (int width : {80, 200, 252, 253, 254, 256, 300, 520}) {
    SCOPED_TRACE(width);
    ResetProcessState();
    kit.areas = DefaultAreas();
    ScreenCols = width;
    BodyOf(Text(memo));
    BuildLines();
    // Group the lines by paragraph through the paragraph codes as printed.
    std::vector<std::string> rebuilt;
    for (int32_t i = 1; i <= MsgBase.lines.lineCount; ++i) {
      std::string line = DisplayLineText(MsgBase.body, MsgBase.lines, i);
      EXPECT_LE(line.size(), static_cast<size_t>(width)) << i;
      // A line starts a paragraph if it has a code and the code before it is not a full unit,
      // since a full unit means that the paragraph's codes go on. With 255, 255, 90, 0 only the
      // first line qualifies: the next two follow a full unit and the fourth has no code.
      bool first =
          MsgBase.lines.paragraphCode[static_cast<size_t>(i - 1)] != 0 &&
          (i == 1 || MsgBase.lines.paragraphCode[static_cast<size_t>(i - 2)] != MsgBase.lines.unit);
      if (first) {
        rebuilt.push_back(line);
      } else {
        ASSERT_FALSE(rebuilt.empty());
        // DisplayLineText leaves the prefix of the line it has just produced in quotePrefix, so
        // this must be read before another line is asked for. For an unquoted paragraph it is
        // empty and nothing is removed.
        rebuilt.back() += line.substr(MsgBase.lines.quotePrefix.size());
      }
    }
    // The extra entry is the empty line that ends every body.
    ASSERT_EQ(rebuilt.size(), paragraphs.size() + 1);
    for (size_t k = 0; k < paragraphs.size(); ++k) EXPECT_EQ(rebuilt[k], paragraphs[k]) << k;
    // Up to this width the unit is a single byte's maximum, so each code must fit into one byte
    // although the vector holds 16-bit numbers.
    if (width <= 252) {
      EXPECT_EQ(MsgBase.lines.unit, 255);
      for (uint16_t c : MsgBase.lines.paragraphCode) EXPECT_LE(c, 255);
    }
  }
}

TEST_F(MsgBaseTest, LinesPrintTheSameInAnyOrder) {
  std::string memo;
  // Paragraphs of 40 to 1113 letters, every third one quoted. Together they exceed the 17000-byte
  // window, so the body is cut: compare the lines only with each other, not with this memo.
  for (int k = 0; k < 30; ++k)
    memo += (k % 3 == 0 ? " XY> " : "") +
            std::string(static_cast<size_t>(40 + 37 * k), static_cast<char>('a' + k % 26)) + "\r";
  for (int width : {80, 300}) {
    SCOPED_TRACE(width);
    ResetProcessState();
    kit.areas = DefaultAreas();
    ScreenCols = width;
    BodyOf(Text(memo));
    std::vector<std::string> forward = Lines();
    const int32_t count = MsgBase.lines.lineCount;
    // Printing a line changes the state kept in MsgBase.lines, such as the quote prefix. Going
    // backwards and then in jumps of 37 lines shows that the result does not depend on the line
    // printed before.
    for (int32_t i = count; i >= 1; --i)
      EXPECT_EQ(DisplayLineText(MsgBase.body, MsgBase.lines, i),
                forward[static_cast<size_t>(i - 1)])
          << i;
    for (int32_t k = 0; k < 200; ++k) {
      int32_t i = 1 + (k * 37) % count;
      EXPECT_EQ(DisplayLineText(MsgBase.body, MsgBase.lines, i),
                forward[static_cast<size_t>(i - 1)])
          << i;
    }
    EXPECT_EQ(DisplayLineText(MsgBase.body, MsgBase.lines, count + 1), "");
    EXPECT_EQ(DisplayLineText(MsgBase.body, MsgBase.lines, 0), "");
  }
}

TEST_F(MsgBaseTest, ThePieceCutMatchesTheWordCut) {
  std::string memo =
      "Ein Absatz mit vielen Worten, die irgendwo umbrechen muessen, damit man "
      "sieht, dass der Schnitt an Leerzeichen erfolgt und nie mitten im Wort, "
      "ausser ein Wort ist laenger als die Zeile: " +
      std::string(200, 'L') + " und danach weiter.";
  BodyOf(Text(memo + "\r"));
  std::vector<std::string> lines = Lines();
  // WordCut removes the piece it returns from rest, which is what ends the loop below.
  std::string rest = memo + "\r";
  std::vector<std::string> expected;
  expected.push_back(WordCut(rest, 80));
  while (!rest.empty()) expected.push_back(WordCut(rest, 80));
  // The last piece still holds the CR, which display lines never show.
  expected.back() = expected.back().substr(0, expected.back().size() - 1);  // its CR
  lines.pop_back();  // the empty line of the end
  EXPECT_EQ(lines, expected);
}

TEST_F(MsgBaseTest, PrintDisplayLineWritesAtTheCursor) {
  BodyOf(Text("Hallo *Welt*\r"));
  ConsoleEnterFullScreen();
  BuildLines();
  Locate(9, 1);
  PrintDisplayLine(MsgBase.body, MsgBase.lines, 1);
  EXPECT_EQ(ScreenText(9, 1, 12), "Hallo *Welt*");
  // Column 8 is the "W": "Hallo " fills columns 1 to 6 and the asterisk column 7. The asterisks
  // stay visible and the word between them is bold.
  EXPECT_EQ(ConsoleAttrAt(9, 8), kTextOwnBold);
  // The empty last line and lines beyond it print nothing.
  Locate(10, 1);
  PrintDisplayLine(MsgBase.body, MsgBase.lines, 2);
  PrintDisplayLine(MsgBase.body, MsgBase.lines, 3);
  EXPECT_EQ(Console.cursorCol, 1);
}

TEST(MessageDateText, FormatsDatesAndShowsBlanksForMissingOrBadOnes) {
  struct Case {
    const char* date;
    const char* time;
    const char* expected;
  };
  // The seconds may be missing, as in "01:02". A month of 13, a day of 00, letters in the year, a
  // short date or a blank date or time give blanks instead of a partly filled text.
  const Case cases[] = {
      {"19970505", "14:30:00", "05 Mai 97 14:30"}, {"20031231", "23:59:59", "31 Dez 03 23:59"},
      {"19970805", "01:02", "05 Auf 97 01:02"},    {"19971305", "14:30:00", "               "},
      {"19970005", "14:30:00", "               "}, {"1997xx05", "14:30:00", "               "},
      {"        ", "14:30:00", "               "}, {"19970505", "        ", "               "},
      {"1997", "14:30:00", "               "},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageDateText(c.date, c.time), c.expected) << c.date;
}

}  // namespace

namespace {

TEST(EndLines, TearAndOriginLinesOfTheCurrentArea) {
  // Runs without the fixture, so it clears the globals itself before setting those the two lines
  // are made from.
  ResetProcessState();
  EXPECT_EQ(TearLine(), "\r--- Velko v0.07\r");
  AreaInfo.origin = FixedText("Sommers Schreibstube", 52);
  AreaInfo.pZone = 2, AreaInfo.pNet = 2410, AreaInfo.pNode = 208, AreaInfo.pPoint = 0;
  Config.PointSystemName = FixedText("Sommers Point", 32);
  CurrentArea = 5;
  EXPECT_EQ(OriginLine(), " * Origin: Sommers Schreibstube (2:2410/208.0)\r");
  // A blank origin text takes the system name; a never-filled one ends
  // before its zero bytes.
  AreaInfo.origin = std::string(52, ' ');
  EXPECT_EQ(OriginLine(), " * Origin: Sommers Point (2:2410/208.0)\r");
  // Five letters and 27 zero bytes fill the 32-byte field. The name must end at the first zero
  // byte, so that none of them gets into the message text.
  Config.PointSystemName = "Point" + std::string(27, '\0');
  EXPECT_EQ(OriginLine(), " * Origin: Point (2:2410/208.0)\r");
  // The first two areas get no origin line, whatever AreaInfo holds at that moment.
  for (int32_t area : {1, 2}) {
    CurrentArea = area;
    EXPECT_EQ(OriginLine(), "") << area;
  }
}

}  // namespace

namespace {

TEST_F(MsgBaseTest, HeaderFieldsInUtf8OrInTheBodysSetAreConverted) {
  KitMessage utf8 = Text("Text\r");
  utf8.from = "J\xc3\xbcrgen M\xc3\xbcller";
  KitMessage latin1 = Text(
      "\x01"
      "CHRS: LATIN-1 2\rText\r");
  // The header does not name a character set: that these bytes are Latin-1 is known only from the
  // control line in the body.
  latin1.subject =
      "Gr\xfc\xdf"
      "e";
  KitMessage plain = Text("Text\r");
  // 0x81 and 0xE1 are "ü" and "ß" in CP437 already. They are not valid UTF-8 and the body names no
  // set, so they stay as they are.
  plain.subject =
      "Gr\x81\xe1"
      "e";
  kit.areas.push_back(Echo({utf8, latin1, plain}));
  Write();
  Open(3);
  CurrentMessage = 1;
  ReadMessage(CurrentMessage, CurrentMsg);
  // Checked before the body is loaded, because UTF-8 is recognised from the field alone. The
  // Latin-1 subject below is checked only after ShownBody, which reads the control line.
  EXPECT_EQ(CurrentMsg.from, FixedText("Jürgen Müller"_cp, 35));
  MsgBase.body = ShownBody(CurrentMsg);
  EXPECT_EQ(CurrentMsg.from, FixedText("Jürgen Müller"_cp, 35));
  CurrentMessage = 2;
  ReadMessage(CurrentMessage, CurrentMsg);
  MsgBase.body = ShownBody(CurrentMsg);
  EXPECT_EQ(CurrentMsg.subject, FixedText("Grüße"_cp, 68));
  // The subject is in CP437 by now while the body still names Latin-1. Converting again would take
  // the 0x81 of "ü" for a Latin-1 byte and spoil it.
  MsgBase.body = ShownBody(CurrentMsg);  // loading again converts nothing twice
  EXPECT_EQ(CurrentMsg.subject, FixedText("Grüße"_cp, 68));
  CurrentMessage = 3;
  ReadMessage(CurrentMessage, CurrentMsg);
  MsgBase.body = ShownBody(CurrentMsg);
  EXPECT_EQ(CurrentMsg.subject, FixedText("Grüße"_cp, 68));
}

}  // namespace
