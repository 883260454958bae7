// The current area (LoadArea: fields, the user's slots, the memo header's
// extended record, the AKA by address and the fatal ends) and the area lists
// of GenAreaList.
#include "storage/areabase.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "config/config.h"
#include "fido/digits.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/fileopen.h"

namespace {

// The reset comes first because it clears Config; MessageBaseDir is set last, once the files are
// written and the current directory has moved into the fresh home. Callers keep the returned kit
// when they need MailbaseHostDir to read, replace or remove single files.
KitInstallation Install(const std::vector<KitArea>& areas) {
  ResetProcessState();
  KitInstallation kit;
  kit.homeDir = MakeTempDir("areabase");
  kit.areas = areas;
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  Config.MessageBaseDir = kit.messageBaseDir;
  return kit;
}

// The id comes first, then the four address parts. An id of 0 makes the record an empty slot,
// which must not match even when its address does.
AkaRecord Aka(int16_t id, int16_t zone, int16_t net, int16_t node, int16_t point) {
  AkaRecord a;
  a.AkaId = id;
  a.Address = StoredAddress{1, zone, net, node, point};
  return a;
}

// Keeps AkaCount equal to the number of records, so tests never change one without the other. Must
// be called again after each ResetProcessState.
void SetAkas(const std::vector<AkaRecord>& akas) {
  Config.Akas = akas;
  Config.AkaCount = static_cast<int16_t>(akas.size());
}

// An echomail area carried under 2:240/5853.7 (fake net 21000).
KitArea Echo(std::string description) {
  KitArea a;
  a.description = std::move(description);
  a.name = "TEST.ECHO";
  a.pZone = 2;
  a.pNet = 240;
  a.pNode = 5853;
  a.pPoint = 7;
  a.pFake = 21000;
  return a;
}

// Memo header (block 0) with an extended area record: the marker word at 8
// and 166 and the CRC-16 of bytes 8 to 167 at offset 4.
std::string ExtendedHeader(bool rightCheck) {
  // The filler goes in before the CRC is taken, since the CRC covers it along with both marker
  // words. Bytes 0 to 7 lie outside the checked range, so storing the result at 4 does not change
  // it.
  std::string header(512, '\0');
  PutU32(header, 0, 1);
  PutU16(header, 8, 0x0EFB);
  PutU16(header, 166, 0x0EFB);
  // Fills exactly the gap between the two marker words, starting with 'K' at byte 10 (10 % 26 =
  // 10), so the check runs over varied bytes rather than zeros.
  for (size_t i = 10; i < 166; ++i) header[i] = static_cast<char>('A' + i % 26);
  uint32_t crc = Crc16(std::string_view(header).substr(8, 160), 0);
  // Flipping the lowest bit leaves both markers intact, so a rejected record can only be due to
  // the check value.
  PutU32(header, 4, rightCheck ? crc : crc ^ 1);
  return header;
}

int HookHandle = 0;
// Answers for area 3 alone; 0 says that the area has no open memo file.
int HookArea(int32_t area) {
  return area == 3 ? HookHandle : 0;
}

}  // namespace

