// "Pollen": the link to poll, the question about waiting mail, binkd's
// configuration in a private directory, binkd run once as a client, and the
// window that follows its log until it ends.
#include "export/poll.h"

#include <algorithm>
#include <cctype>

#include "config/config.h"
#include "export/export.h"
#include "fido/address.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

// PollMail starts each poll with a fresh Poll but leaves PollLimits alone, so a time limit
// shortened from the environment stays in force until ResetPoll restores the default.
PollLimitsRecord PollLimits;
// State of the poll in progress: the saved screen's handle, the title, the pane's lines and the
// tally. The log reader fills lines and tally, the Show functions draw from them, and PollFailure
// judges the outcome by the tally.
PollRecord Poll;

void ResetPoll() {
  PollLimits = PollLimitsRecord{};
  Poll = PollRecord{};
}

namespace {

constexpr int kWindowAttr = 23;
constexpr int kDefaultPort = 24554;

// The poll window: frame, the link, the log pane, the counts, status and key.
constexpr int kTop = 4, kLeft = 3, kBottom = 22, kRight = 77;
// The rows must fit together: rules are drawn at kPaneTop - 1 (6) and kSentRow - 1 (17), so the
// ten pane rows 7 to 16 just fill the space between. Text takes columns 5 to 75, inside the frame
// at 3 and 77.
constexpr int kPaneTop = 7, kPaneRows = 10, kTextCol = 5, kTextWidth = 71;
constexpr int kSentRow = 18, kReceivedRow = 19, kStatusRow = 20, kKeyRow = 21;

// A fixed text of the configuration up to its first zero byte, without the
// blanks around it.
std::string FieldValue(std::string_view field) {
  field = field.substr(0, field.find('\0'));
  return std::string(TrimRight(TrimLeft(field)));
}

std::string Number(long long n) {
  return std::to_string(n);
}

// An empty text is not a number. Callers rely on this, together with a length limit of their own,
// before they hand the text to std::stol or std::stoi, which throw on text without digits or out
// of range.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

// A name with letters, digits, dots and dashes whose labels neither begin nor
// end with a dash.
bool HostName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  if (!std::all_of(name.begin(), name.end(), HostNameChar)) return false;
  size_t start = 0;
  // The bound is <= so that the empty label behind a final dot is visited too: "host." gives
  // "host", then an empty label at start 5, which passes because it ends at the name's end. A lone
  // "." fails, since its first empty label ends before that.
  while (start <= name.size()) {
    size_t end = name.find('.', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view label = name.substr(start, end - start);
    // A dot at the very end (an absolute name) leaves an empty last label.
    if (label.empty() && end != name.size()) return false;
    if (!label.empty() && (label.front() == '-' || label.back() == '-' || label.size() > 63))
      return false;
    start = end + 1;
  }
  return true;
}

// A check of the characters rather than a parse of the address: hexadecimal digits, colons, and
// dots for the forms that end in dotted decimal. LinkHost calls it with the text between the
// square brackets.
bool Ipv6Text(std::string_view text) {
  return !text.empty() && text.find("::::") == std::string_view::npos &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
         });
}

