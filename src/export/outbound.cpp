// Outbound names of packets for the mailer conventions that MailerType selects.
#include "export/outbound.h"

#include "config/config.h"
#include "fido/address.h"
#include "fido/digits.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"

namespace {

// Largest numbers that the digits of a name can hold without cutting: two
// base-31 digits (zone) and three (net, node), four hexadecimal digits (net,
// node) and three for a zone directory; eight hexadecimal digits hold every
// point.
constexpr int kBase31Two = 31 * 31 - 1;         // 960
constexpr int kBase31Three = 31 * 31 * 31 - 1;  // 29790
constexpr int kHexFour = 0xFFFF;
constexpr int kZoneLimit = 0xFFF;  // 4095

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The point in eight hexadecimal digits.
std::string Hex8(unsigned n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, n >>= 4) text[static_cast<size_t>(i)] = kDigits[n & 0xF];
  return text;
}

OutboundResult CheckNumbers(int zone, int net, int node, int point) {
  if (zone < 0 || net < 0 || node < 0 || point < 0) return kOutboundNegative;
  if (zone < 1 || zone > kZoneLimit) return kOutboundZoneRange;
  if (Config.MailerType == 1) {
    if (zone > kBase31Two || net > kBase31Three || node > kBase31Three) return kOutboundTooLarge;
  } else {
    if (net > kHexFour || node > kHexFour) return kOutboundTooLarge;
  }
  return kOutboundOk;
}

}  // namespace

OutboundResult MakeOutboundName(int zone, int net, int node, int point, std::string& name) {
  name.clear();
  int mailer = Config.MailerType;
  if (mailer < 1 || mailer > 4)
    Fatal("Fehler: Unbekannte MailerID (" + NumberText(mailer) + ") in 'OutboundName'.");
  if (OutboundResult result = CheckNumbers(zone, net, node, point); result != kOutboundOk)
    return result;

  std::string base = std::string(TrimRight(Config.MessageBaseDir)) + "\\MAILBASE\\OUTGOING";
  if (mailer == 1) {
    name = base + "\\" + Base31(zone, 2) + Base31(net, 3) + Base31(node, 3);
    return kOutboundOk;
  }
  std::string file = LowerAscii(Hex4(net) + Hex4(node));
  // The zone of the first link needs no zone directory; without a link every
  // zone counts as that zone.
  bool haveLink = Config.LinkCount > 0 && !Config.Links.empty();
  int homeZone = haveLink ? Config.Links[0].Address.Zone : zone;
  if (zone != homeZone) base += "." + LowerAscii(Hex4(zone).substr(1));
  if (point != 0) {
    base += "\\" + file + ".pnt";
    file = LowerAscii(Hex8(static_cast<unsigned>(point)));
  }
  name = base + "\\" + file;
  return kOutboundOk;
}

std::string OutboundRefusalLine(OutboundResult result, int zone, int net, int node, int point) {
  std::string reason;
  switch (result) {
    case kOutboundNegative:
      reason = "negative Zahl";
      break;
    case kOutboundZoneRange:
      reason = "Zone nicht von 1 bis 4095";
      break;
    case kOutboundTooLarge:
      reason = "Zahl zu groß für den Dateinamen"_cp;
      break;
    case kOutboundOk:
      break;
  }
  return "FEHLER: Adresse "_cp + FormatAddress(zone, net, node, point) +
         " hat keinen Outbound-Namen (" + reason + ").";
}

std::string OutboundName(int zone, int net, int node, int point) {
  std::string name;
  OutboundResult result = MakeOutboundName(zone, net, node, point, name);
  if (result != kOutboundOk) Fatal(OutboundRefusalLine(result, zone, net, node, point));
  return name;
}
