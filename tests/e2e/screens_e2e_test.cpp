// The main screens of the real program compared whole with reference
// screens: each case runs a key script on a fixture at an exact terminal
// size and compares the screen it ends on, glyph and attribute of every cell,
// with its file in tests/e2e/screens (the clock's digits left free). A
// failure names the rows that differ and keeps the screen it saw under
// screens-got/ in the test's working directory.
//
// After a reviewed change of the screens, tools/update_screens.sh (or
// VELKO_UPDATE_SCREENS=1 with ctest -R ScreensE2E) writes every reference
// anew; git diff then shows what changed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/companion.h"
#include "config/config.h"
#include "e2e/export_check.h"
#include "e2e/screens.h"
#include "e2e/tmux.h"
#include "export/outbound.h"
#include "export/routing.h"
#include "frame/program.h"
#include "kit/companion.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/fileopen.h"

namespace fs = std::filesystem;

namespace {

// What a case has running: the fixture's directory, Velko's terminal and
// any other terminal a step started (they are all stopped at the end).
struct CaseRun {
  std::string dir;
  TmuxSession velko;
  std::vector<TmuxSession> others;
};

struct Step {
  std::string keys;   // tmux key names, blank-separated ("Right Enter"); an Escape only last
  std::string until;  // what the screen must show once the keys took effect
  std::string typed;  // text typed before the keys, as it stands
  std::function<void(CaseRun&)> before;  // done before the keys
  // Stop the program as soon as the screen shows `until`, so that a screen
  // that counts on by itself (once a second, at the clock's second) stays as
  // it was while it is compared; the keys go out just after a new second
  // began, so that nearly the whole second is left for catching it.
  bool freeze = false;
};

struct ScreenCase {
  std::string name;  // the reference file without ".screen", and the test's name
  std::function<std::string()> fixture;  // makes the fixture; its directory
  int cols = 80, rows = 25;
  std::vector<Step> steps;
  std::string about;  // one line for the reference's comment
  // Why the screen is wrong today, for a case whose reference holds the
  // screen as it must be (or has no reference yet, when that is not known):
  // such a case fails until the program is mended, and renewing the
  // references leaves it alone. Drop the note once the screen is right.
  std::string broken;
};

// Test listings name a case by its name.
void PrintTo(const ScreenCase& c, std::ostream* out) {
  *out << c.name;
}

// --- fixtures ----------------------------------------------------------------------

std::string Demo() {
  return MakeDemoPoint("screens-demo");
}

// Rewrites the links of dir's CONFIG.VLK with the program's own routines: the
// boss link stays first with the routing text, the others follow. The AKAs
// route by default only.
struct ExtraLink {
  std::string name;
  StoredAddress address;
  std::string routing;
};
void WriteLinks(const std::string& dir, const std::string& bossRouting,
                const std::vector<ExtraLink>& more, bool none = false) {
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  HomeDir.clear();
  LoadConfig();
  const LinkRecord first = Config.Links.at(0);
  Config.Links.resize(1);
  Config.LinkPhone.resize(1);
  Config.LinkRouting.resize(1);
  Config.LinkRouting[0] = bossRouting;
  int16_t id = first.LinkId;
  for (const ExtraLink& l : more) {
    LinkRecord r = first;
    r.LinkId = ++id;
    r.SystemName = FixedText(l.name, 32);
    r.Address = l.address;
    r.Address.NetId = first.Address.NetId;
    Config.Links.push_back(r);
    Config.LinkPhone.push_back("");
    Config.LinkRouting.push_back(l.routing);
  }
  if (none) {
    Config.Links.clear();
    Config.LinkPhone.clear();
    Config.LinkRouting.clear();
  }
  Config.LinkCount = static_cast<int16_t>(Config.Links.size());
  for (AkaRecord& a : Config.Akas) a.UplinkId = 0;
  const bool saved = SaveConfig();
  ResetProcessState();
  ChangeDir(back);
  if (!saved) throw std::runtime_error("CONFIG.VLK of " + dir + " could not be saved");
}

// The demo point with three links: its boss for net 2410, Bonn for
// 2:2410/315 and net 2411, Amerika for zone 1.
std::string DemoWithLinks() {
  std::string dir = Demo();
  if (!dir.empty())
    WriteLinks(
        dir, "2:2410/*",
        {{"Amerika", {0, 1, 105, 6, 0}, "1:* *"}, {"Bonn", {0, 2, 2411, 15, 0}, "2:2410/315.*"}});
  return dir;
}

// Changes the configuration of the point in dir through the program's own
// routines.
void ChangeConfig(const std::string& dir, const std::function<void()>& change) {
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  HomeDir.clear();
  LoadConfig();
  change();
  const bool saved = SaveConfig();
  ResetProcessState();
  ChangeDir(back);
  if (!saved) throw std::runtime_error("CONFIG.VLK of " + dir + " could not be saved");
}

// The demo point with a BinkleyTerm-style mailer type (the demo's own is
// BT-QRX), its boss link with the phone field (a host for the poll), or
// the three links.
std::string DemoForPoll(const std::string& phone, int mailerType = 2) {
  const std::string dir = Demo();
  if (!dir.empty())
    ChangeConfig(dir, [&] {
      Config.LinkPhone.at(0) = phone;
      Config.MailerType = static_cast<int16_t>(mailerType);
    });
  return dir;
}
std::string DemoWithLinksForPoll() {
  const std::string dir = DemoWithLinks();
  if (!dir.empty()) ChangeConfig(dir, [] { Config.MailerType = 2; });
  return dir;
}

std::string DemoWithoutLinks() {
  std::string dir = Demo();
  if (!dir.empty()) WriteLinks(dir, "", {}, true);
  return dir;
}

// Writes and configures an installation; "" when /NewConfig failed.
std::string Install(KitInstallation& kit) {
  WriteInstallation(kit);
  return ConfigurePoint(kit.homeDir) ? kit.homeDir : "";
}

KitMessage Netmail(std::string from, std::string to, std::string subject, std::string body) {
  KitMessage m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.body = std::move(body);
  m.fromZone = 2, m.fromNet = 2410, m.fromNode = 208, m.fromPoint = 0;
  m.destZone = 2, m.destNet = 2410, m.destNode = 208, m.destPoint = 7;
  m.writeDate = "19970503", m.writeTime = "18:42:10";
  m.arriveDate = "19970504", m.arriveTime = "07:15";
  m.readMask = 1;
  return m;
}

// The netmail area of the reader cases, one message each: plain, quoted,
// with control lines, long, control bytes, over-long lines, odd bytes.
std::string ReaderKit() {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("screens-reader");
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  kit.areas = DefaultAreas();
  std::vector<KitMessage>& mail = kit.areas[0].messages;

  mail.push_back(Netmail("Klaus Reinhardt", "Petra Sommer", "Treffen am Samstag",
                         "Hallo Petra,\r\rdas Treffen ist am Samstag um 15 Uhr im Gasthaus "
                         "\"Zur Linde\". Bring bitte die Diskette mit der neuen Nodelist mit.\r\r"
                         "Gruß\rKlaus\r"_cp));

  KitMessage quoted = Netmail("Petra Sommer", "Klaus Reinhardt", "Re: Treffen am Samstag",
                              "Hallo Klaus,\r\r"
                              " KR> das Treffen ist am Samstag um 15 Uhr im Gasthaus\r"
                              " KR> \"Zur Linde\".\r"
                              " KR>> Wer kommt noch?\r\r"
                              "Ich komme *gern*, bringe /beide/ Disketten mit und _pünktlich_ "
                              "bin ich auch. Ein a*b*c bleibt, wie es ist.\r\r"
                              "Bis Samstag\rPetra\r"_cp);
  quoted.up = 1;
  quoted.fromPoint = 7, quoted.destPoint = 0;
  mail[0].reply = 2;
  mail.push_back(quoted);

  mail.push_back(Netmail("Hans Meier", "Petra Sommer", "Mit Steuerzeilen",
                         "\x01INTL 2:2410/208 2:2410/315\r\x01"
                         "FMPT 3\r\x01TOPT 7\r\x01MSGID: 2:2410/315.3 5a1c2e0f\r"
                         "\x01PID: Velko! v0.07\rHallo Petra,\r\r"
                         "die Zeilen oben sieht nur, wer Steuerzeilen anzeigen lässt.\r\r"
                         "--- Velko v0.07\r * Origin: Punkt Meier (2:2410/315.3)\r"_cp));

  std::string longBody = "Eine lange Nachricht.\r\r";
  for (int k = 1; k <= 12; ++k)
    longBody += "Absatz " + std::to_string(k) +
                ": Dieser Absatz ist länger als eine Bildschirmzeile und wird deshalb an den "
                "Wortgrenzen umbrochen, damit kein Wort mitten durchgeschnitten wird.\r\r"_cp;
  longBody += "Ende.\r";
  mail.push_back(Netmail("Ute Lange", "Petra Sommer", "Ein langer Text", longBody));

  KitMessage control =
      Netmail("Absender\x1b[2J", "Petra\x07 Sommer", "Böse\x1b]0;gekapert\x07Mail\tEnde"_cp,
              "A\x1b[2J\x1b[HB\x07\x0e\x0f\tC\r"
              "Escape: \x1b[31mrot\x1b[0m, Klingel: \x07, Rückschritt: x\x08y\r"
              "Seitenvorschub:\x0c Ende\r"_cp);
  mail.push_back(control);

  std::string overlong = std::string(300, 'W') + "\r" + std::string(200, '>') +
                         " Ende der Kette\r" + "Tab\tmitten\tim\tText\r";
  for (int k = 0; k < 8; ++k) overlong += "ein_sehr_langes_Wort_ohne_Leerzeichen_";
  overlong += "\r";
  mail.push_back(Netmail("Mallory", "Petra Sommer", std::string(68, 'S'), overlong));

  // Every byte value but the end-of-text mark 0x1A, which ends the text.
  std::string odd;
  for (int row = 0; row < 16; ++row) {
    odd += "Zeile " + std::to_string(row) + ": ";
    for (int col = 0; col < 16; ++col)
      if (row * 16 + col != 0x1A) odd += static_cast<char>(row * 16 + col);
    odd += "\r";
  }
  std::string oddHeader;
  for (int b = 0x80; b < 0x80 + 35; ++b) oddHeader += static_cast<char>(b);
  mail.push_back(
      Netmail(oddHeader, std::string("\x01\x02\x03\x04\x05", 5), "\xb0\xb1\xb2\xdb\xfe", odd));
  kit.areas[0].lastRead = {0, 1};
  return Install(kit);
}

// An installation whose areas wait for export with one kind of trouble:
// an area without a valid echo tag, a message too long for a packet, an
// area whose memo file is gone.
enum class Trouble { BadTag, Cut, MissingMemo };
std::string ExportKit(Trouble trouble) {
  KitInstallation kit;
  kit.homeDir = MakeTempDir("screens-export");
  kit.akas = {{2, 2410, 208, 7, "Hauptadresse"}};
  kit.areas = DefaultAreas();
  kit.areas.push_back(WaitingEchoArea("GUT.ECHO", 2));
  if (trouble == Trouble::BadTag) kit.areas.push_back(WaitingEchoArea("BÖSE AREA!"_cp, 2));
  if (trouble == Trouble::Cut) {
    KitArea a = WaitingEchoArea("LANG.ECHO", 1);
    std::string body;
    while (body.size() < 18000) body += "Eine Zeile von vielen, bis der Text zu lang ist.\r";
    a.messages[0].body = body;
    kit.areas.push_back(a);
  }
  if (trouble == Trouble::MissingMemo) kit.areas.push_back(WaitingEchoArea("OHNE.MEMO", 1));
  WriteInstallation(kit);
  if (trouble == Trouble::MissingMemo)
    fs::remove(MailbaseHostDir(kit) + AreaTableName(static_cast<int>(kit.areas.size())) + ".DBT");
  return ConfigurePoint(kit.homeDir) ? kit.homeDir : "";
}

// --- steps -------------------------------------------------------------------------

const std::string kMenu = "Löschen der Benutzeridentifizierung";
const std::string kExportDone = "Weiter mit beliebiger Taste";

Step Keys(std::string keys, std::string until) {
  Step s;
  s.keys = std::move(keys);
  s.until = std::move(until);
  return s;
}
Step Start() {
  return Keys("", kMenu);
}

// A second terminal holds the file (host path below the fixture) the way a
// writing Velko does, until the case ends.
Step HoldFile(std::string relative) {
  Step s;
  s.until = kMenu;
  s.before = [relative](CaseRun& run) {
    TmuxSession holder = StartTmux(
        run.dir, ShellQuote(VELKO_LOCK_TOOL) + " " + ShellQuote(run.dir + "/" + relative) + " 120",
        80, 5);
    run.others.push_back(holder);
    std::string screen;
    if (!WaitFor(holder, "locked", &screen)) throw std::runtime_error("no lock: " + screen);
  };
  return s;
}

// The demo point with an old busy flag on its boss's outbound name, left by
// a Velko that runs no more; the name comes from the program's own naming.
std::string DemoWithStaleFlag() {
  const std::string dir = Demo();
  if (dir.empty()) return dir;
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  HomeDir.clear();
  LoadConfig();
  const StoredAddress boss = Config.Links.at(0).Address;
  const std::string flag = OutboundName(boss.Zone, boss.Net, boss.Node, boss.Point) + ".bsy";
  GeneratePath(flag, OutboundExactFrom(flag));
  std::string host;
  const int code = HostPath(flag, host, OutboundExactFrom(flag));
  ResetProcessState();
  ChangeDir(back);
  if (code != 0) return "";
  if (!fs::path(host).is_absolute()) host = dir + "/" + host;
  WriteHostFile(host, "999999\r\n");
  SetHostFileAge(host, 13 * 3600);
  return dir;
}

// The demo point with three links and the ROUTING.LOG of a generation at
// 10:30:00, made by the program's own routing code.
std::string DemoWithRoutingLog() {
  const std::string dir = DemoWithLinks();
  if (dir.empty()) return dir;
  const std::string back = fs::current_path().string();
  ChangeDir(dir);
  ResetProcessState();
  ConsoleStart(DisplayKind::Headless);
  HomeDir.clear();
  LoadConfig();
  ClockSet(1997, 5, 5, 10, 30, 0);
  GenerateRoutingTable();
  ResetProcessState();
  ChangeDir(back);
  return dir;
}

// From the bar's first slot into the drop-downs, the sub-menu and the forms.
std::vector<Step> SubMenu() {
  return {Start(), Keys("c", "Primärdaten des Points festlegen"),
          Keys("Enter", "POINT EINSTELLUNGEN")};
}
std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}
std::vector<Step> Export() {
  return {Start(), Keys("p", "Geschriebene Nachrichten zum Versenden vorbereiten"),
          Keys("Enter", kExportDone)};
}

