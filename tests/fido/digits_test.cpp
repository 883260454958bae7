// Digit texts and the CRC-16: hexadecimal, base 31, J/N, the half-block bar.
#include "fido/digits.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/cp437.h"
#include "platform/text.h"

namespace {

TEST(Hex4, FourCapitalDigitsOfTheUnsigned16BitValue) {
  struct Case {
    int id;
    long long n;
    std::string want;
  };
  const Case cases[] = {
      {1, 0, "0000"},        {2, 9, "0009"},          {3, 255, "00FF"},      {4, 0xABCD, "ABCD"},
      {5, 0x0F0, "00F0"},    {6, -1, "FFFF"},         {7, 32767, "7FFF"},    {8, -32768, "8000"},
      {9, 65535, "FFFF"},    {10, 65536, "0000"},     {11, 0x12345, "2345"}, {12, INT_MAX, "FFFF"},
      {13, INT_MIN, "0000"}, {14, LLONG_MIN, "0000"}, {15, -2, "FFFE"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex4(c.n), c.want) << "case " << c.id;
}

TEST(Base31, DigitsUpToUPaddedAndCutToWidth) {
  struct Case {
    int id;
    long long n;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {1, 31, 2, "10"},
      {2, 0, 3, "000"},
      {3, 30, 1, "U"},
      {4, 5, 3, "005"},
      {5, 10, 2, "0A"},
      {6, 960, 2, "UU"},
      {7, 961, 3, "100"},
      {8, 29790, 3, "UUU"},
      {9, 29791, 3, "000"},   // four digits "1000", only the last three stay
      {10, 32767, 3, "330"},  // 1330
      {11, 32767, 4, "1330"},
      {12, 240, 3, "07N"},
      {13, 7, 5, "00007"},  // padded to any width
      {14, 7, 0, ""},
      {15, 7, -1, ""},
      {16, -1, 4, "2661"},      // a negative address word
                                // counts as 65535
      {17, -32768, 4, "1331"},  // 32768
      {18, 2, 2, "02"},
  };
  for (const Case& c : cases) EXPECT_EQ(Base31(c.n, c.width), c.want) << "case " << c.id;
}

TEST(YesNoLetter, JForEveryFlagButZero) {
  const std::pair<long long, std::string> cases[] = {{0, "N"},     {-1, "J"},     {1, "J"},
                                                     {32767, "J"}, {-32768, "J"}, {LLONG_MIN, "J"}};
  for (const auto& [flag, want] : cases) EXPECT_EQ(YesNoLetter(flag), want) << flag;
}

TEST(BarText, FullBlocksAndAHalfBlockForOdd) {
  const std::string full = "█"_cp, half = "▌"_cp;
  ASSERT_EQ(full, std::string(1, static_cast<char>(219)));
  ASSERT_EQ(half, std::string(1, static_cast<char>(221)));
  struct Case {
    int id;
    long long n;
    std::string want;
  };
  const Case cases[] = {
      {1, 0, ""},
      {2, 1, half},
      {3, 2, full},
      {4, 5, full + full + half},
      {5, 110, Repeat(full, 55)},
      {6, 111, Repeat(full, 55) + half},
      {7, -1, ""},
      {8, -4, ""},
      {9, LLONG_MIN, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BarText(c.n), c.want) << "case " << c.id;
}

TEST(Crc16, KnownCheckValues) {
  struct Case {
    int id;
    std::string text;
    uint32_t start;
    uint32_t want;
  };
  const Case cases[] = {
      {1, "123456789", 0, 0xFEE8},       // CRC-16/BUYPASS check value
      {2, "123456789", 0xFFFF, 0xAEE7},  // same polynomial from 0xFFFF (CRC-16/CMS)
      {3, "", 0, 0},
      {4, "", 0x1234, 0x1234},  // nothing to add: the start value
      {5, "A", 0, 0x0186},
      {6, std::string("\x84\xFF\x00", 3), 0, 0x885F},  // bytes above 127 and zero bytes
      {7, "123456789", 0x1FFFF, 0xAEE7},               // only the low 16 bits of start count
  };
  for (const Case& c : cases) EXPECT_EQ(Crc16(c.text, c.start), c.want) << "case " << c.id;
}

TEST(Crc16, ChainedCallsGiveTheCrcOfTheJoinedText) {
  const std::string text =
      "AREA:FIDO.GER\x01"
      "Umlaute \x84\x94\x81";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    uint32_t first = Crc16(text.substr(0, cut), 0);
    EXPECT_LT(first, 0x10000u);
    EXPECT_EQ(Crc16(text.substr(cut), first), Crc16(text, 0)) << "cut at " << cut;
  }
}

// The CRC bit by bit against every length up to a few hundred bytes and
// several starts: the folded blocks of 64 and 16 bytes, the sixteen-byte
// steps and the single bytes behind them all give the same result.
TEST(Crc16, EveryLengthAgreesWithTheBitwiseDefinition) {
  auto bitwise = [](std::string_view text, uint32_t crc) {
    for (char ch : text) crc = Crc16Step(crc, static_cast<unsigned char>(ch));
    return crc;
  };
  std::string text;
  uint32_t seed = 777;
  for (size_t length = 0; length <= 400; ++length) {
    for (uint32_t start : {0u, 0xFFFFu, 0x8001u, 0x1234u})
      EXPECT_EQ(Crc16(text, start), bitwise(text, start))
          << "length " << length << " start " << start;
    seed = seed * 1103515245u + 12345u;
    text += static_cast<char>(seed >> 24);  // zero bytes and bytes above 127 among them
  }
  const std::string blanks(5000, ' ');
  EXPECT_EQ(Crc16(blanks, 0), bitwise(blanks, 0));
}

TEST(Crc32, KnownCheckValues) {
  const struct {
    int id;
    std::string text;
    uint32_t want;
  } cases[] = {
      {1, "", 0},
      {2, "a", 0xE8B7BE43},
      {3, "123456789", 0xCBF43926},  // the check value of CRC-32 (zip, PNG)
      {4, "The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc32(c.text), c.want) << "case " << c.id;
}

// The CRC bit by bit, as its definition says, against every length up to a
// few hundred bytes: the short texts, the folded blocks of 64 and 16 bytes
// and the rest behind them all give the same result.
TEST(Crc32, EveryLengthAgreesWithTheBitwiseDefinition) {
  auto bitwise = [](std::string_view text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : text) {
      crc ^= static_cast<uint8_t>(ch);
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
  };
  std::string text;
  uint32_t seed = 12345;
  for (size_t length = 0; length <= 400; ++length) {
    EXPECT_EQ(Crc32(text), bitwise(text)) << "length " << length;
    seed = seed * 1103515245u + 12345u;
    text += static_cast<char>(seed >> 24);  // zero bytes and bytes above 127 among them
  }
  const std::string blanks(5000, ' ');
  EXPECT_EQ(Crc32(blanks), bitwise(blanks));
}

}  // namespace
