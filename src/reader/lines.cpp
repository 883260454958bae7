// Tear line and origin line of exported messages.
#include "reader/lines.h"

#include <string_view>

#include "config/config.h"
#include "fido/address.h"
#include "storage/areabase.h"
#include "ui/windows.h"

namespace {

// Without trailing blanks and zero bytes: a setting never filled holds zero
// bytes, and a zero byte would end the message text inside a packet.
std::string Trimmed(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return std::string(text.substr(0, n));
}

}  // namespace

std::string TearLine() {
  return "\r--- Velko v" + std::string(kVersion) + "\r";
}

std::string OriginLine() {
  if (CurrentArea < 3) return {};
  std::string origin = Trimmed(AreaInfo.origin);
  if (origin.empty()) origin = Trimmed(Config.PointSystemName);
  return " * Origin: " + origin + " (" +
         FormatAddress(AreaInfo.pZone, AreaInfo.pNet, AreaInfo.pNode, AreaInfo.pPoint) + ")\r";
}
