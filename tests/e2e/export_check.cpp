#include "e2e/export_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "config/config.h"
#include "export/packet.h"
#include "frame/program.h"
#include "kit/kit.h"
#include "platform/program_end.h"
#include "platform/text.h"

namespace fs = std::filesystem;

std::string ConfigPath(const std::string& dir) {
  for (const char* name : {"/config.vlk", "/CONFIG.VLK"})
    if (HostFileExists(dir + name)) return dir + name;
  return "";
}

// CONFIG.VLK of dir loaded in this process from a copy: whether it loaded, and
// the point's system name.
bool LoadCopy(const std::string& dir, std::string& systemName) {
  const std::string copy = MakeTempDir("e2e-kill-load");
  fs::copy_file(ConfigPath(dir), copy + "/config.vlk");
  const std::string back = fs::current_path().string();
  ChangeDir(copy);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  ProgramEnd end = EndOf([] { LoadConfig(); });
  systemName = std::string(TrimRight(Config.PointSystemName));
  ResetProcessState();
  ChangeDir(back);
  fs::remove_all(copy);
  return end.code == -1;
}

// Sets the point's system name in CONFIG.VLK with the program's own routines.
void SetSystemName(const std::string& dir, const std::string& name) {
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  LoadConfig();
  Config.PointSystemName = FixedText(name, 32);
  EXPECT_TRUE(SaveConfig());
  ResetProcessState();
  ChangeDir(back);
}

int PacketWord(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

// Whether the packet is whole: the packet writer's walk finds its messages
// ending in the terminator at the end of the file.
bool WholePacket(const std::string& b) {
  if (b.size() < kPacketHeaderSize + 2u) return false;
  return PacketMessagesEnd(b) == static_cast<int64_t>(b.size()) - 2 && b[b.size() - 1] == 0 &&
         b[b.size() - 2] == 0;
}

// The subjects of the whole messages of a packet, in order.
std::vector<std::string> PacketSubjects(const std::string& b) {
  std::vector<std::string> out;
  const size_t end = static_cast<size_t>(PacketMessagesEnd(b));
  size_t pos = kPacketHeaderSize;
  while (pos + kMessageHeaderSize <= end && PacketWord(b, pos) == 2) {
    size_t p = pos + kMessageHeaderSize;
    std::string fields[4];
    for (std::string& f : fields) {
      size_t z = b.find('\0', p);
      if (z == std::string::npos || z >= end) return out;
      f = b.substr(p, z - p);
      p = z + 1;
    }
    out.push_back(fields[2]);
    pos = p;
  }
  return out;
}

// The packets of the outbound (busy flags left out), by host path.
std::map<std::string, std::string> Packets(const KitInstallation& kit) {
  std::map<std::string, std::string> out;
  const std::string base = MailbaseHostDir(kit);
  if (!fs::is_directory(base)) return out;
  for (const auto& d : fs::directory_iterator(base)) {
    std::string name = d.path().filename().string();
    if (!d.is_directory() || (name.rfind("outgoing", 0) != 0 && name.rfind("OUTGOING", 0) != 0))
      continue;
    for (const auto& e : fs::recursive_directory_iterator(d.path()))
      if (e.is_regular_file() && e.path().extension() != ".bsy")
        out[e.path().string()] = ReadHostFile(e.path().string());
  }
  return out;
}

std::map<std::string, int> Counts(const std::map<std::string, std::string>& packets) {
  std::map<std::string, int> n;
  for (const auto& [path, bytes] : packets)
    for (const std::string& s : PacketSubjects(bytes)) ++n[s];
  return n;
}

bool HaveCrashmail() {
  return std::system("command -v crashmail >/dev/null 2>&1") == 0;
}

std::string InstallCrashmailBoss(const std::string& name, const std::vector<std::string>& tags) {
  std::string boss = MakeTempDir(name);
  for (const char* sub : {"inbound", "outbound", "temp", "netmail", "bad"})
    fs::create_directories(boss + "/" + sub);
  std::string areas;
  for (const std::string& tag : tags) {
    fs::create_directories(boss + "/area_" + tag);
    areas += "AREA \"" + tag + "\" 2:2410/208.0 MSG \"" + boss + "/area_" + tag +
             "\"\nEXPORT 2:2410/208.7\n";
  }
  fs::path here = fs::path(__FILE__).parent_path();
  std::string prefs =
      ReadHostFile((here / ".." / ".." / "tools/interop/crashmail.prefs.in").string());
  auto fill = [&](const std::string& key, const std::string& value) {
    for (size_t at = prefs.find(key); at != std::string::npos;
         at = prefs.find(key, at + value.size()))
      prefs.replace(at, key.size(), value);
  };
  fill("@DIR@", boss);
  fill("@AKA@", "2:2410/208.0");
  fill("@NODES@", "NODE 2:2410/208.7 \"\" \"LINDE\"");
  fill("@AREAS@", areas);
  WriteHostFile(boss + "/crashmail.prefs", prefs);
  return boss;
}

void ChooseExport(const TmuxSession& s) {
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  ASSERT_TRUE(WaitFor(s, "Pollen, importieren, exportieren", &screen)) << screen;
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "Geschriebene Nachrichten zum Versenden vorbereiten", &screen)) << screen;
  SendKeys(s, "Enter");
}

KitArea WaitingEchoArea(const std::string& tag, int count) {
  KitArea a;
  a.kind = KitAreaKind::Echomail;
  a.description = tag;
  a.name = tag;
  a.origin = "Sommers Punkt in Koeln";
  a.pZone = 2, a.pNet = 2410, a.pNode = 208, a.pPoint = 7;
  a.toExport = true;
  for (int i = 1; i <= count; ++i) {
    KitMessage m;
    m.from = "Petra Sommer";
    m.to = "Alle";
    char number[16];
    std::snprintf(number, sizeof number, "%04d", i);
    m.subject = tag + " " + number;
    for (int line = 0; line < 12; ++line)
      m.body += "Zeile " + std::to_string(line) + " der Nachricht " + m.subject +
                ", damit das Paket etwas zu tragen hat.\r";
    m.waiting = true;
    a.messages.push_back(m);
  }
  return a;
}
