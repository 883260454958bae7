// "Pollen" without a boss: the host of a link's phone field, the values that
// may go into binkd's configuration and the notice that refuses the others,
// the configuration text, what the window makes of binkd's log lines and
// why a poll failed, the notices before any binkd runs (mailer type, binkd
// missing, no host), the link pick list, and the platform's child process
// and private directory.
#include "export/poll.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "kit/point.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/text.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Whether some snapshot of the screen shows the text.
bool Shown(const std::string& text) {
  // SnapText is asked for one row at a time, with rows and columns counted from 1, so a text that
  // wraps onto a second row is not found. Search for a piece that fits in one line.
  for (const ScreenSnapshot& s : Console.snapshots)
    for (int r = 1; r <= s.rows; ++r)
      if (SnapText(s, r, 1, s.cols).find(text) != std::string::npos) return true;
  return false;
}

// The text of every snapshot, for the failure messages.
std::string AllShown() {
  std::string out;
  for (const ScreenSnapshot& s : Console.snapshots)
    for (int r = 1; r <= s.rows; ++r) out += SnapText(s, r, 1, s.cols) + "\n";
  return out;
}

// A directory on the search path holding a program of the name binkd takes
// on this host (never run: the tests end before any binkd would start).
std::string FakeBinkdDir() {
  const std::string dir = MakeTempDir("poll-path");
  const std::string file = dir + "/" + ProgramFileName("binkd");
  // The script would end with status 1 if it were started, so a test that went too far would see a
  // failed poll and no network call.
  WriteHostFile(file, "#!/bin/sh\nexit 1\n");
  fs::permissions(file, fs::perms::owner_all);
  return dir;
}

// Gives each test its own home directory and a freshly configured kit point. Config, Console and
// Keyboard are global, so a test sets the fields it depends on after SetUp has run.
class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = MakeTempDir("poll");
    ConfigureKitPoint(home, KitPoint{});
    // Taken before the test body changes PATH for the whole process. TearDown puts it back even
    // when an ASSERT has left the body early.
    savedPath = EnvironmentValue("PATH");
  }
  void TearDown() override { SetEnvVar("PATH", savedPath); }
  std::string home, savedPath;
};

TEST(PollHost, PhoneFieldGivesTheHostOrIsRefused) {
  struct Case {
    const char* phone;
    bool host;
    const char* expected;
  } cases[] = {
      {"boss.example.org", true, "boss.example.org:24554"},
      {"  boss.example.org  ", true, "boss.example.org:24554"},
      {"boss.example.org:24555", true, "boss.example.org:24555"},
      {"127.0.0.1:1", true, "127.0.0.1:1"},
      {"192.0.2.1", true, "192.0.2.1:24554"},
      {"[2001:db8::1]:24554", true, "[2001:db8::1]:24554"},
      {"[::1]", true, "[::1]:24554"},
      {"fido-boss", true, "fido-boss:24554"},
      {"", false, ""},
      {"   ", false, ""},
      {"0049-30-1234567", false, ""},
      {"030 1234567", false, ""},
      {"1234567", false, ""},
      {"boss.example.org:", false, ""},
      {"boss.example.org:0", false, ""},
      {"boss.example.org:65536", false, ""},
      {"boss.example.org:24a", false, ""},
      {"boss example.org", false, ""},
      {"-boss.example.org", false, ""},
      {"boss\"; rm", false, ""},
      {"boss#1", false, ""},
      {"boss\nnode", false, ""},
      {"[2001:db8::1", false, ""},
  };
  for (const Case& c : cases) {
    // The starting value proves that LinkHost writes its output in both outcomes: a refused field
    // has to leave an empty host, not the one from an earlier call.
    std::string host = "unchanged";
    EXPECT_EQ(LinkHost(c.phone, host), c.host) << c.phone;
    EXPECT_EQ(host, c.expected) << c.phone;
  }
}

