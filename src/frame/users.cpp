// Users of the installation: the start-up check of USERLIST.DBF, login with
// the scrambled identification, logout, the user line and the end question.
#include "frame/users.h"

#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"
#include "ui/input.h"
#include "ui/windows.h"

CurrentUserData UserInfo;
UserTableDescription UserTable;

namespace {

constexpr std::array<uint8_t, 40> MakeScramble(std::string_view s) {
  std::array<uint8_t, 40> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(s[i]);
  return table;
}

constexpr size_t kNameLength = 30, kCombinedLength = 90, kAccessLength = 40;
constexpr std::string_view kNobody = "KEIN ANGEMELDETER BENUTZER";

// Opens the user table for reading. A missing table and a broken-off open end
// the program with the table's own lines.
int OpenUserTableOrEnd() {
  int handle = FileOpen(kKindUserlist, kTypeDbf, kMethodRead);
  if (handle == -99) Fatal("FEHLER: USERLIST.DBF nicht gefunden.");
  if (handle < 1) Fatal("FEHLER: USERLIST.DBF kann nicht geöffnet werden."_cp);
  return handle;
}

// Record r (from 1) of the open user table, always recordLength bytes: a
// record cut short by a file that shrank since the check reads as blanks.
std::string ReadUserRecord(int handle, int32_t r) {
  int64_t at = static_cast<int64_t>(UserTable.headerLength) +
               static_cast<int64_t>(UserTable.recordLength) * (r - 1);
  std::string record = FileReadAt(handle, at, static_cast<size_t>(UserTable.recordLength));
  record.resize(static_cast<size_t>(UserTable.recordLength), ' ');
  return record;
}

// The field at position pos (from 1, the deletion flag at 1) of a record.
std::string FieldAt(std::string_view record, int pos, size_t length) {
  size_t from = static_cast<size_t>(pos - 1);
  if (pos < 1 || from >= record.size()) return std::string(length, ' ');
  return FixedText(record.substr(from, length), length);
}

// Record numbers of the users not marked deleted, in record order.
std::vector<int32_t> PresentUsers(int handle) {
  std::vector<int32_t> present;
  for (int32_t r = 1; r <= UserTable.recordCount; ++r) {
    int64_t at = static_cast<int64_t>(UserTable.headerLength) +
                 static_cast<int64_t>(UserTable.recordLength) * (r - 1);
    std::string flag = FileReadAt(handle, at, 1);
    if (flag != "*") present.push_back(r);
  }
  return present;
}

// The first user not marked deleted whose stored identification equals code; 0 none.
int32_t FindUserByCode(int handle, std::string_view code) {
  for (int32_t r = 1; r <= UserTable.recordCount; ++r) {
    std::string record = ReadUserRecord(handle, r);
    if (RecordDeleted(record)) continue;
    if (FieldAt(record, UserTable.posAccess, kAccessLength) == code) return r;
  }
  return 0;
}

// "Ungültige Benutzerkennung.": true when the user wants to type again.
bool AskRepeatLogin() {
  int saved = SaveScreen(0, 13, 14, 22, 76);
  DrawFrame(13, 14, 21, 74, "A C H T U N G", 79, true);
  PrintAt(15, 32, "Ungültige Benutzerkennung."_cp);
  PrintAt(16, 34, "Eingabe wiederholen ?");
  int answer = ChooseButton(YesNoLabels, 19, 39, 14, 79, 1, 2, nullptr);
  SaveScreen(saved, 0, 0, 0, 0);
  return answer == 1;
}

// The red question window of logout and end.
int AskYesNo(int textCol, std::string_view text, int defaultButton) {
  DrawFrame(14, 14, 22, 74, "A C H T U N G", 79, true);
  PrintAt(17, textCol, text);
  return ChooseButton(YesNoLabels, 20, 39, 14, 79, defaultButton, 2, nullptr);
}

}  // namespace

// Every value is printable and at most 133, so that a scrambled character
// (value + code - 32, codes up to 154 for Ü) still fits into one byte and the
// stored field reads as text.
const std::array<uint8_t, 40> kAccessScramble =
    MakeScramble("Q7k#Vx2!mR9p%Lb4Zt&Hc8Wn1$Fs6Jd3?Ey5+Ga0");

int AccessKeyCode(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 'A';
  switch (ch) {
    case 132:
      return 142;  // ä -> Ä
    case 148:
      return 153;  // ö -> Ö
    case 129:
      return 154;  // ü -> Ü
    default:
      return ch;
  }
}

