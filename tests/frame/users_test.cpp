/*
 * Tests the user table from its raw file image up to the dialogs: the stored form of access codes,
 * the start-up check, the login with and without a window, logout and the end question. Most tests
 * write a USERLIST.DBF into a temporary directory, then run ValidateUserTable before LoginUser,
 * because the login works on the positions and counts the check leaves in UserTable. Dialogs are
 * driven by keys queued beforehand and judged by the snapshots stored at the key waits.
 * CurrentUser, UserInfo, Console and Keyboard are shared process state, so loops over cases reset
 * it before each case.
 */
#include "frame/users.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "frame/program.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

// The widths add up to 161, and the deletion mark in front makes a record 162 bytes long.
const std::vector<KitField> kUserFields = {
    {"ACCESSLOG", 'C', 40}, {"COMBINED", 'C', 90}, {"NAME", 'C', 30}, {"PRIVBEEP", 'C', 1}};

// One user as a record of the four standard fields.
std::vector<std::string> UserRecord(const KitUser& u) {
  // The values are matched to the fields by position, so this order must follow kUserFields.
  return {ScrambleAccessCode(u.code), u.combined, u.name, u.privBeep ? "T" : "F"};
}

// Deleted users stay in the image as marked records, so they still take up a record number.
std::string UserImage(const std::vector<KitUser>& users) {
  std::vector<std::vector<std::string>> records;
  std::vector<bool> deleted;
  for (const KitUser& u : users) {
    records.push_back(UserRecord(u));
    deleted.push_back(u.deleted);
  }
  return DbfImage(0x03, kUserFields, records, deleted);
}

// UserInfo and the screen hold names at full field width, so expected texts are filled up with
// blanks before comparing.
std::string Padded(std::string_view text, size_t width) {
  return FixedText(text, width);
}

// The first kept snapshot whose screen shows text at (row, col); null if none.
const ScreenSnapshot* SnapShowing(int row, int col, std::string_view text) {
  for (const ScreenSnapshot& s : Console.snapshots)
    if (SnapText(s, row, col, static_cast<int>(text.size())) == text) return &s;
  return nullptr;
}

// Both rows are included, over the full width. A desktop cell is character 0xB1 in attribute 7.
bool RowsAreDesktop(int from, int to) {
  for (int row = from; row <= to; ++row)
    for (int col = 1; col <= Console.cols; ++col)
      if (ConsoleCharAt(row, col) != 0xB1 || ConsoleAttrAt(row, col) != 7) return false;
  return true;
}

// Gives a test its own empty directory as the current one, where the program looks for
// USERLIST.DBF. Console and login state start from a reset.
class Users : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    previous_ = std::filesystem::current_path();
    dir_ = MakeTempDir("users");
    ChangeDir(dir_);
  }
  void TearDown() override {
    // The directory has to be left before it is removed, as some platforms do not delete the
    // current one.
    ChangeDir(previous_.string());
    std::filesystem::remove_all(dir_);
  }
  void WriteTable(std::string_view image) { WriteHostFile(dir_ + "/USERLIST.DBF", image); }
  void WriteUsers(const std::vector<KitUser>& users) { WriteTable(UserImage(users)); }
  // The user table checked and the start-up login done, on the title screen.
  void StartWith(const std::vector<KitUser>& users) {
    WriteUsers(users);
    ValidateUserTable();
    LoginUser();
    TitleScreen();
  }

  std::filesystem::path previous_;
  std::string dir_;
};

// Two present users, so the start-up login picks nobody and the window is needed. Petra Sommer is
// record 1, Karl Winter record 2.
const std::vector<KitUser> kTwoUsers = {{"Petra Sommer", "GEHEIM"}, {"Karl Winter", "SCHNEE"}};

// --- the stored identification -------------------------------------------------

