/*
 * Gives end-to-end tests the means to read and change a point's configuration, look into its
 * outbound packets and let a real crashmail judge them. Outbound files are read into a map of path
 * to bytes, the bytes are walked message by message, and the subject serves as the identity by
 * which messages are counted. Tossing writes such bytes into a temporary boss and returns a
 * report, which is then compared with the expected subjects. The configuration helpers work
 * through the current directory and process-wide state, so they switch directory, reset before and
 * after use, and switch back.
 */
#include "e2e/export_check.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "config/companion.h"
#include "config/config.h"
#include "export/packet.h"
#include "frame/program.h"
#include "kit/kit.h"
#include "platform/program_end.h"
#include "platform/text.h"

namespace fs = std::filesystem;

// The lower-case name wins where both exist; an empty string means neither was found.
std::string ConfigPath(const std::string& dir) {
  for (const char* name : {"/config.vlk", "/CONFIG.VLK"})
    if (HostFileExists(dir + name)) return dir + name;
  return "";
}

// CONFIG.VLK of dir loaded in this process from a copy: whether it loaded, and
// the point's system name.
bool LoadCopy(const std::string& dir, std::string& systemName) {
  // Loading happens in a copy, so whatever the program does in its directory leaves the point
  // under test untouched.
  const std::string copy = MakeTempDir("e2e-kill-load");
  fs::copy_file(ConfigPath(dir), copy + "/config.vlk");
  const std::string back = fs::current_path().string();
  ChangeDir(copy);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  // EndOf turns an end of the program during the load into a value the test can look at; a code of
  // -1 is taken below as a load that returned normally.
  ProgramEnd end = EndOf([] { LoadConfig(); });
  systemName = std::string(TrimRight(Config.PointSystemName));
  ResetProcessState();
  // The directory is left before it is removed, since it is the process's current one until here.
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
  // A failed save is reported with EXPECT, not ASSERT, so the reset and the return to the caller's
  // directory below still run.
  EXPECT_TRUE(SaveConfig());
  ResetProcessState();
  ChangeDir(back);
}

// Takes the same steps as SetSystemName; the value has to fit 16 signed bits, as the cast would
// change a larger one.
void SetMailerType(const std::string& dir, int mailerType) {
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  LoadConfig();
  Config.MailerType = static_cast<int16_t>(mailerType);
  EXPECT_TRUE(SaveConfig());
  ResetProcessState();
  ChangeDir(back);
}