// A value in binkd's quotes: a backslash is binkd's escape and is doubled.
std::string Quoted(std::string_view text) {
  // Just the backslash is escaped here. A quote, a # or a control character must have been refused
  // before, which MakePollPlan does with ConfigValueSafe.
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string AddressText(const StoredAddress& a, const std::string& domain) {
  return DropZeroPoint(FormatAddress(a.Zone, a.Net, a.Node, a.Point)) + "@" + domain;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // from 128 up become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return Lower(text).find(Lower(part)) != std::string::npos;
}

// The file name at the end of a path, either separator.
std::string BaseName(std::string_view path) {
  size_t at = path.find_last_of("/\\");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// The number at the start of text ("1234, 12.00 CPS" gives 1234), 0 none.
int64_t LeadingNumber(std::string_view text) {
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// "name (1234, ..." of a sent or received line: the name and its bytes.
void NameAndBytes(std::string_view rest, std::string& name, int64_t& bytes) {
  // Searching from the right keeps brackets that belong to the file name: "list (2).zip (1234,
  // 12.00 CPS)" gives the name "list (2).zip" and 1234 bytes. Without " (" the whole text is the
  // name and the bytes are 0.
  size_t open = rest.rfind(" (");
  name = BaseName(open == std::string_view::npos ? rest : rest.substr(0, open));
  bytes = open == std::string_view::npos ? 0 : LeadingNumber(rest.substr(open + 2));
}

// Text from binkd or the system passes through here before it is shown, so that a control
// character in it becomes a visible "?". Bytes from 128 up are kept.
std::string Shown(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

std::string RefusedValue(std::string_view field, std::string_view where) {
  return "|Der Eintrag \"" + std::string(field) + "\" " + std::string(where) +
         "|enthält ein Zeichen, das in binkds Konfiguration nicht stehen darf:"_cp +
         "|einen Zeilenumbruch oder ein anderes Steuerzeichen, ein \" oder ein #." +
         "|Bitte den Eintrag berichtigen; es wurde nicht gepollt.|";
}

std::string HostNotice(const std::string& link) {
  return "|Der Link " + link + " hat unter \"Telefonnummer\" keinen Internet-Host." +
         "|Zum Pollen über binkd tragen Sie bitte im Link-Formular"_cp +
         "|(Konfiguration, Links) unter \"Telefonnummer\" den Host des Links ein:" +
         "|  host  oder  host:port   (ohne Port gilt 24554)," +
         "|zum Beispiel  boss.example.org  oder  192.0.2.1:24554.|";
}

// A window with the text and "Weiter mit beliebiger Taste ...", closed by a key.
void PollNotice(const std::string& text) {
  Beep(2);
  int row = 0, col = 0;
  int handle = MessageBox("P O L L E N", text + "| Weiter mit beliebiger Taste ...", row, col);
  GetKey();
  SaveScreen(handle, 0, 0, 0, 0);
}

// --- choosing the link -------------------------------------------------------------

// The link to poll, by its index; -1 when the user chose none.
int ChooseLink() {
  // The smaller of the configured count and the actual list is used, so an index returned from
  // here lies within Config.Links. With a single link there is nothing to choose and no window
  // opens.
  const int n = std::min<int>(Config.LinkCount, static_cast<int>(Config.Links.size()));
  if (n <= 1) return n == 1 ? 0 : -1;
  // Three lines lie above the list: the frame's top, the heading and the rule. With 3 links the
  // list takes rows 11 to 13 and the frame closes at row 14; beyond 10 links the list keeps its
  // height and scrolls.
  const int height = std::min(n, 10);
  const int top = 8, left = 20, bottom = top + 3 + height, right = 62;
  int saved = SaveScreen(0, top, left, bottom + 1, right + 2);
  DrawFrame(top, left, bottom, right, "Pollen: welcher Link?", kWindowAttr, true);
  PrintAt(top + 1, left + 2, FixedText("Link", 18) + " │ "_cp + FixedText("System", 19),
          kWindowAttr);
  PrintAt(top + 2, left, "├"_cp + Repeat(std::string("─"_cp), right - left - 1) + "╢"_cp,
          kWindowAttr);
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    const LinkRecord& l = Config.Links[static_cast<size_t>(i)];
    std::string address = DropZeroPoint(
        FormatAddress(l.Address.Zone, l.Address.Net, l.Address.Node, l.Address.Point));
    lines.push_back(FixedText(address, 18) + " │ "_cp + FixedText(FieldValue(l.SystemName), 19));
  }
  int first = 1, current = 1;
  // Goes in as the keys that end the list, Return and Escape, and is read afterwards as the key
  // that did end it. Anything but Return counts as no choice.
  std::string exits = std::string("\r") + '\x1b';
  SetCursor(0);
  PickList(top + 3, left + 2, lines, std::string(18, ' ') + " │ "_cp + std::string(19, ' '), height,
           exits, first, current, 0);
  SaveScreen(saved, 0, 0, 0, 0);
  if (exits.empty() || exits[0] != '\r') return -1;
  // PickList counts lines from 1, Config.Links from 0.
  return current - 1;
}

// "Es warten n Nachrichten ...": true when the user wants them exported first.
bool AskExportFirst(int waiting) {
  int saved = SaveScreen(0, 13, 14, 22, 76);
  DrawFrame(13, 14, 21, 74, "P O L L E N", 79, true);
  std::string count =
      waiting == 1 ? "Eine Nachricht wartet" : Number(waiting) + " Nachrichten warten";
  PrintAt(15, 18, count + " auf den Export.");
  PrintAt(17, 18, "Vor dem Pollen exportieren?");
  int answer = ChooseButton(YesNoLabels, 19, 39, 14, 79, 1, 2, nullptr);
  SaveScreen(saved, 0, 0, 0, 0);
  // Any answer but the first button means no export; PollMail still goes on to poll then, so
  // declining does not cancel the poll.
  return answer == 1;
}

// --- the window ---------------------------------------------------------------------

void PrintText(int row, std::string_view text) {
  // The text is brought to the full width of the window, so a shorter line wipes out a longer one
  // before it, and an empty text clears the row.
  PrintAt(row, kTextCol, FixedText(text, kTextWidth), kWindowAttr);
}

void ShowPane() {
  const size_t n = Poll.lines.size();
  const size_t from = n > static_cast<size_t>(kPaneRows) ? n - kPaneRows : 0;
  for (int i = 0; i < kPaneRows; ++i) {
    size_t at = from + static_cast<size_t>(i);
    PrintText(kPaneTop + i, at < n ? Poll.lines[at] : "");
  }
}

std::string FilesText(int files, int64_t bytes) {
  return Number(files) + (files == 1 ? " Datei, " : " Dateien, ") + Number(bytes) + " Bytes";
}

void ShowCounts() {
  PrintText(kSentRow, "Gesendet : " + FilesText(Poll.tally.sent, Poll.tally.sentBytes));
  PrintText(kReceivedRow, "Empfangen: " + FilesText(Poll.tally.received, Poll.tally.receivedBytes));
}

void OpenPollWindow() {
  Poll.window = SaveScreen(0, kTop, kLeft, kBottom + 1, kRight + 2);
  DrawFrame(kTop, kLeft, kBottom, kRight, "Pollen", kWindowAttr, true);
  std::string rule = "├"_cp + Repeat(std::string("─"_cp), kRight - kLeft - 1) + "╢"_cp;
  PrintAt(kPaneTop - 1, kLeft, rule, kWindowAttr);
  PrintAt(kSentRow - 1, kLeft, rule, kWindowAttr);
  PrintText(kTop + 1, Poll.title);
  ShowPane();
  ShowCounts();
}

void AddLine(const std::string& line) {
  Poll.lines.push_back(line);
  // The pane shows the newest lines; older ones are of no more use.
  if (Poll.lines.size() > 200) Poll.lines.erase(Poll.lines.begin());
}

// binkd's log as it grows: whole lines only, the rest waits for its end.
struct LogReader {
  std::string path;
  // Counts all bytes read so far, including those still held in partial, so the next read starts
  // behind them and takes no byte twice.
  int64_t offset = 0;
  std::string partial;
};

// Returns whether a line was added to the pane. With final set, a last line without a newline is
// taken as well; before that it stays in partial, because binkd may be in the middle of writing
// it.
bool FollowLog(LogReader& log, bool final) {
  std::string bytes = ReadFileFrom(log.path, log.offset);
  log.offset += static_cast<int64_t>(bytes.size());
  log.partial += bytes;
  bool changed = false;
  size_t start = 0;
  for (size_t end = log.partial.find('\n'); end != std::string::npos;
       end = log.partial.find('\n', start)) {
    std::string_view line(log.partial.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string shown = TakeBinkdLogLine(line, Poll.tally);
    if (!shown.empty()) AddLine(shown), changed = true;
    start = end + 1;
  }
  // The handled lines are dropped after the loop and not inside it: line is a view into partial,
  // and start and end are offsets into it, which erasing would shift.
  log.partial.erase(0, start);
  if (final && !log.partial.empty()) {
    std::string shown = TakeBinkdLogLine(log.partial, Poll.tally);
    if (!shown.empty()) AddLine(shown), changed = true;
    log.partial.clear();
  }
  return changed;
}

// Lines binkd wrote on its standard output or errors (before its log was
// open, a fault in its configuration): shown when it failed.
void ShowOutput(const std::string& path) {
  std::string bytes = ReadFileFrom(path, 0);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // The last line may lack its newline; it then ends with the file, and start moves past the
    // size, which ends the loop.
    if (end == std::string::npos) end = bytes.size();
    std::string_view text = std::string_view(bytes).substr(start, end - start);
    // "  ! 14:05 [2659] error in configuration": the text behind the process.
    if (size_t at = text.find("] "); at != std::string_view::npos) text = text.substr(at + 2);
    std::string line(TrimRight(TrimLeft(text)));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) AddLine("binkd: " + Shown(line));
    start = end + 1;
  }
}

// The files of a private directory, removed with it however the poll ends,
// and a binkd that still runs then, ended.
struct PollGuard {
  std::string dir;
  ChildProcess* child = nullptr;
  // The process must go first, as its configuration, log and output lie in the directory removed
  // afterwards. The wait gives the killed process up to 5 seconds to disappear.
  ~PollGuard() {
    if (child != nullptr && child->running) {
      KillProcess(*child);
      WaitProcess(*child, 5000);
    }
    RemovePrivateDirectory(dir);
  }
};

// Worded to follow "von" and "nach" in the messages: 60 gives "einer Minute", 120 gives "2
// Minuten" and 90, not being whole minutes, "90 Sekunden".
std::string LimitText(int seconds) {
  if (seconds % 60 == 0) {
    int minutes = seconds / 60;
    return minutes == 1 ? "einer Minute" : Number(minutes) + " Minuten";
  }
  return Number(seconds) + " Sekunden";
}

// Runs binkd and follows it; the reason it failed, "" when it did not.
std::string RunBinkd(const std::string& program, const PollPlan& plan, const std::string& dir,
                     ChildProcess& child) {
  // The configuration holds the session password, hence WritePrivateFile and the private
  // directory. It must be written before the start, since binkd gets its path as an argument.
  const std::string configPath = dir + "/binkd.cfg";
  const std::string outputPath = dir + "/binkd.out";
  if (!WritePrivateFile(configPath, BinkdConfigText(plan)))
    return "die Konfiguration für binkd kann nicht geschrieben werden"_cp;
  std::string failure;
  // -p makes binkd run as a client and exit when done, -P names the node to poll. That address
  // must be the one in the configuration's node line; both come from plan.linkAddress.
  if (!StartProcess({program, "-p", "-P", plan.linkAddress, configPath}, dir, outputPath, child,
                    failure))
    return "binkd kann nicht gestartet werden (" + Shown(failure) + ")";
  LogReader log{plan.logPath, 0, ""};
  const long long started = ClockMillis();
  const long long limitMs = static_cast<long long>(PollLimits.seconds) * 1000;
  bool byUser = false, byLimit = false;
  // -1 while binkd runs undisturbed, afterwards the time it was asked to end. From then on the
  // grace period is counted from here and neither keys nor the limit are looked at again.
  long long endAsked = -1;
  PrintText(kKeyRow, "[ESC] beendet binkd");
  for (;;) {
    // The wait of up to 100 ms paces the loop. It comes before the log is read: once binkd is
    // known to have ended, its log is complete, and the read with final set gets the last lines.
    // The other way round, lines written between read and end would be lost.
    bool ended = WaitProcess(child, 100);
    if (FollowLog(log, ended)) ShowPane();
    ShowCounts();
    if (ended) break;
    TickService();
    ConsoleRefresh();
    const long long now = ClockMillis();
    if (endAsked < 0) {
      bool esc = false;
      // Empties the key buffer, so an Escape typed behind other keys is noticed in this round and
      // the other keys do not pile up.
      while (KeyAvailable())
        if (KeyWait() == keys::kEsc) esc = true;
      if (esc || now - started >= limitMs) {
        // If Escape and the limit fall into the same round, the user's Escape is the reason
        // reported.
        byUser = esc;
        byLimit = !esc;
        AddLine(esc ? "Abbruch mit [ESC]: binkd wird beendet ..."
                    : "Zeitlimit von " + LimitText(PollLimits.seconds) +
                          " erreicht: binkd wird beendet ...");
        ShowPane();
        PrintText(kKeyRow, "");
        EndProcess(child);
        endAsked = now;
      }
    } else if (now - endAsked >= static_cast<long long>(PollLimits.graceSeconds) * 1000) {
      AddLine("binkd endet nicht: es wird abgebrochen (SIGKILL).");
      ShowPane();
      // The request to end had no effect within graceSeconds. The loop is left right after this,
      // so the last read of the log that it would do for an ended process has to be done here.
      KillProcess(child);
      WaitProcess(child, 5000);
      FollowLog(log, true);
      ShowPane();
      break;
    }
  }
  // After Escape or the limit the exit status is a result of ending binkd, not a fault of its own,
  // so its output is shown just for a failure that nobody asked for.
  if (child.exitCode != 0 && !byUser && !byLimit) ShowOutput(outputPath);
  return PollFailure(Poll.tally, child.exitCode, byUser, byLimit);
}

}  // namespace

// Turns the telephone field into "host:port" for the node line. "boss.example.org" becomes
// "boss.example.org:24554", and a name in square brackets keeps them, so the colons of an IPv6
// address stay apart from the port. On false, host is empty.
bool LinkHost(std::string_view phone, std::string& host) {
  host.clear();
  std::string_view text = TrimRight(TrimLeft(phone.substr(0, phone.find('\0'))));
  if (text.empty()) return false;
  std::string_view name = text, port;
  if (text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
    if (!Ipv6Text(name)) return false;
  } else {
    // The first colon separates the port, so an IPv6 address without brackets is refused:
    // "fe80::1" would leave ":1" as the port, which is no number.
    size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      name = text.substr(0, colon);
      port = text.substr(colon + 1);
      if (port.empty()) return false;
    }
    // A telephone number (digits and dashes only) is no host.
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '-'; }))
      return false;
    // A dotted IPv4 address gets this far because its dots set it apart from a telephone number,
    // and it passes as a name whose labels are digits.
    if (!HostName(name)) return false;
  }
  long number = kDefaultPort;
  if (!port.empty()) {
    // At most five digits are converted, so std::stol cannot overflow; "99999" still gets through
    // here and is refused by the range below.
    if (!AllDigits(port) || port.size() > 5) return false;
    number = std::stol(std::string(port));
    if (number < 1 || number > 65535) return false;
  }
  std::string shownName = text.front() == '[' ? "[" + std::string(name) + "]" : std::string(name);
  host = shownName + ":" + std::to_string(number);
  return true;
}