TEST(AccessCode, TableKeepsEveryScrambledCharacterInOneByte) {
  for (size_t i = 0; i < kAccessScramble.size(); ++i) {
    int value = kAccessScramble[i];
    EXPECT_GE(value, 0x21) << i;
    EXPECT_LE(value, 0x7E) << i;
    for (int c = 0; c < 256; ++c) {
      if (!AccessCodeChar(c)) continue;
      EXPECT_LE(value + c - 32, 255) << i << " " << c;
    }
  }
}

// The stored form is always as long as the table. Typed characters change the table from the left
// and the rest shows through, so "AB" alters two places and leaves 38. Small and capital letters,
// umlauts included, give the same result.
TEST(AccessCode, StoredFormOfTypedText) {
  std::string table(kAccessScramble.begin(), kAccessScramble.end());
  // No text leaves the bare table, which differs from the empty string ReadAccessCode returns.
  EXPECT_EQ(ScrambleAccessCode(""), table);
  std::string ab = ScrambleAccessCode("AB");
  ASSERT_EQ(ab.size(), 40u);
  EXPECT_EQ(ab.substr(2), table.substr(2));
  EXPECT_NE(ab.substr(0, 2), table.substr(0, 2));
  EXPECT_EQ(ScrambleAccessCode("ab"), ab);
  EXPECT_EQ(ScrambleAccessCode("äöü"_cp), ScrambleAccessCode("ÄÖÜ"_cp));
  EXPECT_NE(ScrambleAccessCode("ÄÖÜ"_cp), table);
  // Characters never taken leave no trace; the 41st is dropped.
  EXPECT_EQ(ScrambleAccessCode("a b\"<>@^|~"), ab);
  EXPECT_EQ(ScrambleAccessCode(std::string(41, 'X')), ScrambleAccessCode(std::string(40, 'X')));
}

// ReadAccessCode hands back the stored form, ready to compare with a record, or an empty string if
// nothing remains typed or Esc breaks off.
TEST(AccessCode, ReadAccessCodeTakesWhatTheStoredFormTakes) {
  struct Case {
    // One string is one key, so "0;" is a single function key and not two typed characters.
    std::vector<std::string> keys;
    std::string expected;  // "" for the empty result
  } cases[] = {
      {{"g", "e", "h", "e", "i", "m", "\r"}, ScrambleAccessCode("GEHEIM")},
      {{"\x84", "\x94", "\x81", "\r"}, ScrambleAccessCode("ÄÖÜ"_cp)},
      // ignored characters, a blank, cursor keys and F-keys are no part of it
      {{"a", " ", "\"", "<", ">", "@", "^", "|", "~", keys::kUp, "0;", "b", "\r"},
       ScrambleAccessCode("AB")},
      // Backspace puts the table character back
      {{"a", "b", "c", "\b", "\r"}, ScrambleAccessCode("AB")},
      {{"a", "\b", "\r"}, ""},
      {{"\r"}, ""},
      {{"a", "b", "\x1b"}, ""},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    for (const std::string& k : c.keys) KeyPush(k);
    EXPECT_EQ(ReadAccessCode(), c.expected) << c.keys.size();
    // Enter or Esc comes last in each case, so an empty queue shows that reading did not stop
    // before it.
    EXPECT_TRUE(Keyboard.queue.empty());
  }
}

// --- the start-up check ---------------------------------------------------------

