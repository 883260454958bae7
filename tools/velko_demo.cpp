// velko_demo <dir>: writes a ready demo point into <dir>: the companion's key
// file, editor settings, one user, AKAs, the netmail and clip-mail areas and a
// few echomail areas with German and English mail, some of it written at this
// point and waiting for export. CONFIG.VLK is not written: `velko /NewConfig`
// in that directory takes the companion's data over.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/companion.h"
#include "platform/cp437.h"

namespace {

// The point: 2:2410/208.7, fake net 24100, below the boss Mailbox am Stadtpark.
constexpr int kZone = 2, kNet = 2410, kNode = 208, kPoint = 7;
// Has to stay plain ASCII: Written() and ClipArea() store it as it stands, without Cp().
// DemoPoint() names the user with the same constant, so the user and the sender of the written
// mails cannot drift apart.
const char* const kPointName = "Petra Sommer";
const char* const kBossName = "Klaus Reinhardt";

// A message text from readable source lines: UTF-8 turned into code page 437,
// "^A" at the start of a line turned into the control byte 0x01, every line
// ended by CR.
std::string Body(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    // Only a "^A" at the very start counts, so one inside a line stays as two characters: "^APID:
    // x" becomes 0x01 followed by "PID: x". The control byte is a literal of its own because a hex
    // escape would swallow hex digits that followed it directly.
    std::string l = line.rfind("^A", 0) == 0 ? "\x01" + line.substr(2) : line;
    out += Utf8ToCp437(l);
    // A CR alone, without LF. An empty source line gives a lone CR and so a blank line, while a
    // paragraph built from adjacent literals is one element and gets a single CR at its end.
    out += '\r';
  }
  return out;
}

// For header fields and other single texts: unlike Body() it adds no CR and leaves "^A" as it is.
// An umlaut takes two bytes in UTF-8 but one in code page 437, so lengths have to be measured on
// the result.
std::string Cp(std::string_view utf8) {
  return Utf8ToCp437(utf8);
}

// A mail that arrived from elsewhere, with the control lines the tosser left in it.
struct Post {
  // The area functions fill this struct by position, so the order of the fields is the order of
  // the values in their braces. Nearly all fields are strings, and a swapped or inserted one would
  // still compile with the values in the wrong places.
  std::string from, to, subject;
  std::string date, time;  // YYYYMMDD, HH:MM:SS
  std::string address;     // sender's address, zone:net/node[.point]
  std::string serial;      // MSGID serial
  // Goes only into the REPLY control line. The message numbers that join a thread inside the area
  // are set separately by Link(), so both have to be kept in step.
  std::string replyTo;     // MSGID of the answered mail ("address serial"), or empty
  // The bare text; Echo() puts the control lines before it and the tear, origin, SEEN-BY and PATH
  // lines after it.
  std::vector<std::string> text;
  std::string tear, origin;  // tear line program and origin text
  bool read = false;         // read by the user
};

std::string NetNode(const std::string& address) {  // "2:2410/315.2" -> "2410/315"
  size_t colon = address.find(':');
  size_t dot = address.find('.');
  // For "2:2410/315.2" the colon is at 1 and the dot at 10, so 8 characters from position 2 are
  // taken. Without a point the rest of the string is taken. Without a zone, npos + 1 wraps to 0
  // and the text is read from its start.
  return address.substr(colon + 1, dot == std::string::npos ? std::string::npos : dot - colon - 1);
}

// net/node entries in the short form of SEEN-BY and PATH lines: the net is
// written only where it changes ("2410/208 315 2411/15").
std::string ShortNodes(const std::vector<std::string>& netNodes) {
  // lastNet starts empty, so the first entry is written in full.
  std::string out, lastNet;
  for (const std::string& nn : netNodes) {
    std::string net = nn.substr(0, nn.find('/'));
    // {"250/77", "2410/208", "2410/315", "2411/15"} becomes "250/77 2410/208 315 2411/15": 315
    // drops its net because the entry before it has the same one.
    out += (out.empty() ? "" : " ") + (net == lastNet ? nn.substr(nn.find('/') + 1) : nn);
    // Each entry is compared with its direct predecessor only. A net that comes back after another
    // one is written out again, so the list is shortest when entries of one net stand together.
    lastNet = net;
  }
  return out;
}

