// The point, system, request, nodelist and editor forms: their field rules,
// what " Speichern " stores, that Esc and " Abbruch " store nothing, and the
// file that every save writes.
#include "config/forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "config/companion.h"
#include "config/config.h"
#include "frame/program.h"
#include "frame/users.h"
#include "kit/companion.h"
#include "kit/kit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "ui/windows.h"

using namespace keys;

namespace {

const std::string kCutAll = "\x19";  // Ctrl+Y at the start of a field empties it

// Directory of the current installation. ConfiguredPoint sets it anew for each case, and
// ConfigFile as well as the mailbase test build their paths from it, so both need ConfiguredPoint
// to have run first.
std::string gHome;

// A point configured from the kit's installation with /NewConfig and loaded
// as at start-up, on the full screen. adjust changes Config, which is then
// saved, so that the file and Config agree before the form opens.
void ConfiguredPoint(const std::function<void()>& adjust = {}) {
  ResetProcessState();
  KitInstallation kit;
  kit.homeDir = MakeTempDir("forms-point");
  gHome = kit.homeDir;
  WriteInstallation(kit);
  ChangeDir(kit.homeDir);
  // Set after the reset and right before the load it is meant for. That run ends the program
  // instead of returning, so EndOf catches the end and hands over its code and message.
  NewConfigRequested = true;
  ProgramEnd made = EndOf([] { LoadConfig(); });
  // gtest's ASSERT macros return from the function they stand in, which is why this helper returns
  // void and gives its results through Config, Console and gHome.
  ASSERT_EQ(made.code, 0) << made.message;
  // A second start without the request: Config now comes from the file that the first run wrote,
  // not from values left in memory.
  ResetProcessState();
  LoadConfig();
  ConsoleEnterFullScreen();
  PaintDesktop();
  CurrentUser = 1;
  if (adjust) {
    adjust();
    // Without this save the file would lag behind Config, and RunAndCheck would count the adjusted
    // values as sections changed by the form.
    ASSERT_TRUE(SaveConfig());
  }
  // Cleared last, so that snapshot 0 is the form's first wait for a key and the bell count starts
  // at zero. The tests index the snapshots on that basis.
  Console.snapshots.clear();
  Console.bells = 0;
}

// Tries both spellings because the host's file system may tell capitals from small letters. Gives
// an empty string when neither file exists.
std::string ConfigFile() {
  for (const char* name : {"/config.vlk", "/CONFIG.VLK"})
    if (HostFileExists(gHome + name)) return ReadHostFile(gHome + name);
  return {};
}

// Section id -> content, as the file holds them after its 55-byte header.
std::map<int, std::string> SectionsOf(const std::string& file) {
  std::map<int, std::string> sections;
  size_t at = 55;
  // Each section has a four-byte head, id and then length. The first head is at 55, so its content
  // starts at 59; with a length of 10 the next head is at 69. Id 0 or fewer than four remaining
  // bytes end the walk.
  while (at + 4 <= file.size()) {
    int id = GetI16(file, at);
    if (id == 0) break;
    size_t length = static_cast<size_t>(GetI16(file, at + 2));
    // substr clips a length that runs past the end of the file; the step below then leaves the
    // file and ends the loop.
    sections[id] = file.substr(at + 4, length);
    at += 4 + length;
  }
  return sections;
}

std::set<int> ChangedSections(const std::string& before, const std::string& after) {
  std::map<int, std::string> a = SectionsOf(before), b = SectionsOf(after);
  std::set<int> changed;
  // A section that exists on one side only counts as changed too: this loop finds those that went
  // missing, the next one those that were added.
  for (const auto& [id, content] : a)
    if (!b.contains(id) || b[id] != content) changed.insert(id);
  for (const auto& [id, content] : b)
    if (!a.contains(id)) changed.insert(id);
  return changed;
}

int16_t SaveCounterOf(const std::string& file) {
  // The counter is the last two bytes of the 55-byte header (53 and 54) and so outside the
  // sections. A save without edits therefore alters the file while ChangedSections still returns
  // an empty set.
  return GetI16(file, 53);
}

// Key texts of one byte and the two-byte keys ("0" + scan code) as they
// stand; longer texts are typed character by character.
void Push(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    // The rule goes by length and first character alone: "77" is typed as two digits, while a
    // two-character text beginning with 0, such as "05", would go in as one key. Test values have
    // to avoid that form.
    if (key.size() == 1 || (key.size() == 2 && key[0] == '0'))
      KeyPush(key);
    else
      KeyType(key);
  }
}

std::vector<std::string> Repeated(const std::string& key, int n) {
  // n = 0 gives an empty list, which ToSystemField(1) relies on. n must not be negative, as the
  // cast would turn it into a huge count.
  return std::vector<std::string>(static_cast<size_t>(n), key);
}

// Takes whole lists, so that helper results such as ToSystemField(2) can be mixed with key lists
// written in braces.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Config as the saved file gives it back.
ConfigRecord Reloaded() {
  ConfigRecord kept = Config;
  // Emptying Config before the load keeps old values in memory from making the later comparison
  // succeed. The caller's Config is put back afterwards, so a test can go on checking it.
  ResetConfig();
  LoadConfig();
  ConfigRecord loaded = Config;
  Config = kept;
  return loaded;
}

// Whether some kept snapshot shows the text anywhere.
bool AnySnapshotShows(std::string_view text) {
  // Searches row by row, so a text that wraps to the next row is not found. Only snapshots since
  // the last clear are there to search.
  for (const ScreenSnapshot& shot : Console.snapshots)
    for (int row = 1; row <= shot.rows; ++row)
      if (SnapText(shot, row, 1, shot.cols).find(text) != std::string::npos) return true;
  return false;
}

using Form = void (*)();