TEST(PollConfig, ValuesWithALineBreakQuoteHashOrControlByteAreRefused) {
  // The text is a std::string because one case holds a zero byte and needs its length of 3. As a
  // plain char pointer it would end after "a" and count as safe. Bytes from 0x80 up are letters
  // here, so a check on signed char must not take them for control bytes, while 0x7F is refused.
  struct Case {
    std::string text;
    bool safe;
  } cases[] = {
      {"/home/punkt/mailbase/outgoing", true},
      {"C:\\QUORIX\\MAILBASE\\OUTGOING", true},
      {"Punkt Sommer", true},
      {"Gr\x94\xE1"
       "e",
       true},  // umlauts of code page 437
      {"", true},
      {"a\nb", false},
      {"a\rb", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"a\x7F"
       "b",
       false},
      {"say \"hi\"", false},
      {"G#HEIM", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigValueSafe(c.text), c.safe) << c.text;
}

TEST(PollConfig, TextQuotesEveryValueAndListensNowhere) {
  PollPlan plan;
  plan.systemName = "Punkt Sommer";
  plan.sysopName = "Petra Sommer";
  plan.domain = "fidonet";
  plan.outbound = "C:\\QUORIX\\MAILBASE\\OUTGOING";
  plan.defaultZone = 2;
  plan.pointAddress = "2:2410/208.7@fidonet";
  plan.linkAddress = "2:2410/208@fidonet";
  plan.host = "boss.example.org:24554";
  plan.password = "GEHEIM";
  plan.inbound = "/home/punkt/inbound";
  plan.logPath = "/tmp/velko-x/binkd.log";
  // The whole text is compared, so a line added, lost or moved fails the test. Each backslash of
  // plan.outbound comes out doubled (the literal shows four for two), and the link's address in
  // the node line stands without quotes.
  EXPECT_EQ(BinkdConfigText(plan),
            "# binkd's configuration for one poll, written by Velko and removed after it.\n"
            "sysname \"Punkt Sommer\"\n"
            "sysop \"Petra Sommer\"\n"
            "location \"-\"\n"
            "nodeinfo \"TCP,BINKP\"\n"
            "domain \"fidonet\" \"C:\\\\QUORIX\\\\MAILBASE\\\\OUTGOING\" 2\n"
            "address \"2:2410/208.7@fidonet\"\n"
            "inbound \"/home/punkt/inbound\"\n"
            "log \"/tmp/velko-x/binkd.log\"\n"
            "loglevel 4\n"
            "conlog 0\n"
            "node 2:2410/208@fidonet \"boss.example.org:24554\" \"GEHEIM\"\n");
  // Without a password the node line ends in a bare "-" instead of an empty pair of quotes. The
  // line break in the searched text makes sure that nothing follows it.
  plan.password.clear();
  const std::string text = BinkdConfigText(plan);
  EXPECT_NE(text.find("node 2:2410/208@fidonet \"boss.example.org:24554\" -\n"), std::string::npos)
      << text;
}

TEST_F(PollTest, PlanTakesTheLinkTheOutboundAndTheInbound) {
  fs::create_directories(home + "/MAILBASE");
  Config.LinkPhone[0] = "127.0.0.1:24555";
  Config.DiskPollInbound = "";
  PollPlan plan;
  // An empty return means that the plan is filled in, and any other text is the notice for the
  // user. ASSERT stops here because the fields below mean nothing after a refusal.
  ASSERT_EQ(MakePollPlan(0, "/tmp/velko-test", plan), "");
  EXPECT_EQ(plan.linkAddress, "2:2410/208@fidonet");
  EXPECT_EQ(plan.pointAddress, "2:2410/208.7@fidonet");
  EXPECT_EQ(plan.host, "127.0.0.1:24555");
  EXPECT_EQ(plan.password, "GEHEIM");
  EXPECT_EQ(plan.defaultZone, 2);
  EXPECT_EQ(plan.domain, "fidonet");
  EXPECT_EQ(plan.logPath, "/tmp/velko-test/binkd.log");
  // Host paths of the mail base's OUTGOING and INCOMING, made absolute.
  EXPECT_EQ(fs::path(plan.outbound).filename().string(), "outgoing");
  EXPECT_EQ(fs::path(plan.inbound).filename().string(), "incoming");
  EXPECT_TRUE(fs::path(plan.outbound).is_absolute()) << plan.outbound;
  // The inbound has to exist once the plan is made, not merely be named in it.
  EXPECT_TRUE(fs::is_directory(plan.inbound)) << plan.inbound;
  // "DiskPoll Inbound", when set, is where received files go.
  Config.DiskPollInbound = "EMPFANG";
  // The same plan object is filled a second time, so the inbound of the first call must be
  // replaced. The value is set in capitals and the directory comes out as "empfang".
  ASSERT_EQ(MakePollPlan(0, "", plan), "");
  EXPECT_EQ(fs::path(plan.inbound).filename().string(), "empfang");
}

// Each case spoils one field of an otherwise usable configuration through a lambda without
// captures, which converts to the plain function pointer. The notice must carry the field's label
// in quotes so that the user can find it.
TEST_F(PollTest, EveryValueIsCheckedAndTheNoticeNamesTheFieldNeverThePassword) {
  struct Case {
    const char* field;
    void (*spoil)();
  } cases[] = {
      {"Session-Password", [] { Config.Links[0].SessionPassword = "GE\"HEIM "; }},
      {"Session-Password", [] { Config.Links[0].SessionPassword = "GE#HEIM "; }},
      {"Session-Password", [] { Config.Links[0].SessionPassword = "GE\nHEIM "; }},
      {"System Name", [] { Config.PointSystemName = FixedText("Punkt\rSommer", 32); }},
      {"Ihr Name", [] { Config.PointSysopName = FixedText("Petra \"P\" Sommer", 32); }},
      {"DiskPoll Inbound", [] { Config.DiskPollInbound = "EIN#GANG"; }},
      {"MessageBase-Verzeichnis",
       [] {
         // The literal is split because a hex escape takes every hex digit that follows: in one
         // piece, the B of BASE would become part of the \x01.
         Config.MessageBaseDir =
             "MAIL\x01"
             "BASE";
       }},
      {"Netzwerk-Domain",
       [] {
         NetworkRecord n;
         n.NetId = 1;
         n.Domain = FixedText("fido\"net", 32);
         // The list and its count are separate fields and have to be set together.
         Config.Networks = {n};
         Config.NetworkCount = 1;
       }},
      {"Netzwerk-Domain",
       [] {
         NetworkRecord n;
         n.NetId = 1;
         // A blank alone is refused here, although ConfigValueSafe accepts "Punkt Sommer". The
         // domain is also part of the link's address, which stands unquoted in the node line,
         // where a blank would split it in two.
         n.Domain = FixedText("fido net", 32);
         Config.Networks = {n};
         Config.NetworkCount = 1;
       }},
  };
  for (const Case& c : cases) {
    // Configured anew for every case. Otherwise the value spoiled by the case before would still
    // be there and could bring up its own notice first.
    ConfigureKitPoint(home, KitPoint{});
    Config.LinkPhone[0] = "boss.example.org";
    c.spoil();
    PollPlan plan;
    const std::string notice = MakePollPlan(0, "/tmp/velko-test", plan);
    EXPECT_NE(notice.find("\"" + std::string(c.field) + "\""), std::string::npos)
        << c.field << ": " << notice;
    // Every spoiled password keeps "HEIM" in one piece behind its bad character, so this search
    // catches a notice that quotes the password or just its tail.
    EXPECT_EQ(notice.find("HEIM"), std::string::npos) << notice;
  }
  // The private directory's path is checked as well.
  ConfigureKitPoint(home, KitPoint{});
  Config.LinkPhone[0] = "boss.example.org";
  PollPlan plan;
  // The directory holds a quote and is not a field of the configuration, so the notice names
  // TMPDIR, the setting the user can change.
  EXPECT_NE(MakePollPlan(0, "/tmp/a\"b", plan).find("TMPDIR"), std::string::npos);
}

TEST(PollLog, LinesOfBinkdBecomeTheWindowsLinesAndCounts) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"+ 21 Dec 13:49:52 [745] call to 2:240/5@fidonet", "Verbinde mit 2:240/5@fidonet ..."},
      {"  21 Dec 13:49:52 [745] trying 127.0.0.1 [127.0.0.1]:45887...", ""},
      {"+ 21 Dec 13:49:52 [745] outgoing session with 127.0.0.1:45887",
       "Verbunden mit 127.0.0.1:45887"},
      {"- 21 Dec 13:49:52 [745] OPT CRAM-MD5-9c8787bd59e0293fbf2407cb897624ee", ""},
      {"+ 21 Dec 13:49:52 [745] Remote supports GZ mode", ""},
      {"+ 21 Dec 13:49:58 [2945] sent: /p/out/outgoing/00f00005.out (300, 300.00 CPS, "
       "2:240/5@fidonet)",
       "Gesendet : 00f00005.out (300 Bytes)"},
      {"+ 21 Dec 13:49:52 [745] hello.txt -> /tmp/bk/point/in/hello.txt", ""},
      {"+ 21 Dec 13:49:52 [745] rcvd: hello.txt (6, 6.00 CPS, 2:240/5@fidonet)",
       "Empfangen: hello.txt (6 Bytes)"},
      {"+ 21 Dec 13:49:52 [745] rcvd: b.pkt (1200, 1200.00 CPS, 2:240/5@fidonet)",
       "Empfangen: b.pkt (1200 Bytes)"},
      {"+ 21 Dec 13:49:52 [745] done (to 2:240/5@fidonet, OK, S/R: 1/2 (300/1206 bytes))",
       "Fertig: Sitzung mit 2:240/5@fidonet beendet"},
  };
  // One tally runs through all the lines, as the counts build up over a session. An empty expected
  // text marks a line that the window does not show.
  PollTally tally;
  for (const Case& c : cases) EXPECT_EQ(TakeBinkdLogLine(c.line, tally), c.shown) << c.line;
  EXPECT_EQ(tally.sent, 1);
  EXPECT_EQ(tally.sentBytes, 300);
  // The two rcvd lines give 2 files and 6 + 1200 = 1206 bytes. The closing line repeats these
  // totals as S/R: 1/2 (300/1206 bytes) and must not be added again, or the counts would double.
  EXPECT_EQ(tally.received, 2);
  EXPECT_EQ(tally.receivedBytes, 1206);
  EXPECT_TRUE(tally.sessionDone);
  // Exit status 0 alone is no success: the finished session in the tally is needed too, as the
  // cases of the next test show.
  EXPECT_EQ(PollFailure(tally, 0, false, false), "");
}

