/*
 * Prepares a FidoNet point and turns sample messages into the form the packet writer takes.
 * SetUpPoint changes process-wide state: the working directory, the global Config and the clock.
 * The rest is plain data flow from Sources through ToPacket, which calls PacketText for the text.
 * An empty area name marks netmail throughout and decides which control lines are written.
 */
#include "interop/sources.h"

#include <cstdio>
#include <filesystem>

#include "config/config.h"
#include "interop/peer.h"
#include "kit/companion.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/text.h"

namespace {
const char kPoint[] = "2:240/5.7";
}  // namespace

void SetUpPoint(const std::string& point) {
  std::filesystem::create_directories(point);
  ChangeDir(point);
  Config.MessageBaseDir = point + "  ";
  Config.MailerType = 2;
  Config.LinkCount = 1;
  Config.Links.assign(1, LinkRecord{});
  LinkRecord& link = Config.Links[0];
  link.LinkId = kUplinkId;
  link.SystemName = FixedText("Boss", 32);
  link.Address = {1, 2, 240, 5, 0};
  link.MainAka = {1, 2, 240, 5, 7};
  link.SessionPassword = "GEHEIM  ";
  ClockSet(2026, 12, 21, 10, 30, 0);
}

std::string PacketText(const Source& s, int serial) {
  char id[9];
  // Eight hex digits and the zero fill id exactly: serial 26 becomes 0000001A.
  std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(serial));
  bool high = false;
  // Only the body is looked at, so the plain ASCII sample gets no CHRS line although its sender's
  // name has an umlaut.
  for (unsigned char c : s.body) high |= c >= 128;
  // The literal is split after \x01 because C is a hex digit and would be read as part of the
  // escape; FMPT below is split for the same reason.
  std::string kludges = std::string(high ? "\x01"
                                           "CHRS: IBMPC 2\r"
                                         : "") +
                        "\x01MSGID: " + kPoint + " " + id + "\r";
  std::string tear = "\r--- Velko v0.07\r";
  if (s.area.empty()) {
    // INTL carries both addresses without points, destination first; the points follow in FMPT and
    // TOPT. For 2:240/5.3 the lines are INTL 2:240/5 2:240/5, FMPT 7 and TOPT 3.
    std::string intl = "\x01INTL " + std::to_string(s.destZone) + ":" + std::to_string(s.destNet) +
                       "/" + std::to_string(s.destNode) + " 2:240/5\r";
    std::string topt = s.destPoint ? "\x01TOPT " + std::to_string(s.destPoint) + "\r" : "";
    return intl +
           "\x01"
           "FMPT 7\r" +
           topt + "\x01PID: Velko! v0.07\r" + kludges + s.body + tear + '\0';
  }
  return "AREA:" + s.area + "\r" + kludges + s.body + tear +
         " * Origin: Testpunkt in Köln (2:240/5.7)\r"_cp + "SEEN-BY: 240/5\r\x01PATH: 240/5\r" +
         '\0';
}

PacketMessage ToPacket(const Source& s, int serial) {
  PacketMessage m;
  m.netmail = s.area.empty();
  m.from = FixedText(s.from, 35);
  m.to = FixedText(s.to, 35);
  m.subject = FixedText(s.subject, 68);
  m.fromZone = 2, m.fromNet = 240, m.fromNode = 5, m.fromPoint = 7;
  m.destZone = static_cast<int16_t>(s.destZone), m.destNet = static_cast<int16_t>(s.destNet);
  m.destNode = static_cast<int16_t>(s.destNode), m.destPoint = static_cast<int16_t>(s.destPoint);
  m.text = PacketText(s, serial);
  return m;
}

// The echomail entries set the address to zeros in place of the defaults 2:240/5.
std::vector<Source> Sources() {
  return {
      {"VELKO.TEST", "Fritz Müller"_cp, "Alle", "Grüße aus Köln"_cp, 0, 0, 0, 0,
       "Hallo zusammen,\rdies ist die erste Nachricht.\r\rGruß Fritz"_cp},
      {"VELKO.TEST", "Fritz Müller"_cp, "Hans Meier", "Re: Termin", 0, 0, 0, 0,
       "Nur ASCII hier.\r> zitiert\r"},
      {"ANDERES.ECHO", "Fritz Müller"_cp, "Alle", "Zweites Brett", 0, 0, 0, 0,
       "Text im zweiten Brett.\r"},
      {"", "Fritz Müller"_cp, "Boss Sysop", "An den Boss", 2, 240, 5, 0,
       "Netmail an den Boss.\rÄrger? Nein."_cp},
      {"", "Fritz Müller"_cp, "Hans Meier", "In die weite Welt", 1, 105, 6, 0,
       "Netmail in eine andere Zone, über den Boss geroutet.\r"_cp},
      {"", "Fritz Müller"_cp, "Gerd Punkt", "An einen anderen Punkt", 2, 240, 5, 3,
       "Netmail an 2:240/5.3.\r"},
  };
}
