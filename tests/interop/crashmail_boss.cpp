/*
 * Builds a crashmail installation on disk, runs the tosser on one packet at a time and compares
 * the log and the message areas with what was sent. Install first, then toss, then check: the
 * checks read only what the last toss left in boss.dir. Areas pile up over several tosses until
 * the next install, while the log starts afresh with each one.
 */
#include "interop/crashmail_boss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kit/companion.h"

namespace fs = std::filesystem;

void InstallCrashmailBoss(const CrashmailBoss& boss, const std::vector<std::string>& tags) {
  fs::remove_all(boss.dir);
  for (const char* sub : {"inbound", "outbound", "temp", "netmail", "bad"})
    fs::create_directories(boss.dir + "/" + sub);
  std::string areas;
  // Each tag becomes a directory and a two-line entry: VELKO.TEST is kept in area_VELKO.TEST and
  // exported to 2:240/5.7.
  for (const std::string& tag : tags) {
    std::string path = boss.dir + "/area_" + tag;
    fs::create_directories(path);
    areas += "AREA \"" + tag + "\" " + boss.aka + " MSG \"" + path + "\"\nEXPORT 2:240/5.7\n";
  }
  WriteHostFile(
      boss.dir + "/crashmail.prefs",
      FillTemplate(
          "crashmail.prefs.in",
          {{"DIR", boss.dir},
           {"AKA", boss.aka},
           {"NODES", (boss.knowsPoint ? "NODE 2:240/5.7 \"\" \"GEHEIM\"\n" : "") + boss.otherNodes},
           {"AREAS", areas}}));
}

int TossPacket(const CrashmailBoss& boss, const std::string& packetPath,
               const std::string& inboundName) {
  // Each toss gets a log of its own, so that a check sees only this toss.
  fs::remove(boss.dir + "/crashmail.log");
  // Tossing a copy leaves the caller's packet in place, so it can still be read or sent
  // afterwards.
  fs::copy_file(packetPath, boss.dir + "/inbound/" + inboundName,
                fs::copy_options::overwrite_existing);
  return RunTool({boss.tool, "SETTINGS", boss.dir + "/crashmail.prefs", "TOSS"}, boss.dir,
                 boss.dir + "/crashmail.out", 30);
}

std::string CrashmailLog(const CrashmailBoss& boss) {
  std::string path = boss.dir + "/crashmail.log";
  return HostFileExists(path) ? ReadHostFile(path) : "";
}

std::vector<StoredMsg> BossArea(const CrashmailBoss& boss, const std::string& tag) {
  if (tag.empty()) return ReadMsgArea(boss.dir + "/netmail");
  if (tag == "BAD") return ReadMsgArea(boss.dir + "/bad");
  return ReadMsgArea(boss.dir + "/area_" + tag);
}

void ExpectCleanToss(const CrashmailBoss& boss) {
  std::string log = CrashmailLog(boss);
  for (const char* complaint :
       {"Wrong password", "not to me", "Unknown area", "too short", "is short", "unexpected EOF",
        "Unknown message type", "Renaming", "Unknown node", "Bounced"}) {
    EXPECT_EQ(log.find(complaint), std::string::npos)
        << "crashmail complained (" << complaint << "):\n"
        << log;
  }
  // Matched to the very spacing, with both counts at zero; a log without this summary line fails
  // too.
  EXPECT_NE(log.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos)
      << log;
  EXPECT_TRUE(FilesEndingWith(boss.dir + "/inbound", ".bad").empty()) << log;
  EXPECT_TRUE(FilesEndingWith(boss.dir + "/inbound", ".pkt").empty()) << log;
  EXPECT_TRUE(BossArea(boss, "BAD").empty()) << log;
}

namespace {

// The lines of a packet text that a tosser keeps in the stored message:
// everything but the AREA line, without the final zero byte.
std::vector<std::string> KeptLines(const std::string& packetText) {
  std::string text = packetText;
  if (!text.empty() && text.back() == '\0') text.pop_back();
  std::vector<std::string> lines = TextLines(text);
  if (!lines.empty() && lines[0].rfind("AREA:", 0) == 0) lines.erase(lines.begin());
  return lines;
}

}  // namespace

void ExpectStored(const CrashmailBoss& boss, const std::vector<Source>& sources,
                  const std::vector<std::string>& texts) {
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_EQ(sources.size(), texts.size());
  std::string log = CrashmailLog(boss);
  // Netmail is counted even when no source belongs there, so a stray netmail shows up in the
  // total. Each area is listed once, or its messages would count twice.
  std::vector<std::string> tags{""};
  for (const Source& s : sources)
    if (std::find(tags.begin(), tags.end(), s.area) == tags.end()) tags.push_back(s.area);
  size_t stored = 0;
  for (const std::string& tag : tags) stored += BossArea(boss, tag).size();
  EXPECT_EQ(stored, sources.size()) << log;
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    SCOPED_TRACE(s.area + " / " + s.subject);
    std::vector<StoredMsg> area = BossArea(boss, s.area);
    // Subject and both names identify a message, so two sources in one area must differ in at
    // least one of them; otherwise the count below finds two and fails.
    auto found = std::find_if(area.begin(), area.end(), [&](const StoredMsg& m) {
      return m.subject == s.subject && m.to == s.to && m.from == s.from;
    });
    // Must end the function here, since found is dereferenced below.
    ASSERT_NE(found, area.end()) << "not stored in its area\n" << log;
    EXPECT_EQ(std::count_if(area.begin(), area.end(),
                            [&](const StoredMsg& m) {
                              return m.subject == s.subject && m.to == s.to && m.from == s.from;
                            }),
              1);
    std::vector<std::string> lines = TextLines(found->text);
    // Only looks for missing lines: the stored text may hold more, and neither order nor repeats
    // are compared.
    for (const std::string& line : KeptLines(texts[i])) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << "line missing in the tossed message: " << line << "\nstored text:\n"
          << found->text;
    }
    // Addresses are compared for netmail alone. The origin is fixed at 2:240/5.7, so netmail
    // sources must come from that point, while the destination is taken from each source.
    if (s.area.empty()) {
      EXPECT_EQ(found->origZone, 2);
      EXPECT_EQ(found->origNet, 240);
      EXPECT_EQ(found->origNode, 5);
      EXPECT_EQ(found->origPoint, 7);
      EXPECT_EQ(found->destZone, s.destZone);
      EXPECT_EQ(found->destNet, s.destNet);
      EXPECT_EQ(found->destNode, s.destNode);
      EXPECT_EQ(found->destPoint, s.destPoint);
    }
  }
}