// The order of precedence matters. Status -1 alone reads as ended by a signal, but with byUser or
// byLimit set the same status gives the abort or the time limit as the reason. With no lines and
// status 0 the answer is that no session came about. In the case with status 1 the later "!" line
// is quoted, not the "?" line before it.
TEST(PollLog, FailuresSayWhyFromTheLogAndTheExitStatus) {
  struct Case {
    std::vector<const char*> lines;
    int exitCode;
    bool byUser, byLimit;
    std::string failure;
  } cases[] = {
      {{"? 21 Dec 13:49:58 [2991] rerror: Bad password",
        "+ 21 Dec 13:49:58 [2991] done (to 2:240/5@fidonet, failed, S/R: 0/0 (0/0 bytes))"},
       0,
       false,
       false,
       "falsches Session-Password (der Link lehnt es ab)"},
      {{"? 21 Dec 13:50:04 [6264] connection to 2:240/5@fidonet failed: Connection refused"},
       0,
       false,
       false,
       "keine Verbindung: Connection refused"},
      {{"+ 21 Dec 13:50:04 [6278] getaddrinfo failed: Name or service not known (-2)"},
       0,
       false,
       false,
       "keine Verbindung: der Host ist nicht zu finden"},
      {{"? 21 Dec 13:50:04 [6278] rerror: Remote is busy"},
       0,
       false,
       false,
       "der Link ist belegt (busy): bitte später noch einmal pollen"_cp},
      {{"? 21 Dec 13:54:16 [23782] 'sysname' must be defined",
        "! 21 Dec 13:54:16 [23782] error in configuration, aborting"},
       1,
       false,
       false,
       "binkd endete mit Status 1 (error in configuration, aborting)"},
      {{}, 0, false, false, "es kam keine Sitzung mit dem Link zustande"},
      {{}, -1, false, false, "binkd wurde durch ein Signal beendet"},
      {{"+ 21 Dec 13:49:52 [745] call to 2:240/5@fidonet"},
       -1,
       true,
       false,
       "mit [ESC] abgebrochen"},
      {{"+ 21 Dec 13:49:52 [745] call to 2:240/5@fidonet"},
       -1,
       false,
       true,
       "nach 2 Minuten abgebrochen (Zeitlimit)"},
  };
  ResetPoll();
  for (const Case& c : cases) {
    // A new tally for each case, so that a reason found in one log cannot answer for the next.
    PollTally tally;
    for (const char* line : c.lines) TakeBinkdLogLine(line, tally);
    EXPECT_EQ(PollFailure(tally, c.exitCode, c.byUser, c.byLimit), c.failure)
        << (c.lines.empty() ? "" : c.lines[0]);
  }
}

