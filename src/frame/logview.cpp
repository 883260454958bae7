// The log viewer and the route explanation. The route comes from the export's
// own choice (ChooseUplink, the routing table and its entries' origins) and
// its packet file from the export's own naming (ExportPacketFile): nothing
// here decides a route by itself.
#include "frame/logview.h"

#include <algorithm>

#include "config/addresses.h"
#include "config/config.h"
#include "config/lists.h"
#include "export/export.h"
#include "export/routing.h"
#include "fido/address.h"
#include "frame/program.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"
#include "ui/askline.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

constexpr int kLogFrameAttr = 23;
constexpr int kLogHelpAttr = 79;
constexpr int kLogMatchAttr = 112;  // black on grey: the found text
// The frame's top border stands on row 2 and its bottom border on ScreenRows - 1, so text fills
// rows 3 to ScreenRows - 2.
constexpr int kLogFirstRow = 3;

// Cuts at the first NUL before trimming, so whatever follows it in a stored field is not shown.
// Without a NUL, find gives npos and substr keeps the whole text.
std::string Trimmed(std::string_view text) {
  return std::string(TrimRight(TrimLeft(text.substr(0, text.find('\0')))));
}

// The index is a position counted from 1, as LinkIndexOf returns it, and not a LinkId. It is not
// checked here, so the caller must rule out 0 first.
std::string LinkLabel(size_t index) {
  const LinkRecord& link = Config.Links[index - 1];
  return Trimmed(link.SystemName) + " (" +
         FormatAddress(link.Address.Zone, link.Address.Net, link.Address.Node, link.Address.Point) +
         ")";
}

// The link record's position of a LinkId, 0 when none has it (FindLink would
// end the program).
size_t LinkIndexOf(int16_t linkId) {
  // Bounded by the vector's size as well as by LinkCount, so a count larger than the vector reads
  // nothing past its end. The result is i + 1, which keeps 0 free for "none".
  for (size_t i = 0; i < Config.Links.size() && i < static_cast<size_t>(Config.LinkCount); ++i)
    if (Config.Links[i].LinkId == linkId) return i + 1;
  return 0;
}

std::string LinkName(int index) {
  return Trimmed(Config.Links[static_cast<size_t>(index) - 1].SystemName);
}

// Labels get a fixed width of 13 so that the colons line up below each other in the route box.
std::string Fact(std::string_view label, std::string_view text) {
  return FixedText(label, 13) + ": " + std::string(text);
}

// --- the window ----------------------------------------------------------------

struct LogView {
  std::vector<std::string> lines;
  int top = 0;         // index of the line in the first text row
  std::string search;  // the text searched last
  // An index into lines, valid only for the text it was searched in: whoever replaces lines must
  // set it back to -1.
  int found = -1;      // the line found last, -1 none
  size_t foundAt = 0, foundLength = 0;
  bool done = false;
};

// Four rows are not text: row 1, the two frame borders and the key line at the bottom. On a screen
// of 25 rows, 21 remain, rows 3 to 23.
int TextRows() {
  return ScreenRows - 4;
}
// Takes off the two side borders. The minimum of 1 keeps a tiny screen from giving a negative
// number, which the cast would turn into a huge width.
size_t TextWidth() {
  return static_cast<size_t>(std::max(ScreenCols - 2, 1));
}
// The largest top that still fills the window: 100 lines in 21 rows give 79. A file shorter than
// the window gives 0 and does not scroll.
int LastTop(const LogView& v) {
  return std::max(static_cast<int>(v.lines.size()) - TextRows(), 0);
}

// A failure to open comes back as a single line of text, so the viewer shows it like any log line
// and needs no error path of its own.
std::vector<std::string> ReadLogLines() {
  std::vector<std::string> lines;
  int handle = FileOpen(kKindRouting, kTypeLog, kMethodRead);
  // A handle below 1 means the open failed; -99 is singled out because a log that does not exist
  // yet deserves a different message from one that cannot be read.
  if (handle < 1) {
    lines.push_back(handle == -99 ? std::string("ROUTING.LOG ist nicht vorhanden: die "
                                                "Routing-Tabelle wurde noch nicht erzeugt.")
                                  : std::string("ROUTING.LOG kann nicht gelesen werden."));
    return lines;
  }
  const std::string bytes = FileRead(handle, static_cast<size_t>(FileLength(handle)));
  FileClose(handle);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // A last line without a newline runs to the end of the bytes. When the file does end in a
    // newline, at reaches bytes.size() and the loop stops without adding an empty line.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The converted text is what gets stored, so drawing and searching work on the same bytes and
    // a found position fits the line on the screen.
    lines.push_back(SafeText(line));
    at = end + 1;
  }
  return lines;
}