// Runs the form with the keys; checks that the file loads back to Config and
// which sections changed, and that a form that stores nothing leaves the file
// as it was, byte for byte.
void RunAndCheck(Form form, const std::vector<std::string>& keys, bool saved,
                 const std::set<int>& changed, const std::string& name) {
  SCOPED_TRACE(name);
  const std::string before = ConfigFile();
  const ConfigRecord config = Config;
  // Adds to the keys already queued. Tests that push their keys themselves pass an empty list
  // here.
  Push(keys);
  try {
    form();
  } catch (const KeysExhausted&) {
    // The queue ran dry in the middle of the form, so the checks below would judge a form that
    // never finished.
    ADD_FAILURE() << "the form waited for more keys";
    return;
  }
  // Leftover keys mean that the form closed earlier than the key list assumes, for instance
  // because a field moved on by itself.
  EXPECT_FALSE(KeyAvailable()) << "keys left over";
  const std::string after = ConfigFile();
  if (!saved) {
    EXPECT_EQ(after, before);
    // What was typed must not stay behind in memory either, where a later save would write it out.
    EXPECT_EQ(Config, config);
    return;
  }
  // The counter has to move on every save, even when the expected set of changed sections is
  // empty; that is how a save without edits is told from no save at all.
  EXPECT_NE(SaveCounterOf(after), SaveCounterOf(before));
  EXPECT_EQ(ChangedSections(before, after), changed);
  EXPECT_EQ(Reloaded(), Config);
}

}  // namespace

// --- every form --------------------------------------------------------------

TEST(SettingsForms, SavedWithoutChangesKeepEverySection) {
  struct Case {
    const char* name;
    Form form;
    std::vector<std::string> keys;
    std::function<void()> adjust;
  };
  // PgDn jumps from a field to the question and s picks Speichern there. The system form opens on
  // its mailer choice, so it needs an Enter first to reach the fields.
  const std::vector<Case> cases = {
      {"point", EditPointData, {kPgDn, "s"}, {}},
      {"system", EditSystemConfig, {kEnter, kPgDn, "s"}, {}},
      {"system with long commands and paths",
       EditSystemConfig,
       {kEnter, kPgDn, "s"},
       [] {
         // Values longer than their fields show. A form that wrote back its visible part would cut
         // them; the comparison with Config as it was before detects that.
         Config.ArcCommand = "PACKER a -r -x -y -z";
         Config.DiskPollInbound = "C:\\" + std::string(80, 'I');
         // A path followed by 40 blanks: the padding must survive a save in which nobody edits the
         // field.
         Config.MessageBaseDir = "." + std::string(40, ' ');
       }},
      {"request (never-filled texts)",
       EditRequestConfig,
       {kPgDn, "s"},
       [] {
         // Texts that were never filled must come back as they were, not turned into blanks by
         // passing through the form.
         Config.AreaListFile = ZeroText(12);
         Config.AreaMgrPassword = ZeroText(20);
       }},
      {"nodelist", EditNodelistConfig, {kPgDn, "s"}, [] { Config.NodelistSupport = "W"; }},
      {"nodelist with a long path",
       EditNodelistConfig,
       {kPgDn, "s"},
       [] {
         // With W the form goes on to the path and SaveMail fields; with N it would ask its
         // question straight away and skip the path this row is about.
         Config.NodelistSupport = "W";
         Config.NodelistPath = "N:\\" + std::string(120, 'P');
       }},
      {"editor", EditEditorConfig, {kPgDn, "s"}, [] { Config.ScreenSaverMinutes = 15; }},
  };
  for (const Case& c : cases) {
    ConfiguredPoint(c.adjust);
    const ConfigRecord before = Config;
    RunAndCheck(c.form, c.keys, true, {}, c.name);
    ConfigRecord expected = before;
    // The counter is the one value that a save without edits may change, so it is taken over
    // before the comparison.
    expected.SaveCounter = Config.SaveCounter;
    EXPECT_EQ(Config, expected) << c.name;
  }
}

TEST(SettingsForms, EscAndAbbruchStoreNothing) {
  struct Case {
    const char* name;
    Form form;
    std::vector<std::string> keys;
  };
  // Apart from the plain Esc at the mailer, each row changes something first, so that an
  // accidental save would show. The two rows beginning with Right also switch the mailer, and that
  // must not reach the file either. The last row shows that PgUp leads to the question as PgDn
  // does.
  const std::vector<Case> cases = {
      {"point Esc", EditPointData, {kCutAll, "1", kEnter, kCutAll, "2", kEsc}},
      {"point Abbruch", EditPointData, {kCutAll, "1", kPgDn, "a"}},
      {"system Esc at the mailer", EditSystemConfig, {kEsc}},
      {"system Esc in a field", EditSystemConfig, {kRight, kEnter, "3", kEsc}},
      {"system Abbruch", EditSystemConfig, {kRight, kEnter, "3", kPgDn, "a"}},
      {"request Esc", EditRequestConfig, {kCutAll, "X", kEsc}},
      {"nodelist Abbruch", EditNodelistConfig, {"w", kPgDn, "a"}},
      {"editor Esc", EditEditorConfig, {"3", "n", kEsc}},
      {"editor Abbruch", EditEditorConfig, {"3", kPgUp, "a"}},
  };
  for (const Case& c : cases) {
    ConfiguredPoint();
    RunAndCheck(c.form, c.keys, false, {}, c.name);
  }
}