// Builds the stored message from a Post: the lines are collected as UTF-8 in their final order,
// control lines first, then text, tear line, origin and routing lines, and Body() converts them in
// one go at the end.
KitMessage Echo(const Post& p) {
  bool umlauts = false;
  // Each character beyond ASCII consists of UTF-8 bytes from 0x80 up. The cast matters where char
  // is signed: there these bytes are negative and the comparison would never be true.
  for (const std::string& line : p.text)
    for (char c : line) umlauts = umlauts || static_cast<unsigned char>(c) >= 0x80;
  std::vector<std::string> lines;
  // Address and serial, parted by one blank, form the identifier that an answer repeats in its
  // replyTo: "2:2410/315.2 33622c11" in the first mail of PointArea() comes back in the second.
  lines.push_back("^AMSGID: " + p.address + " " + p.serial);
  // A mail that opens a thread has an empty replyTo and gets no REPLY line.
  if (!p.replyTo.empty()) lines.push_back("^AREPLY: " + p.replyTo);
  lines.push_back("^APID: " + p.tear);
  if (umlauts) lines.push_back("^ACHRS: IBMPC 2");
  lines.insert(lines.end(), p.text.begin(), p.text.end());
  lines.push_back("");
  lines.push_back("--- " + p.tear);
  // The origin line shows the full address including the point, while SEEN-BY and PATH below use
  // the net/node form from NetNode().
  lines.push_back(" * Origin: " + p.origin + " (" + p.address + ")");
  const std::string sender = NetNode(p.address);
  std::vector<std::string> seenBy = {"2410/208", "2410/315", "2410/1208", "2411/15"};
  bool known = false;
  for (const std::string& nn : seenBy) known = known || nn == sender;
  // The sender's node goes in front only if the fixed list lacks it, so no node appears twice.
  // 2:2411/15.3 reduces to 2411/15, which is in the list and changes nothing; 2:250/77 gives
  // "250/77 2410/208 315 1208 2411/15".
  if (!known) seenBy.insert(seenBy.begin(), sender);
  lines.push_back("SEEN-BY: " + ShortNodes(seenBy));
  // A mail from the boss node or one of its points, such as 2:2410/208.12, has passed that node
  // alone, so the path is "2410/208". One from 2:2410/315.2 came through a second node and gets
  // "2410/315 208".
  lines.push_back("^APATH: " + ShortNodes(sender == "2410/208"
                                              ? std::vector<std::string>{sender}
                                              : std::vector<std::string>{sender, "2410/208"}));
  KitMessage m;
  m.from = Cp(p.from);
  m.to = Cp(p.to);
  m.subject = Cp(p.subject);
  m.writeDate = p.date;
  m.writeTime = p.time;
  // The arrival day is the day of writing, so a Post has to be written before 23:55; a later time
  // would make the mail arrive before it was written.
  m.arriveDate = p.date;
  m.arriveTime = "23:55";  // the nightly poll
  // Bit 0 belongs to the demo user and is the bit Count() tests. recv follows the same flag, so
  // the two agree for each mail made here.
  m.readMask = p.read ? 1 : 0;
  m.recv = p.read;
  m.body = Body(lines);
  return m;
}

// A mail written at this point and waiting for export: QMSG set, not sent. The
// tear and origin lines are added by the export.
KitMessage Written(const std::string& to, const std::string& subject, const std::string& date,
                   const std::string& time, const std::vector<std::string>& text) {
  // No control lines are made here. A written answer therefore carries no REPLY line and belongs
  // to its thread only through the numbers its area function sets.
  KitMessage m;
  m.from = kPointName;
  m.to = Cp(to);
  m.subject = Cp(subject);
  m.writeDate = date;
  m.writeTime = time;
  // The author knows the own mail; without this bit Count() would report it as unread.
  m.readMask = 1;
  // Count() looks for this flag together with an unset sent to mark the area for export.
  m.waiting = true;
  m.body = Body(text);
  return m;
}

// Links two messages (numbers from 1) as answered and answer.
void Link(KitArea& area, int answered, int answer) {
  // Link(a, 1, 2) sets reply = 2 in messages[0] and up = 1 in messages[1]. Both messages must
  // already be in the list, as the numbers are not checked. A message has room for one reply, so
  // linking a second answer to the same mail would replace the first.
  area.messages[static_cast<size_t>(answered - 1)].reply = answer;
  area.messages[static_cast<size_t>(answer - 1)].up = answered;
}