TEST_F(PollTest, MailerTypeOneGetsTheNoticeThatPollingNeedsABsoMailer) {
  Config.MailerType = 1;
  // Keys are queued before the call because PollMail waits for one to close its notice and returns
  // only afterwards.
  KeyPush(keys::kEnter);
  PollMail();
  EXPECT_TRUE(Shown("Pollen braucht einen Mailer mit BinkleyTerm-Outbound (BSO).")) << AllShown();
  // An empty queue shows that the notice really took the key.
  EXPECT_TRUE(Keyboard.queue.empty());
}

TEST_F(PollTest, MissingBinkdIsNamedInTheNotice) {
  // An empty directory as the whole search path hides a binkd that may be installed on the test
  // machine. The valid host below keeps the notice about the phone field out of the way.
  SetEnvVar("PATH", MakeTempDir("poll-empty-path"));
  Config.LinkPhone[0] = "boss.example.org";
  KeyPush(keys::kEnter);
  PollMail();
  EXPECT_TRUE(Shown("Der Mailer " + ProgramFileName("binkd") + " ist nicht zu finden"))
      << AllShown();
  EXPECT_TRUE(Shown("Verzeichnis des Suchpfads (PATH)")) << AllShown();
}

TEST_F(PollTest, PhoneNumberInsteadOfAHostSaysWhatToEnter) {
  // With a program of the right name on the path, PollMail gets past the check for a missing binkd
  // and reaches the one for the host.
  SetEnvVar("PATH", FakeBinkdDir());
  for (const char* phone : {"0049-30-1234567", ""}) {
    // Shown looks through all snapshots, so without this the second round would pass on the screen
    // left by the first.
    Console.snapshots.clear();
    Config.LinkPhone[0] = phone;
    KeyPush(keys::kEnter);
    PollMail();
    EXPECT_TRUE(Shown("Der Link 2:2410/208 hat unter \"Telefonnummer\" keinen Internet-Host."))
        << AllShown();
    EXPECT_TRUE(Shown("host  oder  host:port   (ohne Port gilt 24554)")) << AllShown();
  }
}