// Writes every text row at full width, with blanks past the last line, so nothing of the previous
// view stays behind.
void DrawLines(const LogView& v) {
  for (int k = 0; k < TextRows(); ++k) {
    const int i = v.top + k;
    const int row = kLogFirstRow + k;
    const std::string line =
        i < static_cast<int>(v.lines.size()) ? v.lines[static_cast<size_t>(i)] : std::string();
    PrintAt(row, 2, FixedText(line, TextWidth()), kLogFrameAttr);
    // A match that starts right of the window is not marked, and one that crosses the edge is cut:
    // with a width of 78, a match of 10 bytes at 75 shows 3.
    if (i == v.found && v.foundAt < TextWidth()) {
      const size_t length = std::min(v.foundLength, TextWidth() - v.foundAt);
      PrintAt(row, 2 + static_cast<int>(v.foundAt), line.substr(v.foundAt, length), kLogMatchAttr);
    }
  }
}

// Keeps top between 0 and LastTop, so the key actions can pass any sum or difference. Nothing is
// redrawn when the position stays the same, as with Up on the first line.
void ScrollTo(LogView& v, int top) {
  top = std::clamp(top, 0, LastTop(v));
  if (top == v.top) return;
  v.top = top;
  DrawLines(v);
}

void NotFound(std::string_view text) {
  int row = 0, col = 0;
  int box = MessageBox(
      "Suchen",
      "|  \"" + std::string(text) + "\" nicht gefunden.  ||" + "  Weiter mit beliebiger Taste ...",
      row, col);
  GetKey();
  SaveScreen(box, 0, 0, 0, 0);
}

// Searches from the line after (or before) the one found last, else from
// the top row.
void SearchOn(LogView& v, bool forward) {
  // F3 before any text was entered does nothing.
  if (v.search.empty()) return;
  const int start =
      v.found >= 0 ? (forward ? v.found + 1 : v.found - 1) : (forward ? v.top : v.top - 1);
  size_t at = 0, length = 0;
  const int line = FindInLines(v.lines, v.search, start, forward, at, length);
  // The earlier match stays marked after a failure, and the next search starts from it again.
  if (line < 0) {
    NotFound(v.search);
    return;
  }
  v.found = line;
  v.foundAt = at;
  v.foundLength = length;
  // The found line becomes the top row, except near the end of the file, where it stands further
  // down. DrawLines is called directly because the mark must move even if top is unchanged, a case
  // in which ScrollTo would draw nothing.
  v.top = std::min(line, LastTop(v));
  DrawLines(v);
}

void KeyUp(LogView& v) {
  ScrollTo(v, v.top - 1);
}
void KeyDown(LogView& v) {
  ScrollTo(v, v.top + 1);
}
void KeyPgUp(LogView& v) {
  ScrollTo(v, v.top - TextRows());
}
void KeyPgDn(LogView& v) {
  ScrollTo(v, v.top + TextRows());
}
void KeyHome(LogView& v) {
  ScrollTo(v, 0);
}
void KeyEnd(LogView& v) {
  ScrollTo(v, LastTop(v));
}
void KeySearch(LogView& v) {
  // F3 and Shift+F3 search the last text again.
  if (!AskSearchText(v.search)) return;
  // Forgets the old match so that a newly entered text is searched from the top visible row, that
  // row included.
  v.found = -1;
  SearchOn(v, true);
}
void KeySearchNext(LogView& v) {
  SearchOn(v, true);
}
void KeySearchBack(LogView& v) {
  SearchOn(v, false);
}
void KeyRoute(LogView& v) {
  std::string text;
  if (!AskLine("Route einer Adresse", "FidoNet-Adresse:", text, 30, 40) || text.empty()) return;
  const std::vector<std::string> facts = RouteExplanation(text);
  std::string box = "|";
  for (const std::string& f : facts) box += "  " + f + "  |";
  box += "|  Weiter mit beliebiger Taste ...";
  int row = 0, col = 0;
  int handle = MessageBox("Route", box, row, col);
  GetKey();
  SaveScreen(handle, 0, 0, 0, 0);
  // The first route of the run builds the table and writes the log anew.
  v.lines = ReadLogLines();
  // The log read anew may be shorter, so top is limited again before drawing.
  v.top = std::min(v.top, LastTop(v));
  // The old match belongs to the replaced lines and could mark unrelated text.
  v.found = -1;
  DrawLines(v);
}
// Declared ahead because kLogKeys names KeyHelp, while its body reads kLogKeys.
void KeyHelp(LogView&);
void KeyLeave(LogView& v) {
  v.done = true;
}