// The per-user counters of the area table: slot 1 is the demo user.
void Count(KitArea& area) {
  // In PointArea() mails 1 and 2 are read, 3 and 4 unread, 5 deleted and 6 written here. That
  // gives unread 2 and lastRead 2: mail 6 is read but comes after an unread one and no longer
  // moves lastRead.
  int unread = 0, lastRead = 0;  // last read: the message before the first unread one
  for (size_t i = 0; i < area.messages.size(); ++i) {
    const KitMessage& m = area.messages[i];
    // A deleted mail is not counted but keeps its number, because lastRead is taken from the
    // position in the list.
    if (m.deleted) continue;
    if (!(m.readMask & 1))
      ++unread;
    else if (unread == 0)
      lastRead = static_cast<int>(i) + 1;
  }
  // Slot 0 is written as zero in both lists. If the first mail that is not deleted is unread,
  // lastRead stays 0.
  area.lastRead = {0, lastRead};
  area.newMsgs = {0, unread};
  // The flag is only ever switched on here. Messages and their flags must be complete before
  // Count() runs, which is why the area functions call it last.
  for (const KitMessage& m : area.messages)
    if (m.waiting && !m.sent && !m.deleted) area.toExport = true;
}

// Returns the area without messages; the caller adds them, links them and then calls Count(). The
// tag is stored without conversion and has to be ASCII, whereas description and origin may contain
// umlauts.
KitArea EchoArea(const char* description, const char* tag, const char* origin) {
  KitArea a;
  a.kind = KitAreaKind::Echomail;
  a.description = Cp(description);
  a.name = tag;
  a.origin = Cp(origin);
  a.maxNum = 500;
  a.minNum = 100;
  a.maxOld = 60;
  a.minOld = 14;
  a.statMonth = 5;
  // The point's main address is the default for echo areas. EnglishArea() replaces net, node and
  // point afterwards.
  a.pZone = kZone;
  a.pFake = 24100;
  a.pNet = kNet;
  a.pNode = kNode;
  a.pPoint = kPoint;
  a.netType = 'E';
  return a;
}

// --- netmail -----------------------------------------------------------------------

