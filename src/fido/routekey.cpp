/*
 * Turns address numbers and routing patterns into byte keys and compares such keys. PatternKey
 * cuts the pattern from left to right at ":", "/" and ".", and a "*" ends the reading early, so a
 * wider pattern gives a shorter key. KeyCovers builds on this: the wider key is a prefix of the
 * keys it takes in.
 */
#include "fido/routekey.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/text.h"

namespace {

std::string KeyOf(std::initializer_list<int16_t> numbers) {
  std::string key;
  for (int16_t n : numbers) AppendI16(key, n);
  return key;
}

// A number of a pattern: the decimal value at the start of the text (leading
// blanks skipped, an optional sign, digits and a fraction), to the nearest
// integer; 0 when the text does not begin with a number. False when the
// value does not fit 16 bits.
bool PatternNumber(std::string_view text, int16_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
      v += (text[i] - '0') * scale;
  }
  // Rounded before the range test, so 32767.4 still fits; tested before the cast, which is
  // undefined for a double out of range. Halves go away from zero: "2.5" gives 3, "-2.5" gives -3.
  v = std::round(negative ? -v : v);
  if (v < -32768 || v > 32767) return false;
  value = static_cast<int16_t>(v);
  return true;
}

}  // namespace

bool PatternKey(std::string_view pattern, std::string& key) {
  size_t colon = pattern.find(':');
  int16_t zone = 0, net = 0, node = 0, point = 0;
  if (!PatternNumber(pattern.substr(0, colon), zone)) return false;
  std::string_view rest = pattern.substr(colon + 1);
  if (rest == "*") {
    key = RouteKey(zone);
    return true;
  }
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos || !PatternNumber(rest.substr(0, slash), net)) return false;
  rest = rest.substr(slash + 1);
  if (rest == "*") {
    key = RouteKey(zone, net);
    return true;
  }
  size_t dot = rest.find('.');
  if (dot == std::string_view::npos || !PatternNumber(rest.substr(0, dot), node)) return false;
  rest = rest.substr(dot + 1);
  if (rest == "*") {
    key = RouteKey(zone, net, node);
    return true;
  }
  if (!PatternNumber(rest, point)) return false;
  key = RouteKey(zone, net, node, point);
  return true;
}

std::string RouteKey(int16_t zone) {
  return KeyOf({zone});
}
std::string RouteKey(int16_t zone, int16_t net) {
  return KeyOf({zone, net});
}
std::string RouteKey(int16_t zone, int16_t net, int16_t node) {
  return KeyOf({zone, net, node});
}
std::string RouteKey(int16_t zone, int16_t net, int16_t node, int16_t point) {
  return KeyOf({zone, net, node, point});
}

bool KeyCovers(std::string_view a, std::string_view b) {
  return a.size() <= b.size() && b.substr(0, a.size()) == a;
}

// Plain char may be signed, hence the casts. With the low byte first this is not numerical order:
// 256 (00 01) sorts before 1 (01 00).
bool KeyLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}
