// The fixture kit's tables must be what the companion writes: every table of a
// written installation passes the program's own validation and reads back, field
// by field, as described. The expected message-table and AKA layouts are listed
// here independently of the kit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"

namespace {

// fieldCount is read from l.fields, because the parameter no longer holds the list after the move.
// recordCount is not set here; the tests read it only after Open has validated the table.
DbfLayout Layout(uint8_t version, std::vector<DbfFieldSpec> fields) {
  DbfLayout l;
  l.version = version;
  l.fields = std::move(fields);
  l.fieldCount = l.fields.size();
  l.msgVersion = "version";
  l.msgUnknown = "unknown";
  l.msgLength = "length";
  l.msgIncomplete = "incomplete";
  return l;
}

// The order counts as much as the widths: in a dBase record a field begins where the widths before
// it end, behind the deletion mark. Netmail gives 26 fields with 252 bytes of data, an echo area
// 15 fields with 213. Version 0x83 is dBase III with a memo file, which MSGBODY points into.
DbfLayout MessageLayout(bool netmail) {
  std::vector<DbfFieldSpec> f = {{"FROM", 35}, {"TO", 35}, {"SUBJECT", 68}, {"DATUM", 19}};
  if (netmail)
    f.insert(f.end(), {{"DESTZONE", 3},
                       {"DESTNET", 5},
                       {"DESTNODE", 5},
                       {"DESTPOINT", 5},
                       {"FROMZONE", 3},
                       {"FROMNET", 5},
                       {"FROMNODE", 5},
                       {"FROMPOINT", 5}});
  f.insert(f.end(), {{"WRITEDATE", 8},
                     {"WRITETIME", 8},
                     {"ARRIVEDATE", 8},
                     {"ARRIVETIME", 8},
                     {"REPLY", 5},
                     {"UP", 5},
                     {"SENT", 1},
                     {"PRIV", 1},
                     {"RECV", 1}});
  if (netmail) f.insert(f.end(), {{"CRSH", 1}, {"KILL", 1}, {"RREQ", 1}});
  f.insert(f.end(), {{"QMSG", 1}, {"MSGBODY", 10}});
  return Layout(0x83, f);
}

// Rounding instead of cutting keeps a floating-point value such as 2409.9999 from turning into
// 2409.
int Number(const DbfLayout& l, std::string_view record, std::string_view field) {
  return static_cast<int>(std::lround(NumericValue(FieldText(l, record, field))));
}
// Everything but T or t counts as false, so an expected false is met by an F and by a blank alike.
bool Logical(const DbfLayout& l, std::string_view record, std::string_view field) {
  return UpperAscii(FieldText(l, record, field)) == "T";
}
// Two values sit as binary words at the end of text fields: the attributes in bytes 17 and 18
// (from 0) of the 19-byte DATUM, the read mask in bytes 6 and 7 of the 8-byte ARRIVETIME.
// FieldText has to return the full width for this; with fewer than two bytes the unsigned size() -
// 2 would wrap.
uint16_t LastWord(const DbfLayout& l, std::string_view record, std::string_view field) {
  std::string text = FieldText(l, record, field);
  return GetU16(text, text.size() - 2);
}

// The kit is both input and expectation: SetUp writes the installation from it and the tests
// compare the tables with the same object. Changing it after WriteInstallation would make the two
// disagree.
class KitTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    // Noted before ChangeDir so that TearDown can go back.
    startDir = std::filesystem::current_path().string();
    kit.homeDir = MakeTempDir("kit-tables");
    kit.users = {{"Petra Sommer", "GEHEIM", false, "", true},
                 {std::string("Ulf Ärmel"_cp), std::string("ÄÖÜ123"_cp), true, "x", false}};
    // 65535 and 12345 fill all five digits of their fields. The second AKA is deleted but still
    // takes a record, so the table counts two.
    kit.akas = {{2, 2410, 208, 7, "Hauptadresse", false}, {21, 65535, 0, 12345, "Test", true}};