KitArea NetmailArea() {
  // A copy of the first default area, so fields not set below keep the kit's values. ClipArea()
  // takes the second entry in the same way; both depend on the order of DefaultAreas().
  KitArea a = DefaultAreas()[0];
  a.description = "Netmail";
  a.name = "NETMAIL";
  a.netType = 'N';
  // Takes the sender's zone, net, node and point, then the same four for the receiver. Since all
  // eight are plain ints, swapped groups would compile. Dates, read state and body are left to the
  // caller.
  auto netmail = [](const char* from, const char* to, const char* subject, int fz, int fn, int fo,
                    int fp, int tz, int tn, int to_, int tp) {
    KitMessage m;
    m.from = Cp(from);
    m.to = Cp(to);
    m.subject = Cp(subject);
    m.fromZone = fz, m.fromNet = fn, m.fromNode = fo, m.fromPoint = fp;
    m.destZone = tz, m.destNet = tn, m.destNode = to_, m.destPoint = tp;
    m.priv = true;
    m.attributes = 1;  // private
    return m;
  };

  KitMessage welcome = netmail(kBossName, kPointName, "Willkommen als Point", 2, 2410, 208, 0,
                               kZone, kNet, kNode, kPoint);
  welcome.writeDate = "19970428";
  welcome.writeTime = "21:07:44";
  welcome.arriveDate = "19970429";
  welcome.arriveTime = "06:12";
  welcome.readMask = 1;
  welcome.recv = true;
  // INTL names zone, net and node without a point, so both addresses read the same here; the
  // receiver's point stands in the TOPT line. These lines are plain text, not built from the
  // constants, and must be changed along with kPoint and the rest of the address.
  welcome.body = Body({
      "^AINTL 2:2410/208 2:2410/208",
      "^ATOPT 7",
      "^AMSGID: 2:2410/208 3367a1c0",
      "^APID: Postkutsche 2.04",
      "^ACHRS: IBMPC 2",
      "Hallo Petra,",
      "",
      "herzlich willkommen als Point der Mailbox am Stadtpark! Deine Adresse ist ab sofort "
      "2:2410/208.7, Dein Sessionpaßwort hast Du ja schon am Telefon bekommen. Bitte ruf "
      "möglichst nicht zwischen 2:30 und 3:30 Uhr an, da läuft die Zone Mail Hour und die "
      "Box ist für Points gesperrt.",
      "",
      "Die Echos bestellst Du beim Areamanager: eine Netmail an \"Areamanager\" mit Deinem "
      "Paßwort als Betreff, im Text eine Zeile pro Echo mit einem Plus davor, also zum Beispiel "
      "+PUNKT.KOELN. Mit %LIST bekommst Du die Liste aller Echos zurück.",
      "",
      "Viel Spaß und gute Grüße",
      "Klaus",
      "",
      "--- Postkutsche 2.04",
  });

  KitMessage thanks = netmail(kPointName, kBossName, "Re: Willkommen als Point", kZone, kNet, kNode,
                              kPoint, 2, 2410, 208, 0);
  thanks.writeDate = "19970429";
  thanks.writeTime = "19:55:02";
  thanks.readMask = 1;
  thanks.sent = true;
  // Still marked as waiting but also as sent, so Count() does not take it as a reason for an
  // export.
  thanks.waiting = true;
  // The assignment replaces the value set by the lambda, so the private bit has to be repeated: 1
  // | 8 gives 9.
  thanks.attributes = 1 | 8;  // private, sent
  thanks.body = Body({
      "Hallo Klaus,",
      "",
      "KR> herzlich willkommen als Point der Mailbox am Stadtpark!",
      "",
      "Danke schön! Der erste Poll hat auf Anhieb geklappt, nur das Modem wollte erst "
      "nach einem ATZ mit mir reden.",
      "",
      "Gruß, Petra",
  });

  KitMessage lost =
      netmail(kPointName, kBossName, "Test", kZone, kNet, kNode, kPoint, 2, 2410, 208, 0);
  lost.writeDate = "19970429";
  lost.writeTime = "19:40:10";
  lost.readMask = 1;
  // Stays in the list as number 3 although deleted, so the mails after it are numbers 4 to 6.
  lost.deleted = true;
  lost.body = Body({"Test, bitte ignorieren."});

  KitMessage list =
      netmail("Areamanager", kPointName, "Echoliste", 2, 2410, 208, 0, kZone, kNet, kNode, kPoint);
  list.writeDate = "19970430";
  list.writeTime = "03:58:20";
  list.arriveDate = "19970430";
  list.arriveTime = "07:01";
  list.recv = false;
  list.body = Body({
      "^AINTL 2:2410/208 2:2410/208",
      "^ATOPT 7",
      "^AMSGID: 2:2410/208 3368c4f1",
      "^APID: Echoverwalter 0.9",
      "Echos, die Mailbox am Stadtpark für 2:2410/208.7 bereithält:",
      "",
      "* PUNKT.KOELN          Pointtreff der Region Köln",
      "* C.PROG.GER           C-Programmierung (deutsch)",
      "* INTL.CHAT            International chat (English)",
      "  FLOHMARKT.KOELN      Flohmarkt Köln und Umgebung",
      "  MODEM.TECHNIK        Modems, Mailer und Leitungen",
      "",
      "* = bestellt",
      "",
      "--- Echoverwalter 0.9",
  });

  KitMessage order =
      netmail(kPointName, "Areamanager", "ECHOLINDE", kZone, kNet, kNode, kPoint, 2, 2410, 208, 0);
  order.writeDate = "19970502";
  order.writeTime = "20:14:39";
  order.readMask = 1;
  order.waiting = true;
  order.kill = true;
  // Follows the form the welcome mail explains: password as subject and one "+" line per echo. The
  // two echos are those the list in the previous mail shows without a star.
  order.body = Body({"+FLOHMARKT.KOELN", "+MODEM.TECHNIK", "%LIST"});

  // The receiver has the same address, 2:2410/315.2, from which his echomails in PointArea() are
  // sent.
  KitMessage question = netmail(kPointName, "Jochen Brandt", "Treffen im Juni", kZone, kNet, kNode,
                                kPoint, 2, 2410, 315, 2);
  question.writeDate = "19970504";
  question.writeTime = "22:31:05";
  question.readMask = 1;
  question.waiting = true;
  question.body = Body({
      "Hallo Jochen,",
      "",
      "steht das Pointtreffen am 14. Juni noch? Ich würde gerne kommen und könnte den "
      "Kartoffelsalat mitbringen. Sag mir bitte kurz Bescheid, ob Du noch einen Beamer "
      "brauchst, mein Bruder hat einen übrig.",
      "",
      "Tschüß, Petra",
  });

  // The list takes copies, so later changes to the local variables would not reach the area. The
  // position here fixes the number: welcome is 1 and thanks is 2, which is what Link() below
  // relies on.
  a.messages = {welcome, thanks, lost, list, order, question};
  Link(a, 1, 2);
  Count(a);
  return a;
}

// --- clip-mail -----------------------------------------------------------------------

