// The real program on the demo point against a real tosser: "Exportieren"
// driven in a terminal writes the uplink's packet (the companion's mailer
// naming, the password from the boss-node key), crashmail at a throw-away
// boss installation tosses every message of it into its area without a
// complaint, and a second export adds nothing there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/export_check.h"
#include "e2e/tmux.h"
#include "kit/companion.h"

namespace fs = std::filesystem;

namespace {

// Common form for messages read from a packet and from the boss's directories, so the test can
// compare them field by field. MsgArea fills it by position, so the order of the fields matters.
struct Msg {
  std::string area;  // echo tag; "" for netmail
  std::string to, from, subject, text;
};

// A carriage return ends a line and line feeds are dropped: "a\r\nb" gives "a" and "b". Empty
// lines are kept, and a last line without a carriage return counts too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The blank-separated words of a text.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The added blank flushes the last word; without it "a b" would give only "a".
  for (char c : text + " ") {
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The whole messages of a packet, with the area of their AREA line.
std::vector<Msg> PacketMessages(const std::string& b) {
  std::vector<Msg> out;
  size_t pos = 58;
  // The walk ends at the packet's closing zero word or when fewer than 34 bytes, a message's fixed
  // header, remain.
  while (pos + 34 <= b.size() && PacketWord(b, pos) == 2) {
    Msg m;
    size_t p = pos + 34;
    // The four strings follow the fixed header in just this order, each ended by a NUL.
    for (std::string* f : {&m.to, &m.from, &m.subject, &m.text}) {
      size_t z = b.find('\0', p);
      // A message cut off before one of its NULs is dropped; the whole ones before it are still
      // returned.
      if (z == std::string::npos) return out;
      *f = b.substr(p, z - p);
      p = z + 1;
    }
    // For "AREA:INTL.CHAT\r" the carriage return is at 14, and 14 - 5 = 9 characters give the tag.
    // Without an AREA line the area stays "", meaning netmail.
    if (m.text.rfind("AREA:", 0) == 0) m.area = m.text.substr(5, m.text.find('\r') - 5);
    out.push_back(m);
    pos = p;
  }
  return out;
}

// The messages of a *.MSG directory.
std::vector<Msg> MsgArea(const std::string& dir, const std::string& area) {
  std::vector<Msg> out;
  // A missing directory counts as an area without messages; the iterator below would throw on it.
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".msg") continue;
    std::string b = ReadHostFile(e.path().string());
    // Shorter files lack the full 190-byte header; the size subtraction for the text would wrap
    // around on them.
    if (b.size() < 190) continue;
    // Reads a fixed-width field up to its first NUL, or in full width when it has none.
    auto z = [&](size_t at, size_t width) {
      std::string s = b.substr(at, width);
      return s.substr(0, s.find('\0'));
    };
    // The file stores the sender at 0 and the recipient at 36, while Msg takes the recipient
    // first.
    out.push_back({area, z(36, 36), z(0, 36), z(72, 72), z(190, b.size() - 190)});
  }
  return out;
}

// The demo point's echo tags.
const std::vector<std::string> kTags{"PUNKT.KOELN", "C.PROG.GER", "INTL.CHAT", "FLOHMARKT.KOELN"};

int Toss(const std::string& boss, const std::string& packet, const std::string& name) {
  // With the old log gone, Log() afterwards shows this run only.
  fs::remove(boss + "/crashmail.log");
  fs::copy_file(packet, boss + "/inbound/" + name, fs::copy_options::overwrite_existing);
  std::string cmd = "cd " + ShellQuote(boss) + " && timeout 30 crashmail SETTINGS " +
                    ShellQuote(boss + "/crashmail.prefs") + " TOSS >/dev/null 2>&1";
  // This is the raw wait status: 0 only when the command exited with 0, so a run stopped by the
  // timeout is not 0.
  return std::system(cmd.c_str());
}

std::string Log(const std::string& boss) {
  return HostFileExists(boss + "/crashmail.log") ? ReadHostFile(boss + "/crashmail.log") : "";
}

// Collects netmail under the area "", as PacketMessages does, so both sides compare equal. The
// directories fill up over several tosses; "bad" is not included.
std::vector<Msg> Stored(const std::string& boss) {
  std::vector<Msg> all = MsgArea(boss + "/netmail", "");
  for (const std::string& tag : kTags) {
    std::vector<Msg> area = MsgArea(boss + "/area_" + tag, tag);
    all.insert(all.end(), area.begin(), area.end());
  }
  return all;
}

// The one packet in the point's outbound, or "".
std::string OutboundPacket(const std::string& dir) {
  std::string out = dir + "/MAILBASE/outgoing";
  if (!fs::is_directory(out)) return "";
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".qxt") return e.path().string();
  return "";
}

}  // namespace