TEST(SettingsForms, FramesLabelsAndTheScreenRestored) {
  struct Case {
    Form form;
    const char* title;
    // Screen positions count from 1. In each row of the table the question stands one row above
    // the bottom edge, with the dividing line directly above it; labels start in column 8.
    int top, left, bottom, right, questionRow;
    int labelRow, colonCol;
    const char* label;
  };
  const std::vector<Case> cases = {
      {EditPointData, "Daten Ihres Points", 9, 6, 17, 64, 16, 12, 28, "System Name"},
      {EditSystemConfig, "System-Konfiguration", 7, 6, 23, 72, 22, 14, 35, "LogLevel"},
      {EditRequestConfig, "Request-Konfiguration", 9, 6, 23, 74, 22, 13, 35,
       "Dateiname der Arealiste"},
      {EditNodelistConfig, "Nodelisten-Konfiguration", 11, 6, 19, 68, 18, 16, 34,
       "SaveMail Support"},
      {EditEditorConfig, "Editorkonfiguration", 9, 6, 20, 72, 19, 12, 33, "Kludges anzeigen"},
  };
  for (const Case& c : cases) {
    // W is a mode that the nodelist form accepts, so its first Enter passes and the path and
    // SaveMail fields are in use.
    ConfiguredPoint([] { Config.NodelistSupport = "W"; });
    SCOPED_TRACE(c.title);
    // Copied before the form opens, to compare cell by cell once it has closed.
    std::vector<Cell> desktop = Console.cells;
    Push({kEnter, kPgDn, "k", kEsc});  // the system form takes the first Enter at its mailer
    c.form();
    ASSERT_GE(Console.snapshots.size(), 2u);
    // The console keeps one snapshot per wait for a key. Four keys make snapshots 0 to 3: the wait
    // for k, with the question on screen, is the second to last, and the wait for Esc, after
    // Korrigieren, is the last.
    const ScreenSnapshot& question = Console.snapshots[Console.snapshots.size() - 2];
    EXPECT_NE(SnapText(question, c.top, c.left, c.right - c.left + 1).find(c.title),
              std::string::npos);
    EXPECT_EQ(SnapText(question, c.labelRow, 8, std::string_view(c.label).size()), c.label);
    EXPECT_EQ(SnapText(question, c.labelRow, c.colonCol, 1), ":");
    EXPECT_EQ(SnapText(question, c.questionRow, 8, 8), "Und nun?");
    EXPECT_EQ(SnapText(question, c.questionRow, 20, 9), " Abbruch ");
    EXPECT_EQ(SnapText(question, c.questionRow - 1, 6, 1), "├"_cp);
    EXPECT_EQ(SnapText(question, c.questionRow - 1, c.right, 1), "╢"_cp);
    // The line fills the columns between the two edges. For the point form the right edge is 64,
    // so 57 characters run from column 7 to 63.
    EXPECT_EQ(SnapText(question, c.questionRow - 1, 7, c.right - 7),
              Repeat("─"_cp, static_cast<size_t>(c.right - 7)));
    // Korrigieren blanked the question row and started again at the first field.
    const ScreenSnapshot& again = Console.snapshots.back();
    // Columns 8 to 62 lie inside even the narrowest frame, whose right edge is column 64.
    EXPECT_EQ(SnapText(again, c.questionRow, 8, 55), std::string(55, ' '));
    EXPECT_EQ(Console.cells, desktop) << "the desktop comes back";
  }
}

TEST(SettingsForms, MenuChoicesOpenTheForms) {
  struct Case {
    int choice;
    const char* title;
  };
  for (const Case& c : std::vector<Case>{{33, "Daten Ihres Points"},
                                         {34, "System-Konfiguration"},
                                         {35, "Request-Konfiguration"},
                                         {36, "Nodelisten-Konfiguration"},
                                         {39, "Editorkonfiguration"}}) {
    ConfiguredPoint([] { Config.NodelistSupport = "W"; });
    const std::string before = ConfigFile();
    // Queued before the dispatch because the form runs inside it and waits for a key. A single Esc
    // closes each of these forms, the system form already at its mailer choice, and leaves the
    // file alone.
    KeyPush(kEsc);
    EXPECT_TRUE(DispatchChoice(c.choice));
    EXPECT_TRUE(AnySnapshotShows(c.title)) << c.choice;
    EXPECT_EQ(ConfigFile(), before) << c.choice;
  }
}

namespace {
// Keys that walk from the mailer choice to system field n (1 = COM port) with
// one link: Enter on the mailer, then Enter on every field before.
std::vector<std::string> ToSystemField(int n) {
  // n = 5 gives five Enters, one for the mailer and four for the fields before the poll interval.
  // Each field passed must hold a value that Enter accepts. With a second link a system name field
  // comes first and shifts the count by one.
  return Join({{kEnter}, Repeated(kEnter, n - 1)});
}
}  // namespace

