// Conversion of mail from other character sets into code page 437.
#include "reader/charset.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/text.h"

namespace {

// Unicode code points of the upper halves (bytes 128-255).
constexpr std::array<char16_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
// Indexed by byte minus 0x80. The small Cyrillic letters stand in two runs with the box-drawing
// characters between them: byte 0xAF is 0x043F, and byte 0xE0 goes on with 0x0440.
constexpr std::array<char16_t, 128> kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Code page 437 byte per code point below 0x2600 (-1 for none), built once.
constexpr char32_t kTableLimit = 0x2600;
// The first call fills the table by asking UnicodeToCp437 for each of the 9728 code points; later
// calls only hand out the reference.
const std::vector<int16_t>& ReverseTable() {
  static const std::vector<int16_t> table = [] {
    std::vector<int16_t> t(kTableLimit, -1);
    for (char32_t cp = 0; cp < kTableLimit; ++cp) t[cp] = static_cast<int16_t>(UnicodeToCp437(cp));
    return t;
  }();
  return table;
}

// Gives exactly one byte per character, which is why ToCp437 never returns more bytes than it was
// given.
char Mapped(char32_t cp) {
  int b = Cp437FromUnicode(cp);
  return b < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(b));
}

// Length of the UTF-8 sequence led by b: 1 for ASCII, 2-4, 0 for a byte that
// cannot lead one.
int SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only lead overlong forms of
  // ASCII characters.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  // Leads from 0xF5 on would encode values above U+10FFFF.
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Checks the sequence at pos: its length when whole and valid, 0 when
// invalid, -1 when the text ends inside it.
int ValidSequence(std::string_view text, size_t pos) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  int len = SequenceLength(b0);
  if (len <= 1) return len;
  for (int k = 1; k < len; ++k) {
    // The bytes are checked in order, so a wrong byte before the end of the text counts as
    // invalid, not as cut: E2 41 gives 0, while a text ending in E2 82 gives -1.
    if (pos + static_cast<size_t>(k) >= text.size()) return -1;
    auto b = static_cast<unsigned char>(text[pos + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return 0;
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if (k == 1) {
      // The second byte alone decides these cases. E0 9F BF would be U+07FF, which fits into two
      // bytes; ED A0 80 would be the surrogate U+D800; F4 90 80 80 would be U+110000.
      if (b0 == 0xE0 && b < 0xA0) return 0;
      if (b0 == 0xED && b > 0x9F) return 0;
      if (b0 == 0xF0 && b < 0x90) return 0;
      if (b0 == 0xF4 && b > 0x8F) return 0;
    }
  }
  return len;
}

}  // namespace

// ReverseTable must fill itself through UnicodeToCp437 and not through this function, which would
// enter the table's initialisation again while it is still running.
int Cp437FromUnicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp < kTableLimit) return ReverseTable()[cp];
  return UnicodeToCp437(cp);
}

// Tries each 0x01 in turn and passes over those that lead other control lines. The first CHRS or
// CHARSET line decides, even when its name is not known here. The 0x01 need not stand at the start
// of a line.
Charset NamedCharset(std::string_view text) {
  for (size_t at = text.find('\x01'); at != std::string_view::npos;
       at = text.find('\x01', at + 1)) {
    // Eight bytes are just enough for "CHARSET:". When the 0x01 is the last byte, at + 1 equals
    // the text's size, for which substr gives an empty text instead of throwing.
    std::string head = UpperAscii(text.substr(at + 1, 8));
    size_t i = at + 1;
    if (head.starts_with("CHRS:"))
      i += 5;
    else if (head.starts_with("CHARSET:"))
      i += 8;
    else
      continue;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string name;
    for (; i < text.size(); ++i) {
      char c = text[i];
      // Stopping at the blank leaves out what follows the name: "CHRS: iso-8859-1 2" is compared
      // as "ISO88591".
      if (c == ' ' || c == '\r' || c == '\n' || c == '\x01' || c == '\x1a') break;
      if (c != '-' && c != '_') name += UpperAscii(c);
    }
    if (name == "UTF8") return Charset::Utf8;
    if (name == "LATIN1" || name == "ISO88591") return Charset::Latin1;
    if (name == "CP850") return Charset::Cp850;
    if (name == "CP866") return Charset::Cp866;
    if (name == "IBMPC" || name == "CP437") return Charset::Cp437;
    // An empty name ends here too. Returning Unknown rather than None keeps TextCharset from
    // testing the bytes for UTF-8.
    return Charset::Unknown;
  }
  return Charset::None;
}

bool LooksLikeUtf8(std::string_view text, bool cutAllowed) {
  // Plain ASCII is skipped 32 bytes at a time; a text without any byte
  // above 127 is no UTF-8 text.
  size_t pos = 0;
  const char* p = text.data();
  for (; pos + 32 <= text.size(); pos += 32) {
    uint64_t w[4];
    std::memcpy(w, p + pos, 32);
    // The mask picks the top bit of each byte. On a hit pos stays at the start of the block, and
    // the loop below finds the exact byte; it also takes the last bytes that do not fill a block.
    if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080u) != 0) break;
  }
  bool multi = false;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    int len = ValidSequence(text, pos);
    // A cut sequence is no proof by itself: at least one whole sequence must have come before it.
    // Nothing is left to check, as -1 means that the text ended.
    if (len < 0) return cutAllowed && multi;
    if (len == 0) return false;
    multi = true;
    pos += static_cast<size_t>(len);
  }
  return multi;
}

// A named set wins over what the bytes look like. Plain ASCII without a name comes out as Cp437,
// which leaves it unchanged.
Charset TextCharset(std::string_view text, bool cutAllowed) {
  Charset named = NamedCharset(text);
  if (named != Charset::None) return named;
  return LooksLikeUtf8(text, cutAllowed) ? Charset::Utf8 : Charset::Cp437;
}

std::string ToCp437(std::string_view text, Charset charset) {
  if (charset == Charset::None || charset == Charset::Cp437 || charset == Charset::Unknown)
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  if (charset == Charset::Utf8) {
    size_t pos = 0;
    while (pos < text.size()) {
      auto b = static_cast<unsigned char>(text[pos]);
      if (b < 0x80) {
        out += static_cast<char>(b);
        ++pos;
        continue;
      }
      int len = ValidSequence(text, pos);
      if (len < 0) break;  // cut by the end of the text: dropped
      if (len == 0) {
        // Only the one bad byte is replaced, and reading resumes at the next, so that good text
        // behind it is kept: E2 41 42 becomes "?AB".
        out += '?';
        ++pos;
        continue;
      }
      // The decoder works on its own copy of the position; pos moves on by the length that
      // ValidSequence checked.
      size_t p = pos;
      out += Mapped(DecodeUtf8(text, p));
      pos += static_cast<size_t>(len);
    }
    return out;
  }
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    // A Latin-1 byte is its own code point, while the tables start at byte 0x80: Cp850 byte 0x81
    // takes entry 1, U+00FC. The last branch takes every set not handled before it, so a new
    // Charset value needs its own case here or it is read as Cp866.
    char32_t cp = charset == Charset::Latin1  ? char32_t{b}
                  : charset == Charset::Cp850 ? char32_t{kCp850[b - 0x80]}
                                              : char32_t{kCp866[b - 0x80]};
    out += Mapped(cp);
  }
  return out;
}
