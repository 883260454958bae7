#include "frame/users.h"

#include <cstddef>

int32_t CurrentUser = -1;
CurrentUserData UserInfo;
UserTableDescription UserTable;

namespace {

constexpr std::array<uint8_t, 40> MakeScramble(std::string_view s) {
  std::array<uint8_t, 40> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(s[i]);
  return table;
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
    case 132: return 142;  // ä -> Ä
    case 148: return 153;  // ö -> Ö
    case 129: return 154;  // ü -> Ü
    default: return ch;
  }
}

bool AccessCodeChar(int c) {
  switch (c) {
    case 34: case 60: case 62: case 64: case 94: case 124: case 126:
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

void ResetUsers() {
  CurrentUser = -1;
  UserInfo = CurrentUserData{};
  UserTable = UserTableDescription{};
}