bool AccessCodeChar(int c) {
  switch (c) {
    case 34:
    case 60:
    case 62:
    case 64:
    case 94:
    case 124:
    case 126:
      return false;  // " < > @ ^ | ~ are never part of an identification
    default:
      return (c >= 33 && c <= 125) || c == 142 || c == 153 || c == 154;
  }
}

std::string ScrambleAccessCode(std::string_view typed) {
  std::string stored(kAccessScramble.begin(), kAccessScramble.end());
  size_t n = 0;
  for (char ch : typed) {
    int c = AccessKeyCode(static_cast<uint8_t>(ch));
    if (!AccessCodeChar(c) || n == stored.size()) continue;
    stored[n] = static_cast<char>(kAccessScramble[n] + c - 32);
    ++n;
  }
  return stored;
}

DbfLayout UserlistLayout() {
  DbfLayout layout;
  layout.version = 0x03;
  layout.fields = {{"ACCESSLOG", 40}, {"COMBINED", 90}, {"NAME", 30}, {"PRIVBEEP", 1}};
  layout.fieldCount = 4;
  layout.msgVersion = "FEHLER: Falsche Datenbank-Version der USERLIST.";
  layout.msgUnknown = "FEHLER: USERLIST.DBF enthält unbekannte Daten."_cp;
  layout.msgLength = "FEHLER: Feldlängen in USERLIST.DBF stimmen nicht."_cp;
  layout.msgIncomplete = "FEHLER: USERLIST.DBF ist unvollständig."_cp;
  return layout;
}

void ValidateUserTable() {
  int handle = OpenUserTableOrEnd();
  try {
    DbfLayout layout = UserlistLayout();
    ValidateTable(handle, layout);
    UserTable.recordCount = layout.recordCount;
    UserTable.headerLength = layout.headerLength;
    UserTable.recordLength = layout.recordLength;
    UserTable.posAccess = FieldOffset(layout, "ACCESSLOG") + 1;
    UserTable.posCombined = FieldOffset(layout, "COMBINED") + 1;
    UserTable.posName = FieldOffset(layout, "NAME") + 1;
    UserTable.posPrivBeep = FieldOffset(layout, "PRIVBEEP") + 1;
    // The check has also made sure that every record lies inside the file and
    // every field inside the record, so later reads stay within what is there.
  } catch (...) {
    FileClose(handle);
    throw;
  }
  FileClose(handle);
}

void GetUserInfo() {
  if (CurrentUser < 1) {
    UserInfo.name = FixedText(kNobody, kNameLength);
    return;
  }
  int handle = FileOpen(kKindUserlist, kTypeDbf, kMethodRead);
  if (handle < 1) Fatal("FEHLER: in GetUserInfo, bei Dateieröffnung."_cp);
  std::string record = ReadUserRecord(handle, CurrentUser);
  FileClose(handle);
  UserInfo.name = FieldAt(record, UserTable.posName, kNameLength);
  UserInfo.combined = FieldAt(record, UserTable.posCombined, kCombinedLength);
  UserInfo.privBeep = UpperAscii(FieldAt(record, UserTable.posPrivBeep, 1)[0]) == 'T';
}

void LoginUser() {
  if (UserTable.recordCount < 1) Fatal("FEHLER: Keine Nutzer eingetragen!");
  bool startUp = CurrentUser == -1;

  int handle = FileOpen(kKindUserlist, kTypeDbf, kMethodRead);
  if (handle < 1) {
    // At start-up the program cannot go on without the table; from the menu
    // the user broke off (or the table vanished): nobody new is logged in.
    if (startUp) Fatal("FEHLER: USERLIST.DBF kann nicht geöffnet werden."_cp);
    return;
  }
  // A table whose every record is marked deleted holds no user, even when it
  // holds just one record.
  std::vector<int32_t> present = PresentUsers(handle);
  if (present.empty()) {
    FileClose(handle);
    Fatal("FEHLER: Keine Nutzer eingetragen!");
  }

  if (startUp) {
    CurrentUser = present.size() == 1 ? present[0] : 0;
    FileClose(handle);
    GetUserInfo();
    return;
  }

  LoginBox();
  SetColor(23);
  for (;;) {
    PrintAt(8, 12, std::string(40, ' '));
    Locate(8, 12);
    SetCursor(1);
    std::string code = ReadAccessCode();
    SetCursor(0);
    if (code.empty()) {
      CurrentUser = 0;
      break;
    }
    int32_t found = FindUserByCode(handle, code);
    if (found > 0) {
      CurrentUser = found;
      break;
    }
    if (!AskRepeatLogin()) break;
  }
  FileClose(handle);
  GetUserInfo();
  Beep(2);
  GreetUser();
  PaintDesktop();
}

