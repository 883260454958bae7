// dBASE tables and memo files: validation against an expected layout, field
// positions from the file, records, numbers, memo texts, and damaged files
// that must end with a clear line instead of a read beyond what is there.
#include "storage/dbase.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/config.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"

namespace {

// The AKA list's layout: five fields.
DbfLayout AkaLayout() {
  DbfLayout l;
  l.version = 0x03;
  // Each entry is a field name and its length. No type is given, so a file whose field has another
  // type but the right length is still accepted. The order here doesn't bind the file either.
  l.fields = {{"AKAZONE", 5}, {"AKANET", 5}, {"AKANODE", 5}, {"AKAPOINT", 5}, {"COMMENT", 20}};
  l.fieldCount = 5;
  l.msgVersion = "FEHLER: Falsche Datenbank-Version der AKA-Liste.";
  l.msgUnknown = "FEHLER: AKA-Liste enthält unbekannte Daten."_cp;
  l.msgLength = "FEHLER: Feldlängen in AKA-Liste stimmen nicht."_cp;
  l.msgIncomplete = "FEHLER: AKA-Liste ist unvollständig."_cp;
  return l;
}

// Names and lengths must agree with AkaLayout, or every table built from this list is refused. The
// tests below also pick entries by index, so the order matters.
const std::vector<KitField> kAkaFields = {{"AKAZONE", 'N', 5},
                                          {"AKANET", 'N', 5},
                                          {"AKANODE", 'N', 5},
                                          {"AKAPOINT", 'N', 5},
                                          {"COMMENT", 'C', 20}};
// One row per record, with values in the order of kAkaFields.
const std::vector<std::vector<std::string>> kAkaRecords = {{"2", "2410", "208", "7", "Zuhause"},
                                                           {"21", "1", "100", "0", "Zweitnetz"}};

class DbaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    dir = MakeTempDir("dbase");
    Config.MessageBaseDir = dir;
    std::filesystem::create_directories(dir + "/MAILBASE");
  }
  void TearDown() override { ResetProcessState(); }

  // The same file in two spellings: the host path is used to write it, the one with backslashes is
  // what the program's messages show.
  std::string Table() const { return dir + "/MAILBASE/AKA-LIST.DBF"; }
  std::string TableDos() const { return dir + "\\MAILBASE\\AKA-LIST.DBF"; }

  // Writes the image as the AKA list, opens and validates it; returns the
  // message of the program end, or "" when the table was accepted.
  std::string Validate(const std::string& image, DbfLayout& layout, int& handle) {
    WriteHostFile(Table(), image);
    // The handle goes into the caller's variable before validation starts, so the caller can close
    // the file even when the table is refused.
    handle = FileOpen(kKindAkaList, kTypeDbf, kMethodRead);
    EXPECT_GT(handle, 0);
    // ValidateTable reports a fault by throwing ProgramEnd. On success it leaves the record count,
    // the lengths and the field positions in the layout, which ReadRecord and FieldText then work
    // from.
    try {
      ValidateTable(handle, layout);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 1);
      return end.message;
    }
    return "";
  }
  std::string Validate(const std::string& image) {
    // Every image gets a fresh layout, so nothing read from one table carries over into the check
    // of the next.
    DbfLayout layout = AkaLayout();
    int handle = 0;
    std::string message = Validate(image, layout, handle);
    FileClose(handle);
    return message;
  }

  std::string dir;
};

// The image is taken by value: the caller's sound table stays unchanged and each case carries just
// one fault.
std::string Patched16(std::string image, size_t at, uint16_t value) {
  PutU16(image, at, value);
  return image;
}
std::string Patched32(std::string image, size_t at, uint32_t value) {
  PutU32(image, at, value);
  return image;
}