    KitMessage net;
    net.from = "Klaus Reinhardt";
    net.to = "Petra Sommer";
    net.subject = std::string("Grüße"_cp);
    // The two bytes differ, so a swapped byte order in the stored word would show.
    net.attributes = 0x0109;
    net.fromZone = 2, net.fromNet = 2410, net.fromNode = 208, net.fromPoint = 0;
    net.destZone = 2, net.destNet = 2410, net.destNode = 208, net.destPoint = 7;
    net.readMask = 0x8001;
    net.arriveDate = "19970429";
    net.arriveTime = "06:12";
    net.crash = true, net.rreq = true, net.priv = true;
    // With its two end marks this text fills blocks 1 and 2, so the answer's memo has to start at
    // block 3.
    net.body = std::string(600, 'x') + "\r";  // more than one memo block
    // Copied before net.reply is set, so the answer does not inherit the reply link; the copy for
    // the deleted message below is taken afterwards and does.
    KitMessage answer = net;
    answer.body = "Danke\r";
    answer.up = 1;
    answer.waiting = true;
    answer.readMask = 0;
    answer.crash = false;
    net.reply = 2;
    // A deleted message keeps its record and its other fields; its empty body makes it the case
    // where MSGBODY must be 0.
    KitMessage gone = net;
    gone.deleted = true;
    gone.body = "";
    // The positions here become record numbers 1 to 3, which is what reply = 2 and up = 1 refer
    // to.
    kit.areas[0].messages = {net, answer, gone};

    KitArea echo;
    echo.description = std::string("Öffentliche Area"_cp);
    echo.name = "PUNKT.KOELN";
    echo.origin = "Sommers Schreibstube";
    echo.pZone = 2, echo.pFake = 24100, echo.pNet = 2410, echo.pNode = 208, echo.pPoint = 7;
    echo.toExport = true;
    echo.lastRead = {0, 3, 0, 17};
    echo.newMsgs = {9, 1};
    KitMessage post;
    post.from = "Jochen Brandt";
    post.to = "Alle";
    post.subject = "Pointtreffen";
    post.sent = true;
    post.recv = true;
    // The escape ends at M because M is no hex digit; a letter from A to F right behind \x01 would
    // become part of it.
    post.body = "\x01MSGID: 2:2410/315.2 1\rText\r";
    echo.messages = {post};
    // Lands at index 2, behind the two areas a new kit already has, and so becomes area 3, the one
    // with the echo layout.
    kit.areas.push_back(echo);
    WriteInstallation(kit);
    // The working directory has to be the installation before a table is opened, since the message
    // base directory is given as "." relative to it.
    ChangeDir(kit.homeDir);
    Config.MessageBaseDir = ".";
  }

  void TearDown() override {
    ResetProcessState();  // closes what a failed check left open
    // The directory must be left before it is removed: some systems refuse to delete the current
    // one, and later tests would otherwise start in a directory that is gone.
    ChangeDir(startDir);
    std::filesystem::remove_all(kit.homeDir);
  }

  // Opens a table, validates it against the layout and returns the handle.
  int Open(int kind, DbfLayout& layout) {
    int handle = FileOpen(kind, kTypeDbf, kMethodRead);
    // An EXPECT, because the fatal ASSERT macros of GoogleTest need a function that returns void.
    EXPECT_GT(handle, 0);
    // A refused table arrives as a ProgramEnd exception. Catching it here reports which table was
    // refused and why, and the caller still gets the handle.
    try {
      ValidateTable(handle, layout);
    } catch (const ProgramEnd& end) {
      ADD_FAILURE() << "table of kind " << kind << " refused: " << end.message;
    }
    return handle;
  }

  KitInstallation kit;
  std::string startDir;
};