KitArea ClipArea() {
  // Neither clip below is marked as waiting, so Count() finds nothing to export. It arrives at
  // lastRead 1 and unread 1, from one read and one unread clip.
  KitArea a = DefaultAreas()[1];
  a.description = "Clipboard";
  a.name = "CLIPMAIL";
  KitMessage note;
  note.from = kPointName;
  note.to = "Alle";
  note.subject = Cp("Notizen zum Pollen");
  note.writeDate = "19970430";
  note.writeTime = "18:02:11";
  note.readMask = 1;
  note.body = Body({
      "Poll-Zeiten der Box: täglich ab 6:00, nicht während der ZMH (2:30-3:30).",
      "Modem-Init: ATZ, danach AT&C1&D2.",
      "Paßwort für den Areamanager steht im Schrank, nicht hier!",
  });
  KitMessage quote;
  quote.from = "Jochen Brandt";
  quote.to = "Alle";
  quote.subject = Cp("Wegbeschreibung Pointtreffen");
  quote.writeDate = "19970501";
  quote.writeTime = "12:45:00";
  quote.readMask = 0;
  quote.body = Body({
      "Vom Hauptbahnhof mit der Linie 16 bis zur Haltestelle am Stadtpark, dann zwei Minuten "
      "zu Fuß Richtung Weiher. Das Vereinsheim ist das gelbe Haus mit dem großen Kastanienbaum "
      "davor; wer mit dem Auto kommt, parkt bitte auf dem Schotterplatz hinter der Turnhalle.",
  });
  a.messages = {note, quote};
  Count(a);
  return a;
}

// --- echomail ------------------------------------------------------------------------

KitArea PointArea() {
  KitArea a = EchoArea("Pointtreff Region Köln", "PUNKT.KOELN", "Sommers Schreibstube, Köln-Sülz");
  // The origin text of the other point, shared by two of the mails below. The area's own origin is
  // the one handed to EchoArea() above.
  const std::string origin = "Bücherwurm, Köln-Ehrenfeld";
  // Numbers follow the position in this list, not the date: mail 5 was written a day before mail
  // 4.
  a.messages = {
      Echo({"Jochen Brandt",
            "Alle",
            "Pointtreffen im Juni",
            "19970426",
            "14:22:10",
            "2:2410/315.2",
            "33622c11",
            "",
            {"Hallo zusammen,", "",
             "wie jedes Jahr wollen wir uns im Juni zum Pointtreffen sehen. Vorschlag: Samstag, "
             "der 14. Juni, ab 15 Uhr im Vereinsheim am Stadtpark. Klaus stellt den Grill, für "
             "Salate und Getränke sorgen wir selbst. Wer kommt, schreibt bitte hier kurz eine "
             "Antwort, damit ich ungefähr weiß, wie viele Würstchen wir brauchen.",
             "", "Bis dann", "Jochen"},
            "Federkiel 1.31",
            origin,
            true}),
      Echo({"Monika Hesse",
            "Jochen Brandt",
            "Re: Pointtreffen im Juni",
            "19970427",
            "09:03:51",
            "2:2410/208.12",
            "33630e90",
            "2:2410/315.2 33622c11",
            {"Hallo Jochen!", "",
             "JB> wie jedes Jahr wollen wir uns im Juni zum Pointtreffen sehen. Vorschlag:",
             "JB> Samstag, der 14. Juni, ab 15 Uhr im Vereinsheim am Stadtpark.", "",
             "Prima, ich bin dabei und bringe meinen Mann mit. Kuchen gibt es von mir, "
             "Apfel oder Käse, je nachdem, was die Mehrheit möchte.",
             "", "Gruß", "Monika"},
            "Federkiel 1.31",
            "Moni's Kochstudio",
            true}),
      Echo({"Uwe Kaminski",
            "Alle",
            "Wer hat noch ein 28.8er Modem?",
            "19970428",
            "23:17:40",
            "2:2410/1208",
            "3364f002",
            "",
            {"Moin,", "",
             "mein altes 14.4er gibt langsam den Geist auf; die Verbindungen brechen ständig "
             "nach ein paar Minuten ab, und bei Gewitter geht gar nichts mehr. Hat jemand von "
             "euch ein 28.8er übrig, das er günstig abgeben würde? Es muß kein Markengerät "
             "sein, Hauptsache es versteht die üblichen AT-Befehle und läuft am Mailer stabil.",
             "", "Uwe"},
            "Drahtesel 3.0",
            "Uwes Bastelkeller, Köln-Kalk",
            false}),
      Echo({"Jochen Brandt",
            "Monika Hesse",
            "Re: Pointtreffen im Juni",
            "19970429",
            "18:40:00",
            "2:2410/315.2",
            "33655a31",
            "2:2410/208.12 33630e90",
            {"Hallo Monika,", "",
             " MH> Kuchen gibt es von mir, Apfel oder Käse, je nachdem, was die Mehrheit",
             " MH> möchte.", "", "Käse! Ganz klar Käse. :-)"},
            "Federkiel 1.31",
            origin,
            false}),
      Echo({"Uwe Kaminski",
            "Alle",
            "Wer hat noch ein 28.8er Modem?",
            "19970428",
            "23:18:02",
            "2:2410/1208",
            "3364f003",
            "",
            {"(doppelt, bitte ignorieren)"},
            "Drahtesel 3.0",
            "Uwes Bastelkeller, Köln-Kalk",
            false}),
  };
  // Index 4 is mail 5. Set before Count(), which would otherwise find three unread mails instead
  // of two.
  a.messages[4].deleted = true;  // a dupe removed by the companion
  // Appended last and thus number 6, at index 5.
  a.messages.push_back(Written(
      "Jochen Brandt", "Re: Pointtreffen im Juni", "19970504", "22:40:17",
      {"Hallo Jochen,", "", "JB> Wer kommt, schreibt bitte hier kurz eine Antwort, damit ich",
       "JB> ungefähr weiß, wie viele Würstchen wir brauchen.", "",
       "Ich komme gerne, für zwei Würstchen und einen großen "
       "Kartoffelsalat kannst Du mich fest einplanen.",
       "", "Petra"}));
  Link(a, 1, 2);
  // Mail 2 now has both directions, up = 1 and reply = 4. The pairs match the REPLY lines of the
  // mails above.
  Link(a, 2, 4);
  // Mail 6 answers mail 1 as well, but mail 1 already points to mail 2. Link(a, 1, 6) would
  // overwrite that, so only the way upwards is set.
  a.messages[5].up = 1;
  Count(a);
  return a;
}