bool ConfigValueSafe(std::string_view text) {
  // Values stand in quotes on one line each: a line break would start a new directive, a quote
  // would end the value early. Blanks and backslashes may pass, as Quoted deals with the latter.
  // The comparison uses an unsigned byte, or characters from 128 up could count as below 32.
  return std::none_of(text.begin(), text.end(), [](char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b < 32 || b == 127 || c == '"' || c == '#';
  });
}

// Returns "" when the plan can be used, otherwise the text of the notice for the user; the plan is
// then filled only up to the refused entry. PollMail calls it twice: with an empty privateDir as
// an early check, which leaves logPath empty, and again with the directory. Both calls also create
// the inbound directory if it is missing.
std::string MakePollPlan(size_t index, const std::string& privateDir, PollPlan& plan) {
  plan = PollPlan{};
  const LinkRecord& link = Config.Links[index];
  const std::string shownLink = DropZeroPoint(
      FormatAddress(link.Address.Zone, link.Address.Net, link.Address.Node, link.Address.Point));
  const std::string where = "des Links " + shownLink;
  const std::string phone = index < Config.LinkPhone.size() ? Config.LinkPhone[index] : "";
  if (!LinkHost(phone, plan.host)) return HostNotice(shownLink);

  // The domain of the link's network; an address without one is FidoNet's.
  for (const NetworkRecord& n : Config.Networks)
    if (link.Address.NetId != 0 && n.NetId == link.Address.NetId)
      plan.domain = FieldValue(n.Domain);
  // Empty here when the link has no NetId, when no network carries it, or when the network's
  // domain field is blank.
  if (plan.domain.empty()) plan.domain = "fidonet";
  // The domain also stands unquoted in the node's address: no blank either.
  if (!ConfigValueSafe(plan.domain))
    return RefusedValue("Netzwerk-Domain", "des Netzes von Link " + shownLink);
  if (plan.domain.find(' ') != std::string::npos)
    return "|Der Eintrag \"Netzwerk-Domain\" des Netzes von Link " + shownLink +
           "|enthält ein Leerzeichen, das in binkds Adressen nicht stehen darf."_cp +
           "|Bitte den Eintrag berichtigen; es wurde nicht gepollt.|";

  plan.password = FieldValue(link.SessionPassword);
  if (!ConfigValueSafe(plan.password)) return RefusedValue("Session-Password", where);

  // The point's address towards the link: its main AKA, else that of link 1.
  StoredAddress own = link.MainAka;
  if (own.Zone == 0 && own.Net == 0 && own.Node == 0) own = Config.Links[0].MainAka;
  // The point's own address takes the domain of the link's network too, since the configuration
  // defines just that one domain.
  plan.pointAddress = AddressText(own, plan.domain);
  plan.linkAddress = AddressText(link.Address, plan.domain);
  // Must agree with the naming of outbound packets, where addresses in the first link's zone lie
  // directly in OUTGOING and other zones have a directory of their own. With another zone here,
  // binkd would look for the packets in the wrong place.
  plan.defaultZone = Config.Links[0].Address.Zone;

  const std::string mailbase = std::string(TrimRight(Config.MessageBaseDir)) + "\\MAILBASE\\";
  if (HostPath(mailbase + "OUTGOING", plan.outbound) != 0) plan.outbound.clear();
  // binkd is a process of its own and would resolve a relative path against its own working
  // directory, so it gets absolute ones.
  if (!plan.outbound.empty()) plan.outbound = AbsoluteHostPath(plan.outbound);
  if (plan.outbound.empty() || !ConfigValueSafe(plan.outbound))
    return RefusedValue("MessageBase-Verzeichnis", "der System-Konfiguration");

  std::string inbound = FieldValue(Config.DiskPollInbound);
  std::string inboundField = "DiskPoll Inbound";
  if (inbound.empty()) {
    inbound = mailbase + "INCOMING";
    // Follows the fallback, so that a refusal names the entry from which the path was really
    // built.
    inboundField = "MessageBase-Verzeichnis";
  }
  // Received files need the directory; a missing one is made (its parent
  // must be there), as the routing log's directory is.
  MakeDirectory(inbound);
  if (HostPath(inbound, plan.inbound) != 0) plan.inbound.clear();
  if (!plan.inbound.empty()) plan.inbound = AbsoluteHostPath(plan.inbound);
  if (plan.inbound.empty() || !ConfigValueSafe(plan.inbound))
    return RefusedValue(inboundField, "der System-Konfiguration");

  plan.systemName = FieldValue(Config.PointSystemName);
  if (!ConfigValueSafe(plan.systemName)) return RefusedValue("System Name", "der Point-Daten");
  plan.sysopName = FieldValue(Config.PointSysopName);
  if (!ConfigValueSafe(plan.sysopName)) return RefusedValue("Ihr Name", "der Point-Daten");
  if (plan.systemName.empty()) plan.systemName = "Velko";
  if (plan.sysopName.empty()) plan.sysopName = "Velko";

  if (!privateDir.empty()) {
    plan.logPath = privateDir + "/binkd.log";
    if (!ConfigValueSafe(plan.logPath))
      return RefusedValue("TMPDIR", "(das Verzeichnis für temporäre Dateien)"_cp);
  }
  return "";
}

