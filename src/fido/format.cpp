/*
 * Reads numbers out of text and fills templates with values. FormatTemplate walks the pattern,
 * takes each field's width from the pattern itself and uses up one value per field; ValueText
 * turns that value into text first, so padding and cutting work on characters alone. DecimalValue
 * is independent of this. Nothing is kept between calls.
 */
#include "fido/format.h"

#include <string>

long long DecimalValue(std::string_view text) {
  static constexpr long long kBound = 1000000000000000000LL;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tested before multiplying, so value cannot overflow. The remaining digits are ignored, but
    // the sign still applies: a long negative number ends at -10^18.
    if (value > (kBound - digit) / 10) {  // the next digit would pass the bound
      value = kBound;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

namespace {

std::string ValueText(const TemplateValue& value) {
  if (const long long* n = std::get_if<long long>(&value)) return std::to_string(*n);
  return std::string(std::get<std::string_view>(value));
}

// Length of the text field starting with the backslash at pos, or 0 when the
// backslash opens no field (no closing backslash after blanks only).
size_t TextFieldWidth(std::string_view pattern, size_t pos) {
  size_t end = pos + 1;
  while (end < pattern.size() && pattern[end] == ' ') ++end;
  if (end < pattern.size() && pattern[end] == '\\') return end - pos + 1;
  return 0;
}

}  // namespace

std::string FormatTemplate(std::string_view pattern, std::initializer_list<TemplateValue> values) {
  std::string out;
  const TemplateValue* next = values.begin();
  bool anyField = false;
  while (true) {
    for (size_t i = 0; i < pattern.size();) {
      char c = pattern[i];
      size_t width = 0;
      if (c == '\\')
        width = TextFieldWidth(pattern, i);
      else if (c == '!' || c == '&')
        width = 1;
      else if (c == '#') {
        while (i + width < pattern.size() && pattern[i + width] == '#') ++width;
      }
      if (width == 0) {  // a plain character
        out += c;
        ++i;
        continue;
      }
      anyField = true;
      if (next == values.end()) return out;
      std::string text = ValueText(*next++);
      if (c == '\\') {
        out += FixedText(text, width);
      } else if (c == '!') {
        out += text.empty() ? ' ' : text[0];
      } else if (c == '&') {
        out += text;
      } else {
        if (text.size() < width) out.append(width - text.size(), ' ');
        out += text;
      }
      i += width;
    }
    // A pattern without fields uses up no values, so it would repeat forever without the anyField
    // test. With "# " and the values 1 and 2 the pattern runs twice and gives "1 2 ".
    if (!anyField || next == values.end()) return out;
  }
}