TEST_F(Users, ValidateUserTableMessages) {
  auto fields = [](std::vector<KitField> f) { return f; };
  std::vector<KitField> wrongLength = kUserFields;
  wrongLength[2].length = 31;  // NAME
  std::vector<KitField> unknown = kUserFields;
  // This table has five fields as well, yet the unknown name is what gets reported: that check
  // wins over the field count.
  unknown.insert(unknown.begin() + 1, {"ALIAS", 'C', 10});
  std::vector<KitField> fiveFields = kUserFields;
  // A second NAME of the right length, so that the number of fields is the one thing wrong.
  fiveFields.push_back({"NAME", 'C', 30});
  struct Case {
    const char* what;
    std::string image;  // "" writes no table
    std::string line;
  } cases[] = {
      {"missing", "", "FEHLER: USERLIST.DBF nicht gefunden."},
      {"version", DbfImage(0x83, kUserFields, {}),
       "FEHLER: Falsche Datenbank-Version der USERLIST."},
      {"unknown field", DbfImage(0x03, unknown, {}),
       std::string("FEHLER: USERLIST.DBF enthält unbekannte Daten."_cp)},
      {"field length", DbfImage(0x03, wrongLength, {}),
       std::string("FEHLER: Feldlängen in USERLIST.DBF stimmen nicht."_cp)},
      {"three fields", DbfImage(0x03, fields({kUserFields[0], kUserFields[1], kUserFields[2]}), {}),
       std::string("FEHLER: USERLIST.DBF ist unvollständig."_cp)},
      {"five fields", DbfImage(0x03, fiveFields, {}),
       std::string("FEHLER: USERLIST.DBF ist unvollständig."_cp)},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    // Clears the table of the case before; without this the "missing" case could find an old file.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(dir_ + "/USERLIST.DBF");
    if (!c.image.empty()) WriteTable(c.image);
    // EndOf runs the function and hands back the exit code and message with which it ended the
    // program.
    ProgramEnd end = EndOf(ValidateUserTable);
    EXPECT_EQ(end.code, 1) << c.what;
    EXPECT_EQ(end.message, c.line) << c.what;
    // The message must also be the last line of plain text on the console.
    EXPECT_TRUE(Console.plainText.ends_with(c.line + "\n")) << c.what;
  }
}

TEST_F(Users, ValidateUserTableOpenBrokenOff) {
  WriteUsers(kTwoUsers);
  // Somebody holds the table exclusively; the user breaks off the retries
  // with a key and acknowledges the notice with another.
  int writer = FileOpen(kKindUserlist, kTypeDbf, kMethodUpdate);
  ASSERT_GT(writer, 0);
  KeyPush("x");
  KeyPush("y");
  ProgramEnd end = EndOf(ValidateUserTable);
  // Closed before the checks, so the handle is released whatever they find.
  FileClose(writer);
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: USERLIST.DBF kann nicht geöffnet werden."_cp);
}

// Positions come from the field order in the file, not from a fixed layout. They count from 1 with
// the deletion mark as the first byte: NAME at 2, ACCESSLOG at 2+30 = 32, PRIVBEEP at 32+40 = 72,
// COMBINED at 73.
TEST_F(Users, FieldsInAnotherOrderAreReadFromTheirPositions) {
  const std::vector<KitField> order = {
      {"NAME", 'C', 30}, {"ACCESSLOG", 'C', 40}, {"PRIVBEEP", 'C', 1}, {"COMBINED", 'C', 90}};
  WriteTable(DbfImage(0x03, order,
                      {{"Petra Sommer", ScrambleAccessCode("GEHEIM"), "t", "alles"},
                       {"Karl Winter", ScrambleAccessCode("SCHNEE"), "F", "nichts"}}));
  ValidateUserTable();
  EXPECT_EQ(UserTable.posName, 2);
  EXPECT_EQ(UserTable.posAccess, 32);
  EXPECT_EQ(UserTable.posPrivBeep, 72);
  EXPECT_EQ(UserTable.posCombined, 73);
  EXPECT_EQ(UserTable.recordCount, 2);
  EXPECT_EQ(UserTable.recordLength, 162);

  // The start-up call: with two users it logs nobody in and reads no key. The second call below
  // opens the window.
  LoginUser();
  EXPECT_EQ(CurrentUser, 0);
  TitleScreen();
  KeyType("geheim");
  KeyPush("\r");
  // Ends the greeting; LoginUser waits for one more key after the code.
  KeyPush("x");
  LoginUser();
  EXPECT_EQ(CurrentUser, 1);
  EXPECT_EQ(UserInfo.name, Padded("Petra Sommer", 30));
  EXPECT_EQ(UserInfo.combined, Padded("alles", 90));
  EXPECT_TRUE(UserInfo.privBeep);  // "t" counts as true
}