// Reads a 16-bit word with the low byte first: the bytes 02 00 give 2, 00 02 give 512. The caller
// makes sure that at + 1 is still inside b.
int PacketWord(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

// Whether the packet is whole: the packet writer's walk finds its messages
// ending in the terminator at the end of the file.
bool WholePacket(const std::string& b) {
  // Room for the header and the two terminator bytes is checked first, so the subtractions and
  // indexes below stay inside the string.
  if (b.size() < kPacketHeaderSize + 2u) return false;
  // In a file of 100 bytes the walk must stop at 98 and bytes 98 and 99 must be zero. A message
  // cut short or bytes after the terminator make the positions differ.
  return PacketMessagesEnd(b) == static_cast<int64_t>(b.size()) - 2 && b[b.size() - 1] == 0 &&
         b[b.size() - 2] == 0;
}

namespace {

// The whole messages of a packet with their four zero-ended fields (to,
// from, subject, text), each with where it begins and ends.
struct PackedSpan {
  size_t begin = 0, end = 0;
  std::string subject;
};

// Steps through the packet from the end of its header. A message starts with the word 2, so the
// zero terminator stops the loop, as does any other value.
std::vector<PackedSpan> WalkWhole(const std::string& b) {
  std::vector<PackedSpan> out;
  if (b.size() < kPacketHeaderSize + 2u) return out;
  const size_t end = static_cast<size_t>(PacketMessagesEnd(b));
  size_t pos = kPacketHeaderSize;
  while (pos + kMessageHeaderSize <= end && PacketWord(b, pos) == 2) {
    size_t p = pos + kMessageHeaderSize;
    std::string fields[4];
    for (std::string& f : fields) {
      size_t z = b.find('\0', p);
      // A field whose zero byte is absent or lies at or past the end belongs to an incomplete
      // message; the whole ones before it are still returned.
      if (z == std::string::npos || z >= end) return out;
      f = b.substr(p, z - p);
      p = z + 1;
    }
    // After the four fields p is one past the zero byte of the text, which makes it both the end
    // of this message and the start of the next.
    out.push_back({pos, p, fields[2]});
    pos = p;
  }
  return out;
}

}  // namespace

// The subjects of the whole messages of a packet, in order.
std::vector<std::string> PacketSubjects(const std::string& b) {
  std::vector<std::string> out;
  for (const PackedSpan& m : WalkWhole(b)) out.push_back(m.subject);
  return out;
}

std::vector<std::pair<size_t, size_t>> PacketMessageSpans(const std::string& b) {
  std::vector<std::pair<size_t, size_t>> out;
  for (const PackedSpan& m : WalkWhole(b)) out.emplace_back(m.begin, m.end);
  return out;
}

// The packets of the outbound (busy flags left out), by host path.
std::map<std::string, std::string> Packets(const KitInstallation& kit) {
  std::map<std::string, std::string> out = OutboundFiles(kit);
  std::erase_if(out, [](const auto& file) { return fs::path(file.first).extension() == ".bsy"; });
  return out;
}

std::map<std::string, std::string> OutboundFiles(const KitInstallation& kit) {
  std::map<std::string, std::string> out;
  const std::string base = MailbaseHostDir(kit);
  // A point without a mailbase directory yields an empty map, not an exception from the iterator.
  if (!fs::is_directory(base)) return out;
  for (const auto& d : fs::directory_iterator(base)) {
    std::string name = d.path().filename().string();
    // The prefix test also takes directories with a suffix after the name. It knows the all-lower
    // and all-upper spelling; a mixed one is passed over.
    if (!d.is_directory() || (name.rfind("outgoing", 0) != 0 && name.rfind("OUTGOING", 0) != 0))
      continue;
    for (const auto& e : fs::recursive_directory_iterator(d.path()))
      if (e.is_regular_file()) out[e.path().string()] = ReadHostFile(e.path().string());
  }
  return out;
}

bool IsPacketName(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // The extension is compared in lower case, so .OUT counts too. The cast to unsigned char is
  // needed because tolower is undefined for negative values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".out" || ext == ".cut" || ext == ".qxt";
}

std::map<std::string, std::string> MailerPackets(const KitInstallation& kit) {
  std::map<std::string, std::string> out;
  for (auto& [path, bytes] : OutboundFiles(kit))
    if (IsPacketName(path)) out[path] = bytes;
  return out;
}

// Only the last extension is replaced, so x.out and x.cut share the flag x.bsy.
std::string FlagOf(const std::string& packetPath) {
  return fs::path(packetPath).replace_extension(".bsy").string();
}

// Adds up over all packets: a subject counted 2 was packed twice, be it in one packet or in two.
std::map<std::string, int> Counts(const std::map<std::string, std::string>& packets) {
  std::map<std::string, int> n;
  for (const auto& [path, bytes] : packets)
    for (const std::string& s : PacketSubjects(bytes)) ++n[s];
  return n;
}

bool HaveCrashmail() {
  return std::system("command -v crashmail >/dev/null 2>&1") == 0;
}

// Returns the directory, which the caller has to remove. The template is found relative to this
// source file, so the source tree must be present when the test runs.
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
  // The search goes on behind the inserted value, so a value that contained its own key could not
  // loop forever.
  auto fill = [&](const std::string& key, const std::string& value) {
    for (size_t at = prefs.find(key); at != std::string::npos;
         at = prefs.find(key, at + value.size()))
      prefs.replace(at, key.size(), value);
  };
  fill("@DIR@", boss);
  fill("@AKA@", "2:2410/208.0");
  fill("@NODES@", "NODE 2:2410/208.7 \"\" \"LINDE\"");
  fill("@AREAS@", areas);
  // Dupe checking on, over more messages than any test packs: a message that
  // arrives twice goes to BAD instead of into its area again.
  auto set = [&](const std::string& key, const std::string& line) {
    // The newline before and the blank after the key make it match a whole keyword at the start of
    // a line, not a part of another word.
    size_t at = prefs.find("\n" + key + " ");
    if (at == std::string::npos) {
      prefs += line + "\n";
      return;
    }
    size_t end = prefs.find('\n', at + 1);
    // Replaces the text between the two newlines and keeps both: with them at 10 and 30, the 19
    // characters from 11 on are exchanged.
    prefs.replace(at + 1, (end == std::string::npos ? prefs.size() : end) - at - 1, line);
  };
  set("DUPEFILE", "DUPEFILE \"" + boss + "/crashmail.dupes\" 200000");
  set("DUPEMODE", "DUPEMODE BAD");
  WriteHostFile(boss + "/crashmail.prefs", prefs);
  return boss;
}