TEST(SettingsForms, RefusedValuesSayWhatIsAllowedUntilTheNextKey) {
  struct Case {
    const char* name;
    Form form;
    std::vector<std::string> keys;  // up to the refused value
    std::string allowed;            // what the help row then says after "Erlaubt: "
    int fieldRow;                   // where the cursor waits meanwhile
    std::vector<std::string> fix;   // a value the field takes, so that Esc can leave
    // The mailer decides which baud rates are allowed: 7200 is refused with mailer 1 and accepted
    // with mailer 2.
    int mailer = 1;
    // The width decides how the baud hint reads. With its lead-in, mailer 1's list takes 75
    // columns and fits into 80. Mailer 2's takes 122, so at 80 columns only the range is named,
    // and the full list appears at 132.
    int cols = 80;
  };
  // A field is checked as soon as it is full, so rows that fill theirs have no closing Enter: 5 in
  // the COM port, 29 in the page length, 99999 in the point number. Shorter entries such as -5 or
  // 7200 are checked only when Enter follows.
  const std::vector<Case> cases = {
      {"COM port",
       EditSystemConfig,
       Join({ToSystemField(1), {"5"}}),
       "1 bis 4",
       10,
       {kCutAll, "3"}},
      {"log level",
       EditSystemConfig,
       Join({ToSystemField(8), {kCutAll, "6"}}),
       "1 bis 5",
       14,
       {kCutAll, "4"}},
      {"poll interval",
       EditSystemConfig,
       Join({ToSystemField(5), {kCutAll, "-5", kEnter}}),
       "0 bis 999",
       12,
       {kCutAll, "5", kEnter}},
      {"printer page length",
       EditSystemConfig,
       Join({ToSystemField(12), {kCutAll, "29"}}),
       "30 bis 99",
       19,
       {kCutAll, "30"}},
      {"a yes/no field",
       EditSystemConfig,
       Join({ToSystemField(13), {"x"}}),
       "J oder N",
       20,
       {kCutAll, "n"}},
      {"mailbase directory",
       EditSystemConfig,
       Join({ToSystemField(9), {kCutAll, "leer", kEnter}}),
       "ein Verzeichnis mit AREABASE.DBF",
       15,
       {kCutAll, ".", kEnter}},
      {"baud rate of mailer 1",
       EditSystemConfig,
       Join({ToSystemField(2), {kCutAll, "7200", kEnter}}),
       "300 1200 2400 4800 9600 12000 14400 16800 19200 38400 56700 64000",
       10,
       {kCutAll, "4800", kEnter}},
      {"baud rate of mailer 2 at 80 columns",
       EditSystemConfig,
       Join({ToSystemField(2), {kCutAll, "7300", kEnter}}),
       "300 bis 64000 in den Stufen des Mailers (Strg+Bild auf/ab)",
       10,
       {kCutAll, "7200", kEnter},
       2},
      {"baud rate of mailer 2 at 132 columns",
       EditSystemConfig,
       Join({ToSystemField(2), {kCutAll, "7300", kEnter}}),
       "300 1200 2400 4800 7200 9600 12000 14400 16800 19200 21600 24000 26400 28800 31200 33600 "
       "36000 38400 57600 64000",
       10,
       {kCutAll, "7200", kEnter},
       2,
       132},
      {"point number",
       EditPointData,
       {kEnter, kCutAll, "99999"},
       "0 bis 32767",
       11,
       {kCutAll, "7", kEnter}},
      {"request flag",
       EditRequestConfig,
       Join({Repeated(kEnter, 3), {"x"}}),
       "J oder N",
       14,
       {kCutAll, "n"}},
      {"nodelist mode", EditNodelistConfig, {"j"}, "N, W, Z oder R", 13, {kCutAll, "w"}},
      {"screen saver minutes", EditEditorConfig, {"x"}, "0 bis 9", 11, {kCutAll, "3"}},
      {"ignore mode",
       EditEditorConfig,
       Join({Repeated(kEnter, 9), {"7"}}),
       "0 bis 3",
       15,
       {kCutAll, "2"}},
      {"highlight mode",
       EditEditorConfig,
       Join({Repeated(kEnter, 11), {"5"}}),
       "0 bis 2",
       16,
       {kCutAll, "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfiguredPoint([&] { Config.MailerType = static_cast<int16_t>(c.mailer); });
    if (c.cols != 80) {
      // ConfiguredPoint has already painted a screen of the usual width, so the wider one has to
      // be started and painted again before its last row is read below.
      ConsoleStart(DisplayKind::Headless, 50, c.cols);
      ConsoleEnterFullScreen();
      PaintDesktop();
    }
    const int last = Console.rows;
    // The hint covers this row for a while, so its text is kept here to prove that it comes back.
    const std::string under = ScreenRow(last);
    // The refused field is edited again: the hint stands while it waits for
    // the next key (Home), and is gone when it waits for the key after.
    Push(c.keys);
    // Snapshot numbers count from 0, so the number of queued keys is also the index of the wait
    // that follows them. For the COM port the keys are Enter and 5: waits 0 and 1 take them, and
    // snapshot 2 shows the hint.
    const size_t refused = Keyboard.queue.size();  // the wait after the refusal
    Push(Join({{kHome}, c.fix, {kEsc}}));
    try {
      c.form();
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the form waited for more keys";
      continue;
    }
    EXPECT_FALSE(KeyAvailable());
    // Fatal, since the lines below read snapshots up to refused + 1.
    ASSERT_GT(Console.snapshots.size(), refused + 1);
    const ScreenSnapshot& waiting = Console.snapshots[refused];
    // FixedText pads to the full width, so the hint must also blank whatever the row held behind
    // it. The attribute is checked in the first and last column for the same reason.
    EXPECT_EQ(SnapText(waiting, last, 1, c.cols),
              FixedText(" Erlaubt: " + c.allowed, static_cast<size_t>(c.cols)));
    EXPECT_EQ(SnapAttr(waiting, last, 1), 79);
    EXPECT_EQ(SnapAttr(waiting, last, c.cols), 79);
    EXPECT_EQ(waiting.cursorRow, c.fieldRow);
    EXPECT_TRUE(waiting.cursorVisible);
    const ScreenSnapshot& after = Console.snapshots[refused + 1];
    EXPECT_EQ(SnapText(after, last, 1, c.cols), under);
    EXPECT_EQ(SnapAttr(after, last, 1), 7);
    EXPECT_EQ(ScreenRow(last), under);  // and the form leaves the row as it found it
  }
}

// --- point -------------------------------------------------------------------

TEST(PointForm, NumbersNamesAndTheMainAka) {
  struct Expect {
    int16_t pointNet;
    // MainAka of link 1 from the boss node's address (zone, net, node)
    std::function<StoredAddress(const StoredAddress& boss)> mainAka;
  };
  struct Case {
    const char* name;
    bool fourD;
    std::vector<std::string> keys;
    Expect expect;
    std::set<int> sections;
  };
  // With 4D the point hangs below its boss: zone, net and node are the boss's, and the typed
  // number becomes the point, so 9 under z:n/f gives z:n/f.9.
  auto below = [](int point) {
    return [point](const StoredAddress& b) {
      return StoredAddress{1, b.Zone, b.Net, b.Node, static_cast<int16_t>(point)};
    };
  };
  // Without 4D the point is a node of its own. Only the zone comes from the boss; point net 24100
  // and number 33 give z:24100/33 with point 0.
  auto inNet = [](int net, int node) {
    return [net, node](const StoredAddress& b) {
      return StoredAddress{1, b.Zone, static_cast<int16_t>(net), static_cast<int16_t>(node), 0};
    };
  };
  // Section 6 changes with the point net and section 3 with the link's address or password. That
  // is why a new net touches only 6 under 4D, but both in 2D, where the net is part of the
  // address. In the last row four Downs reach the password, the fifth stays there, and x is typed
  // into it.
  const std::vector<Case> cases = {
      {"4D: the second number is the point",
       true,
       {kEnter, kCutAll, "9", kPgDn, "s"},
       {24100, below(9)},
       {3}},
      {"4D: the point net alone changes no address",
       true,
       {kCutAll, "5000", kEnter, kPgDn, "s"},
       {5000, below(7)},
       {6}},
      {"2D: the second number is the node in the point net",
       false,
       {kEnter, kCutAll, "33", kPgDn, "s"},
       {24100, inNet(24100, 33)},
       {3}},
      {"2D: a new point net moves the address",
       false,
       {kCutAll, "5000", kEnter, kPgDn, "s"},
       {5000, inNet(5000, 7)},
       {3, 6}},
      {"a point net above 32767 is typed again",
       true,
       {kCutAll, "99999", kCutAll, "77", kPgDn, "s"},
       {77, below(7)},
       {6}},
      {"a point number above 32767 is typed again",
       true,
       {kEnter, kCutAll, "40000", kCutAll, "8", kPgDn, "s"},
       {24100, below(8)},
       {3}},
      {"a negative point number is typed again",
       true,
       {kEnter, kCutAll, "-5", kEnter, kCutAll, "6", kPgDn, "s"},
       {24100, below(6)},
       {3}},
      {"Korrigieren keeps what was typed",
       true,
       {kCutAll, "12", kPgDn, "k", kPgDn, "s"},
       {12, below(7)},
       {6}},
      {"Down on the last field stays there",
       true,
       {kDown, kDown, kDown, kDown, kDown, "x", kEnter, "s"},
       {24100, below(7)},
       {3}},
  };
  for (const Case& c : cases) {
    ConfiguredPoint([&] {
      LinkRecord& link = Config.Links[0];
      // Flags in Config are stored as -1 for yes and 0 for no.
      Config.FourD = c.fourD ? -1 : 0;
      Config.PointNet = 24100;
      // The starting address fits the mode and carries number 7 in either form, so rows that leave
      // the number alone expect 7 again.
      link.MainAka =
          c.fourD ? StoredAddress{1, link.Address.Zone, link.Address.Net, link.Address.Node, 7}
                  : StoredAddress{1, link.Address.Zone, 24100, 7, 0};
    });
    RunAndCheck(EditPointData, c.keys, true, c.sections, c.name);
    EXPECT_EQ(Config.PointNet, c.expect.pointNet) << c.name;
    EXPECT_EQ(Config.Links[0].MainAka, c.expect.mainAka(Config.Links[0].Address)) << c.name;
  }
}

TEST(PointForm, SystemAndSysopNamesAndThePasswordShownAsStars) {
  ConfiguredPoint();
  const std::string password = std::string(TrimRight(Config.Links[0].SessionPassword));
  // An empty text is found in every row, so the search for the password further down means
  // something only when there is one.
  ASSERT_FALSE(password.empty());
  Push({kEnter, kEnter, kCutAll, "Neues System", kEnter, kCutAll, "Ute Ulm", kEnter});
  // Each letter is a wait of its own, so the snapshots show the field with one letter, then with
  // two.
  Push({kCutAll, "q", "z", "w"});
  Push({kEnter, "s"});
  // The password accounts for section 3 and the two names for section 8.
  RunAndCheck(EditPointData, {}, true, {3, 8}, "names and password");
  EXPECT_EQ(Config.PointSystemName, FixedText("Neues System", 32));
  EXPECT_EQ(Config.PointSysopName, FixedText("Ute Ulm", 32));
  EXPECT_EQ(Config.Links[0].SessionPassword, FixedText("QZW", 8));  // typed letters become capitals
  EXPECT_FALSE(AnySnapshotShows(password));
  // Even part of the password must not appear, neither as typed nor in the capitals in which it is
  // stored.
  EXPECT_FALSE(AnySnapshotShows("qz"));
  EXPECT_FALSE(AnySnapshotShows("QZ"));
  // The field shows one star per character of its text, before and while typing.
  EXPECT_EQ(SnapText(Console.snapshots.front(), 14, 31, 8), std::string(8, '*'));
  bool twoStars = false;
  for (const ScreenSnapshot& shot : Console.snapshots)
    twoStars = twoStars || SnapText(shot, 14, 31, 8) == "**      ";
  EXPECT_TRUE(twoStars);
}

TEST(PointForm, ANewAddressNamesItsAkaAndReachesTheLinksWithoutOne) {
  ConfiguredPoint([] {
    const StoredAddress boss = Config.Links[0].Address;
    Config.FourD = -1;
    Config.Links[0].MainAka = {1, boss.Zone, boss.Net, boss.Node, 7};
    Config.Links[0].AkaRef = 0;
    // The first aka is the boss's address with point 9, the very address that typing 9 produces
    // below; the second belongs to no link's default and serves the link that has its own.
    Config.Akas = {AkaRecord{1, FixedText("neu", 20), {1, boss.Zone, boss.Net, boss.Node, 9}, 0},
                   AkaRecord{2, FixedText("anders", 20), {1, 9, 9, 9, 9}, 0}};
    Config.AkaCount = 2;
    // Link 2 names no aka (AkaRef 0) and must follow link 1 to the new address. Link 3 names aka 2
    // and must keep both its address and its reference.
    LinkRecord follows = Config.Links[0];
    follows.LinkId = 2;
    follows.AkaRef = 0;
    LinkRecord own = Config.Links[0];
    own.LinkId = 3;
    own.AkaRef = 2;
    own.MainAka = Config.Akas[1].Address;
    Config.Links = {Config.Links[0], follows, own};
    // Phone and routing entries run parallel to Links, so both lists and LinkCount have to grow
    // with it before the configuration is saved.
    Config.LinkPhone.resize(3);
    Config.LinkRouting.resize(3);
    Config.LinkCount = 3;
  });
  RunAndCheck(EditPointData, {kEnter, kCutAll, "9", kPgDn, "s"}, true, {3}, "point 9");
  EXPECT_EQ(Config.Links[0].MainAka, Config.Akas[0].Address);
  // The new address equals that of aka 1, so the link now refers to it by number instead of 0.
  EXPECT_EQ(Config.Links[0].AkaRef, 1);
  EXPECT_EQ(Config.Links[1].MainAka, Config.Akas[0].Address);
  EXPECT_EQ(Config.Links[2].MainAka, Config.Akas[1].Address);
  EXPECT_EQ(Config.Links[2].AkaRef, 2);
}

// --- system ------------------------------------------------------------------

TEST(SystemForm, FieldRules) {
  struct Case {
    const char* name;
    int mailer;
    std::string baud;
    // A full field with a valid value moves on by itself. In the yes/no row, n leaves field 13 and
    // j leaves field 14, the last one, so s answers the question without a PgDn. A refused value
    // keeps the cursor in place, which is why the next key list starts with Ctrl+Y or types over
    // it.
    std::vector<std::string> keys;
    std::function<bool()> stored;
    std::set<int> sections;
    // Zero for refused values: they bring up the hint but no beep. Only a step past either end of
    // the rate table beeps, once.
    int bells = 0;
  };
  // Steps follow the mailer's own table. Mailer 1 goes from 19200 up to 38400 and 56700, then down
  // through 38400 and 19200 to 16800. Mailer 2 goes from 4800 up to 7200, and after Enter and Up
  // back down through 4800 to 2400. A rate outside the table has no neighbour, so Ctrl+PgUp leaves
  // it alone.
  const std::vector<Case> cases = {
      {"COM port 5 is refused, 3 is stored",
       1,
       "19200",
       Join({ToSystemField(1), {"5", "3", kPgDn, "s"}}),
       [] { return Config.ComPort == 3; },
       {8}},
      {"mailer 1 refuses 7200",
       1,
       "19200",
       Join({ToSystemField(2), {kCutAll, "7200", kEnter, kCutAll, "4800", kEnter, kPgDn, "s"}}),
       [] { return Config.BaudRate == "4800 " && Config.ModemInit != FixedText("4800", 32); },
       {8}},
      {"mailer 2 accepts 7200",
       2,
       "19200",
       Join({ToSystemField(2), {kCutAll, "7200", kPgDn, "s"}}),
       [] { return Config.BaudRate == "7200 "; },
       {8}},
      {"Ctrl+PgUp and Ctrl+PgDn step through mailer 1's rates",
       1,
       "19200",
       Join({ToSystemField(2),
             {kCtrlPgUp, kCtrlPgUp, kCtrlPgDn, kCtrlPgDn, kCtrlPgDn, kEnter, kPgDn, "s"}}),
       [] { return Config.BaudRate == "16800"; },
       {8}},
      {"mailer 2's table holds 7200; Up returns to the rate",
       2,
       "4800",
       Join({ToSystemField(2), {kCtrlPgUp, kEnter, kUp, kCtrlPgDn, kCtrlPgDn, kPgDn, "s"}}),
       [] { return Config.BaudRate == "2400 "; },
       {8}},
      {"stepping up from 64000 beeps and keeps it",
       1,
       "64000",
       Join({ToSystemField(2), {kCtrlPgUp, kEnter, kPgDn, "s"}}),
       [] { return Config.BaudRate == "64000"; },
       {},
       1},
      {"stepping down from 300 beeps and keeps it",
       2,
       "300",
       Join({ToSystemField(2), {kCtrlPgDn, kPgDn, "s"}}),
       [] { return Config.BaudRate == "300  "; },
       {},
       1},
      {"an invalid rate is not stepped",
       1,
       "19200",
       Join({ToSystemField(2), {kCutAll, "7200", kCtrlPgUp, kCutAll, "9600", kPgDn, "s"}}),
       [] { return Config.BaudRate == "9600 "; },
       {8}},
      {"a poll interval of -5 is refused",
       1,
       "19200",
       Join({ToSystemField(5), {kCutAll, "-5", kEnter, kCutAll, "5", kPgDn, "s"}}),
       [] { return Config.PollInterval == 5; },
       {8}},
      {"log level 6 is refused",
       1,
       "19200",
       Join({ToSystemField(8), {kCutAll, "6", "4", kPgDn, "s"}}),
       [] { return Config.LogLevel == 4; },
       {8}},
      {"page length 29 is refused, 30 stored",
       1,
       "19200",
       Join({ToSystemField(12), {kCutAll, "29", kCutAll, "30", kPgDn, "s"}}),
       [] { return Config.PrinterPageLength == 30; },
       {6}},
      {"page length 99 is stored",
       1,
       "19200",
       Join({ToSystemField(12), {kCutAll, "99", kPgDn, "s"}}),
       [] { return Config.PrinterPageLength == 99; },
       {6}},
      {"a small j and n in the yes/no fields",
       1,
       "19200",
       Join({ToSystemField(13), {kCutAll, "n", kCutAll, "j", "s"}}),
       [] { return Config.ReplyChainFts9 == 0 && Config.DeleteDupes == -1; },
       {6}},
      {"a letter other than J or N is refused",
       1,
       "19200",
       Join({ToSystemField(13), {"x", "n", kPgDn, "s"}}),
       [] { return Config.ReplyChainFts9 == 0; },
       {6}},
      {"a typed ARC command replaces the long one",
       1,
       "19200",
       Join({ToSystemField(6), {"X", kPgDn, "s"}}),
       [] { return Config.ArcCommand == "XPACKER a -r -x"; },
       {6}},
      {"modem, prefix and the two commands",
       1,
       "19200",
       Join({ToSystemField(3),
             {kCutAll, "ATZ", kEnter, kCutAll, "ATDP", kEnter, kEnter, kCutAll, "ARJ a", kEnter,
              kCutAll, "ARJ x", kPgDn, "s"}}),
       [] {
         // Modem string and dial prefix are stored padded to 32 and 10 characters, the two
         // commands at the length typed.
         return Config.ModemInit == FixedText("ATZ", 32) &&
                Config.DialPrefix == FixedText("ATDP", 10) && Config.ArcCommand == "ARJ a" &&
                Config.UnarcCommand == "ARJ x";
       },
       {6, 8}},
      {"disk poll directories in capitals, longer than shown",
       1,
       "19200",
       Join({ToSystemField(10),
             {kCutAll, "c:\\inbound\\" + std::string(30, 'i'), kEnter, kCutAll, "c:\\out", kPgDn,
              "s"}}),
       [] {
         // The inbound path has 41 characters, more than the field shows at once; it must be
         // stored whole, in capitals and without padding.
         return Config.DiskPollInbound == "C:\\INBOUND\\" + std::string(30, 'I') &&
                Config.DiskPollOutbound == "C:\\OUT";
       },
       {6}},
  };
  for (const Case& c : cases) {
    ConfiguredPoint([&] {
      Config.MailerType = static_cast<int16_t>(c.mailer);
      Config.BaudRate = FixedText(c.baud, 5);
      // Twenty characters, more than the field edits. The row that types X expects "XPACKER a -r
      // -x": the X and the first 14 characters, 15 in all. The rest is gone, whereas a field left
      // alone keeps the whole command.
      Config.ArcCommand = "PACKER a -r -x -y -z";
      // The opposite of what the yes/no rows store, so that a key without effect would be noticed.
      Config.ReplyChainFts9 = -1;
      Config.DeleteDupes = 0;
    });
    RunAndCheck(EditSystemConfig, c.keys, true, c.sections, c.name);
    EXPECT_TRUE(c.stored()) << c.name;
    EXPECT_EQ(Console.bells, c.bells) << c.name;
  }
}

TEST(SystemForm, MailbaseDirectoryMustHoldTheAreaTable) {
  ConfiguredPoint();
  // The field takes the directory above MAILBASE. "leer" has no area table below it and is
  // refused; "zweite" passes because of this copy. Names are relative to the home directory, into
  // which ConfiguredPoint has changed.
  WriteHostFile(gHome + "/ZWEITE/MAILBASE/AREABASE.DBF",
                ReadHostFile(gHome + "/MAILBASE/AREABASE.DBF"));
  RunAndCheck(EditSystemConfig,
              Join({ToSystemField(9), {kCutAll, "leer", kEnter, kCutAll, "zweite", kPgDn, "s"}}),
              true, {6}, "mailbase");
  EXPECT_EQ(Config.MessageBaseDir, "ZWEITE");
}

TEST(SystemForm, MailerChoiceAndItsTwoSaves) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    int16_t mailer;
    // A new mailer is saved as soon as it is chosen and Speichern saves again, which makes two;
    // keeping the mailer leaves one.
    int saves;
    const char* shown;
  };
  // The choice runs from mailer 1 to 4 in the order BT-QRX, XE Rev. 5, 2.59, 2.60. Right from 1
  // gives 2, End gives 4, and Left from 1 wraps round to 4. A hot key chooses at once, without
  // Enter.
  const std::vector<Case> cases = {
      {"Right and Enter: XR5", {kRight, kEnter, kPgDn, "s"}, 2, 2, "BinkleyTerm XE Rev. 5"},
      {"hot key 2: 2.59", {"2", kPgDn, "s"}, 3, 2, "BinkleyTerm 2.59"},
      {"End: 2.60", {kEnd, kEnter, kPgDn, "s"}, 4, 2, "BinkleyTerm 2.60"},
      {"Enter keeps the mailer", {kEnter, kPgDn, "s"}, 1, 1, "BT-QRX"},
      {"Up on the COM port returns to the choice",
       {kEnter, kUp, kRight, kEnter, kPgDn, "s"},
       2,
       2,
       "BinkleyTerm XE Rev. 5"},
      {"Korrigieren starts again at the choice, typed values kept",
       {kEnter, "3", kPgDn, "k", kLeft, kEnter, kPgDn, "s"},
       4,
       2,
       "BinkleyTerm 2.60"},
  };
  for (const Case& c : cases) {
    ConfiguredPoint([] { Config.MailerType = 1; });
    // Read after ConfiguredPoint, whose own save has already raised the counter.
    const int16_t counter = Config.SaveCounter;
    Push(c.keys);
    EditSystemConfig();
    EXPECT_EQ(Config.MailerType, c.mailer) << c.name;
    EXPECT_EQ(Config.SaveCounter - counter, c.saves) << c.name;
    EXPECT_EQ(Reloaded(), Config) << c.name;
    // The form has closed by now, so the mailer's name is looked for in the snapshots; one wait
    // that shows it is enough.
    bool shown = false;
    for (const ScreenSnapshot& shot : Console.snapshots)
      shown = shown || SnapText(shot, 8, 38, 32) == FixedText(c.shown, 32);
    EXPECT_TRUE(shown) << c.name;
    // Goes by the row's name, so renaming that row would silently drop this check.
    if (std::string_view(c.name).starts_with("Korrigieren")) {
      EXPECT_EQ(Config.ComPort, 3);
    }
  }
}