// Each case spoils one number or cuts the file, and the check has to end the program before a
// record is read by such figures.
TEST_F(Users, TableNumbersBeyondTheFileEndTheProgram) {
  const std::string good = UserImage(kTwoUsers);
  // Works on a copy of the good image. The table keeps its record count as 32 bits at offset 4,
  // header length and record length as 16 bits at offsets 8 and 10.
  auto patched = [&](size_t at, uint32_t value, bool wide) {
    std::string image = good;
    if (wide)
      PutU32(image, at, value);
    else
      PutU16(image, at, static_cast<uint16_t>(value));
    return image;
  };
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"record count", patched(4, 3, true)},
      {"record count far out", patched(4, 0xFFFFFFFFu, true)},
      {"header length", patched(8, 60000, false)},
      {"record length", patched(10, 400, false)},
      {"fields beyond the record", patched(10, 100, false)},
      {"header cut", good.substr(0, 20)},
      {"records cut", good.substr(0, good.size() - 100)},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    WriteTable(c.image);
    ProgramEnd end = EndOf(ValidateUserTable);
    EXPECT_EQ(end.code, 1) << c.what;
    // Only the start of the message is fixed here, as the cases may fail at different checks.
    EXPECT_TRUE(end.message.starts_with("FEHLER: USERLIST.DBF ")) << c.what << ": " << end.message;
  }
  // The untouched table passes.
  ResetProcessState();
  WriteTable(good);
  ValidateUserTable();
  EXPECT_EQ(UserTable.recordCount, 2);
}

// --- the start-up login -----------------------------------------------------------

TEST_F(Users, StartUpLogin) {
  struct Case {
    const char* what;
    std::vector<KitUser> users;
    int32_t user;
    std::string name;
  } cases[] = {
      {"one user", {{"Petra Sommer", "GEHEIM"}}, 1, "Petra Sommer"},
      {"two of three deleted",
       {{"Alt Eins", "A", true}, {"Karl Winter", "SCHNEE"}, {"Alt Zwei", "B", true}},
       2,
       "Karl Winter"},
      {"two users", kTwoUsers, 0, "KEIN ANGEMELDETER BENUTZER"},
      {"two users, one deleted", {{"Alt", "A", true}, {"Karl Winter", "SCHNEE"}}, 2, "Karl Winter"},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    WriteUsers(c.users);
    ValidateUserTable();
    LoginUser();
    EXPECT_EQ(CurrentUser, c.user) << c.what;
    EXPECT_EQ(UserInfo.name, Padded(c.name, 30)) << c.what;
    EXPECT_TRUE(Console.snapshots.empty()) << c.what;  // no window, no key wait
    TitleScreen();
    ShowUserLine();
    // Four characters of "PC: " and 30 of the name fill columns 4 to 37, the range the loop below
    // checks.
    EXPECT_EQ(ScreenText(3, 4, 34), "PC: " + Padded(c.name, 30)) << c.what;
    for (int col = 4; col < 38; ++col) EXPECT_EQ(ConsoleAttrAt(3, col), 14) << c.what << col;
  }
}

TEST_F(Users, StartUpLoadsCombinedAndPrivBeep) {
  WriteUsers({{"Petra Sommer", "GEHEIM", false, "Rechte und mehr", true}});
  ValidateUserTable();
  LoginUser();
  EXPECT_EQ(UserInfo.combined, Padded("Rechte und mehr", 90));
  EXPECT_TRUE(UserInfo.privBeep);
}