namespace {

// The subjects of the messages of a *.MSG directory (offset 72, 72 bytes).
std::vector<std::string> StoredSubjects(const std::string& dir) {
  std::vector<std::string> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (ext != ".msg" && ext != ".MSG") continue;
    std::string b = ReadHostFile(e.path().string());
    if (b.size() < 190) {
      // A file too short to read still gets an entry, so it counts in the BAD area and shows up as
      // an unexpected subject in an echo area.
      out.push_back("<short " + e.path().filename().string() + ">");
      continue;
    }
    std::string subject = b.substr(72, 72);
    out.push_back(subject.substr(0, subject.find('\0')));
  }
  return out;
}

// The number behind label in the log's summary line ("Duplicate messages:   1").
int LogCount(const std::string& log, const std::string& label) {
  // The last occurrence is used, as the summary follows the other entries. A missing label gives
  // -1, which cannot pass for the expected 0.
  size_t at = log.rfind(label);
  if (at == std::string::npos) return -1;
  return std::atoi(log.c_str() + at + label.size());
}

}  // namespace

TossReport TossAtBoss(const std::vector<std::string>& packets,
                      const std::vector<std::string>& tags) {
  TossReport r;
  const std::string boss = InstallCrashmailBoss("e2e-toss-boss", tags);
  for (size_t i = 0; i < packets.size(); ++i) {
    char name[32];
    // Numbering from 1 gives every packet its own name, the first being 00000001.pkt.
    std::snprintf(name, sizeof name, "/inbound/%08zx.pkt", i + 1);
    WriteHostFile(boss + name, packets[i]);
  }
  const std::string cmd = "cd " + ShellQuote(boss) + " && timeout 120 crashmail SETTINGS " +
                          ShellQuote(boss + "/crashmail.prefs") + " TOSS >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  // A shell ended by a signal has no exit code and is reported as -1. A crashmail stopped by
  // timeout gives a code other than 0, so neither passes as success.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.log = HostFileExists(boss + "/crashmail.log") ? ReadHostFile(boss + "/crashmail.log") : "";
  // Lines marked "!" are crashmail's complaints; a dupe is counted apart.
  size_t at = 0;
  while (at < r.log.size()) {
    size_t end = r.log.find('\n', at);
    if (end == std::string::npos) end = r.log.size();
    std::string line = r.log.substr(at, end - at);
    at = end + 1;
    if (line.rfind("!", 0) == 0 && line.find("Duplicate message") == std::string::npos)
      r.complaints.push_back(line);
  }
  // These phrases are sought in the whole log whatever the mark of their line, so one problem may
  // be listed twice.
  for (const char* complaint : {"Wrong password", "not to me", "Unknown area", "too short",
                                "is short", "unexpected EOF", "Renaming", "Bounced"})
    if (r.log.find(complaint) != std::string::npos) r.complaints.push_back(complaint);
  r.duplicates = LogCount(r.log, "Duplicate messages:");
  r.bad = static_cast<int>(StoredSubjects(boss + "/bad").size());
  for (const std::string& tag : tags)
    for (const std::string& s : StoredSubjects(boss + "/area_" + tag)) ++r.stored[s];
  // A packet still lying here was not taken by the toss. This has to be checked before the boss is
  // removed.
  if (!fs::is_empty(boss + "/inbound")) r.complaints.push_back("packets left in the inbound");
  fs::remove_all(boss);
  return r;
}

