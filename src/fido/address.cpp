#include "fido/address.h"

#include <algorithm>

#include "fido/format.h"

int16_t Clamp16(long long v) {
  return static_cast<int16_t>(std::clamp<long long>(v, INT16_MIN, INT16_MAX));
}

namespace {

// Up to count characters of s from pos (0-based), nothing past its end.
std::string_view Part(std::string_view s, size_t pos, size_t count) {
  if (pos >= s.size()) return {};
  return s.substr(pos, count);
}

// A net or node number of up to six digits brought into 16 bits.
long long Reduce(long long v) {
  if (v < 32767) return v;
  if (v < 327670) return v / 10;
  return v / 100;
}

}  // namespace

std::string FormatAddress(int zone, int net, int node, int point) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

std::string DropZeroPoint(std::string_view text) {
  if (text.size() >= 2 && text.substr(text.size() - 2) == ".0") text.remove_suffix(2);
  return std::string(text);
}

std::string ParseAddressStrict(std::string& text, int16_t& zone, int16_t& net, int16_t& node,
                               int16_t& point) {
  std::string s = text;
  text = "ADR";
  size_t colon = s.find(':');
  if (s.empty() || colon == std::string::npos) return "";
  size_t slash = s.find('/', colon + 1);
  if (slash == std::string::npos) return "";

  long long z = DecimalValue(Part(s, 0, 3));
  zone = Clamp16(z);
  long long nt = Reduce(DecimalValue(Part(s, colon + 1, 6)));
  net = Clamp16(nt);
  std::string full;
  long long p = 0;
  size_t dot = s.find('.', slash + 1);
  if (dot != std::string::npos) {
    p = DecimalValue(Part(s, dot + 1, 6));
    full = s;
    s.resize(dot);
  } else {
    full = s + ".0";
  }
  point = Clamp16(p);
  long long nd = Reduce(DecimalValue(Part(s, slash + 1, 6)));
  node = Clamp16(nd);

  // Six digits of a point can exceed 16 bits: such an address cannot be stored.
  if (z < 1 || nt < 0 || nd < 0 || p < 0 || p > INT16_MAX) return "";
  text.clear();
  std::string shown = FormatAddress(zone, net, node, point);
  return shown != full ? s + " -> " + shown : "";
}