// ValidateUserTable accepts such a table; it is LoginUser that ends the program when no present
// user is left.
TEST_F(Users, TableWithoutUsersEndsTheProgram) {
  struct Case {
    const char* what;
    std::vector<KitUser> users;
  } cases[] = {
      {"no records", {}},
      // A lone record marked deleted is no user either.
      {"one deleted record", {{"Ehemals", "ALT", true}}},
      {"all deleted", {{"Ehemals", "ALT", true}, {"Auch weg", "WEG", true}}},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    WriteUsers(c.users);
    ValidateUserTable();
    ProgramEnd end = EndOf(LoginUser);
    EXPECT_EQ(end.code, 1) << c.what;
    EXPECT_EQ(end.message, "FEHLER: Keine Nutzer eingetragen!") << c.what;
    // Record 1 must not be taken over as the user on the way out.
    EXPECT_NE(CurrentUser, 1) << c.what;
  }
}

// No table is written here: after a reset the line already shows the text for nobody logged in.
TEST_F(Users, TitleScreenShowsTheUserLine) {
  TitleScreen();
  EXPECT_EQ(ScreenText(3, 4, 34), "PC: " + Padded("KEIN ANGEMELDETER BENUTZER", 30));
  EXPECT_EQ(ConsoleAttrAt(3, 4), 14);
}

// GetUserInfo opens the table again for the record in CurrentUser, so a file that vanished after
// the check still ends the program.
TEST_F(Users, GetUserInfoWithoutTableEndsTheProgram) {
  WriteUsers(kTwoUsers);
  ValidateUserTable();
  std::filesystem::remove(dir_ + "/USERLIST.DBF");
  CurrentUser = 2;
  ProgramEnd end = EndOf(GetUserInfo);
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "FEHLER: in GetUserInfo, bei Dateieröffnung."_cp);
}

// --- the login window --------------------------------------------------------------

TEST_F(Users, MenuLoginWithTheRightCode) {
  StartWith(kTwoUsers);
  ASSERT_EQ(CurrentUser, 0);
  // Counted from here, so that bells rung during start-up do not matter.
  int bells = Console.bells;
  KeyType("schnee");  // stored in capitals, typed in small letters
  KeyPush("\r");
  KeyPush("x");  // ends the greeting
  LoginUser();
  EXPECT_EQ(CurrentUser, 2);
  EXPECT_EQ(UserInfo.name, Padded("Karl Winter", 30));
  EXPECT_EQ(Console.bells, bells + 1);
  EXPECT_TRUE(Keyboard.queue.empty());

  // The empty window before the first key.
  ASSERT_FALSE(Console.snapshots.empty());
  // The start-up login leaves no snapshots, so the first one belongs to the login window.
  const ScreenSnapshot& first = Console.snapshots.front();
  EXPECT_EQ(SnapText(first, 7, 3, 17), std::string("╒═╡ Anmeldung ╞═"_cp) + "═"_cp);
  EXPECT_EQ(SnapText(first, 8, 5, 6), "Login:");
  // 1+29+5+29+5 = 69 cells, columns 3 to 71. The narrow boxes therefore lie between columns 33 and
  // 37 and between 67 and 71.
  EXPECT_EQ(SnapText(first, 9, 3, 69), std::string("├"_cp) + Repeat("─"_cp, 29) +
                                           std::string("┬───╥"_cp) + Repeat("─"_cp, 29) +
                                           std::string("┬───╢"_cp));
  EXPECT_EQ(SnapText(first, 10, 5, 18), "Benutzerverwaltung");
  EXPECT_EQ(SnapText(first, 10, 33, 31), "│   ║ Poll/Aktionen durchführen"_cp);
  EXPECT_EQ(SnapText(first, 15, 33, 6), "│   ║ "_cp);
  EXPECT_EQ(SnapText(first, 17, 39, 12), "Militärfahne"_cp);
  EXPECT_EQ(SnapText(first, 17, 67, 5), "│   ║"_cp);
  EXPECT_EQ(SnapText(first, 18, 3, 69), std::string("├"_cp) + Repeat("─"_cp, 29) +
                                            std::string("┴───╨"_cp) + Repeat("─"_cp, 29) +
                                            std::string("┴───╢"_cp));
  EXPECT_EQ(SnapText(first, 19, 5, 21), "Zugriffsberechtigung:");
  EXPECT_EQ(SnapAttr(first, 10, 5), 23);
  EXPECT_TRUE(first.cursorVisible);
  EXPECT_EQ(first.cursorRow, 8);
  EXPECT_EQ(first.cursorCol, 12);

  // While Enter is awaited: one star per character, in the window's colour.
  const ScreenSnapshot& typed = Console.snapshots[6];
  EXPECT_EQ(SnapText(typed, 8, 12, 7), "****** ");
  EXPECT_EQ(SnapAttr(typed, 8, 12), 23);
  EXPECT_EQ(typed.cursorCol, 18);

  // The greeting, while its key is awaited.
  const ScreenSnapshot& greet = Console.snapshots.back();
  std::string hello = "Guten Tag, Karl Winter !";
  EXPECT_EQ(SnapText(greet, 8, 5, 65), Padded(hello, 65));
  for (int col = 5; col <= 69; ++col) EXPECT_EQ(SnapAttr(greet, 8, col), 30) << col;
  // The greeting's colour ends at column 69.
  EXPECT_NE(SnapAttr(greet, 8, 70), 30);
  for (int row = 10; row <= 17; ++row) {
    EXPECT_EQ(SnapText(greet, row, 34, 3), " ? ") << row;
    EXPECT_EQ(SnapText(greet, row, 68, 3), " ? ") << row;
    EXPECT_EQ(SnapAttr(greet, row, 35), 30) << row;
  }
  EXPECT_EQ(SnapText(greet, 19, 27, 4), "####");
  EXPECT_FALSE(greet.cursorVisible);

  // Afterwards the desktop is painted over the window.
  EXPECT_TRUE(RowsAreDesktop(6, 24));
  // The user line is painted from UserInfo, which the login has filled.
  ShowUserLine();
  EXPECT_EQ(ScreenText(3, 4, 34), "PC: " + Padded("Karl Winter", 30));
}