TEST_F(KitTables, UserAkaAndAreaTablesReadBackAsDescribed) {
  DbfLayout users = UserlistLayout();
  int h = Open(kKindUserlist, users);
  // Fatal, because the loop indexes the kit by record number. Records count from 1 and the kit's
  // vectors from 0, hence r - 1.
  ASSERT_EQ(users.recordCount, 2);
  for (int32_t r = 1; r <= 2; ++r) {
    const KitUser& u = kit.users[static_cast<size_t>(r - 1)];
    std::string rec = ReadRecord(h, users, r);
    SCOPED_TRACE(r);
    EXPECT_EQ(RecordDeleted(rec), u.deleted);
    // The table holds the scrambled code, so the expected value goes through the same function.
    EXPECT_EQ(FieldText(users, rec, "ACCESSLOG"), ScrambleAccessCode(u.code));
    // FieldText keeps the padding, so the expected text is brought to the field's full width.
    EXPECT_EQ(FieldText(users, rec, "NAME"), FixedText(u.name, 30));
    EXPECT_EQ(FieldText(users, rec, "COMBINED"), FixedText(u.combined, 90));
    EXPECT_EQ(Logical(users, rec, "PRIVBEEP"), u.privBeep);
  }
  FileClose(h);

  // Version 0x03 is a dBase III table without a memo file.
  DbfLayout akas = Layout(
      0x03, {{"AKAZONE", 5}, {"AKANET", 5}, {"AKANODE", 5}, {"AKAPOINT", 5}, {"COMMENT", 20}});
  h = Open(kKindAkaList, akas);
  ASSERT_EQ(akas.recordCount, 2);
  for (int32_t r = 1; r <= 2; ++r) {
    const KitAka& a = kit.akas[static_cast<size_t>(r - 1)];
    std::string rec = ReadRecord(h, akas, r);
    SCOPED_TRACE(r);
    EXPECT_EQ(RecordDeleted(rec), a.deleted);
    EXPECT_EQ(Number(akas, rec, "AKAZONE"), a.zone);
    EXPECT_EQ(Number(akas, rec, "AKANET"), a.net);
    EXPECT_EQ(Number(akas, rec, "AKANODE"), a.node);
    EXPECT_EQ(Number(akas, rec, "AKAPOINT"), a.point);
    EXPECT_EQ(FieldText(akas, rec, "COMMENT"), FixedText(a.comment, 20));
  }
  FileClose(h);

  DbfLayout areas = AreabaseLayout();
  h = Open(kKindAreabase, areas);
  ASSERT_EQ(areas.recordCount, 3);
  std::string netmail = ReadRecord(h, areas, 1);
  EXPECT_EQ(FieldText(areas, netmail, "AREADESC"), FixedText("Netmail", 35));
  // The count is right-aligned in seven places and includes the deleted message: three records,
  // three messages.
  EXPECT_EQ(FieldText(areas, netmail, "TOTMSGS"), FixedText("      3", 7));
  std::string echo = ReadRecord(h, areas, 3);
  EXPECT_EQ(FieldText(areas, echo, "AREADESC"), FixedText(kit.areas[2].description, 35));
  EXPECT_EQ(FieldText(areas, echo, "AREANAME"), FixedText("PUNKT.KOELN", 35));
  EXPECT_EQ(FieldText(areas, echo, "ORIGIN"), FixedText("Sommers Schreibstube", 52));
  EXPECT_EQ(Number(areas, echo, "PZONE"), 2);
  EXPECT_EQ(Number(areas, echo, "PFAKE"), 24100);
  EXPECT_EQ(Number(areas, echo, "PNET"), 2410);
  EXPECT_EQ(Number(areas, echo, "PNODE"), 208);
  EXPECT_EQ(Number(areas, echo, "PPOINT"), 7);
  EXPECT_TRUE(Logical(areas, echo, "TOEXPORT"));
  EXPECT_FALSE(Logical(areas, netmail, "TOEXPORT"));
  // The slot of user u lies at 5 * u; slots not given read 0.
  std::string lastRead = FieldText(areas, echo, "ULASTREAD");
  std::string newMsgs = FieldText(areas, echo, "UNEWMSGS");
  const int expectLast[] = {0, 3, 0, 17, 0}, expectNew[] = {9, 1, 0, 0, 0};
  for (size_t u = 0; u < 5; ++u) {
    // For user 3 this reads characters 15 to 19 of ULASTREAD, "   17".
    EXPECT_EQ(NumericValue(lastRead.substr(5 * u, 5)), expectLast[u]) << u;
    EXPECT_EQ(NumericValue(newMsgs.substr(5 * u, 5)), expectNew[u]) << u;
  }
  // Slot 49 starts at 245 and the remaining text is exactly five characters, so the field holds 50
  // slots. An unused slot has a right-aligned 0, not blanks.
  EXPECT_EQ(newMsgs.substr(5 * 49), "    0");
  FileClose(h);
}

