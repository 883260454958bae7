// Users of the installation: the user table check, login and logout, the
// current user's name, the end question.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/session.h"  // CurrentUser

struct CurrentUserData {
  std::string name = "KEIN ANGEMELDETER BENUTZER    ";  // 30 characters
  std::string combined;                                 // 90 characters
  bool privBeep = false;
};
extern CurrentUserData UserInfo;

// What the start-up check found in USERLIST.DBF (positions count from 1, the
// deletion flag at 1, so the first field is at 2).
struct UserTableDescription {
  int32_t recordCount = 0, headerLength = 0, recordLength = 0;
  int posAccess = 0, posCombined = 0, posName = 0, posPrivBeep = 0;
};
extern UserTableDescription UserTable;

// The layout of USERLIST.DBF with its four failure lines.
struct DbfLayout;
DbfLayout UserlistLayout();

void ValidateUserTable();
void GetUserInfo();
void LoginUser();
void LogoutUser();
bool ConfirmQuit();
void ShowUserLine();
std::string ReadAccessCode();
void LoginBox();
void GreetUser();

// The 40 characters that the typed identification is added onto, position by
// position (shared with the companion package's ACCESSLOG field).
extern const std::array<uint8_t, 40> kAccessScramble;
// The stored 40-character form of an identification as typed: small letters
// and ä ö ü count as capitals, characters the login never takes are skipped,
// at most 40 are taken, and the positions beyond them hold the table itself.
std::string ScrambleAccessCode(std::string_view typed);
// The code a typed character counts as (a-z and ä ö ü as capitals).
int AccessKeyCode(uint8_t ch);
// Whether a character code (after AccessKeyCode) can be part of an identification.
bool AccessCodeChar(int c);

void ResetUsers();
