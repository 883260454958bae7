// The export benchmarks' shared fixture: 50,000 waiting echomails of about
// 1.3 KB and 1,000 netmails (other counts on request) of the point
// 2:2410/208.7 with one link, its boss. The in-process benchmarks configure
// it headless (MailerType 2); the ones that run the real program configure it
// with velko /NewConfig.
#pragma once

#include <string>

#include "config/config.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "kit/point.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"
#include "storage/areabase.h"

namespace export_fixture {

inline constexpr int kEchomail = 50000;
inline constexpr int kNetmail = 1000;

// A text of about 1.3 KB in lines of some 70 characters, a little different
// for every message.
inline std::string Body(int k) {
  std::string body;
  int line = 0;
  while (body.size() < 1300) {
    body += "Zeile " + std::to_string(++line) + " der Nachricht " + std::to_string(k) +
            ": ein wenig Text, damit die Zeile ihre Laenge hat.\r";
  }
  return body;
}

// Writes the installation into dir: area 1 holds `netmail` waiting netmails,
// area 3 (BENCH.ECHO) `echomail` waiting echomails.
inline void Write(const std::string& dir, int echomail = kEchomail, int netmail = kNetmail) {
  KitInstallation kit;
  kit.homeDir = dir;
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  kit.areas = DefaultAreas();
  kit.areas[0].toExport = true;
  for (int k = 1; k <= netmail; ++k) {
    KitMessage m;
    m.from = "Petra Sommer";
    m.to = "Hans Meier";
    m.subject = "Netmail " + std::to_string(k);
    m.fromZone = 2, m.fromNet = 2410, m.fromNode = 208, m.fromPoint = 7;
    m.destZone = 2, m.destNet = 240, m.destNode = k % 500 + 1;
    m.body = Body(k);
    m.waiting = true;
    kit.areas[0].messages.push_back(std::move(m));
  }
  KitArea echo;
  echo.kind = KitAreaKind::Echomail;
  echo.description = "Bench";
  echo.name = "BENCH.ECHO";
  echo.origin = "Benchmark";
  echo.pZone = 2, echo.pNet = 2410, echo.pNode = 208, echo.pPoint = 7;
  echo.toExport = true;
  for (int k = 1; k <= echomail; ++k) {
    KitMessage m;
    m.from = "Petra Sommer";
    m.to = "Alle";
    m.subject = "Echomail " + std::to_string(k);
    m.body = Body(k);
    m.waiting = true;
    echo.messages.push_back(std::move(m));
  }
  kit.areas.push_back(std::move(echo));
  WriteInstallation(kit);
}

// The same in a fresh directory of that name.
inline std::string Install(const char* name, int echomail = kEchomail, int netmail = kNetmail) {
  const std::string dir = MakeTempDir(name);
  Write(dir, echomail, netmail);
  return dir;
}

// The full-size installation, written once per process under the given name.
inline std::string InstallOnce(const char* name) {
  static std::string dir;
  if (dir.empty()) dir = Install(name);
  return dir;
}

inline void Configure(const std::string& dir) {
  ConfigureKitPoint(dir, KitPoint{});
  ClockSet(2026, 12, 20, 18, 30, 0);
}

}  // namespace export_fixture
