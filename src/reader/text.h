// Single lines of message text: visible length, the cut of a long paragraph
// into screen lines, the quote prefix of a quoted line, and the printing of one
// display line with the colours of own text, quotes, control lines and the
// emphasis marks *word*, /word/ and _word_.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Colour attributes of the text display.
inline constexpr int kTextOwnBase = 7;        // grey on black
inline constexpr int kTextOwnBold = 15;       // *...*: bright white
inline constexpr int kTextOwnItalic = 14;     // /.../: yellow
inline constexpr int kTextOwnUnderline = 13;  // _..._: light magenta
inline constexpr int kTextQuoteBase = 11;     // light cyan on black
inline constexpr int kTextQuoteBold = 7;
inline constexpr int kTextQuoteItalic = 6;     // brown
inline constexpr int kTextQuoteUnderline = 5;  // magenta
inline constexpr int kTextControl = 30;        // yellow on blue, after 0x01

// A quote prefix that would leave fewer text columns than this on a screen
// line counts as no prefix (mail from other systems may quote with ">>>>..."
// as long as the line itself).
inline constexpr int kMinTextColumns = 20;

// Length of the text, less 1 when it begins with 0x01, less 1 when it ends
// with LF or CR, and less 1 more when its second-to-last byte is CR (CR LF).
int VisibleLength(std::string_view text);

// Cuts the head of a long paragraph for one screen line of the given width;
// text keeps the rest. A text of visible length below width is returned whole
// (text becomes empty); otherwise the head ends with the last blank among the
// first width bytes, or is the first width - 2 bytes when there is none. The
// head of a non-empty text is never empty, so repeated cuts always end.
std::string WordCut(std::string& text, int width);

// 0x01 alone for a control line; otherwise the line up to and including the
// last ">" of a chain whose first ">" lies within the first 7 bytes and each
// further ">" within the 7 bytes after the one before; empty when the first 7
// bytes hold no ">".
std::string QuotePrefix(std::string_view line);

// The quote prefix that both the display-line builder and the line printer
// use for a paragraph: QuotePrefix of its first (up to 80) bytes, or empty
// when that prefix would leave fewer than kMinTextColumns columns of width.
std::string EffectiveQuotePrefix(std::string_view paragraph, int width);

// True for the characters allowed right before an opening and right after a
// closing emphasis mark: 32-37, 40-44, 46, 47, 58-63, 91-96, 123-126,
// 168-223, 239-255.
bool IsDelimiter(uint8_t ch);

// Index just past the end of the paragraph that starts at start: past a CR
// (and the LF right after it), or past a lone LF, which ends a paragraph just
// as a CR does. npos when neither follows.
size_t ParagraphEnd(std::string_view body, size_t start);

// Header fields and other mail bytes for the screen: a TAB becomes one blank.
// Every other byte stays; the screen shows each cell byte as its code page 437
// glyph, so no byte from mail acts as a terminal control.
std::string SafeText(std::string_view bytes);

// Prints one display line at the cursor in the colours of the text display,
// without ending the screen line. An unclosed control line (0x01 ...) is
// filled with blanks in the control colour up to the last column. A line feed
// or a trailing CR inside the line is dropped with a warning (see
// TextWarnings); nothing but the line itself reaches the text rows.
void PrintTextLine(std::string_view line);

// Warnings about line ends found inside a display line. In the full-screen
// phase they are never drawn into the text; the last one is kept here (the
// reader may show it outside the text rows) and the bell sounds. In the plain
// phase the warning is also printed as a plain line of its own.
struct TextWarningState {
  std::string last;  // text of the last warning, empty when none
  int count = 0;     // warnings since the last reset
};
extern TextWarningState TextWarnings;

void ResetText();  // no warnings
