// Small text helpers shared by every layer: the console number format, fixed
// widths, trimming and capitals. All texts are code page 437 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Numbers in console lines: one leading blank (or the minus sign), the digits,
// one trailing blank: 80 -> " 80 ", -3 -> "-3 ".
std::string NumberText(long long n);

// Padded with blanks or cut to exactly width bytes.
std::string FixedText(std::string_view text, size_t width);

// The trimming family; each says what it cuts. Only code 32 counts as blank.
// Without trailing blanks.
std::string_view TrimRight(std::string_view text);
// Without leading blanks.
std::string_view TrimLeft(std::string_view text);
// Without what fills a fixed field behind its text: trailing blanks and zero
// bytes (a field never filled holds zero bytes).
std::string_view TrimFieldFill(std::string_view text);

// The letters a-z turned into capitals; every other byte stays.
std::string UpperAscii(std::string_view text);
char UpperAscii(char c);

// n copies of the byte c.
inline std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}
std::string Repeat(std::string_view text, size_t n);

// Little-endian integers in byte buffers (files are read and written only
// through these, never by casting records onto buffers).
inline uint16_t GetU16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}
inline int16_t GetI16(std::string_view b, size_t at) {
  return static_cast<int16_t>(GetU16(b, at));
}
inline uint32_t GetU32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(GetU16(b, at)) | (static_cast<uint32_t>(GetU16(b, at + 2)) << 16);
}
inline void PutU16(std::string& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2, '\0');
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
// The same into four bytes the caller has room for.
inline void StoreU32(char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutU32(std::string& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, '\0');
  StoreU32(b.data() + at, v);
}
inline void AppendU16(std::string& b, uint16_t v) {
  PutU16(b, b.size(), v);
}
inline void AppendI16(std::string& b, int16_t v) {
  AppendU16(b, static_cast<uint16_t>(v));
}
inline void AppendU32(std::string& b, uint32_t v) {
  PutU32(b, b.size(), v);
}
