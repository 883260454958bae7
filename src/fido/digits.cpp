#include "fido/digits.h"

#include "platform/cp437.h"
#include "platform/text.h"

std::string Hex4(long long n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  unsigned v = static_cast<unsigned>(n & 0xFFFF);
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kHex[v & 0xF];
    v >>= 4;
  }
  return out;
}

std::string Base31(long long n, int width) {
  static constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTU";
  static_assert(kDigits.size() == 31);
  // Negative numbers would have no digit; a 16-bit address word is read as
  // the unsigned number it stands for, as Hex4 does.
  if (n < 0) n &= 0xFFFF;
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[static_cast<size_t>(n % 31)]);
    n /= 31;
  } while (n != 0);
  if (width <= 0) return "";
  size_t w = static_cast<size_t>(width);
  if (digits.size() < w) digits.insert(0, w - digits.size(), '0');
  return digits.substr(digits.size() - w);
}

std::string YesNoLetter(long long flag) {
  return flag != 0 ? "J" : "N";
}

std::string BarText(long long n) {
  if (n <= 0) return "";
  std::string out = Repeat("█"_cp.view(), static_cast<size_t>(n / 2));
  if (n % 2 != 0) out += "▌"_cp.view();
  return out;
}

uint32_t Crc16(std::string_view text, uint32_t start) {
  uint32_t crc = start & 0xFFFF;
  for (char ch : text) crc = Crc16Step(crc, static_cast<unsigned char>(ch));
  return crc;
}