std::string Size(int cols, int rows) {
  return "_" + std::to_string(cols) + "x" + std::to_string(rows);
}

std::vector<ScreenCase> Cases() {
  std::vector<ScreenCase> cases;
  auto add = [&](std::string name, std::function<std::string()> fixture, std::vector<Step> steps,
                 std::string about, int cols = 80, int rows = 25) {
    cases.push_back(ScreenCase{name + Size(cols, rows), std::move(fixture), cols, rows,
                               std::move(steps), std::move(about), ""});
  };
  [[maybe_unused]] auto brokenToday = [&](std::string why) {
    cases.back().broken = std::move(why);
  };
  const std::string readerKit = "kit netmail: plain, quoted, control lines, long, hostile";

  // The menu.
  add("title", Demo, {Start()}, "the screen after the start, logged in");
  add("menu_einstellungen", Demo, {Start(), Keys("c", "Primärdaten des Points festlegen")},
      "drop-down EINSTELLUNGEN");
  add("menu_point", Demo, SubMenu(), "sub-menu POINT EINSTELLUNGEN, one link");
  add("menu_point_links", DemoWithLinks, SubMenu(), "sub-menu POINT EINSTELLUNGEN, three links");
  add("menu_actions", Demo, {Start(), Keys("p", "Geschriebene Nachrichten zum Versenden")},
      "drop-down ACTIONS");
  add("menu_request", Demo, {Start(), Keys("d", "Nachrichten Areas bestellen")},
      "drop-down REQUEST");
  add("menu_events", Demo, {Start(), Keys("e", "Benutzerdefinierte Ereignis-Sequenz Nr 1")},
      "drop-down EVENTS");
  add("menu_system", Demo, {Start(), Keys("s", "Benutzerkennug verändern")},
      "drop-down SYSTEM-MENÜ");
  add("end_question", Demo, {Start(), Keys("Escape", "verlassen?")}, "Esc on the bar");
  add("title", Demo, {Start()}, "the screen after the start on a wide terminal", 132, 50);
  add("notice_not_supported", Demo,
      {Start(), Keys("p", "Geschriebene Nachrichten zum Versenden"),
       Keys("Down", "Datenaustausch mit dem BossNode"),
       Keys("Down", "Versenden von Crashmail und File-Requests"),
       Keys("Enter", "noch nicht unterstützt")},
      "the notice of an action not supported yet (Crash-Pollen)");

  // "Pollen": the notices before binkd runs, the link list, the question
  // about waiting mail, and the window of a poll that found nobody (port 1
  // of the loopback, where nothing listens).
  const std::vector<Step> poll = {Start(), Keys("p", "Geschriebene Nachrichten zum Versenden"),
                                  Keys("Down", "Datenaustausch mit dem BossNode")};
  add("poll_links", DemoWithLinksForPoll, Then(poll, {Keys("Enter", "Pollen: welcher Link?")}),
      "the pick list of the links to poll, three links");
  add(
      "poll_no_host", [] { return DemoForPoll("49-221-5550123"); },
      Then(poll, {Keys("Enter", "keinen Internet-Host")}),
      "notice: the demo's phone field holds a telephone number, no host");
  add(
      "poll_mailer_type", [] { return DemoForPoll("127.0.0.1:1", 1); },
      Then(poll, {Keys("Enter", "BinkleyTerm-Outbound")}),
      "notice: polling needs a BinkleyTerm-style mailer type");
  add(
      "poll_export_question", [] { return DemoForPoll("127.0.0.1:1"); },
      Then(poll, {Keys("Enter", "auf den Export")}), "the question about the demo's waiting mail");
  add(
      "poll_failed", [] { return DemoForPoll("127.0.0.1:1"); },
      Then(poll, {Keys("Enter", "auf den Export"), Keys("Right Enter", "Fehlgeschlagen:")}),
      "the window after a poll that got no connection");

  // The reader, the list and the chooser on the demo point.
  for (auto [cols, rows] : {std::pair{80, 25}, std::pair{132, 50}}) {
    add("reader_demo", Demo, {Start(), Keys("m", "Nachricht #0002")},
        "the demo's netmail, last read", cols, rows);
    add("list", Demo, {Start(), Keys("m", "Nachricht #0002"), Keys("Enter", "Area: Netmail")},
        "message list of the demo's netmail", cols, rows);
    add("chooser", Demo, {Start(), Keys("m", "Nachricht #0002"), Keys("0", "Auswahl einer Area")},
        "area chooser from the reader", cols, rows);
    add("form_point", Demo, Then(SubMenu(), {Keys("p Enter", "Daten Ihres Points")}), "point form",
        cols, rows);
  }

  // The reader on the messages of the reader kit.
  const char* reader[] = {
      "reader_plain",           "reader_quoted",           "reader_control",      "reader_long",
      "reader_hostile_control", "reader_hostile_overlong", "reader_hostile_bytes"};
  for (int k = 0; k < 7; ++k) {
    std::vector<Step> steps = {Start(), Keys("m", "Nachricht #0001")};
    for (int n = 2; n <= k + 1; ++n)
      steps.push_back(Keys("Right", "Nachricht #000" + std::to_string(n)));
    add(reader[k], ReaderKit, steps, readerKit + ", message " + std::to_string(k + 1));
  }
  add("reader_control_hidden", ReaderKit,
      {Start(), Keys("m", "Nachricht #0001"), Keys("Right", "Nachricht #0002"),
       Keys("Right", "Nachricht #0003"), Keys("M-k", "Nachricht #0003")},
      readerKit + ", message 3 with its control lines hidden (Alt+K)");
  add("reader_search_field", Demo,
      {Start(), Keys("m", "Nachricht #0002"), Keys("M-s", "Suchen nach:"), Keys("koeln", "koeln")},
      "the demo's netmail, the search field with a text typed");
  const std::vector<Step> searchHit = {Start(), Keys("m", "Nachricht #0002"),
                                       Keys("M-s", "Suchen nach:"),
                                       Keys("koeln Enter", "Nachricht #0004")};
  add("reader_search_hit", Demo, searchHit,
      "the next netmail that names KOELN, its line on top and the match highlighted");
  add("reader_search_question", Demo,
      Then(searchHit, {Keys("F3", "Nachricht #0005"), Keys("F3", "Ende der Area erreicht.")}),
      "F3 at the end of the netmail: the question to go on in the next areas");
  add("reader_search_next_area", Demo,
      Then(searchHit, {Keys("F3", "Nachricht #0005"), Keys("F3", "Ende der Area erreicht."),
                       Keys("j", "Letzte #")}),
      "the first message after the netmail in the chooser's order that names Köln");
  add("reader_area_actions", ReaderKit,
      {Start(), Keys("m", "Nachricht #0001"), Keys("M-z", "Area-Aktionen")},
      readerKit + ", the area actions menu");
  add("reader_long_paged", ReaderKit,
      {Start(), Keys("m", "Nachricht #0001"), Keys("End", "Nachricht #0007"),
       Keys("Left", "Nachricht #0006"), Keys("Left", "Nachricht #0005"),
       Keys("Left", "Nachricht #0004"), Keys("PageDown", "Z:   16/")},
      readerKit + ", message 4 one page on");
  add("reader_hostile_list", ReaderKit,
      {Start(), Keys("m", "Nachricht #0001"), Keys("Enter", "Area: Netmail")},
      readerKit + ", message list");

  // The settings forms.
  add("form_system", Demo, Then(SubMenu(), {Keys("s Enter", "System-Konfiguration")}),
      "system form");
  add("form_request", Demo, Then(SubMenu(), {Keys("r Enter", "Request-Konfiguration")}),
      "request form");
  add("form_nodelist", Demo, Then(SubMenu(), {Keys("n Enter", "Nodelisten-Konfiguration")}),
      "nodelist form");
  add("form_editor", Demo, Then(SubMenu(), {Keys("e Enter", "Editorkonfiguration")}),
      "editor form");

  // The lists of links, AKAs and networks with their forms.
  add("links_one", Demo, Then(SubMenu(), {Keys("b Enter", "[ENTER] Auswählen")}),
      "link list, one link (Bossnode)");
  add("links", DemoWithLinks, Then(SubMenu(), {Keys("l Enter", "[ENTER] Auswählen")}),
      "link list, three links");
  add("link_form", DemoWithLinks,
      Then(SubMenu(),
           {Keys("l Enter", "[ENTER] Auswählen"), Keys("Down M-e", "Angerufenes System")}),
      "link form of the second link");
  add("akas", Demo, Then(SubMenu(), {Keys("a Enter", "[ENTER] Auswählen")}), "AKA list");
  add("aka_form", Demo,
      Then(SubMenu(), {Keys("a Enter", "[ENTER] Auswählen"), Keys("M-e", "AKA-Adresse")}),
      "AKA form of the first AKA");
  add("networks", DemoWithLinks, Then(SubMenu(), {Keys("n Enter", "[ENTER] Auswählen")}),
      "network list");
  add("network_form", DemoWithLinks,
      Then(SubMenu(), {Keys("n Enter", "[ENTER] Auswählen"), Keys("M-e", "Fido-kompatibler")}),
      "network form of the first network");

  // The area editor: its list, the form of an echo area and of the netmail.
  const std::vector<Step> areaList = {Start(), Keys("c", "Primärdaten des Points festlegen"),
                                      Keys("Down", "Areas erzeugen, löschen oder ändern"),
                                      Keys("Enter", "Anwählen mit [Enter]")};
  add("area_list", Demo, areaList, "area editor list");
  add("area_form", Demo, Then(areaList, {Keys("End Enter", "Kenndaten der Area")}),
      "area form of the last area of the list");
  add("area_clipboard", Demo,
      Then(areaList, {Keys("Down", "Anwählen mit [Enter]"), Keys("Enter", "ClipBoard")}),
      "the warning for the clip-mail area, second in the list");
  add("area_form_netmail", Demo,
      Then(areaList, {Keys("Home", "Anwählen mit [Enter]"), Keys("Enter", "Kenndaten der Area")}),
      "area form of the first area of the list");

  // The export: the route window, the notices after a run.
  add("export_route", DemoWithLinks,
      {Start(), Keys("p", "Geschriebene Nachrichten zum Versenden vorbereiten"),
       Keys("Enter", "<Taste>")},
      "export window and route window, three links");
  add("export_summary", Demo, Export(), "notice after the first export of the demo point");
  add("export_again", Demo,
      Then(Export(), {Keys("x", "Geschriebene Nachrichten zum Versenden vorbereiten"),
                      Keys("Enter", kExportDone)}),
      "notice after a second export: everything journaled");

  add("export_stale_flag", DemoWithStaleFlag, Export(),
      "notice after an export that removed an old busy flag");
  add("export_no_link", DemoWithoutLinks, Export(), "notice of an export without links");
  add(
      "export_bad_tag", [] { return ExportKit(Trouble::BadTag); }, Export(),
      "notice naming an area without a valid echo tag");
  add(
      "export_cut", [] { return ExportKit(Trouble::Cut); }, Export(),
      "notice naming a message cut to 17000 bytes");
  add(
      "export_missing_memo", [] { return ExportKit(Trouble::MissingMemo); },
      {Start(), Keys("p", "Geschriebene Nachrichten zum Versenden vorbereiten"),
       Keys("Enter", "W A R N U N G")},
      "warning for an export area without its memo file");

  // Finding one's way: F1 on the screens with key tables.
  add("menu_help", Demo, {Start(), Keys("F1", "Tasten: Hauptmenü")}, "the main menu's key help");
  add("reader_help", Demo, {Start(), Keys("m", "Nachricht #0002"), Keys("F1", "Tasten: Reader")},
      "the reader's key help");
  add("list_help", Demo,
      {Start(), Keys("m", "Nachricht #0002"), Keys("Enter", "Area: Netmail"),
       Keys("F1", "Tasten: Nachrichtenliste")},
      "the message list's key help");
  add("chooser_help", Demo,
      {Start(), Keys("m", "Nachricht #0002"), Keys("0", "Auswahl einer Area"),
       Keys("F1", "Tasten: Auswahl einer Area")},
      "the area chooser's key help");
  add("form_help", Demo,
      Then(SubMenu(), {Keys("p Enter", "Daten Ihres Points"), Keys("F1", "Tasten: Eingabefeld")}),
      "the key help of a form field (point form)");
  add("links_help", DemoWithLinks,
      Then(SubMenu(), {Keys("l Enter", "[ENTER] Auswählen"), Keys("F1", "Tasten: Liste")}),
      "the key help of the link list");

  // Finding one's way: the area statistics.
  const std::vector<Step> statistics = {Start(), Keys("c", "Primärdaten des Points festlegen"),
                                        Keys("End Up Up", "Monatliche Nachrichten-Statistik"),
                                        Keys("Enter", "Summe (")};
  add("statistics", Demo, statistics, "area statistics of the demo point");
  add("statistics_help", Demo, Then(statistics, {Keys("F1", "Tasten: Area-Statistik")}),
      "the key help of the area statistics");

  // Finding one's way: the log viewer and the route of an address.
  const std::vector<Step> logview = {
      Start(), Keys("p", "Geschriebene Nachrichten zum Versenden vorbereiten"),
      Keys("End", "Listen der Anruf-Protokolldatei"), Keys("Enter", "ROUTING.LOG")};
  const std::vector<Step> route = {Keys("M-r", "FidoNet-Adresse:"),
                                   Keys("2:2410/315.3 Enter", "Paketdatei")};
  add("logview", DemoWithRoutingLog, logview, "ROUTING.LOG of three links in the log viewer");
  add("logview_search", DemoWithRoutingLog,
      Then(logview, {Keys("M-s", "Suchen nach:"), Keys("Reduziert Enter", "Reduziert")}),
      "the first block found by a search, at the top and highlighted");
  add("logview_route", DemoWithRoutingLog, Then(logview, route),
      "the route of 2:2410/315.3 over a pattern, three links");
  add("logview_help", DemoWithRoutingLog, Then(logview, {Keys("F1", "Tasten: Log-Datei")}),
      "the key help of the log viewer");

  // A file held by another process.
  Step conflict = Keys("m", "Wiederholversuche : 2 ");
  conflict.freeze = true;
  add("conflict", Demo, {Start(), HoldFile("MAILBASE/NET-MAIL.DBF"), conflict},
      "Zugriffskonflikt: the netmail table held by another process");
  add("conflict_broken_off", Demo,
      {Start(), HoldFile("MAILBASE/NET-MAIL.DBF"), Keys("m", "Wiederholversuche :"),
       Keys("x", "anderen Benutzer blockiert")},
      "the notice after a key broke the conflict off");
  return cases;
}