// Checks nothing itself and relies on MakePollPlan having accepted each value. The link's address
// stands unquoted in the node line, which is why a blank in the domain is refused there; "-" in
// the password's place means none.
std::string BinkdConfigText(const PollPlan& plan) {
  std::string text;
  auto line = [&](std::string_view directive, const std::string& values) {
    text += std::string(directive) + " " + values + "\n";
  };
  text += "# binkd's configuration for one poll, written by Velko and removed after it.\n";
  line("sysname", Quoted(plan.systemName));
  line("sysop", Quoted(plan.sysopName));
  line("location", Quoted("-"));
  line("nodeinfo", Quoted("TCP,BINKP"));
  line("domain",
       Quoted(plan.domain) + " " + Quoted(plan.outbound) + " " + std::to_string(plan.defaultZone));
  line("address", Quoted(plan.pointAddress));
  line("inbound", Quoted(plan.inbound));
  line("log", Quoted(plan.logPath));
  line("loglevel", "4");
  line("conlog", "0");
  line("node", plan.linkAddress + " " + Quoted(plan.host) + " " +
                   (plan.password.empty() ? std::string("-") : Quoted(plan.password)));
  return text;
}

// Takes one line of binkd's log: updates the tally and returns the text for the pane, or "" when
// there is nothing to show. The texts it compares are binkd's own wording, so a line worded
// differently falls through to the last part and is shown just when its mark is an error.
std::string TakeBinkdLogLine(std::string_view line, PollTally& tally) {
  // "+ 21 Dec 13:49:52 [745] call to 2:240/5@fidonet": the mark, the time,
  // the process, the text.
  if (line.size() < 2) return "";
  const char mark = line[0];
  size_t at = line.find("] ");
  if (at == std::string_view::npos) return "";
  std::string_view text = line.substr(at + 2);
  auto startsWith = [&](std::string_view head) { return text.substr(0, head.size()) == head; };
  std::string name;
  int64_t bytes = 0;
  if (startsWith("call to ")) return "Verbinde mit " + Shown(text.substr(8)) + " ...";
  if (startsWith("outgoing session with ")) return "Verbunden mit " + Shown(text.substr(22));
  if (startsWith("sent: ")) {
    NameAndBytes(text.substr(6), name, bytes);
    ++tally.sent;
    tally.sentBytes += bytes;
    return "Gesendet : " + Shown(name) + " (" + Number(bytes) + " Bytes)";
  }
  if (startsWith("rcvd: ")) {
    NameAndBytes(text.substr(6), name, bytes);
    ++tally.received;
    tally.receivedBytes += bytes;
    return "Empfangen: " + Shown(name) + " (" + Number(bytes) + " Bytes)";
  }
  if (startsWith("done (")) {
    const bool ok = Contains(text, ", OK,");
    (ok ? tally.sessionDone : tally.sessionFailed) = true;
    // From "done (to 2:240/5@fidonet, OK, ..." the part between the bracket at 5 and the first ",
    // " is "to 2:240/5@fidonet"; the direction "to " or "fm " is then cut off. Without a ", " the
    // name stays empty.
    size_t close = text.find(", ");
    std::string who = std::string(text.substr(6, close == std::string_view::npos ? 0 : close - 6));
    if (who.rfind("to ", 0) == 0 || who.rfind("fm ", 0) == 0) who = who.substr(3);
    return std::string(ok ? "Fertig: Sitzung mit " : "Fehlgeschlagen: Sitzung mit ") + Shown(who) +
           (ok ? " beendet" : " abgebrochen");
  }
  // The first recognised reason is kept, and later ones do not replace it. PollFailure prefers it
  // to the exit status and to lastError.
  auto fail = [&](const std::string& reason) {
    if (tally.failure.empty()) tally.failure = reason;
  };
  // The known reasons are looked for whatever the mark, as they may stand in ordinary lines too.
  // An unrecognised line is shown when it is an error and dropped otherwise. "connection to ...
  // failed: Connection refused" is reported with the part behind its last ": ".
  const bool error = mark == '?' || mark == '!';
  if (Contains(text, "bad password") || Contains(text, "bad pwd") ||
      Contains(text, "incorrect password") || Contains(text, "password mismatch"))
    fail("falsches Session-Password (der Link lehnt es ab)");
  else if (Contains(text, "getaddrinfo") || Contains(text, "unknown host") ||
           Contains(text, "unable to resolve"))
    fail("keine Verbindung: der Host ist nicht zu finden");
  else if (Contains(text, "connection to ") && Contains(text, " failed"))
    fail("keine Verbindung: " +
         Shown(text.substr(text.rfind(": ") == std::string_view::npos ? text.size()
                                                                      : text.rfind(": ") + 2)));
  else if (Contains(text, "busy"))
    fail("der Link ist belegt (busy): bitte später noch einmal pollen"_cp);
  else if (!error)
    return "";
  // Unlike the failure, this is overwritten each time, so the newest error is the one that
  // explains a bad exit status or a missing session.
  if (error) tally.lastError = Shown(text);
  return Shown(text);
}