// Serves both the key loop and the help: an entry added here works at once and also appears under
// F1 and in LogViewKeyHelp.
const KeyBinding<LogView> kLogKeys[] = {
    {{keytext::kUp}, nullptr, "Pfeil hoch"_cp, "eine Zeile zurück"_cp, KeyUp},
    {{keytext::kDown}, nullptr, "Pfeil runter"_cp, "eine Zeile weiter"_cp, KeyDown},
    {{keytext::kPgUp}, nullptr, "Bild hoch"_cp, "eine Seite zurück"_cp, KeyPgUp},
    {{keytext::kPgDn}, nullptr, "Bild runter"_cp, "eine Seite weiter"_cp, KeyPgDn},
    {{keytext::kHome}, nullptr, "Pos1"_cp, "zum Anfang der Datei"_cp, KeyHome},
    {{keytext::kEnd}, nullptr, "Ende"_cp, "zum Ende der Datei"_cp, KeyEnd},
    {{keytext::kAltS}, nullptr, "Alt+S"_cp, "Text suchen (\"Suchen nach:\")"_cp, KeySearch},
    {{keytext::kF3}, nullptr, "F3"_cp, "weitersuchen"_cp, KeySearchNext},
    {{keytext::kShiftF3}, nullptr, "Umschalt+F3"_cp, "rückwärts weitersuchen"_cp, KeySearchBack},
    {{keytext::kAltR}, nullptr, "Alt+R"_cp, "Route einer FidoNet-Adresse zeigen"_cp, KeyRoute},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, KeyHelp},
    {{keytext::kEsc}, nullptr, "Esc"_cp, "Log-Datei schließen"_cp, KeyLeave},
};

void KeyHelp(LogView&) {
  ShowKeyHelp("Log-Datei", HelpLines(kLogKeys));
}

}  // namespace

std::string RouteKeyText(std::string_view key) {
  auto number = [&](size_t i) { return std::to_string(GetI16(key, 2 * i)); };
  const size_t n = key.size() / 2;
  if (n == 0) return "*";
  std::string text = number(0) + ":";
  if (n == 1) return text + "*";
  text += number(1) + "/";
  if (n == 2) return text + "*";
  text += number(2) + ".";
  if (n == 3) return text + "*";
  return text + number(3);
}

std::vector<std::string> RouteExplanation(std::string_view addressText) {
  int16_t netId = 0, zone = 0, net = 0, node = 0, point = 0;
  // The first fact shows the address as parsed, so the user sees how a loosely typed one was
  // understood.
  ParseAddressLoose(addressText, NetIdOfDomain, netId, zone, net, node, point);
  std::vector<std::string> facts;
  facts.push_back(Fact("Adresse", FormatAddress(zone, net, node, point)));
  if (Config.LinkCount <= 0 || Config.Links.empty()) {
    facts.push_back(Fact("Ausgang über"_cp, "keinen: es ist kein Link eingetragen"));
    return facts;
  }
  const UplinkChoice choice = ChooseUplink(zone, net, node, point);
  // target is a LinkId, while the labels need a position in Config.Links. No target and an id that
  // no link has both end as 0.
  const size_t link = choice.target > 0 ? LinkIndexOf(choice.target) : 0;
  if (link == 0) {
    facts.push_back(Fact("Ausgang über"_cp, "keinen"));
    facts.push_back(Fact("Grund", "kein Routing-Schlüssel passt, keine Default-Route"));
    facts.push_back(Fact("Paketdatei",
                         "keine: der Export bräche mit \"Kein passender "
                         "Uplink gefunden!\" ab"_cp));
    return facts;
  }
  facts.push_back(Fact("Ausgang über"_cp, LinkLabel(link)));
  std::string why, origin;
  // The order matters: match.entry is used as an index only after the single link and the default
  // route have been ruled out.
  if (choice.onlyLink) {
    why = "der einzige Link: alle Post geht über ihn"_cp;
  } else if (choice.match.byDefault) {
    const int from = DefaultRouteLink();
    why = "Default-Route \"*\"";
    if (from > 0) origin = "Routing-Override von " + LinkName(from);
  } else {
    const RouteEntry& entry = Routing.entries[static_cast<size_t>(choice.match.entry)];
    why = "Schlüssel "_cp + RouteKeyText(entry.key);
    const RouteOrigin& o = entry.origin;
    // The index counts from 1, and the source decides what it counts: links for a pattern or a
    // link address, Config.Akas for an AKA. If no case fits, origin stays empty and its line is
    // left out.
    if (o.source == kRouteFromPattern) {
      origin = "Pattern \"" + o.pattern + "\" im Routing-Override";
      if (o.index > 0) origin += " von " + LinkName(o.index);
    } else if (o.source == kRouteFromAka && o.index > 0 &&
               static_cast<size_t>(o.index) <= Config.Akas.size()) {
      const StoredAddress& a = Config.Akas[static_cast<size_t>(o.index) - 1].Address;
      origin = "AKA " + FormatAddress(a.Zone, a.Net, a.Node, a.Point);
    } else if (o.source == kRouteFromLink && o.index > 0) {
      origin = "Adresse des Links " + LinkName(o.index);
    }
  }
  facts.push_back(Fact("Grund", why));
  if (!origin.empty()) facts.push_back(Fact("Herkunft", origin));
  std::string refusal;
  // Takes the LinkId, not the position. An empty name means there is no packet file, and the
  // reason in refusal is shown in its place.
  const std::string packet = ExportPacketFile(choice.target, refusal);
  facts.push_back(Fact("Paketdatei", packet.empty() ? refusal : packet));
  return facts;
}