TEST_F(PollTest, SeveralLinksArePickedFromAListLinkOneFirst) {
  SetEnvVar("PATH", FakeBinkdDir());
  AddKitLink(KitPoint{}, 2, "Amerika", 1, 105, 6);
  Config.LinkPhone[0] = "boss.example.org";
  // Esc on the list: nothing is polled, no notice follows.
  KeyPush(keys::kEsc);
  PollMail();
  // Must stop the test when there is no snapshot, because back() on an empty list is undefined.
  ASSERT_FALSE(Console.snapshots.empty());
  // A reference into Console.snapshots, valid only until the list is cleared below.
  const ScreenSnapshot& list = Console.snapshots.back();
  // Reads 30 columns of row 11 from column 22. The _cp suffix turns the literal into code page
  // 437, where the frame character is one byte, so the text compares as exactly 30 bytes.
  EXPECT_EQ(SnapText(list, 11, 22, 30), "2:2410/208         │ Boss     "_cp);
  EXPECT_EQ(SnapText(list, 12, 22, 30), "1:105/6            │ Amerika  "_cp);
  EXPECT_TRUE(Keyboard.queue.empty());
  // The second link has no host: its notice names it.
  Console.snapshots.clear();
  // Down moves to the second link, the first Enter picks it and the second Enter closes the
  // notice.
  KeyPush(keys::kDown);
  KeyPush(keys::kEnter);
  KeyPush(keys::kEnter);
  PollMail();
  EXPECT_TRUE(Shown("Der Link 1:105/6 hat unter \"Telefonnummer\" keinen Internet-Host."))
      << AllShown();
}

