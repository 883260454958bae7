// Code page 437: the character set of every text inside Velko.
//
// Texts are byte strings in code page 437 everywhere in the program and in its
// files; conversion to and from Unicode happens only at the terminal boundary.
// Source files are UTF-8, so German texts are written readably and turned into
// code page 437 at compile time with the _cp literal: "Ende gemäß"_cp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// Unicode code point of each of the 256 code page 437 characters. Codes 0-31
// and 127 are the PC's graphic glyphs (☺ ♦ ♫ ▲ ⌂ …), as the text screen shows them.
inline constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};
static_assert(kCp437ToUnicode.size() == 256);

// The code page 437 byte of a Unicode code point, or -1 when it has none.
// Plain ASCII maps to itself (also the control codes, which the keyboard
// delivers as themselves); the graphic glyphs of codes 1-31 and 127 map back too.
constexpr int UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 1; i < 256; ++i) {
    if (i >= 32 && i < 127) continue;
    if (kCp437ToUnicode[static_cast<size_t>(i)] == cp) return i;
  }
  if (cp == 0x03B2) return 0xE1;  // Greek beta is shown with the sharp s glyph
  return -1;
}

// Decodes one UTF-8 sequence from text at pos and advances pos; invalid bytes
// decode as U+FFFD and consume one byte.
constexpr char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  auto ByteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = ByteAt(pos);
  int extra = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + static_cast<size_t>(extra) >= text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char b = ByteAt(pos + static_cast<size_t>(i));
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  pos += static_cast<size_t>(extra) + 1;
  return cp;
}

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// Whole-text conversions for the terminal boundary and for tests.
std::string Cp437ToUtf8(std::string_view cp437);
std::string Utf8ToCp437(std::string_view utf8);  // unmappable characters become '?'

namespace cp437_detail {
template <size_t N>
struct Utf8Literal {
  char text[N]{};
  constexpr Utf8Literal(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <size_t N>
struct Converted {
  char bytes[N]{};
  size_t size = 0;
};

template <size_t N>
constexpr Converted<N> Convert(const char (&text)[N]) {
  Converted<N> out;
  std::string_view view(text, N - 1);
  size_t pos = 0;
  while (pos < view.size()) {
    char32_t cp = DecodeUtf8(view, pos);
    int b = UnicodeToCp437(cp);
    if (b < 0) throw "character without a code page 437 form";  // compile-time error
    out.bytes[out.size++] = static_cast<char>(static_cast<unsigned char>(b));
  }
  return out;
}

template <Utf8Literal L>
struct Storage {
  static constexpr Converted<sizeof(L.text)> value = Convert(L.text);
};
}  // namespace cp437_detail

// A code page 437 text in static storage, made by the _cp literal. It turns
// into std::string_view (safely: the bytes live for the whole run) and into
// std::string, and joins std::strings with +.
struct CpText {
  const char* bytes = nullptr;
  size_t length = 0;
  constexpr operator std::string_view() const { return std::string_view(bytes, length); }
  operator std::string() const { return std::string(bytes, length); }
  constexpr std::string_view view() const { return std::string_view(bytes, length); }
  constexpr const char* data() const { return bytes; }
  constexpr size_t size() const { return length; }
};
inline std::string operator+(const std::string& a, CpText b) {
  return a + std::string(b);
}
inline std::string operator+(CpText a, const std::string& b) {
  return std::string(a) + b;
}
inline std::string operator+(CpText a, CpText b) {
  return std::string(a) + std::string(b);
}
inline std::string operator+(const char* a, CpText b) {
  return std::string(a) + std::string(b);
}
inline std::string operator+(CpText a, const char* b) {
  return std::string(a) + b;
}
inline std::string operator+(CpText a, char b) {
  return std::string(a) + b;
}
inline std::string operator+(char a, CpText b) {
  return a + std::string(b);
}
constexpr bool operator==(CpText a, CpText b) {
  return a.view() == b.view();
}
constexpr bool operator==(CpText a, std::string_view b) {
  return a.view() == b;
}
inline bool operator==(const std::string& a, CpText b) {
  return std::string_view(a) == b.view();
}
inline bool operator==(const char* a, CpText b) {
  return std::string_view(a) == b.view();
}
std::ostream& operator<<(std::ostream& out, CpText text);

// "Möchten Sie …"_cp: the code page 437 bytes of a UTF-8 source literal.
template <cp437_detail::Utf8Literal L>
constexpr CpText operator""_cp() {
  return CpText{cp437_detail::Storage<L>::value.bytes, cp437_detail::Storage<L>::value.size};
}
