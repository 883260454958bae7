/*
 * Converts between code page 437 and UTF-8 at run time, character by character through the
 * header's table; streaming a CpText writes its bytes unconverted.
 */
#include "platform/cp437.h"

#include <ostream>

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2551 splits into 0x2, 0x15 and 0x11, giving E2 95 91.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  // Where char is signed, bytes from 0x80 up would index outside the table without the cast.
  for (char c : cp437) AppendUtf8(out, kCp437ToUnicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    // DecodeUtf8 advances pos even on an invalid byte, so the loop ends; the resulting U+FFFD
    // becomes '?'.
    int b = UnicodeToCp437(DecodeUtf8(utf8, pos));
    out += b < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(b));
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, CpText text) {
  return out << text.view();
}