TEST(PollPlatform, PrivateDirectoryHoldsOwnerOnlyFilesAndGoesWhole) {
  std::string dir, failure;
  ASSERT_TRUE(MakePrivateDirectory(dir, failure)) << failure;
  const std::string file = dir + "/binkd.cfg";
  ASSERT_TRUE(WritePrivateFile(file, "sysname \"x\"\n"));
  EXPECT_FALSE(WritePrivateFile(file, "again")) << "an existing file is never written over";
  EXPECT_EQ(ReadFileFrom(file, 0), "sysname \"x\"\n");
  // Offset 8 skips "sysname" and its blank, so the rest starts at the quote.
  EXPECT_EQ(ReadFileFrom(file, 8), "\"x\"\n");
  EXPECT_EQ(ReadFileFrom(dir + "/missing", 0), "");
#ifndef _WIN32
  // The permissions are compared whole: a single bit for group or others on the directory or the
  // file fails the test.
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  // A nested file makes sure that the removal goes down the tree and does not stop at a directory
  // that is not empty.
  WriteHostFile(dir + "/sub/deeper/file", "x");
  EXPECT_TRUE(RemovePrivateDirectory(dir));
  EXPECT_FALSE(fs::exists(dir));
}

#ifndef _WIN32
// A Velko killed during a poll leaves its private directory (with the
// session password in binkd's configuration); the next poll's directory
// removes it, and only it: a running process's directory and other names
// stay.
TEST(PollPlatform, PrivateDirectoriesOfEndedProcessesAreRemovedByTheNext) {
  const std::string base = MakeTempDir("poll_leftovers");
  const char* saved = std::getenv("TMPDIR");
  // Copied before setenv, which may make the pointer from getenv invalid. Afterwards saved is only
  // compared with null, to tell an unset variable from an empty one.
  const std::string before = saved != nullptr ? saved : "";
  setenv("TMPDIR", base.c_str(), 1);
  pid_t ended = fork();
  // _exit skips the exit handlers and the flushing of buffers that the child has inherited from
  // the test program.
  if (ended == 0) _exit(0);
  // Until it is waited for, an ended child stays in the process table and its number would still
  // count as in use.
  waitpid(ended, nullptr, 0);
  const std::string dead = base + "/velko-" + std::to_string(ended) + "-a1b2c3";
  // The parent is sure to be running for the whole test and is not this process, so its directory
  // stands for that of another poll still going on.
  const std::string alive = base + "/velko-" + std::to_string(getppid()) + "-d4e5f6";
  const std::string other = base + "/velko-notes";
  for (const std::string& d : {dead, alive, other}) WriteHostFile(d + "/binkd.cfg", "password");
  std::string dir, failure;
  ASSERT_TRUE(MakePrivateDirectory(dir, failure)) << failure;
  // rfind with position 0 matches only at the start, which makes it a test for the prefix with
  // this process's number.
  EXPECT_EQ(fs::path(dir).filename().string().rfind("velko-" + std::to_string(getpid()) + "-", 0),
            0u)
      << dir;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive + "/binkd.cfg"));
  EXPECT_TRUE(fs::exists(other + "/binkd.cfg"));
  EXPECT_TRUE(RemovePrivateDirectory(dir));
  if (saved != nullptr)
    setenv("TMPDIR", before.c_str(), 1);
  else
    unsetenv("TMPDIR");
  fs::remove_all(base);
}

