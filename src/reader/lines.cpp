// Tear line and origin line of exported messages.
#include "reader/lines.h"

#include <string_view>

#include "config/config.h"
#include "fido/address.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "ui/windows.h"

std::string TearLine() {
  return "\r--- Velko v" + std::string(kVersion) + "\r";
}

std::string OriginLine() {
  if (CurrentArea < 3) return {};
  // A setting never filled holds zero bytes, and a zero byte would end the
  // message text inside a packet.
  std::string origin(TrimFieldFill(AreaInfo.origin));
  if (origin.empty()) origin = TrimFieldFill(Config.PointSystemName);
  return " * Origin: " + origin + " (" +
         FormatAddress(AreaInfo.pZone, AreaInfo.pNet, AreaInfo.pNode, AreaInfo.pPoint) + ")\r";
}