// The subjects must differ from each other, because each is struck from the copy once seen and a
// repeat would count as missing. With A stored twice, C once, and A and B expected, A is reported
// as twice, B as missing and C as written by nobody. The messages that call front() and begin()
// are evaluated only on failure, when there is an element to show.
void ExpectDeliveredOnce(const TossReport& report, const std::vector<std::string>& subjects) {
  EXPECT_EQ(report.exitCode, 0) << report.log;
  EXPECT_TRUE(report.complaints.empty()) << report.complaints.front() << "\n" << report.log;
  EXPECT_EQ(report.duplicates, 0) << "crashmail's dupe check caught messages that came twice";
  EXPECT_EQ(report.bad, 0) << "messages in the boss's BAD area";
  std::map<std::string, int> left = report.stored;
  int missing = 0, twice = 0;
  std::string firstMissing, firstTwice;
  for (const std::string& s : subjects) {
    auto it = left.find(s);
    const int n = it == left.end() ? 0 : it->second;
    if (n == 0 && missing++ == 0) firstMissing = s;
    if (n > 1 && twice++ == 0) firstTwice = s;
    if (it != left.end()) left.erase(it);
  }
  EXPECT_EQ(missing, 0) << "messages the boss never got, the first " << firstMissing;
  EXPECT_EQ(twice, 0) << "messages the boss stored more than once, the first " << firstTwice;
  EXPECT_TRUE(left.empty()) << left.size() << " stored messages nobody wrote, the first "
                            << left.begin()->first;
}

// Each key waits for the screen it acts on. A failed ASSERT leaves only this function, so the
// caller goes on unless it checks for failures itself.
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

std::string CloseExportSummary(const TmuxSession& s, double timeoutSeconds) {
  std::string summary;
  // Title and key prompt must both be there: the prompt shows that the export is done and a key
  // will close the window.
  const bool shown = WaitScreen(
      s,
      [](const std::string& sc) {
        return sc.find("E X P O R T") != std::string::npos &&
               sc.find("Weiter mit beliebiger Taste") != std::string::npos;
      },
      &summary, timeoutSeconds);
  EXPECT_TRUE(shown) << summary;
  if (!shown) return "";
  SendKeys(s, "Enter");
  std::string menu;
  // Waiting for the menu lets the caller send its next keys at once, without the closing window
  // swallowing them.
  EXPECT_TRUE(WaitScreen(
      s,
      [](const std::string& sc) {
        return sc.find("E X P O R T") == std::string::npos &&
               sc.find("Geschriebene Nachrichten zum Versenden") != std::string::npos;
      },
      &menu))
      << menu;
  return summary;
}

KitArea WaitingEchoArea(const std::string& tag, int count, bool ownMsgId) {
  // The MSGID serials of the area: a hash of its tag and the message number,
  // so that two areas never share one.
  uint32_t tagHash = 2166136261u;
  for (char c : tag) tagHash = (tagHash ^ static_cast<uint8_t>(c)) * 16777619u;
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
    if (ownMsgId) {
      char serial[16];
      // The low half of the hash moves up and the number fills the lower digits: a hash ending in
      // abcd and message 3 give abcd0003.
      std::snprintf(serial, sizeof serial, "%08x",
                    static_cast<unsigned>((tagHash << 16) ^ static_cast<uint32_t>(i)));
      // The line starts with the control byte 1 and ends with a carriage return, as control lines
      // in Fido message texts do. It goes in before the visible text.
      m.body += "\x01MSGID: 2:2410/208.7 " + std::string(serial) + "\r";
    }
    for (int line = 0; line < 12; ++line)
      m.body += "Zeile " + std::to_string(line) + " der Nachricht " + m.subject +
                ", damit das Paket etwas zu tragen hat.\r";
    m.waiting = true;
    a.messages.push_back(m);
  }
  return a;
}
