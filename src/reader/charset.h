// Mail in other character sets: the character set a message names in its
// CHRS (or CHARSET) control line, UTF-8 found without one, and the
// conversion of the text into code page 437, the program's own set.
#pragma once

#include <string>
#include <string_view>

enum class Charset {
  None,     // no control line names a set
  Cp437,    // IBMPC, CP437: the text stays as it is
  Utf8,     // UTF-8
  Latin1,   // LATIN-1, ISO-8859-1
  Cp850,    // CP850
  Cp866,    // CP866
  Unknown,  // a control line naming a set not known here: the text stays
};

// The character set named by the first control line 0x01 "CHRS:" or 0x01
// "CHARSET:" (either case) in the text: the first word after the colon, with
// "-" and "_" ignored. None when there is no such line.
Charset NamedCharset(std::string_view text);
// True when the text holds at least one multi-byte UTF-8 sequence and no
// byte outside a valid sequence. A sequence cut by the end of the text is
// allowed when cutAllowed is true (the text was cut by a window).
bool LooksLikeUtf8(std::string_view text, bool cutAllowed);
// The character set the text is to be read in: the named one, else UTF-8 when
// the text looks like it, else code page 437.
Charset TextCharset(std::string_view text, bool cutAllowed);

// The text converted into code page 437. Characters without a code page 437
// form become "?"; a UTF-8 sequence cut by the end of the text is dropped.
// Bytes below 128 stay as they are in every set.
std::string ToCp437(std::string_view text, Charset charset);
// The code page 437 byte of a Unicode code point, or -1 (fast table lookup).
int Cp437FromUnicode(char32_t cp);
