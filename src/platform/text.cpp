/*
 * Builds, trims and capitalises byte strings; the trimming functions return views into the
 * caller's bytes, which must outlive the result, while the others return new strings.
 */
#include "platform/text.h"

std::string NumberText(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  return (n < 0 ? "-" : " ") + digits + " ";
}

std::string FixedText(std::string_view text, size_t width) {
  // A text shorter than width passes whole here and gets its blanks from the resize: "AB" at width
  // 4 becomes "AB" and two blanks.
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string_view TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

std::string_view TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

std::string_view TrimFieldFill(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return text.substr(0, end);
}

char UpperAscii(char c) {
  // Bytes above 127 lie outside a to z whether char is signed or not, so accented letters stay
  // unchanged.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string Repeat(std::string_view text, size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (size_t i = 0; i < n; ++i) out += text;
  return out;
}
