#include "fido/address.h"

#include <algorithm>

#include "config/config.h"
#include "fido/format.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "ui/windows.h"

int16_t (*NetIdOfDomainHook)(std::string_view domain, int16_t zone) = nullptr;

namespace {

int16_t Clamp16(long long v) {
  return static_cast<int16_t>(std::clamp<long long>(v, INT16_MIN, INT16_MAX));
}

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

size_t NetworkCount() {
  return std::min(Config.Networks.size(),
                  static_cast<size_t>(std::max<int16_t>(Config.NetworkCount, 0)));
}

size_t AkaCount() {
  return std::min(Config.Akas.size(), static_cast<size_t>(std::max<int16_t>(Config.AkaCount, 0)));
}

// A domain field counts as blank when it holds only blanks or never-filled zero bytes.
bool BlankField(std::string_view field) {
  return std::all_of(field.begin(), field.end(), [](char c) { return c == ' ' || c == '\0'; });
}

int16_t NetIdOfDomainByName(std::string_view domain, int16_t /*zone*/) {
  std::string wanted = FixedText(domain, 32);
  for (size_t i = 0; i < NetworkCount(); ++i) {
    if (Config.Networks[i].Domain == wanted) return Config.Networks[i].NetId;
  }
  return -1;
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

std::string DomainSuffix(int netId) {
  if (netId == 0) return "";
  for (size_t i = 0; i < NetworkCount(); ++i) {
    const NetworkRecord& n = Config.Networks[i];
    if (n.NetId != netId) continue;
    // A never-filled field holds zero bytes; they are no part of the domain.
    std::string_view field = n.Domain;
    field = field.substr(0, field.find('\0'));
    std::string_view domain = TrimLeft(field);
    return domain.empty() ? "" : "@" + std::string(domain);
  }
  return "@ERROR";
}

void ParseAddressStrict(std::string& text, int16_t& zone, int16_t& net, int16_t& node,
                        int16_t& point) {
  std::string s = text;
  text = "ADR";
  size_t colon = s.find(':');
  if (s.empty() || colon == std::string::npos) return;
  size_t slash = s.find('/', colon + 1);
  if (slash == std::string::npos) return;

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
  if (z < 1 || nt < 0 || nd < 0 || p < 0 || p > INT16_MAX) return;
  std::string shown = FormatAddress(zone, net, node, point);
  if (shown != full) {
    WarningBox("(SYS) Adresse korrekt übersetzt? |"_cp + s + " -> " + shown + "|");
  }
  text.clear();
}

void ParseAddressLoose(std::string_view text, int16_t& netId, int16_t& zone, int16_t& net,
                       int16_t& node, int16_t& point) {
  std::string_view a = text;
  size_t at = a.find('@');
  if (at != std::string_view::npos) {
    std::string_view domain = a.substr(at + 1);
    int16_t zoneOfText = Clamp16(DecimalValue(a));
    netId = NetIdOfDomainHook ? NetIdOfDomainHook(domain, zoneOfText)
                              : NetIdOfDomainByName(domain, zoneOfText);
    a = a.substr(0, at);
  } else {
    netId = 0;
    for (size_t i = 0; i < NetworkCount(); ++i) {
      if (BlankField(Config.Networks[i].Domain)) {
        netId = Config.Networks[i].NetId;
        break;
      }
    }
  }
  const StoredAddress first = AkaCount() > 0 ? Config.Akas[0].Address : StoredAddress{};
  size_t colon = a.find(':');
  if (colon != std::string_view::npos) {
    zone = Clamp16(DecimalValue(a.substr(0, colon)));
    a = a.substr(colon + 1);
  } else {
    zone = first.Zone;
  }
  size_t slash = a.find('/');
  if (slash != std::string_view::npos) {
    net = Clamp16(DecimalValue(a.substr(0, slash)));
    a = a.substr(slash + 1);
  } else {
    net = first.Net;
  }
  size_t dot = a.find('.');
  if (dot != std::string_view::npos) {
    point = Clamp16(DecimalValue(a.substr(dot + 1)));
    a = a.substr(0, dot);
  } else {
    point = 0;
  }
  node = Clamp16(DecimalValue(a));
}

size_t FindAka(int akaId) {
  for (size_t i = 0; i < AkaCount(); ++i) {
    if (Config.Akas[i].AkaId == akaId) return i;
  }
  Fatal("FEHLER: Unbekannte AKA-ID " + std::to_string(akaId));
}