// The deleted first record still counts, so Jürgen Müller is user 3. Two present users remain,
// which keeps the start-up login from choosing one.
TEST_F(Users, MenuLoginMatchesOnlyPresentUsersAndUmlauts) {
  StartWith({{"Alt", "ALT", true},
             {"Petra Sommer", "GEHEIM"},
             {std::string("Jürgen Müller"_cp), std::string("MÜLLER"_cp)}});
  ASSERT_EQ(CurrentUser, 0);
  KeyType("müller"_cp);
  KeyPush("\r");
  KeyPush("x");
  LoginUser();
  EXPECT_EQ(CurrentUser, 3);

  // The deleted user's code is refused.
  CurrentUser = 0;
  KeyType("alt");
  KeyPush("\r");
  // Declines to repeat the entry; the following key ends the greeting, which comes even after a
  // refusal.
  KeyPush("n");
  KeyPush("x");
  LoginUser();
  EXPECT_EQ(CurrentUser, 0);
  EXPECT_NE(SnapShowing(15, 32, "Ungültige Benutzerkennung."_cp), nullptr);
}

// Enter alone is no wrong code: no question appears, the greeting names nobody and CurrentUser
// stays 0.
TEST_F(Users, MenuLoginWithoutTyping) {
  StartWith(kTwoUsers);
  KeyPush("\r");
  KeyPush("x");
  LoginUser();
  EXPECT_EQ(CurrentUser, 0);
  EXPECT_EQ(SnapText(Console.snapshots.back(), 8, 5, 39),
            "Guten Tag, KEIN ANGEMELDETER BENUTZER !");
  EXPECT_EQ(SnapShowing(15, 32, "Ungültige Benutzerkennung."_cp), nullptr);
}