// --- running a case ------------------------------------------------------------------

std::string ReferencePath(const ScreenCase& c) {
  return ScreensDir() + "/" + c.name + ".screen";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::string> Comments(const ScreenCase& c) {
  std::vector<std::string> out = {c.name + ": " + c.about};
  std::string keys;
  for (const Step& s : c.steps) {
    if (!s.typed.empty()) keys += " \"" + s.typed + "\"";
    if (!s.keys.empty()) keys += " " + s.keys;
  }
  out.push_back("keys:" + (keys.empty() ? std::string(" (none)") : keys));
  out.push_back("renew with tools/update_screens.sh after a reviewed change");
  return out;
}

void SendStep(const CaseRun& run, const Step& step) {
  if (!step.typed.empty()) SendKeys(run.velko, step.typed, true);
  if (step.keys.empty()) return;
  // An Escape followed by more keys would reach Velko as an Alt key.
  const size_t esc = step.keys.find("Escape");
  ASSERT_TRUE(esc == std::string::npos || esc + 6 == step.keys.size())
      << "an Escape must end its step: " << step.keys;
  SendKeys(run.velko, step.keys);
}

class ScreensE2E : public ::testing::TestWithParam<ScreenCase> {
 protected:
  // The references hold the glyphs of a UTF-8 terminal; the tmux server and
  // Velko inherit the locale from here, whatever the caller's is.
  void SetUp() override {
    SetEnvVar("LANG", "C.UTF-8");
    SetEnvVar("LC_ALL", "C.UTF-8");
  }
  void TearDown() override {
    if (stopped > 0) kill(stopped, SIGCONT);
    for (const TmuxSession& t : run.others) StopTmux(t);
    if (!run.velko.socket.empty()) StopTmux(run.velko);
    if (!run.dir.empty()) fs::remove_all(run.dir);
  }
  CaseRun run;
  int stopped = 0;  // the program, while a step holds it stopped
};

TEST_P(ScreensE2E, Matches) {
  const ScreenCase& c = GetParam();
  run.dir = c.fixture();
  ASSERT_FALSE(run.dir.empty()) << "the fixture could not be made";
  run.velko = StartTmux(run.dir, VelkoCommand(), c.cols, c.rows);

  CellScreen screen;
  int pid = 0;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": keys \"" + step.keys + "\", until \"" +
                 step.until + "\"");
    if (step.before) {
      ASSERT_NO_THROW(step.before(run));
    }
    if (step.freeze) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const auto intoSecond = std::chrono::duration_cast<std::chrono::milliseconds>(now) % 1000;
      std::this_thread::sleep_for(std::chrono::milliseconds(1020) - intoSecond);
    }
    SendStep(run, step);
    if (HasFatalFailure()) return;
    if (step.freeze) {
      pid = ProgramPid(run.velko);
      ASSERT_GT(pid, 0);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!ScreenShows(CaptureCells(run.velko), step.until) &&
             std::chrono::steady_clock::now() < end) {
      }
      kill(pid, SIGSTOP);
      stopped = pid;
    }
    const bool shown = WaitSettled(
        run.velko, [&](const CellScreen& s) { return ScreenShows(s, step.until); }, screen,
        step.freeze ? 3 : 20);
    ASSERT_TRUE(shown) << "the screen does not show \"" << step.until << "\":\n"
                       << [&] {
                            std::string all;
                            for (const std::string& r : CellRows(screen)) all += r + "\n";
                            return all;
                          }();
  }

  const std::string path = ReferencePath(c);
  if (UpdatingScreens() && !c.broken.empty()) {
    std::printf("not written, broken today: %s\n", c.broken.c_str());
  } else if (UpdatingScreens()) {
    ReferenceScreen ref;
    ref.screen = screen;
    ref.clocks = FindClocks(screen);
    ASSERT_TRUE(screen.unmapped.empty()) << screen.unmapped.front();
    // A reference that still holds this screen stays as it is, clock
    // digits included, so that a renewal shows only what really changed.
    ReferenceScreen old;
    std::string ignored, diff, head;
    for (const std::string& line : Comments(c)) head += "# " + line + "\n";
    const std::string before = fs::exists(path) ? FileText(path) : "";
    if (before.rfind(head, 0) == 0 && ParseReference(before, old, ignored) &&
        old.clocks == ref.clocks && MatchesReference(old, screen, diff)) {
      std::printf("unchanged: %s\n", path.c_str());
      return;
    }
    fs::create_directories(ScreensDir());
    std::ofstream(path, std::ios::binary) << FormatReference(ref, Comments(c));
    std::printf("written: %s\n", path.c_str());
    return;
  }

  ReferenceScreen want;
  std::string why;
  const bool haveReference = fs::exists(path) && ParseReference(FileText(path), want, why);
  std::string diff;
  bool same = haveReference && MatchesReference(want, screen, diff);
  // A screen that settled early may still be on its way (a window that
  // draws in steps): look again for a few seconds before calling it wrong.
  if (haveReference && !same && pid == 0) {
    same = WaitSettled(
        run.velko, [&](const CellScreen& s) { return MatchesReference(want, s, diff); }, screen, 4);
    if (!same) MatchesReference(want, screen, diff);
  }
  if (same) return;

  ReferenceScreen got;
  got.screen = screen;
  got.clocks = FindClocks(screen);
  fs::create_directories("screens-got");
  const std::string gotPath = fs::absolute("screens-got/" + c.name + ".screen").string();
  std::ofstream(gotPath, std::ios::binary) << FormatReference(got, Comments(c));
  const std::string known = c.broken.empty() ? "" : "known fault: " + c.broken + "\n";
  if (!haveReference)
    FAIL() << known << "no usable reference " << path << (why.empty() ? "" : ": " + why)
           << "\nthe screen seen is in " << gotPath;
  FAIL() << known << "the screen differs from " << path << "\n"
         << diff << "the screen seen is in " << gotPath;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreensE2E, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ScreenCase>& test) {
                           return test.param.name;
                         });

}  // namespace