TEST_F(DbaseTest, LayoutChecks) {
  const DbfLayout l = AkaLayout();
  auto fields = [](std::vector<KitField> f) { return DbfImage(0x03, f, {}); };
  KitField zone{"AKAZONE", 'N', 5}, net{"AKANET", 'N', 5}, node{"AKANODE", 'N', 5},
      point{"AKAPOINT", 'N', 5}, comment{"COMMENT", 'C', 20};
  // Descriptors are judged in file order and the first fault decides: a wrong length in the second
  // field wins over an unknown third one. Missing fields are noticed last, so an unknown name
  // among the five known ones gives msgUnknown. A repeated name doesn't stand in for a missing
  // one, even when the count of five is right.
  struct Case {
    const char* what;
    std::string image, message;
  } cases[] = {
      {"as listed", fields({zone, net, node, point, comment}), ""},
      {"other order", fields({comment, point, zone, node, net}), ""},
      {"wrong type, right length",
       fields({{"AKAZONE", 'C', 5}, net, node, point, {"COMMENT", 'M', 20}}), ""},
      {"version", DbfImage(0x83, kAkaFields, {}), l.msgVersion},
      {"one known field more", fields({zone, net, node, point, comment, net}), l.msgIncomplete},
      {"one field less", fields({zone, net, node, point}), l.msgIncomplete},
      {"unknown extra field", fields({zone, net, {"EXTRA", 'C', 3}, node, point, comment}),
       l.msgUnknown},
      {"unknown field after a length fault", fields({zone, {"AKANET", 'N', 6}, {"EXTRA", 'C', 3}}),
       l.msgLength},
      {"length one longer", fields({zone, net, node, point, {"COMMENT", 'C', 21}}), l.msgLength},
      {"known field twice, one missing", fields({zone, net, node, net, comment}), l.msgIncomplete},
      // The name is what stands before the first zero byte.
      {"name with a tail", fields({zone, net, node, point, {"COMMENTX", 'C', 20}}), l.msgUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(Validate(c.image), c.message) << c.what;
}

TEST_F(DbaseTest, FieldsAreReadFromTheirActualPositions) {
  std::vector<KitField> reordered = {kAkaFields[4], kAkaFields[3], kAkaFields[0], kAkaFields[2],
                                     kAkaFields[1]};
  std::vector<std::vector<std::string>> records;
  // The values are permuted exactly as the fields above, so each one still lies under its own
  // name.
  for (const auto& r : kAkaRecords) records.push_back({r[4], r[3], r[0], r[2], r[1]});
  DbfLayout layout = AkaLayout();
  int h = 0;
  ASSERT_EQ(Validate(DbfImage(0x03, reordered, records, {false, true}), layout, h), "");
  EXPECT_EQ(layout.recordCount, 2);
  // One byte for the deletion mark, 20 for COMMENT and four numbers of 5: 1 + 20 + 20 = 41.
  EXPECT_EQ(layout.recordLength, 41);
  // The header, five descriptors of 32 bytes and the terminator byte: 193.
  EXPECT_EQ(layout.headerLength, 32 + 5 * 32 + 1);
  // Offsets count from the deletion mark at 0. COMMENT fills 1 to 20, AKAPOINT starts at 21,
  // AKAZONE at 26, AKANODE at 31 and AKANET at 36.
  EXPECT_EQ(FieldOffset(layout, "COMMENT"), 1);
  EXPECT_EQ(FieldOffset(layout, "AKAPOINT"), 21);
  EXPECT_EQ(FieldOffset(layout, "AKANET"), 36);
  // Record numbers start at 1, the rows of kAkaRecords at 0. The second record is marked deleted
  // and is still read in full.
  for (int n = 1; n <= 2; ++n) {
    std::string record = ReadRecord(h, layout, n);
    ASSERT_EQ(record.size(), 41u);
    const auto& want = kAkaRecords[static_cast<size_t>(n - 1)];
    EXPECT_EQ(RecordDeleted(record), n == 2);
    EXPECT_EQ(NumericValue(FieldText(layout, record, "AKAZONE")), std::stod(want[0]));
    EXPECT_EQ(NumericValue(FieldText(layout, record, "AKANET")), std::stod(want[1]));
    EXPECT_EQ(NumericValue(FieldText(layout, record, "AKANODE")), std::stod(want[2]));
    EXPECT_EQ(FieldText(layout, record, "COMMENT"), FixedText(want[4], 20));
  }
  // Only the leading bytes: fields inside them are there, later ones are a fault.
  std::string lead = ReadRecord(h, layout, 1, 21);
  // 21 bytes hold the mark and COMMENT, while AKANET at 36 lies beyond them.
  EXPECT_EQ(lead.size(), 21u);
  EXPECT_EQ(FieldText(layout, lead, "COMMENT"), FixedText("Zuhause", 20));
  EXPECT_THROW(FieldText(layout, lead, "AKANET"), ProgramEnd);
  EXPECT_THROW(FieldOffset(layout, "NOSUCH"), ProgramEnd);
  FileClose(h);
}

TEST_F(DbaseTest, NumericValues) {
  // Leading blanks are skipped and reading stops at the first character that doesn't belong to the
  // number; without any digits the value is 0.
  struct {
    const char* field;
    double value;
  } cases[] = {{"   42", 42}, {"", 0},          {"     ", 0}, {"-3", -3},  {" 12.5", 12.5},
               {"7abc", 7},   {"  2410", 2410}, {"abc", 0},   {"   +8", 8}};
  for (auto& c : cases) EXPECT_EQ(NumericValue(c.field), c.value) << "'" << c.field << "'";
  EXPECT_FALSE(RecordDeleted(" abc"));
  EXPECT_TRUE(RecordDeleted("*abc"));
  EXPECT_FALSE(RecordDeleted(""));
}

// Damaged and hostile tables end the program with a line naming the file.
TEST_F(DbaseTest, DamagedTablesEndWithAClearLine) {
  const DbfLayout l = AkaLayout();
  std::string good = DbfImage(0x03, kAkaFields, kAkaRecords);
  // The end of the fifth descriptor, 192: cutting here removes the terminator and all that
  // follows.
  size_t descriptors = 32 + 5 * 32;
  std::string damaged = "FEHLER: " + TableDos() + " ist beschädigt ("_cp;
  // The sound image has 193 header bytes, two records of 41 and an end mark, 276 in all. A count
  // of 1000 would need 41193 bytes, and 0xFFFFFFFF would overflow a 32-bit size. Cutting 20 bytes
  // leaves 256, which ends inside the second record.
  struct Case {
    const char* what;
    std::string image, message;
  } cases[] = {
      {"empty file", "", l.msgVersion},
      {"header cut short", good.substr(0, 20), l.msgIncomplete},
      {"no descriptors at all", good.substr(0, 32), l.msgIncomplete},
      {"descriptor cut short", good.substr(0, 32 + 2 * 32 + 10), l.msgIncomplete},
      {"no terminator before the end", good.substr(0, descriptors), l.msgIncomplete},
      {"header length beyond the file", Patched16(good, 8, 60000),
       damaged + "Kopflänge hinter dem Dateiende)."_cp},
      {"record count beyond the file", Patched32(good, 4, 1000),
       damaged + "Datensätze hinter dem Dateiende)."_cp},
      {"record count beyond any file", Patched32(good, 4, 0xFFFFFFFFu),
       damaged + "Datensätze hinter dem Dateiende)."_cp},
      {"records cut off", good.substr(0, good.size() - 20),
       damaged + "Datensätze hinter dem Dateiende)."_cp},
      {"record shorter than its fields", Patched16(good, 10, 20),
       damaged + "Felder länger als der Datensatz)."_cp},
      {"record length zero", Patched16(good, 10, 0),
       damaged + "Felder länger als der Datensatz)."_cp},
  };
  for (const Case& c : cases) EXPECT_EQ(Validate(c.image), c.message) << c.what;
  // The sound table: a longer record than its fields, and no end mark, are fine.
  EXPECT_EQ(Validate(good), "");
  // The remaining 275 bytes are exactly the header and both records.
  EXPECT_EQ(Validate(good.substr(0, good.size() - 1)), "");
}

TEST_F(DbaseTest, RecordBeyondTheFileEndsWithAClearLine) {
  DbfLayout layout = AkaLayout();
  int h = 0;
  ASSERT_EQ(Validate(DbfImage(0x03, kAkaFields, kAkaRecords), layout, h), "");
  try {
    // Record 3 would start at byte 275, where only the end mark is left.
    ReadRecord(h, layout, 3);
    ADD_FAILURE();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message,
              "FEHLER: " + TableDos() + " ist beschädigt (Datensatz 3 unvollständig)."_cp);
  }
  // Numbering starts at 1, so 0 is refused too.
  EXPECT_THROW(ReadRecord(h, layout, 0), ProgramEnd);
  FileClose(h);
}

TEST_F(DbaseTest, MemoTexts) {
  std::vector<int32_t> blocks;
  // Long enough to run over three blocks of 512 bytes.
  std::string longText(1500, 'x');
  std::string image = DbtImage({"Erste Nachricht\r\nZeile zwei", "", longText, "Kurz"}, blocks);
  ASSERT_EQ(blocks.size(), 4u);
  WriteHostFile(dir + "/MAILBASE/NET-MAIL.DBT", image);
  int h = FileOpen(kKindNetmail, kTypeDbt, kMethodRead);
  ASSERT_GT(h, 0);
  EXPECT_EQ(ReadMemo(h, blocks[0], 17000), "Erste Nachricht\r\nZeile zwei");
  // An empty text gets no block of its own; block 0 stands for "no memo" and reads as empty.
  EXPECT_EQ(blocks[1], 0);
  EXPECT_EQ(ReadMemo(h, 0, 17000), "");
  EXPECT_EQ(ReadMemo(h, blocks[2], 17000), longText);               // across blocks
  EXPECT_EQ(ReadMemo(h, blocks[2], 100), longText.substr(0, 100));  // cut at the window
  EXPECT_EQ(ReadMemo(h, blocks[3], 17000), "Kurz");
  FileClose(h);

  // A memo file cut short: a block beyond its end, or a text without its end mark.
  std::string damaged = "FEHLER: " + dir + "\\MAILBASE\\NET-MAIL.DBT ist beschädigt (Memoblock"_cp;
  // "Kurz" fills only the last block, so the next number is already missing. Block 1000000000 lies
  // at an offset far beyond 32 bits. The last image keeps just "Kur", so the block exists but its
  // text never ends.
  struct Case {
    std::string image;
    int32_t block;
    std::string message;
  } cases[] = {
      {image, blocks[3] + 1, damaged + NumberText(blocks[3] + 1) + "fehlt)."},
      {image, 1000000000, damaged + NumberText(1000000000) + "fehlt)."},
      {image, -1, damaged + "-1 fehlt)."},
      {image.substr(0, static_cast<size_t>(blocks[3]) * 512 + 3), blocks[3],
       damaged + NumberText(blocks[3]) + "unvollständig)."_cp},
  };
  for (const Case& c : cases) {
    WriteHostFile(dir + "/MAILBASE/NET-MAIL.DBT", c.image);
    h = FileOpen(kKindNetmail, kTypeDbt, kMethodRead);
    try {
      ReadMemo(h, c.block, 17000);
      ADD_FAILURE() << c.block;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 1);
      EXPECT_EQ(end.message, c.message);
    }
    // Outside the try block, so the file is closed before the next case rewrites it, whether or
    // not the read threw.
    FileClose(h);
  }
}

}  // namespace