TEST(SystemForm, SystemNameOnlyWithMoreThanOneLink) {
  for (int links : {1, 2}) {
    ConfiguredPoint([links] {
      // The second link is a copy of the first, and the next line gives the last link its own id,
      // so the two stay distinct.
      Config.Links.resize(static_cast<size_t>(links), Config.Links[0]);
      Config.Links.back().LinkId = static_cast<int16_t>(links);
      Config.LinkPhone.resize(static_cast<size_t>(links));
      Config.LinkRouting.resize(static_cast<size_t>(links));
      Config.LinkCount = static_cast<int16_t>(links);
    });
    const std::string name = Config.PointSystemName;
    // The same keys for both counts: the 3 lands in whichever field comes first, the COM port with
    // one link and the system name with two.
    Push({kEnter, kCutAll, "3", kPgDn, "s"});
    EditSystemConfig();
    const ScreenSnapshot& first = Console.snapshots.at(1);  // the first field after the choice
    if (links == 1) {
      EXPECT_EQ(SnapText(first, 9, 8, 60), std::string(60, ' '));
      EXPECT_EQ(Config.ComPort, 3);
      EXPECT_EQ(Config.PointSystemName, name);
    } else {
      EXPECT_EQ(SnapText(first, 9, 8, 11), "System-Name");
      EXPECT_EQ(Config.PointSystemName, FixedText("3", 32));
    }
  }
}