TEST_F(KitTables, MessageTablesAndMemosReadBackAsDescribed) {
  for (int area : {1, 2, 3}) {
    SCOPED_TRACE(area);
    // Areas 1 and 2 are netmail; area 3 is the echo area, whose table has no address fields. The
    // area number also serves as the file kind when the table and its memo file are opened.
    DbfLayout layout = MessageLayout(area < 3);
    int h = Open(area, layout);
    int memo = FileOpen(area, kTypeDbt, kMethodRead);
    // Leaving here skips the FileClose calls; the reset in TearDown closes the table then.
    ASSERT_GT(memo, 0);
    const std::vector<KitMessage>& messages = kit.areas[static_cast<size_t>(area - 1)].messages;
    ASSERT_EQ(layout.recordCount, static_cast<int32_t>(messages.size()));
    for (int32_t n = 1; n <= layout.recordCount; ++n) {
      SCOPED_TRACE(n);
      const KitMessage& m = messages[static_cast<size_t>(n - 1)];
      std::string rec = ReadRecord(h, layout, n);
      EXPECT_EQ(RecordDeleted(rec), m.deleted);
      EXPECT_EQ(FieldText(layout, rec, "FROM"), FixedText(m.from, 35));
      EXPECT_EQ(FieldText(layout, rec, "TO"), FixedText(m.to, 35));
      EXPECT_EQ(FieldText(layout, rec, "SUBJECT"), FixedText(m.subject, 68));
      EXPECT_EQ(LastWord(layout, rec, "DATUM"), m.attributes);
      EXPECT_EQ(LastWord(layout, rec, "ARRIVETIME"), m.readMask);
      // Only the first five bytes are the time; the last two hold the read mask checked above.
      EXPECT_EQ(FieldText(layout, rec, "ARRIVETIME").substr(0, 5), FixedText(m.arriveTime, 5));
      EXPECT_EQ(FieldText(layout, rec, "WRITEDATE"), m.writeDate);
      EXPECT_EQ(FieldText(layout, rec, "WRITETIME"), m.writeTime);
      // Padded because a message may have no arrival date, as the echo post does; the writing date
      // and time above are compared as they are and must fill their fields.
      EXPECT_EQ(FieldText(layout, rec, "ARRIVEDATE"), FixedText(m.arriveDate, 8));
      EXPECT_EQ(Number(layout, rec, "REPLY"), m.reply);
      EXPECT_EQ(Number(layout, rec, "UP"), m.up);
      EXPECT_EQ(Logical(layout, rec, "SENT"), m.sent);
      EXPECT_EQ(Logical(layout, rec, "PRIV"), m.priv);
      EXPECT_EQ(Logical(layout, rec, "RECV"), m.recv);
      EXPECT_EQ(Logical(layout, rec, "QMSG"), m.waiting);
      if (area < 3) {
        EXPECT_EQ(Number(layout, rec, "DESTZONE"), m.destZone);
        EXPECT_EQ(Number(layout, rec, "DESTNET"), m.destNet);
        EXPECT_EQ(Number(layout, rec, "DESTNODE"), m.destNode);
        EXPECT_EQ(Number(layout, rec, "DESTPOINT"), m.destPoint);
        EXPECT_EQ(Number(layout, rec, "FROMZONE"), m.fromZone);
        EXPECT_EQ(Number(layout, rec, "FROMNET"), m.fromNet);
        EXPECT_EQ(Number(layout, rec, "FROMNODE"), m.fromNode);
        EXPECT_EQ(Number(layout, rec, "FROMPOINT"), m.fromPoint);
        EXPECT_EQ(Logical(layout, rec, "CRSH"), m.crash);
        EXPECT_EQ(Logical(layout, rec, "KILL"), m.kill);
        EXPECT_EQ(Logical(layout, rec, "RREQ"), m.rreq);
      }
      int32_t block = Number(layout, rec, "MSGBODY");
      // Comparing the two conditions checks both directions: an empty text must have block 0, and
      // a text must have a real block.
      EXPECT_EQ(block == 0, m.body.empty());
      EXPECT_EQ(ReadMemo(memo, block, 17000), m.body);
    }
    FileClose(memo);
    FileClose(h);
  }
}

// Texts longer than a block take the following blocks; the next text starts
// behind them, and the header names the next free block.
TEST(KitMemo, TextsTakeWholeBlocks) {
  std::vector<int32_t> blocks;
  // Block 0 is the header. The first text takes blocks 1 and 2, the empty one takes none and gets
  // 0, the third takes 3 to 5, and "c" takes 6, which leaves 7 as the next free block.
  std::string image = DbtImage({std::string(511, 'a'), "", std::string(1100, 'b'), "c"}, blocks);
  // 511 bytes and two end marks pass one block; 1100 bytes need three.
  EXPECT_EQ(blocks, (std::vector<int32_t>{1, 0, 3, 6}));
  EXPECT_EQ(image.size(), 7u * 512);
  EXPECT_EQ(GetU32(image, 0), 7u);
  // Block 6 begins at byte 3072; the text is followed at once by its two end marks.
  EXPECT_EQ(image.substr(6 * 512, 3), "c\x1a\x1a");
}

}  // namespace