KitArea CArea() {
  KitArea a =
      EchoArea("C-Programmierung (deutsch)", "C.PROG.GER", "Sommers Schreibstube, Köln-Sülz");
  a.messages = {
      Echo({"Bernd Vogler",
            "Alle",
            "Zeiger auf Funktionen",
            "19970425",
            "20:11:09",
            "2:2411/15.3",
            "3360f1a2",
            "",
            {"Hallo C-Gemeinde,", "",
             "ich verstehe die Schreibweise für Zeiger auf Funktionen nicht. Was genau "
             "deklariert",
             "", "    int (*vergleich)(const void *, const void *);", "",
             "und warum braucht man die Klammern um *vergleich? Ohne die Klammern meckert "
             "mein Compiler nicht, aber qsort() stürzt dann ab.",
             "", "Danke im voraus", "Bernd"},
            "Federkiel 1.31",
            "Vogelnest Bonn",
            true}),
      Echo({"Sabine Drechsler",
            "Bernd Vogler",
            "Re: Zeiger auf Funktionen",
            "19970426",
            "08:45:30",
            "2:2410/208.3",
            "33617b00",
            "2:2411/15.3 3360f1a2",
            {"Hallo Bernd,", "", "BV>     int (*vergleich)(const void *, const void *);",
             "BV> und warum braucht man die Klammern um *vergleich?", "",
             "Ohne die Klammern bindet der Stern an den Rückgabetyp: dann deklarierst Du eine "
             "Funktion namens vergleich, die einen int-Zeiger zurückgibt, und keinen Zeiger. "
             "Der Compiler ist damit zufrieden, weil eine Funktionsdeklaration ja erlaubt ist; "
             "qsort() bekommt dann aber die Adresse von irgendetwas, das Du nie definiert hast, "
             "und der Linker hat es Dir vermutlich mit einer Warnung gesagt, die im Bildschirm "
             "nach oben gerollt ist.",
             "",
             "Lies die Deklaration von innen nach außen: vergleich ist ein Zeiger (*) auf eine "
             "Funktion mit zwei const void * Parametern, die int liefert.",
             "", "Tschau, Sabine"},
            "Federkiel 1.31",
            "Schreiberling am Rhein",
            true}),
      Echo({"Bernd Vogler",
            "Sabine Drechsler",
            "Re: Zeiger auf Funktionen",
            "19970426",
            "19:02:12",
            "2:2411/15.3",
            "33628812",
            "2:2410/208.3 33617b00",
            {"Hallo Sabine,", "", " SD> Lies die Deklaration von innen nach außen", "",
             "Das war der Knackpunkt, jetzt läuft es. Danke!"},
            "Federkiel 1.31",
            "Vogelnest Bonn",
            false}),
      Echo({"Frank Obermeier",
            "Alle",
            "Speichermodelle: far und huge",
            "19970430",
            "22:58:41",
            "2:2410/208.21",
            "3367f3c9",
            "",
            {"Tach auch,", "",
             "kann mir jemand erklären, wann ich bei 16-Bit-Programmen huge statt far brauche? "
             "Ich habe ein Feld mit 70000 Bytes, und mit far wird beim Durchlaufen nach 64 KB "
             "wieder vorne im Segment weitergeschrieben. Ist das normal, oder mache ich da "
             "etwas falsch?",
             "", "Frank"},
            "Drahtesel 3.0",
            "Obermeiers Rechenknecht",
            false}),
  };
  a.messages.push_back(
      Written("Frank Obermeier", "Re: Speichermodelle: far und huge", "19970505", "07:12:55",
              {"Hallo Frank,", "", " FO> Ich habe ein Feld mit 70000 Bytes, und mit far wird beim",
               " FO> Durchlaufen nach 64 KB wieder vorne im Segment", " FO> weitergeschrieben.", "",
               "Das ist normal: ein far-Zeiger rechnet nur im Offset, das "
               "Segment bleibt stehen. Ein huge-Zeiger wird nach jeder "
               "Rechnung normalisiert und kann deshalb über 64 KB hinweg "
               "laufen; er ist dafür deutlich langsamer. Für Dein Feld "
               "brauchst Du also huge, und zum Anlegen die huge-fähige "
               "Speicherfunktion Deines Compilers statt malloc().",
               "", "Petra"}));
  // Two threads: 1, 2 and 3 form a chain, and mail 4 is answered by mail 5, the one appended just
  // above.
  Link(a, 1, 2);
  Link(a, 2, 3);
  Link(a, 4, 5);
  Count(a);
  return a;
}