// The order decides which reason wins. Escape and the limit come first, because ending binkd
// leaves a status and perhaps errors behind; then a recognised reason, then the exit status, where
// a negative one stands for a signal. Even status 0 is a failure if a session broke off or none
// was completed.
std::string PollFailure(const PollTally& tally, int exitCode, bool byUser, bool byLimit) {
  if (byUser) return "mit [ESC] abgebrochen";
  if (byLimit) return "nach " + LimitText(PollLimits.seconds) + " abgebrochen (Zeitlimit)";
  if (!tally.failure.empty()) return tally.failure;
  if (exitCode != 0) {
    std::string reason = exitCode < 0 ? "binkd wurde durch ein Signal beendet"
                                      : "binkd endete mit Status " + Number(exitCode);
    return tally.lastError.empty() ? reason : reason + " (" + tally.lastError + ")";
  }
  if (tally.sessionFailed) return "die Sitzung wurde abgebrochen";
  if (!tally.sessionDone) {
    return tally.lastError.empty() ? "es kam keine Sitzung mit dem Link zustande" : tally.lastError;
  }
  return "";
}

namespace {
// The limit of the environment, when it is shorter (the tests shorten it).
void TakeLimitFromEnvironment() {
  const std::string value = EnvironmentValue("VELKO_POLL_SECONDS");
  // Six digits at most keep std::stoi within range. The value can just shorten the limit: 0 or
  // anything not below the present limit is ignored.
  if (!AllDigits(value) || value.size() > 6) return;
  const int seconds = std::stoi(value);
  if (seconds >= 1 && seconds < PollLimits.seconds) PollLimits.seconds = seconds;
}
}  // namespace