std::string ReadAccessCode() {
  std::string work(kAccessScramble.begin(), kAccessScramble.end());
  size_t n = 0;
  for (;;) {
    std::string key = GetKey();
    // Cursor and function keys carry no character code.
    int c = key.size() == 1 ? AccessKeyCode(static_cast<uint8_t>(key[0])) : 0;
    if (c == 13 || c == 27) {
      if (c == 13 && n > 0) return work;
      return "";
    }
    if (AccessCodeChar(c)) {
      if (n == work.size()) {
        Beep(2);
        continue;
      }
      work[n] = static_cast<char>(kAccessScramble[n] + c - 32);
      ++n;
      ConsoleDraw("*");
    } else if (c == 8) {
      if (n == 0) {
        Beep(2);
        continue;
      }
      int row = Console.cursorRow, col = Console.cursorCol - 1;
      Locate(row, col);
      ConsoleDraw(" ");
      Locate(row, col);
      --n;
      work[n] = static_cast<char>(kAccessScramble[n]);
    }
  }
}

void LoginBox() {
  struct RightsRow {
    std::string_view left, right;
  };
  static const RightsRow kRights[] = {
      {"Benutzerverwaltung", "Poll/Aktionen durchführen"_cp},
      {"Areas anfordern/abwählen"_cp, "Makros editieren"},
      {"Areas erstellen/löschen"_cp, "AdressenEditor benutzen"},
      {"Pointkonfiguration ändern"_cp, "Events editieren"},
      {"Nachrichten löschen"_cp, "Events starten"},
      {"Nachrichten schreiben", ""},
      {"Files verwenden", "Warntöne und Musik"_cp},
      {"Filerequests aufgeben", "Militärfahne"_cp},
  };
  static_assert(std::size(kRights) == 8);

  DrawFrame(7, 3, 20, 71, "Anmeldung", 23, true);
  PrintAt(8, 5, "Login:");
  std::string line29 = Repeat("─"_cp, 29);
  PrintAt(9, 3,
          std::string("├"_cp) + line29 + std::string("┬───"_cp) + std::string("╥"_cp) + line29 +
              std::string("┬───"_cp) + std::string("╢"_cp));
  for (int i = 0; i < 8; ++i) {
    int row = 10 + i;
    PrintAt(row, 5, kRights[i].left);
    PrintAt(row, 33, std::string("│   ║ "_cp) + std::string(kRights[i].right));
    PrintAt(row, 67, "│   ║"_cp);
  }
  PrintAt(18, 3,
          std::string("├"_cp) + line29 + std::string("┴───"_cp) + std::string("╨"_cp) + line29 +
              std::string("┴───"_cp) + std::string("╢"_cp));
  PrintAt(19, 5, "Zugriffsberechtigung:");
}

void GreetUser() {
  PrintAt(8, 5, "Guten Tag, " + std::string(TrimRight(UserInfo.name)) + " !", 30);
  if (Console.cursorRow == 8 && Console.cursorCol <= 69)
    ConsoleDraw(std::string(static_cast<size_t>(69 - Console.cursorCol + 1), ' '));
  for (int row = 10; row <= 17; ++row) {
    PrintAt(row, 35, "?");
    PrintAt(row, 69, "?");
  }
  PrintAt(19, 27, "####");
  // The greeting stays until a key is pressed, ten seconds at most.
  for (int i = 0; i < 10; ++i) {
    if (WaitSecondOrKey()) {
      GetKey();
      break;
    }
  }
}

void LogoutUser() {
  int answer = AskYesNo(21, "Sind Sie sicher, daß Sie sich ABMELDEN wollen ?"_cp, 1);
  PaintDesktop();
  if (answer != 1) return;
  CurrentUser = 0;
  GetUserInfo();
  ShowUserLine();
}

bool ConfirmQuit() {
  int answer = AskYesNo(23, "Möchten Sie wirklich das Programm verlassen?"_cp, 2);
  // Rows 14 to 23 become desktop again.
  PrintAt(14, 1, Repeat("▒"_cp, static_cast<size_t>(10 * ScreenCols)), 7);
  return answer == 1;
}

void ShowUserLine() {
  PrintAt(3, 4, "PC: " + FixedText(UserInfo.name, kNameLength), 14);
}

void ResetUsers() {
  UserInfo = CurrentUserData{};
  UserTable = UserTableDescription{};
}