// A name counts only as "velko-", digits, a dash and at least one more character. Anything else
// gives 0, which means no owner: "velko-1234" lacks the dash and "velko-1234-" lacks what follows
// it.
TEST(PollPlatform, PrivateDirectoryOwnerIsReadFromItsName) {
  struct Case {
    const char* name;
    int pid;
  } cases[] = {{"velko-1234-abcdef", 1234}, {"velko-7-x", 7},   {"velko-1234", 0},
               {"velko--abc", 0},           {"velko-12a-b", 0}, {"other-1234-abc", 0},
               {"velko-1234-", 0}};
  for (const Case& c : cases) EXPECT_EQ(PrivateDirectoryOwner(c.name), c.pid) << c.name;
}

TEST(PollPlatform, ChildHasNoneOfVelkosFilesAndEndsOnRequest) {
  const std::string dir = MakeTempDir("poll-child");
  // A file Velko holds open is not handed down.
  const std::string held = dir + "/held";
  WriteHostFile(held, "x");
  // Stays open across StartProcess. fopen does not ask for close-on-exec, so the descriptor would
  // reach the child if StartProcess did nothing about it.
  FILE* open = std::fopen(held.c_str(), "r");
  ASSERT_NE(open, nullptr);
  ChildProcess child;
  std::string failure;
  // $$ is the shell's own number, so ls lists the shell's descriptors and not its own. "ready"
  // comes after the list and marks it as complete. exec puts sleep in place of the shell, so the
  // signal reaches it directly and no grandchild is left behind.
  ASSERT_TRUE(StartProcess({"/bin/sh", "-c", "ls /proc/$$/fd; echo ready; exec sleep 30"}, dir,
                           dir + "/out", child, failure))
      << failure;
  EXPECT_FALSE(WaitProcess(child, 0));
  // Up to 100 waits of 50 ms, about 5 seconds. WaitProcess serves as the pause here, and the loop
  // ends as soon as the mark is in the file.
  for (int i = 0; i < 100 && ReadFileFrom(dir + "/out", 0).find("ready") == std::string::npos; ++i)
    WaitProcess(child, 50);
  const std::string out = ReadFileFrom(dir + "/out", 0);
  // Only standard input, output and error may be listed. The held file would show up as one more
  // number.
  EXPECT_EQ(out, "0\n1\n2\nready\n");
  EndProcess(child);
  EXPECT_TRUE(WaitProcess(child, 5000));
  EXPECT_FALSE(child.running);
  // 15 is SIGTERM: the child was asked to end, not killed outright.
  EXPECT_EQ(child.signal, 15);
  std::fclose(open);

  // A program that is not there says so.
  ChildProcess none;
  EXPECT_FALSE(StartProcess({dir + "/missing"}, dir, dir + "/out2", none, failure));
  EXPECT_FALSE(failure.empty());
  EXPECT_FALSE(none.running);
}

TEST(PollPlatform, ProgramsAreFoundOnTheSearchPathOnly) {
  const std::string saved = EnvironmentValue("PATH");
  const std::string dir = FakeBinkdDir();
  // The first entry does not exist, so the search has to go on to the next one.
  SetEnvVar("PATH", "/nonexistent:" + dir);
  EXPECT_EQ(FindProgram("binkd"), dir + "/binkd");
  SetEnvVar("PATH", "/nonexistent");
  EXPECT_EQ(FindProgram("binkd"), "");
  // There is no fixture here to restore PATH. The checks above are all EXPECT, so this line is
  // reached even when one of them fails.
  SetEnvVar("PATH", saved);
}
#endif

}  // namespace
