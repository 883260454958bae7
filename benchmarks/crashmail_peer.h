// crashmail as the peer of Velko's export: the point 2:2410/208.7 as a
// crashmail system whose *.MSG netmail and echomail areas hold the same
// messages as the export fixture (export_fixture.h), all waiting to be packed
// for the boss 2:2410/208 by `crashmail SCAN`. Shared by the in-process and
// the real-program export benchmarks. Needs crashmail (tools/deps.sh
// installs it).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchmarks/export_fixture.h"

namespace crashmail_peer {

namespace fs = std::filesystem;

inline bool Installed() {
  return std::system("command -v crashmail >/dev/null 2>&1") == 0;
}

inline void Word(std::string& b, int v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
inline std::string Field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width - 1);
  f.resize(width, '\0');
  return f;
}

// A *.MSG message written at the point and not yet sent (attribute: local).
inline std::string MsgFile(const std::string& from, const std::string& to,
                           const std::string& subject, int destZone, int destNet, int destNode,
                           const std::string& text) {
  std::string b =
      Field(from, 36) + Field(to, 36) + Field(subject, 72) + Field("20 Dec 26  18:30:00", 20);
  Word(b, 0);         // times read
  Word(b, destNode);  // destination node
  Word(b, 208);       // origin node
  Word(b, 0);         // cost
  Word(b, 2410);      // origin net
  Word(b, destNet);   // destination net
  Word(b, destZone);  // destination zone
  Word(b, 2);         // origin zone
  Word(b, 0);         // destination point
  Word(b, 7);         // origin point
  Word(b, 0);         // reply to
  Word(b, 0x100);     // attribute: local
  Word(b, 0);         // next reply
  return b + text + '\0';
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The point as a crashmail system in dir (made anew): its netmail and
// echomail areas hold the same messages, all waiting to be packed for the
// boss. Rewritten before every run (crashmail marks what it packed as sent).
inline void Install(const std::string& dir, int echomail = export_fixture::kEchomail,
                    int netmail = export_fixture::kNetmail) {
  fs::remove_all(dir);
  for (const char* sub : {"inbound", "outbound", "temp", "netmail", "bad", "echo"})
    fs::create_directories(dir + "/" + sub);
  std::string prefs = "SYSOP \"Petra Sommer\"\nLOGFILE \"" + dir +
                      "/crashmail.log\"\nLOGLEVEL 3\nDUPEFILE \"" + dir +
                      "/crashmail.dupes\" 100\nDUPEMODE IGNORE\n";
  for (const char* key : {"INBOUND", "OUTBOUND", "TEMPDIR", "CREATEPKTDIR", "PACKETDIR"}) {
    std::string sub = std::string(key) == "INBOUND" ? "inbound"
                      : std::string(key) == "OUTBOUND" || std::string(key) == "PACKETDIR"
                          ? "outbound"
                          : "temp";
    prefs += std::string(key) + " \"" + dir + "/" + sub + "\"\n";
  }
  prefs += "STATSFILE \"" + dir +
           "/crashmail.stats\"\nMAXPKTSIZE 1000000\n"
           "AKA 2:2410/208.7\nDOMAIN \"FidoNet\"\n"
           "NODE 2:2410/208.0 \"\" \"GEHEIM\" PACKNETMAIL\n"
           "ROUTE \"*:*/*.*\" \"2:2410/208.0\" 2:2410/208.7\n"
           "NETMAIL \"NETMAIL\" 2:2410/208.7 MSG \"" +
           dir +
           "/netmail\"\n"
           "AREA \"BAD\" 2:2410/208.7 MSG \"" +
           dir +
           "/bad\"\n"
           "AREA \"BENCH.ECHO\" 2:2410/208.7 MSG \"" +
           dir + "/echo\"\nEXPORT 2:2410/208.0\n";
  WriteFile(dir + "/crashmail.prefs", prefs);
  const std::string tear = "\r--- Velko v0.07\r";
  // crashmail keeps 1.MSG as its high-water mark: messages start at 2.
  for (int k = 1; k <= netmail; ++k) {
    std::string text = "\x01INTL 2:240/" + std::to_string(k % 500 + 1) + " 2:2410/208\r\x01" +
                       "FMPT 7\r\x01MSGID: 2:2410/208.7 " + std::to_string(10000000 + k) + "\r" +
                       export_fixture::Body(k) + tear;
    WriteFile(dir + "/netmail/" + std::to_string(k + 1) + ".msg",
              MsgFile("Petra Sommer", "Hans Meier", "Netmail " + std::to_string(k), 2, 240,
                      k % 500 + 1, text));
  }
  for (int k = 1; k <= echomail; ++k) {
    std::string text = "\x01MSGID: 2:2410/208.7 " + std::to_string(20000000 + k) + "\r" +
                       export_fixture::Body(k) + tear + " * Origin: Benchmark (2:2410/208.7)\r";
    WriteFile(dir + "/echo/" + std::to_string(k + 1) + ".msg",
              MsgFile("Petra Sommer", "Alle", "Echomail " + std::to_string(k), 0, 0, 0, text));
  }
}

// The number in crashmail's "N messages exported" line.
inline int Exported(const std::string& dir) {
  std::ifstream in(dir + "/crashmail.log");
  std::string line;
  int exported = -1;
  while (std::getline(in, line)) {
    size_t at = line.find(" messages exported");
    if (at == std::string::npos) continue;
    size_t start = line.rfind(' ', at - 1);
    exported = std::stoi(line.substr(start + 1, at - start - 1));
  }
  return exported;
}

// The shell command that packs the waiting mail of the installation in dir.
inline std::string ScanCommand(const std::string& dir) {
  return "cd '" + dir + "' && crashmail SETTINGS '" + dir +
         "/crashmail.prefs' SCAN >/dev/null 2>&1";
}

}  // namespace crashmail_peer