KitArea EnglishArea() {
  KitArea a =
      EchoArea("International chat (English)", "INTL.CHAT", "Petra's writing desk, Cologne");
  // Net, node and point have to match the second AKA in DemoPoint(). Zone and fake net stay as
  // EchoArea() set them.
  a.pNet = 2411;  // carried under the second address
  a.pNode = 15;
  a.pPoint = 3;
  // The texts are pure ASCII, so Echo() writes no CHRS line. Neither sender's node is in its fixed
  // SEEN-BY list, so 250/77 or 203/402 is put in front.
  a.messages = {
      Echo({"John Whitfield",
            "All",
            "Greetings from Yorkshire",
            "19970427",
            "17:30:00",
            "2:250/77",
            "33637d22",
            "",
            {"Hello everybody,", "",
             "just a short hello from a rainy corner of Yorkshire. I have been reading this "
             "echo for a couple of weeks now and thought it was time to say something. I run "
             "a small node on a 486 with two lines, mostly carrying radio amateur echos, and "
             "I am always happy to hear how other people have set up their systems.",
             "", "Cheers,", "John"},
            "Loomwright 1.7",
            "The Dales Relay, Skipton",
            true}),
      Echo(
          {"Lars Eriksen",
           "John Whitfield",
           "Re: Greetings from Yorkshire",
           "19970428",
           "07:12:44",
           "2:203/402.1",
           "33641b03",
           "2:250/77 33637d22",
           {"Hi John,", "", "JW> I run a small node on a 486 with two lines, mostly carrying radio",
            "JW> amateur echos", "",
            "Welcome! Two lines is a luxury here; my point polls once a night because the "
            "phone company charges for every minute before eight in the morning. Which mailer "
            "do you use for the second line?",
            "", "Lars"},
           "Loomwright 1.7",
           "Fjord Point, Bergen",
           true}),
      Echo({"John Whitfield",
            "Lars Eriksen",
            "Re: Greetings from Yorkshire",
            "19970429",
            "21:05:10",
            "2:250/77",
            "3365a9f0",
            "2:203/402.1 33641b03",
            {"Hello Lars,", "", " LE> Which mailer do you use for the second line?", "",
             "The same one on both lines, started twice with different configuration files. "
             "It took me a whole weekend to get the semaphores right, but it has run without "
             "trouble since Easter."},
            "Loomwright 1.7",
            "The Dales Relay, Skipton",
            false}),
  };
  a.messages.push_back(
      Written("John Whitfield", "Re: Greetings from Yorkshire", "19970505", "08:01:30",
              {"Hello John,", "", "JW> just a short hello from a rainy corner of Yorkshire.", "",
               "Greetings back from Cologne, where it is just as rainy "
               "today. I am a new point here and still finding my way "
               "around, so please forgive the odd German word that slips "
               "into my English.",
               "", "Petra"}));
  Link(a, 1, 2);
  Link(a, 2, 3);
  // A second answer to mail 1, whose reply already names mail 2; as in PointArea(), only the
  // upward link is set.
  a.messages[3].up = 1;
  Count(a);
  return a;
}

