// Digit texts and the checksums: hexadecimal and base-31 numbers, the J/N form
// of a flag, the half-block bar, the 16-bit CRC that guards the area cache and
// the 32-bit one of the export journal's lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// n as an unsigned 16-bit number in four hexadecimal digits: Hex4(-1) "FFFF".
std::string Hex4(long long n);

// n in base 31 with the digits "0123456789ABCDEFGHIJKLMNOPQRSTU", padded on
// the left with "0" and cut to the last width characters: Base31(31, 2) "10".
// A negative n is taken as its unsigned 16-bit value (like Hex4).
std::string Base31(long long n, int width);

// "J" for a flag other than 0, "N" for 0.
std::string YesNoLetter(long long flag);

// n div 2 full blocks (█) and a left half block (▌) when n is odd; "" for n <= 0.
std::string BarText(long long n);

// CRC-16 with polynomial 0x8005, most significant bit first, no reflection and
// no final XOR (start 0: CRC-16/BUYPASS, "123456789" gives 0xFEE8). Chaining
// calls with the previous result as start gives the CRC of the joined texts.
// Only the low 16 bits of start count; the result is below 0x10000. Where
// the processor multiplies without carry (x86 PCLMULQDQ) texts of 64 bytes
// and more are folded 64 bytes per step, otherwise taken 16 bytes per step
// through tables, with the same result.
uint32_t Crc16(std::string_view text, uint32_t start = 0);
// One byte into the register of Crc16, bit by bit; usable at compile time.
constexpr uint32_t Crc16Step(uint32_t crc, unsigned char c) {
  crc &= 0xFFFF;
  for (unsigned bit = 0x80; bit != 0; bit >>= 1) {
    const bool feedback = ((crc & 0x8000) != 0) != ((c & bit) != 0);
    crc = (crc & 0x7FFF) << 1;
    if (feedback) crc ^= 0x8005;
  }
  return crc;
}

// CRC-32 of zip and PNG (polynomial 0xEDB88320 reflected, start and final XOR
// 0xFFFFFFFF): "123456789" gives 0xCBF43926. Where the processor multiplies
// without carry (x86 PCLMULQDQ) texts of 64 bytes and more are folded 64
// bytes per step, with the same result.
uint32_t Crc32(std::string_view bytes);