TEST(LoadArea, FieldsAndTheCurrentUsersSlots) {
  KitArea echo = Echo("   Programmierung");
  echo.origin = "Velko-Testpunkt";
  echo.maxNum = 500;
  echo.minNum = 100;
  echo.maxOld = 30;
  echo.minOld = 7;
  echo.totMsgs = 1234;
  echo.statMonth = 11;
  echo.toExport = true;
  echo.toRepLink = 'J';
  echo.achtBit = 'N';
  echo.netType = 'E';
  // Fifty slots, users 0 to 49. User 49 is the last one with a slot, while users 50 and -1 fall
  // outside and must read 0 instead of a neighbouring field.
  echo.lastRead.assign(50, 0);
  echo.lastRead[1] = 17;
  echo.lastRead[2] = 4;
  echo.lastRead[49] = 99;
  // Only users 0 to 2 get a count here, so user 49 is expected to have lastRead 99 but newMsgs 0.
  echo.newMsgs = {5, 3, 12};
  std::vector<KitArea> areas = DefaultAreas();
  areas.push_back(echo);
  Install(areas);
  // The two AKAs differ only in id and point. The area carries point 7, so id 2 must win although
  // id 1 stands first.
  SetAkas({Aka(1, 2, 240, 5853, 0), Aka(2, 2, 240, 5853, 7)});

  struct {
    int32_t user;
    int32_t lastRead, newMsgs;
  } cases[] = {{0, 0, 5}, {1, 17, 3}, {2, 4, 12}, {49, 99, 0}, {50, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    CurrentUser = c.user;
    CurrentArea = 3;
    LoadArea(CurrentUser);
    EXPECT_EQ(AreaInfo.lastRead, c.lastRead) << "user " << c.user;
    EXPECT_EQ(AreaInfo.newMsgs, c.newMsgs) << "user " << c.user;
  }
  // Text fields come back at their full table width, padded with blanks, and the leading blanks of
  // the description are kept.
  EXPECT_EQ(AreaInfo.description, FixedText("   Programmierung", 35));
  EXPECT_EQ(AreaInfo.name, FixedText("TEST.ECHO", 35));
  EXPECT_EQ(AreaInfo.origin, FixedText("Velko-Testpunkt", 52));
  EXPECT_EQ(AreaInfo.maxNum, 500);
  EXPECT_EQ(AreaInfo.minNum, 100);
  EXPECT_EQ(AreaInfo.maxOld, 30);
  EXPECT_EQ(AreaInfo.minOld, 7);
  EXPECT_EQ(AreaInfo.totMsgs, 1234);
  EXPECT_EQ(AreaInfo.statMonth, 11);
  EXPECT_EQ(AreaInfo.pZone, 2);
  EXPECT_EQ(AreaInfo.pFake, 21000);
  EXPECT_EQ(AreaInfo.pNet, 240);
  EXPECT_EQ(AreaInfo.pNode, 5853);
  EXPECT_EQ(AreaInfo.pPoint, 7);
  EXPECT_EQ(AreaInfo.toExport, 'T');
  EXPECT_EQ(AreaInfo.toRepLink, 'J');
  EXPECT_EQ(AreaInfo.achtBit, 'N');
  EXPECT_EQ(AreaInfo.netType, 'E');
  EXPECT_EQ(AreaInfo.akaId, 2) << "the AKA with the area's point";
  EXPECT_EQ(AreabaseHandle, 0) << "the table is closed again";
}

TEST(LoadArea, AkaByAddressWithOrWithoutExtendedRecord) {
  std::vector<KitArea> areas = DefaultAreas();
  areas.push_back(Echo("Echo"));
  KitInstallation kit = Install(areas);
  const std::string memo = MailbaseHostDir(kit) + "AREA0003.DBT";
  // Kept because every case overwrites the memo file: a case with an empty header writes this
  // back, so no header from the case before it remains.
  const std::string plainHeader = ReadHostFile(memo);

  struct {
    const char* what;
    std::string header;  // empty: as the kit wrote it
    std::vector<AkaRecord> akas;
    bool extended;
    int16_t aka;  // 0: "Nicht definierte AKA"
  } cases[] = {
      // The fake net does not count; an empty slot (AkaId 0) is no AKA.
      {"plain header", "", {Aka(0, 2, 240, 5853, 7), Aka(4, 2, 240, 5853, 7)}, false, 4},
      {"first match wins", "", {Aka(5, 2, 240, 5853, 7), Aka(6, 2, 240, 5853, 7)}, false, 5},
      {"extended record", ExtendedHeader(true), {Aka(8, 2, 240, 5853, 7)}, true, 8},
      {"wrong check value", ExtendedHeader(false), {Aka(8, 2, 240, 5853, 7)}, false, 8},
      {"header shorter than the record",
       std::string(100, '\0'),
       {Aka(3, 2, 240, 5853, 7)},
       false,
       3},
      {"no AKA with the address", "", {Aka(1, 2, 240, 5853, 0), Aka(2, 1, 240, 5853, 7)}, false, 0},
  };
  for (const auto& c : cases) {
    // The reset also drops the mailbase path, the AKAs and the current area, so each case sets all
    // three again before loading.
    ResetProcessState();
    Config.MessageBaseDir = kit.messageBaseDir;
    WriteHostFile(memo, c.header.empty() ? plainHeader : c.header);
    SetAkas(c.akas);
    CurrentArea = 3;
    ProgramEnd end = EndOf([] { LoadArea(CurrentUser); });
    if (c.aka == 0) {
      EXPECT_EQ(end.code, 1) << c.what;
      EXPECT_EQ(end.message, "FEHLER: Nicht definierte AKA verwendet.") << c.what;
      continue;
    }
    // A code of -1 means that LoadArea returned normally instead of ending the program.
    ASSERT_EQ(end.code, -1) << c.what << ": " << end.message;
    EXPECT_EQ(AreaInfo.extendedRecord, c.extended) << c.what;
    EXPECT_EQ(AreaInfo.akaId, c.aka) << c.what;
    EXPECT_FALSE(HandleOpen(1)) << c.what << ": table and memo file closed again";
  }

  // Netmail and clip-mail need no AKA and no memo header.
  for (int32_t area : {1, 2}) {
    // No AKAs are set after this reset. An address search would therefore end the program, so a
    // normal return shows that areas 1 and 2 skip it.
    ResetProcessState();
    Config.MessageBaseDir = kit.messageBaseDir;
    CurrentArea = area;
    LoadArea(CurrentUser);
    EXPECT_EQ(AreaInfo.akaId, 0);
    EXPECT_EQ(AreaInfo.description, FixedText(area == 1 ? "Netmail" : "Clipboard", 35));
  }
}

TEST(LoadArea, OpenFilesStayOpenAndMissingFilesEndTheProgram) {
  std::vector<KitArea> areas = DefaultAreas();
  areas.push_back(Echo("Echo"));
  KitInstallation kit = Install(areas);
  SetAkas({Aka(1, 2, 240, 5853, 7)});

  // The table and this area's memo file, already open, stay open.
  AreabaseHandle = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
  // The area number takes the place of the file kind here and selects AREA0003.DBT.
  HookHandle = FileOpen(3, kTypeDbt, kMethodRead);
  // Through this hook LoadArea learns of the memo file that is already open, just as
  // AreabaseHandle tells it about the table. It must use both handles and leave closing them to
  // their owner.
  AreaMemoHandleHook = HookArea;
  CurrentArea = 3;
  LoadArea(CurrentUser);
  EXPECT_EQ(AreaInfo.akaId, 1);
  EXPECT_TRUE(HandleOpen(AreabaseHandle));
  EXPECT_TRUE(HandleOpen(HookHandle));
  EXPECT_FALSE(HandleOpen(HookHandle + 1)) << "no other file left open";

  // Without the memo file.
  ResetProcessState();
  Config.MessageBaseDir = kit.messageBaseDir;
  SetAkas({Aka(1, 2, 240, 5853, 7)});
  std::remove((MailbaseHostDir(kit) + "AREA0003.DBT").c_str());
  CurrentArea = 3;
  ProgramEnd end = EndOf([] { LoadArea(CurrentUser); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "Fehler: Zugriff auf erweiterte AREABASE nicht möglich."_cp);

  // Without the table.
  ResetProcessState();
  Config.MessageBaseDir = kit.messageBaseDir;
  std::remove((MailbaseHostDir(kit) + "AREABASE.DBF").c_str());
  // The memo file is still missing and no AKA is set, yet the message names the table: it is
  // opened before either of them matters.
  end = EndOf([] { LoadArea(CurrentUser); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "Fehler: Zugriff auf AREABASE nicht möglich."_cp);
}

TEST(GenAreaList, FormatsInTheSortedOrder) {
  std::vector<KitArea> areas = DefaultAreas();
  // The count goes into slot 1 because the list is made for user 1. Areas are numbered by
  // position, so the four calls below create areas 3 to 6, and the deleted one is area 5.
  auto add = [&](std::string description, bool toExport, int fresh, bool deleted = false) {
    KitArea a = Echo(std::move(description));
    a.toExport = toExport;
    a.newMsgs = {0, fresh};
    a.deleted = deleted;
    a.writeTable = false;
    areas.push_back(a);
  };
  areas[0].newMsgs = {0, 2};
  add("  Zeitgeschehen", true, 0);
  add("Allgemeines", false, 12345);
  add("Weg damit", true, 3, true);
  add("Ein sehr langer Bereichsname, 35 Zeichen", false, 7);
  Install(areas);
  CurrentUser = 1;
  // No cache yet: the list builds it before it walks the order.
  ASSERT_FALSE(AreaCacheValid);

  std::vector<std::string> list;
  std::vector<int32_t> numbers;
  GenAreaList(-10, CurrentUser, list, numbers);
  EXPECT_TRUE(AreaCacheValid);
  // Leading blanks sort first but are not shown; the deleted area is left out.
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 6}));
  // Expected line of format -10: a two-character mark ("* " for toExport), the description at 35
  // characters, a separator and the count right-aligned in five places. A count of 0 shows as five
  // blanks, while 12345 fills the field.
  auto line = [](const char* mark, std::string_view description, const char* fresh) {
    return mark + FixedText(description, 35) + " │ "_cp + fresh;
  };
  const std::string longName = "Ein sehr langer Bereichsname, 35 Ze";
  EXPECT_EQ(list, (std::vector<std::string>{
                      line("  ", "Netmail", "    2"), line("  ", "Clipboard", "     "),
                      line("* ", "Zeitgeschehen", "     "), line("  ", "Allgemeines", "12345"),
                      line("  ", longName, "    7")}));

  // Format -11 gives the bare descriptions. The vectors still hold the previous result, so the
  // comparisons also show that the function replaces their contents rather than appending.
  GenAreaList(-11, CurrentUser, list, numbers);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 6}));
  EXPECT_EQ(list, (std::vector<std::string>{FixedText("Netmail", 35), FixedText("Clipboard", 35),
                                            FixedText("Zeitgeschehen", 35),
                                            FixedText("Allgemeines", 35), longName}));
  EXPECT_FALSE(HandleOpen(1)) << "both files closed again";

  ProgramEnd end = EndOf([&] { GenAreaList(-12, CurrentUser, list, numbers); });
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: Unbekannte Format-Anforderung an GenAreaList.");
}