// --- request -----------------------------------------------------------------

TEST(RequestForm, FieldsFlagsAndTheMaskedPassword) {
  ConfiguredPoint();
  const std::string password = std::string(TrimRight(Config.AreaMgrPassword));
  Push({kCutAll, "Areafix", kEnter, kCutAll, "geheim", kEnter, kCutAll, "ECHOS.NA", kEnter});
  // x is refused and the field waits on; n then fills the first flag and j the second, each moving
  // on without Enter.
  Push({"x", "n", "j", kCutAll, "ARC x", kEnter, kCutAll, "all.zip", kEnter, kCutAll, "all.txt"});
  // Enter on the last field leads to the question, so s follows directly.
  Push({kEnter, kCutAll, "new.zip", kEnter, kCutAll, "new.txt", kEnter, "s"});
  RunAndCheck(EditRequestConfig, {}, true, {9, 10}, "request");
  // The manager's name keeps its small letters, while the password and the archive and text names
  // are stored in capitals. These texts are padded to their width; FilelistUnarc is stored as
  // typed.
  EXPECT_EQ(Config.AreaMgrName, FixedText("Areafix", 35));
  EXPECT_EQ(Config.AreaMgrPassword, FixedText("GEHEIM", 20));
  EXPECT_EQ(Config.AreaListFile, FixedText("ECHOS.NA", 12));
  EXPECT_EQ(Config.AreaMgr4D, 0);
  EXPECT_EQ(Config.AreaMgrPlus, -1);
  EXPECT_EQ(Config.FilelistUnarc, "ARC x");
  EXPECT_EQ(Config.AllfilesArchive, FixedText("ALL.ZIP", 12));
  EXPECT_EQ(Config.AllfilesText, FixedText("ALL.TXT", 12));
  EXPECT_EQ(Config.NewfilesArchive, FixedText("NEW.ZIP", 12));
  EXPECT_EQ(Config.NewfilesText, FixedText("NEW.TXT", 12));
  EXPECT_FALSE(AnySnapshotShows(password));
  EXPECT_FALSE(AnySnapshotShows("geheim"));
  EXPECT_FALSE(AnySnapshotShows("GEHEIM"));
  EXPECT_EQ(SnapText(Console.snapshots.front(), 12, 37, 20), std::string(20, '*'));
}