// Both limits ring the bell and change nothing: Backspace with nothing typed and a character
// beyond the 40th. The code still matches, which shows that the surplus X was dropped.
TEST_F(Users, MenuLoginBellsAtTheLimits) {
  std::string forty(40, 'W');
  StartWith({{"Petra Sommer", "GEHEIM"}, {"Lang", forty}});
  int bells = Console.bells;
  KeyPush("\b");         // nothing typed yet
  KeyType(forty + "X");  // the 41st character is not taken
  KeyPush("\r");
  KeyPush("x");
  LoginUser();
  EXPECT_EQ(CurrentUser, 2);
  EXPECT_EQ(Console.bells, bells + 3);  // Backspace, 41st character, greeting
  // The last snapshot is the greeting, the one before it the wait for Enter.
  const ScreenSnapshot& beforeEnter = Console.snapshots[Console.snapshots.size() - 2];
  EXPECT_EQ(SnapText(beforeEnter, 8, 12, 41), std::string(40, '*') + " ");
}

TEST_F(Users, MenuLoginBackspaceErasesTheLastStar) {
  StartWith(kTwoUsers);
  KeyType("geheimx");
  KeyPush("\b");
  KeyPush("\r");
  KeyPush("x");
  LoginUser();
  EXPECT_EQ(CurrentUser, 1);
  const ScreenSnapshot& beforeEnter = Console.snapshots[Console.snapshots.size() - 2];
  // Seven stars were drawn; Backspace blanks the seventh and moves the cursor back from 19 to 18.
  EXPECT_EQ(SnapText(beforeEnter, 8, 12, 8), "******  ");
  EXPECT_EQ(beforeEnter.cursorCol, 18);
}

// A wrong code brings up a question with Ja as default. Ja goes back to the code entry, Nein and
// Esc go on to the greeting with nobody logged in.
TEST_F(Users, MenuLoginWithAWrongCode) {
  struct Case {
    const char* what;
    std::vector<std::string> answer;  // keys after the wrong code
    int32_t user;
  } cases[] = {
      {"Nein", {"n"}, 0},
      {"Esc", {"\x1b"}, 0},
      {"Ja, then the right code", {"j", "s", "c", "h", "n", "e", "e", "\r"}, 2},
      {"Enter takes Ja, then nothing", {"\r", "\r"}, 0},
  };
  for (const Case& c : cases) {
    ResetProcessState();
    StartWith(kTwoUsers);
    KeyType("falsch");
    KeyPush("\r");
    for (const std::string& k : c.answer) KeyPush(k);
    KeyPush("x");
    LoginUser();
    EXPECT_EQ(CurrentUser, c.user) << c.what;
    EXPECT_TRUE(Keyboard.queue.empty()) << c.what;

    const ScreenSnapshot* box = SnapShowing(15, 32, "Ungültige Benutzerkennung."_cp);
    // ASSERT, because the pointer is dereferenced below.
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_EQ(SnapText(*box, 16, 34, 21), "Eingabe wiederholen ?") << c.what;
    EXPECT_EQ(SnapText(*box, 13, 14, 19), "╒═╡ A C H T U N G ╞"_cp) << c.what;
    EXPECT_EQ(SnapText(*box, 19, 39, 4), " Ja ") << c.what;
    EXPECT_EQ(SnapAttr(*box, 19, 39), 14) << c.what;  // the default button
    EXPECT_EQ(SnapText(*box, 19, 45, 4), "Nein") << c.what;
    EXPECT_EQ(SnapAttr(*box, 19, 45), 79) << c.what;
    EXPECT_EQ(SnapAttr(*box, 15, 32), 79) << c.what;

    // The login window is whole again under the greeting.
    const ScreenSnapshot& greet = Console.snapshots.back();
    EXPECT_EQ(SnapText(greet, 15, 5, 21), "Nachrichten schreiben") << c.what;
    EXPECT_EQ(SnapText(greet, 17, 39, 12), "Militärfahne"_cp) << c.what;
    EXPECT_EQ(SnapText(greet, 19, 31, 40), std::string(40, ' ')) << c.what;
    EXPECT_EQ(SnapText(greet, 21, 20, 50), Repeat("▒"_cp, 50)) << c.what;
    EXPECT_EQ(SnapAttr(greet, 21, 20), 8) << c.what;  // the login window's shadow
  }
}