int FindInLines(const std::vector<std::string>& lines, std::string_view text, int from,
                bool forward, size_t& at, size_t& length) {
  const std::string want = SortFolded(text);
  // A text that folds to nothing would match everywhere; stopping here also keeps want.size() - 1
  // from wrapping around below.
  if (want.empty()) return -1;
  std::vector<uint32_t> origin;
  const int count = static_cast<int>(lines.size());
  for (int i = from; forward ? i < count : i >= 0; i += forward ? 1 : -1) {
    if (i < 0 || i >= count) continue;
    const std::string folded = SortFolded(lines[static_cast<size_t>(i)], &origin);
    const size_t hit = folded.find(want);
    if (hit == std::string::npos) continue;
    at = origin[hit];
    // Folding can change the length, so both ends are mapped back through origin. If the match
    // covers folded bytes 4 to 6 with origins 3, 3 and 4, at is 3 and length 4 + 1 - 3 = 2.
    length = origin[hit + want.size() - 1] + 1 - at;
    return i;
  }
  return -1;
}

std::vector<KeyHelpLine> LogViewKeyHelp() {
  return HelpLines(kLogKeys);
}

// Borrows the screen and the status clock, runs the key loop until Esc sets done, then gives both
// back.
void ShowRoutingLog() {
  LogView v;
  v.lines = ReadLogLines();

  const StatusClockRecord clock = StatusClock;
  const bool cursorWasVisible = Console.cursorVisible;
  SetCursor(0);
  // The tick stands still while the clock's place and the screen under it change, and starts again
  // once both fit together.
  TickStop();
  const int saved = SaveScreen(0, 2, 1, ScreenRows, ScreenCols);
  DrawFrame(2, 1, ScreenRows - 1, ScreenCols, "ROUTING.LOG", kLogFrameAttr, false);
  StatusClock.row = 2;
  StatusClock.col = ScreenCols - 16;
  StatusClock.attr = kLogFrameAttr;
  StatusClock.leftBracket = static_cast<uint8_t>("╡"_cp.view()[0]);
  StatusClock.rightBracket = static_cast<uint8_t>("╞"_cp.view()[0]);
  ShowClock();
  TickStart();
  PrintAt(ScreenRows, 1,
          FixedText(" [Alt][S] Suchen │ [F3] Weiter │ [Alt][R] Route │ [F1] Hilfe │ [ESC] Ende"_cp,
                    static_cast<size_t>(ScreenCols)),
          kLogHelpAttr);
  DrawLines(v);

  while (!v.done) {
    // Keys without a binding are ignored.
    const std::string key = GetKey();
    if (const KeyBinding<LogView>* b = FindBinding(kLogKeys, key)) b->action(v);
  }

  TickStop();
  // The clock record goes back before the screen does; ShowClock then draws over the old time that
  // the saved region brought back.
  StatusClock = clock;
  SaveScreen(saved, 0, 0, 0, 0);
  ShowClock();
  TickStart();
  if (cursorWasVisible) SetCursor(1);
}