// --- nodelist ----------------------------------------------------------------

TEST(NodelistForm, SupportDecidesWhetherPathAndSaveMailFollow) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string support, path;
    int16_t saveMail;
    std::set<int> sections;
  };
  // The mode is a one-letter field that moves on when the letter is valid. After n the question
  // comes at once, hence s without PgDn; after w the path is next and keeps its small letters.
  // Section 7 changes with the mode alone.
  const std::vector<Case> cases = {
      {"n: stored as N, the form asks at once", {"n", "s"}, "N", "NODELIST\\NODELIST", 0, {7}},
      {"w: stored as W, path and SaveMail follow",
       {"w", kCutAll, "c:\\nodelist\\", kEnter, "j", "s"},
       "W",
       "c:\\nodelist\\",
       -1,
       {4, 7}},
      {"J is not a nodelist mode", {"j", "z", kPgDn, "s"}, "Z", "NODELIST\\NODELIST", 0, {7}},
      {"Up from the path returns to the mode",
       {"r", kUp, "n", "s"},
       "N",
       "NODELIST\\NODELIST",
       0,
       {7}},
  };
  for (const Case& c : cases) {
    ConfiguredPoint([] {
      Config.NodelistSupport = "J";  // what the kit's companion holds
      Config.SaveMailSupport = 0;
    });
    RunAndCheck(EditNodelistConfig, c.keys, true, c.sections, c.name);
    EXPECT_EQ(Config.NodelistSupport, c.support) << c.name;
    EXPECT_EQ(Config.NodelistPath, c.path) << c.name;
    EXPECT_EQ(Config.SaveMailSupport, c.saveMail) << c.name;
  }
}