TEST(InteropExportE2E, DemoPointExportIsTossedOnceByCrashmail) {
  if (!HaveCrashmail()) GTEST_SKIP() << "crashmail is not installed (tools/deps.sh installs it)";
  std::string dir = MakeDemoPoint("e2e-interop");
  ASSERT_FALSE(dir.empty()) << "the demo point could not be made";
  std::string boss = InstallCrashmailBoss("e2e-interop-boss", kTags);
  TmuxSession s = StartTmux(dir, VelkoCommand(), 80, 25);
  std::string screen;
  ASSERT_TRUE(WaitFor(s, "Löschen der Benutzeridentifizierung", &screen)) << screen;
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  SendKeys(s, "Right");
  SendKeys(s, "Down");
  // The entry's help line proves that the keys reached "Exportieren" before Enter starts it.
  ASSERT_TRUE(WaitFor(s, "Geschriebene Nachrichten zum Versenden vorbereiten", &screen)) << screen;
  SendKeys(s, "Enter");
  // The run has ended when its summary shows; a key takes it away.
  ASSERT_FALSE(CloseExportSummary(s).empty());
  ASSERT_TRUE(HostFileExists(dir + "/export.jnl"));
  std::string packet = OutboundPacket(dir);
  ASSERT_FALSE(packet.empty());
  const std::string bytes = ReadHostFile(packet);
  std::vector<Msg> sent = PacketMessages(bytes);
  // With no messages the loops below would pass without checking anything.
  ASSERT_FALSE(sent.empty());
  for (const Msg& m : sent) {
    if (!m.area.empty()) {
      EXPECT_NE(std::find(kTags.begin(), kTags.end(), m.area), kTags.end()) << m.area;
    }
  }

  EXPECT_EQ(Toss(boss, packet, "00000001.pkt"), 0) << Log(boss);
  std::string log = Log(boss);
  for (const char* complaint : {"Wrong password", "not to me", "Unknown area", "too short",
                                "is short", "unexpected EOF", "Renaming", "Bounced"})
    EXPECT_EQ(log.find(complaint), std::string::npos) << complaint << "\n" << log;
  EXPECT_NE(log.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos)
      << log;
  EXPECT_TRUE(MsgArea(boss + "/bad", "BAD").empty()) << log;
  std::vector<Msg> stored = Stored(boss);
  // The search below stops at the first match and would not notice surplus messages; the count
  // does.
  EXPECT_EQ(stored.size(), sent.size()) << log;
  for (const Msg& m : sent) {
    SCOPED_TRACE(m.area + " / " + m.subject);
    auto found = std::find_if(stored.begin(), stored.end(), [&](const Msg& x) {
      return x.area == m.area && x.from == m.from && x.to == m.to && x.subject == m.subject;
    });
    ASSERT_NE(found, stored.end()) << log;
    std::vector<std::string> lines = Lines(found->text);
    for (const std::string& line : Lines(m.text)) {
      // The area was already compared through the directory the message was found in, so this line
      // is not looked for in the stored text.
      if (line.rfind("AREA:", 0) == 0) continue;
      // The boss adds itself to SEEN-BY and PATH: those lines must keep
      // every entry Velko wrote.
      std::string kind = line.rfind("SEEN-BY:", 0) == 0    ? "SEEN-BY:"
                         : line.rfind("\x01PATH:", 0) == 0 ? "\x01PATH:"
                                                           : "";
      if (!kind.empty()) {
        auto same = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.rfind(kind, 0) == 0; });
        ASSERT_NE(same, lines.end()) << line << "\n" << found->text;
        // Blanks at both ends let an entry match only as a whole word: "2410/20" is not found in "
        // 2410/208 ".
        std::string have = " " + *same + " ";
        for (const std::string& entry : Words(line.substr(kind.size()))) {
          EXPECT_NE(have.find(" " + entry + " "), std::string::npos) << entry << "\n" << *same;
        }
        // The boss's additions change these lines, so the verbatim comparison below would fail on
        // them.
        continue;
      }
      // Every other line must turn up unchanged, though its position is not checked.
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                          << found->text;
    }
  }

  // The mailer took the packet away; the second export packs nothing again.
  fs::remove(packet);
  // The menu still stands on "Exportieren", so Enter alone starts the second export.
  SendKeys(s, "Enter");
  ASSERT_TRUE(WaitFor(s, "stehen schon im Exportjournal", &screen)) << screen;
  SendKeys(s, "Enter");
  // Waits until the notice has gone before the outbound is looked at.
  ASSERT_TRUE(WaitScreen(
      s, [&](const std::string& shown) { return shown.find("Exportjournal") == std::string::npos; },
      &screen))
      << screen;
  packet = OutboundPacket(dir);
  // Either no packet or one without messages is accepted; the latter must still toss without an
  // error.
  if (!packet.empty()) {
    EXPECT_TRUE(PacketMessages(ReadHostFile(packet)).empty());
    EXPECT_EQ(Toss(boss, packet, "00000002.pkt"), 0) << Log(boss);
  }
  // The boss's areas still hold the first toss, so an unchanged count means the second export
  // added nothing.
  EXPECT_EQ(Stored(boss).size(), sent.size()) << Log(boss);
  StopTmux(s);
}