void PollMail() {
  Poll = PollRecord{};
  TakeLimitFromEnvironment();
  // Types 2 to 4 write the BinkleyTerm-style outbound that binkd reads; type 1 names its packets
  // differently.
  if (Config.MailerType < 2 || Config.MailerType > 4) {
    PollNotice(
        "|Pollen braucht einen Mailer mit BinkleyTerm-Outbound (BSO)."
        "|Bitte in der System-Konfiguration unter \"Mailer\" einen"
        "|der Typen BinkleyTerm wählen (nicht BT-QRX).|"_cp);
    return;
  }
  if (Config.LinkCount <= 0 || Config.Links.empty()) {
    PollNotice("|Es ist kein Link eingetragen, der gepollt werden könnte.|"_cp);
    return;
  }
  const std::string program = FindProgram("binkd");
  if (program.empty()) {
    PollNotice(
        "|Der Mailer " + ProgramFileName("binkd") + " ist nicht zu finden: er liegt in keinem" +
        "|Verzeichnis des Suchpfads (PATH). Bitte binkd installieren" +
        "|(Debian: Paket binkd, in /usr/sbin) und sein Verzeichnis in PATH" + "|aufnehmen.|");
    return;
  }
  const int index = ChooseLink();
  if (index < 0) return;
  PollPlan plan;
  // This early check lets a faulty entry be reported before the user is asked about exporting and
  // before a private directory exists. The plan is built anew below.
  if (std::string refusal = MakePollPlan(static_cast<size_t>(index), "", plan); !refusal.empty()) {
    PollNotice(refusal);
    return;
  }
  if (int waiting = CountWaitingMessages(); waiting > 0 && AskExportFirst(waiting))
    ExportMessages();

  std::string dir, failure;
  if (!MakePrivateDirectory(dir, failure)) {
    PollNotice("|Für binkds Konfiguration ist kein eigenes Verzeichnis anzulegen:"_cp + "|" +
               Shown(failure) + "|");
    return;
  }
  ChildProcess child;
  // From here on each return removes the directory. The guard is declared after child so that it
  // is destroyed before it and its pointer is still valid in the destructor.
  PollGuard guard{dir, &child};
  // The plan again, now with its log in the private directory (the export
  // may have changed nothing it holds, but the check is the same).
  if (std::string refusal = MakePollPlan(static_cast<size_t>(index), dir, plan); !refusal.empty()) {
    PollNotice(refusal);
    return;
  }
  // Must be set before OpenPollWindow, which prints it once while drawing the window.
  Poll.title = "Link " + plan.linkAddress + " über "_cp + plan.host;
  SetCursor(0);
  OpenPollWindow();
  PrintText(kStatusRow, "binkd pollt ...");
  ConsoleRefresh();
  std::string reason = RunBinkd(program, plan, dir, child);
  // RunBinkd has drawn the pane for the last time, so the lines added here need the ShowPane below
  // to appear. This part runs after a failure too, even if binkd never started, so the user can
  // read the reason before a key closes the window.
  if (Poll.tally.received > 0) AddLine("Empfangene Dateien liegen in " + plan.inbound);
  if (!reason.empty()) AddLine("Was nicht übertragen wurde, bleibt im Outbound."_cp);
  ShowPane();
  ShowCounts();
  if (reason.empty()) {
    PrintText(kStatusRow, "Fertig: " + Number(Poll.tally.sent) + " gesendet, " +
                              Number(Poll.tally.received) + " empfangen.");
  } else {
    PrintText(kStatusRow, "Fehlgeschlagen: " + reason);
  }
  PrintText(kKeyRow, "Weiter mit beliebiger Taste ...");
  Beep(0);
  GetKey();
  SaveScreen(Poll.window, 0, 0, 0, 0);
  Poll.window = 0;
}