// --- editor ------------------------------------------------------------------

TEST(EditorForm, FieldRulesAndTheSave) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::function<bool()> stored;
  };
  // The field order can be read from the last row: minutes, mouse, kludges, quotes, logo,
  // paragraph ends, status line, insert, ignorer, ignore mode, auto play, highlight, auto correct.
  // In the small j row, one Enter reaches field 2, j moves to 3, four Enters reach 7, j moves to
  // 8, and three more reach 11.
  const std::vector<Case> cases = {
      {"15 minutes shown as 5 stay 15 when not edited",
       {kPgDn, "s"},
       [] { return Config.ScreenSaverMinutes == 15; }},
      {"a typed digit is stored", {"3", kPgDn, "s"}, [] { return Config.ScreenSaverMinutes == 3; }},
      {"a small j counts as J, also in the two inverted fields",
       Join({Repeated(kEnter, 1),
             {kCutAll, "j"},
             Repeated(kEnter, 4),
             {kCutAll, "j"},
             Repeated(kEnter, 3),
             {kCutAll, "j", kPgDn, "s"}}),
       [] {
         return Config.MouseEnabled == -1 && Config.ReaderStatusLineOff == 0 &&
                Config.AutoPlayOff == 0;
       }},
      {"letters other than J and N are refused",
       Join({Repeated(kEnter, 2), {kCutAll, "x", kCutAll, "j", kPgDn, "s"}}),
       [] { return Config.ShowKludges == -1; }},
      {"ignore mode 4 and highlight mode 3 are refused",
       Join({Repeated(kEnter, 9),
             {kCutAll, "4", kCutAll, "2", kEnter, kCutAll, "3", kCutAll, "1", kPgDn, "s"}}),
       [] { return Config.IgnoreMode == 2 && Config.HighlightMode == 1; }},
      {"every flag in order",
       {"7", "j", "j", "j", "j", "j", "j", "j", "j", "0", "j", "0", "j", "s"},
       [] {
         // All letters typed were j, yet the status line and auto play expect 0: these two are
         // stored as "off", so yes on screen means 0 in Config.
         const ConfigRecord& c = Config;
         return c.ScreenSaverMinutes == 7 && c.MouseEnabled == -1 && c.ShowKludges == -1 &&
                c.FoldQuotes == -1 && c.LogoBlink == -1 && c.ShowParagraphEnds == -1 &&
                c.ReaderStatusLineOff == 0 && c.InsertModeAtStart == -1 && c.IgnorerEnabled == -1 &&
                c.IgnoreMode == 0 && c.AutoPlayOff == 0 && c.HighlightMode == 0 &&
                c.AutoCorrect == -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfiguredPoint([] {
      ConfigRecord& s = Config;
      // The field has a single digit and shows 15 as 5. Writing the shown digit back without an
      // edit would turn 15 into 5.
      s.ScreenSaverMinutes = 15;
      s.MouseEnabled = s.ShowKludges = s.FoldQuotes = s.LogoBlink = s.ShowParagraphEnds = 0;
      s.InsertModeAtStart = s.IgnorerEnabled = s.AutoCorrect = 0;
      // Stored the other way round, so -1 here means no, just as 0 does for the flags above. Every
      // flag starts at no, and a j has something to change.
      s.ReaderStatusLineOff = s.AutoPlayOff = -1;
      s.IgnoreMode = 3;
      s.HighlightMode = 2;
    });
    // Picks the row that edits nothing by its name. It still saves, but no section may differ;
    // every other row changes section 13 alone.
    const bool unchanged = std::string_view(c.name).starts_with("15");
    RunAndCheck(EditEditorConfig, c.keys, true, unchanged ? std::set<int>{} : std::set<int>{13},
                c.name);
    EXPECT_TRUE(c.stored()) << c.name;
    EXPECT_EQ(SnapText(Console.snapshots.front(), 11, 36, 1), "5") << c.name;
    EXPECT_EQ(SnapText(Console.snapshots.front(), 14, 36, 1), "N") << c.name;
  }
}