// --- logout and the end question -----------------------------------------------------

TEST_F(Users, LogoutUser) {
  struct Case {
    std::string key;
    bool loggedOut;
  } cases[] = {{"j", true}, {"\r", true}, {"n", false}, {"\x1b", false}};
  for (const Case& c : cases) {
    ResetProcessState();
    StartWith({{"Petra Sommer", "GEHEIM"}});
    ASSERT_EQ(CurrentUser, 1);
    ShowUserLine();
    KeyPush(c.key);
    LogoutUser();
    EXPECT_EQ(CurrentUser, c.loggedOut ? 0 : 1) << c.key;
    std::string name = c.loggedOut ? "KEIN ANGEMELDETER BENUTZER" : "Petra Sommer";
    EXPECT_EQ(UserInfo.name, Padded(name, 30)) << c.key;
    // Read without calling ShowUserLine again: after a logout LogoutUser has to repaint the line
    // itself.
    EXPECT_EQ(ScreenText(3, 4, 34), "PC: " + Padded(name, 30)) << c.key;

    // One wait for a key, hence one snapshot; the automatic login before it added none.
    ASSERT_EQ(Console.snapshots.size(), 1u);
    const ScreenSnapshot& box = Console.snapshots[0];
    EXPECT_EQ(SnapText(box, 17, 21, 47), "Sind Sie sicher, daß Sie sich ABMELDEN wollen ?"_cp);
    EXPECT_EQ(SnapText(box, 14, 14, 19), "╒═╡ A C H T U N G ╞"_cp);
    EXPECT_EQ(SnapText(box, 20, 39, 4), " Ja ");
    EXPECT_EQ(SnapAttr(box, 20, 39), 14);  // default Ja
    EXPECT_TRUE(RowsAreDesktop(6, 24)) << c.key;
  }
}

// Unlike the logout question this one defaults to Nein, so a stray Enter does not quit. The
// capital J is accepted like the small one.
TEST_F(Users, ConfirmQuit) {
  struct Case {
    std::string key;
    bool quit;
  } cases[] = {{"j", true}, {"J", true}, {"n", false}, {"\x1b", false}, {"\r", false}};
  for (const Case& c : cases) {
    ResetProcessState();
    StartWith({{"Petra Sommer", "GEHEIM"}});
    // Rows 13 and 24 keep what they show; 14 to 23 become desktop.
    PrintAt(13, 1, std::string(80, 'o'), 23);
    // These marker rows border the area painted over, so a repaint one row too far would show.
    PrintAt(24, 1, std::string(80, 'u'), 23);
    KeyPush(c.key);
    EXPECT_EQ(ConfirmQuit(), c.quit) << c.key;
    ASSERT_EQ(Console.snapshots.size(), 1u);
    const ScreenSnapshot& box = Console.snapshots[0];
    EXPECT_EQ(SnapText(box, 17, 23, 44), "Möchten Sie wirklich das Programm verlassen?"_cp);
    EXPECT_EQ(SnapText(box, 20, 45, 4), "Nein");
    EXPECT_EQ(SnapAttr(box, 20, 45), 14);  // default Nein
    // Ja has the colour of a button that is not selected.
    EXPECT_EQ(SnapAttr(box, 20, 39), 79);
    EXPECT_TRUE(RowsAreDesktop(14, 23)) << c.key;
    EXPECT_EQ(ScreenRow(13), std::string(80, 'o')) << c.key;
    EXPECT_EQ(ScreenRow(24), std::string(80, 'u')) << c.key;
  }
}

}  // namespace