KitArea MarketArea() {
  KitArea a = EchoArea("Flohmarkt Köln und Umgebung", "FLOHMARKT.KOELN", "");
  const std::string origin = "Bücherwurm, Köln-Ehrenfeld";
  a.messages = {
      Echo({"Uwe Kaminski",
            "Alle",
            "Biete: Festplatte 540 MB",
            "19970501",
            "10:20:00",
            "2:2410/1208",
            "3368a001",
            "",
            {"Biete eine 540-MB-Festplatte (IDE), ein Jahr alt, keine defekten Sektoren. "
             "Preis nach Absprache, Abholung in Kalk."},
            "Drahtesel 3.0",
            "Uwes Bastelkeller, Köln-Kalk",
            false}),
      Echo({"Monika Hesse",
            "Alle",
            "Suche: Drucker für meine Tochter",
            "19970502",
            "16:44:12",
            "2:2410/208.12",
            "3369ff10",
            "",
            {"Suche einen einfachen Nadel- oder Tintendrucker für die Schularbeiten meiner "
             "Tochter. Schön wäre ein Gerät mit deutschem Handbuch."},
            "Federkiel 1.31",
            "Moni's Kochstudio",
            false}),
  };
  // Both mails are unread, so lastRead is 0 and unread is 2. Nothing written at the point is in
  // this area, so it gives no cause for an export.
  Count(a);
  return a;
}

// Only puts the data together in memory; the files are written by main().
KitInstallation DemoPoint(const std::string& dir) {
  KitInstallation kit;
  kit.homeDir = dir;
  kit.messageBaseDir = ".";
  // The single user is the one whose read bit and counters the mails and Count() set. Another user
  // would need a further slot in the lists Count() fills.
  kit.users = {{kPointName, "GEHEIM", false, "", false}};
  kit.akas = {
      {kZone, kNet, kNode, kPoint, "Hauptadresse", false},
      {2, 2411, 15, 3, "Zweitadresse Bonn", false},
      {2, 2410, 1208, 4, "alte Adresse", true},
  };
  // The second macro has to begin at byte 200, so the first is padded with blanks. Its converted
  // text is 18 bytes long and gets 182 blanks; the UTF-8 length of 20 would leave the field two
  // bytes short. A first text of more than 200 bytes would make the unsigned subtraction wrap
  // round.
  FindEntry(kit.bossnode, "KEY_MAKROS").text =
      Cp("Viele Grüße, Petra") + std::string(200 - Cp("Viele Grüße, Petra").size(), ' ') +
      "Best regards, Petra";
  // Netmail and clip-mail come first, in the same order in which they are taken from
  // DefaultAreas().
  kit.areas = {NetmailArea(), ClipArea(), PointArea(), CArea(), EnglishArea(), MarketArea()};
  return kit;
}

}  // namespace

// Exit status 2 stands for wrong arguments, 1 for an exception while building or writing, and 0
// for success.
int main(int argc, char** argv) {
  // The message base directory is the home directory itself unless named:
  // a point that Velko finds as C:\QUORIX\ names that directory.
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: velko_demo <dir> [<message base directory, DOS path>]\n");
    return 2;
  }
  try {
    KitInstallation kit = DemoPoint(argv[1]);
    // Runs while the kit still has "." as its message base directory. The DOS path from the
    // command line is entered only afterwards, so it has no influence on where this call writes.
    WriteInstallation(kit);
    if (argc == 3) {
      // The mail base stays where the kit writes it; only BOSSNODE.KEY names
      // it by the path through which Velko will reach it.
      FindEntry(kit.bossnode, "KEY_DATA").text = argv[2];
      // The file's place comes from the first argument, a path of the host system; the second
      // argument appears only inside the file, exactly as typed. The key image is built anew from
      // the changed entry.
      WriteHostFile((std::filesystem::path(argv[1]) / "BOSSNODE.KEY").string(),
                    BossnodeKeyImage(kit.bossnode));
    }
  } catch (const std::exception& e) {
    // Files written before the exception stay in the directory, as nothing is removed here.
    std::fprintf(stderr, "velko_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
