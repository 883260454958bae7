// The message reader: the area line, the header frame with the current
// message's header, the text rows and the status row with the line counter;
// the key loop that pages through the messages and hands over to the message
// list, the area chooser and the area actions menu.
#include "reader/reader.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "config/areaedit.h"
#include "config/config.h"
#include "fido/address.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "reader/controllines.h"
#include "reader/msgbase.h"
#include "reader/msglist.h"
#include "reader/search.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"
#include "storage/session.h"
#include "ui/input.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

ReaderState Reader;

void ResetReader() {
  Reader = ReaderState{};
}

namespace {

// Key texts of the reader's own keys.
const std::string kAltA = std::string("0") + '\x1e';
const std::string kAltZ = "0,";

constexpr int kFrameAttr = 23;       // white on blue: area line and header frame
constexpr int kValueAttr = 30;       // yellow on blue: header values
constexpr int kStatusAttr = 79;      // white on red: the status row
constexpr int kTextAttr = 7;         // the cleared text rows
constexpr int kSearchHitAttr = 112;  // black on grey: the text a search found
constexpr int kFirstTextRow = 9;
constexpr int kFrameWidth = 80;  // the header frame is 80 columns on every screen

int LastTextRow() {
  return ScreenRows - 1;
}
// Rows of the text page, and the step of PgUp and PgDn (one line stays).
int PageStep() {
  return ScreenRows - 10;
}

// The area line, the header frame and the line counter go out in colours of
// their own; a whole-row text of the header frame is built in a buffer of 80
// cells and written at once.
std::string FrameRow(std::string_view left, int labelCol, std::string_view label) {
  std::string row = Repeat(' ', kFrameWidth);
  std::string start = std::string("│"_cp) + std::string(left);
  row.replace(0, start.size(), start);
  if (labelCol > 0) row.replace(static_cast<size_t>(labelCol - 1), label.size(), label);
  row[kFrameWidth - 1] = static_cast<char>("║"_cp.view()[0]);
  return row;
}

void DrawFrameRows() {
  // On a wider screen the rows beside the 80-column frame are cleared, so
  // that no menu bar or desktop left beneath shows through there.
  if (ScreenCols > kFrameWidth) {
    const std::string blank = Repeat(' ', static_cast<size_t>(ScreenCols - kFrameWidth));
    for (int row = 2; row <= 8; ++row) PrintAt(row, kFrameWidth + 1, blank, kTextAttr);
  }
  PrintAt(3, 1, FrameRow("", 0, ""), kFrameAttr);
  PrintAt(4, 1, FrameRow(" Von :", 46, "Herkunft    :"), kFrameAttr);
  PrintAt(5, 1, FrameRow(" An  :", 46, "Ziel        :"), kFrameAttr);
  PrintAt(6, 1, FrameRow(" Betr:", 0, ""), kFrameAttr);
  PrintAt(7, 1, FrameRow(" Attr:", 46, "Erhalten  :"), kFrameAttr);
  PrintAt(8, 1, std::string("└"_cp) + Repeat("─"_cp, kFrameWidth - 2) + std::string("╜"_cp),
          kFrameAttr);
}

// The area line of row 2: in full when the area changed since it was last
// drawn, else only its two numbers.
void DrawAreaLine() {
  const std::string last = FourDigits(MessageCount());
  const std::string fresh = FourDigits(AreaInfo.newMsgs);
  if (Reader.areaLineArea != CurrentArea || Reader.areaLineNumberCol < 1) {
    std::string line = std::string("╒═ "_cp) + SafeText(TrimRight(TrimLeft(AreaInfo.description))) +
                       std::string(" ══ Letzte #"_cp);
    Reader.areaLineNumberCol = static_cast<int>(line.size()) + 1;
    line += last + std::string(" ══ Neue #"_cp) + fresh + " ";
    while (static_cast<int>(line.size()) < kFrameWidth - 1) line += "═"_cp;
    line.resize(kFrameWidth - 1);
    line += "╗"_cp;
    PrintAt(2, 1, line, kFrameAttr);
    Reader.areaLineArea = CurrentArea;
  } else {
    PrintAt(2, Reader.areaLineNumberCol, last, kFrameAttr);
    PrintAt(2, Reader.areaLineNumberCol + 14, fresh, kFrameAttr);
  }
}

// "╞══╡Z:" + top line and line count right-aligned in five places each + "╞".
std::string LineCounter() {
  auto five = [](long long n) {
    std::string digits = std::to_string(n);
    return digits.size() >= 5 ? digits : Repeat(' ', 5 - digits.size()) + digits;
  };
  return std::string("╞══╡Z:"_cp) + five(Reader.topLine) + "/" + five(ShownLineCount()) +
         std::string("╞"_cp);
}

// The flag field: "---- " five times, with the marks the message carries.
// CRSH, KILL and RREQ exist only in the netmail and clip-mail tables; other
// areas show them as not set instead of the values of the last netmail read.
std::string FlagField(const MessageRecord& m, bool netmailTable) {
  std::string field = Repeat("---- ", 5);
  auto put = [&](size_t at, std::string_view mark) { field.replace(at, mark.size(), mark); };
  const bool crash = netmailTable && m.crsh;
  const bool kill = netmailTable && m.kill;
  const bool rreq = netmailTable && m.rreq;
  if (m.priv) put(0, "PRIV");
  if (m.recv) put(5, "RECV");
  if (crash) put(10, "CRSH");
  if (m.qmsg && m.sent)
    put(15, "EXPT");
  else if (m.qmsg && !m.sent && kill)
    put(15, "KILL");
  if (rreq) put(20, "RREQ");
  return field;
}

std::string AddressCell(bool netmailTable, int zone, int net, int node, int point) {
  if (!netmailTable) return Repeat(' ', 19);
  return FixedText(FormatAddress(zone, net, node, point), 19);
}

// Whether the addressee names the point's sysop (every addressee does when
// no sysop name is set).
bool ToSysop(std::string_view to) {
  std::string_view name = Config.PointSysopName;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  return to.find(name) != std::string_view::npos;
}

void DrawHeader() {
  TickStop();
  ShowClock();
  PrintAt(ScreenRows, 18,
          std::string("╞"_cp) + Repeat("═"_cp, static_cast<size_t>(std::max(ScreenCols - 19, 0))) +
              std::string("╡"_cp),
          kStatusAttr);

  const MessageRecord& m = CurrentMsg;
  const bool netmailTable = CurrentArea == 1 || CurrentArea == 2;
  std::string number = "Nachricht #" + FourDigits(CurrentMessage) + " vom " +
                       MessageDateText(m.writeDate, m.writeTime) + "   ";
  number += m.up != 0 ? "Original #" + FourDigits(m.up) : Repeat(' ', 14);
  number += m.reply != 0 ? " Antwort #" + FourDigits(m.reply) : Repeat(' ', 14);
  PrintAt(3, 3, number, kValueAttr);

  const std::string from = SafeText(FixedText(m.from, 35));
  const std::string to = SafeText(FixedText(m.to, 35));
  PrintAt(4, 9, from, kValueAttr);
  PrintAt(4, 60, AddressCell(netmailTable, m.fromZone, m.fromNet, m.fromNode, m.fromPoint),
          kValueAttr);
  PrintAt(5, 9, to, ToSysop(m.to) ? 151 : kValueAttr);
  PrintAt(5, 60, AddressCell(netmailTable, m.destZone, m.destNet, m.destNode, m.destPoint),
          kValueAttr);
  PrintAt(6, 9, SafeText(FixedText(m.subject, 68)), kValueAttr);
  PrintAt(7, 9, FlagField(m, netmailTable), kValueAttr);
  SetColor(m.attributes >= 128 ? 13 : kValueAttr);
  ConsoleDraw(AttributeText(2, m.attributes));
  PrintAt(7, 59, MessageDateText(m.arriveDate, m.arriveTime.substr(0, 5)), kValueAttr);
  TickStart();
}

// Display lines go out with the print region narrowed to the text rows, so
// that nothing a line does can move the frame or the status row.
struct TextRowsOnly {
  int top = Console.regionTop, bottom = Console.regionBottom;
  TextRowsOnly() { ConsoleSetPrintRegion(kFirstTextRow, LastTextRow()); }
  ~TextRowsOnly() { ConsoleSetPrintRegion(top, bottom); }
};

void PrintTextRow(int row, int32_t line) {
  TextRowsOnly limit;
  Locate(row, 1);
  PrintDisplayLine(MsgBase.body, MsgBase.lines, ShownLine(line));  // the lines Alt+K shows
}

void DrawTextPage() {
  if (MsgBase.bodyState < kBodyLinesBuilt) BuildShownMessage();
  TickStop();
  ShowClock();
  const std::string blank = Repeat(' ', static_cast<size_t>(ScreenCols));
  for (int row = kFirstTextRow; row <= LastTextRow(); ++row) PrintAt(row, 1, blank, kTextAttr);
  PrintAt(ScreenRows, 1, LineCounter(), kStatusAttr);
  TickStart();
  for (int row = kFirstTextRow; row <= LastTextRow(); ++row)
    PrintTextRow(row, Reader.topLine + row - kFirstTextRow);
}

// Down: the text rows move up by one and the new last row is printed.
void ScrollOneLine() {
  TickStop();
  {
    TextRowsOnly limit;
    Locate(LastTextRow(), 1);
    SetColor(kTextAttr);
    ConsoleNewLine();
  }
  PrintAt(ScreenRows, 1, LineCounter(), kStatusAttr);
  TickStart();
  PrintTextRow(LastTextRow(), Reader.topLine + PageStep());
}

// A message number that the table can show: numbers outside the table (a
// number kept from another area, or the end of an empty area) become the last
// message, or the placeholder 0 when there is none.
int32_t ShowableMessage(int32_t n) {
  const int32_t count = MessageCount();
  if (n >= 0 && n <= count) return n;
  const int32_t last = PrevMessage(count + 1);
  return last > 0 ? last : 0;
}

// The message the reader starts on in a freshly opened area: the user's
// last-read one, or the nearest present one around it.
void PositionOnLastRead() {
  const int32_t lastRead = AreaInfo.lastRead;
  if (lastRead <= 0) return;
  int32_t n = NextMessage(lastRead - 1);
  if (n == -1) n = PrevMessage(lastRead - 1);
  if (n == -1) n = 0;
  CurrentMessage = n;
}

// Opens CurrentArea's tables and takes the area over. When they cannot be
// used, says so and goes back to the area that is loaded; false when there is
// none (the reader then ends).
bool OpenCurrentArea() {
  if (!OpenArea()) {
    WarningBox(MsgBase.failure);
    if (Reader.loadedArea == 0) return false;
    CurrentArea = Reader.loadedArea;
    // The failed open may have left a line at the cursor: draw the loaded
    // area's screen anew.
    Reader.shownMessage = -1;
    Reader.areaLineDue = true;
    return true;
  }
  LoadArea(CurrentUser);
  PositionOnLastRead();
  Reader.shownMessage = -1;
  // Recorded at once, also while a pending key defers the drawing: otherwise
  // the next pass would open the area again and move back to the last-read
  // message, dropping the message picked meanwhile in the list.
  Reader.loadedArea = CurrentArea;
  Reader.areaLineDue = true;
  return true;
}

void ShowSearchHit();

void OpenMessageList() {
  const int32_t result = MessageList(CurrentMessage);
  Reader.lastListResult = result;
  if (result > 0) CurrentMessage = result;
  if (result == kListOtherArea) Reader.pendingKey = kAltA;
  if (result == kListSearchHit) ShowSearchHit();  // the list's search found a message
}

void OpenAreaChooser() {
  if (Reader.lastListResult == kListOtherArea) {
    Reader.pendingKey = keys::kEnter;
    Reader.lastListResult = 0;
  }
  const int32_t chosen = ChooseArea(CurrentArea, CurrentUser);
  if (chosen != -1) CurrentArea = chosen;
  // The area's record is read once its tables have opened (OpenCurrentArea),
  // so that an area whose files are missing never gets as far as that.
}

// --- the reader's keys ------------------------------------------------------------
// One table: the key loop dispatches on it and F1 shows it.

struct ReaderKeyContext {
  int32_t lines = 0;   // display lines of the shown message
  bool leave = false;  // Esc: the reader ends
};

void KeyLeave(ReaderKeyContext& c) {
  c.leave = true;
}
void KeyList(ReaderKeyContext&) {
  OpenMessageList();
}
void KeyChooser(ReaderKeyContext&) {
  OpenAreaChooser();
}
void KeyFirst(ReaderKeyContext&) {
  CurrentMessage = 1;
}
void KeyLast(ReaderKeyContext&) {
  CurrentMessage = PrevMessage(MessageCount() + 1);
}
void KeyPrevious(ReaderKeyContext&) {
  const int32_t p = PrevMessage(CurrentMessage);
  if (p <= 0)
    Beep(6);
  else
    CurrentMessage = p;
}
void KeyNext(ReaderKeyContext&) {
  const int32_t n = NextMessage(CurrentMessage);
  if (n <= 0)
    Reader.pendingKey = kAltA;
  else
    CurrentMessage = n;
}
void KeyLineUp(ReaderKeyContext&) {
  if (Reader.topLine > 1) {
    --Reader.topLine;
    DrawTextPage();
  }
}
void KeyLineDown(ReaderKeyContext& c) {
  if (Reader.topLine < c.lines - 1) {
    ++Reader.topLine;
    ScrollOneLine();
  }
}
void KeyPageUp(ReaderKeyContext&) {
  if (Reader.topLine > 1) {
    Reader.topLine = std::max(Reader.topLine - PageStep(), 1);
    DrawTextPage();
  }
}
void KeyPageDown(ReaderKeyContext& c) {
  if (Reader.topLine < c.lines - 1) {
    Reader.topLine = static_cast<int>(std::min<int64_t>(Reader.topLine + PageStep(), c.lines - 1));
    DrawTextPage();
  }
}
void KeyAreaActions(ReaderKeyContext&) {
  AreaActions();
}
// --- search (Alt+S, F3, Shift+F3) ---------------------------------------------------

// The message the search found: its header and text page with the first
// matching line at the top, the match highlighted.
void ShowSearchHit() {
  if (Reader.loadedArea != CurrentArea) {
    Reader.loadedArea = CurrentArea;
    DrawAreaLine();
  }
  Reader.shownMessage = CurrentMessage;
  Reader.topLine = Search.line > 0 ? Search.line : 1;
  DrawHeader();
  DrawTextPage();
  const int row = Search.line > 0 ? kFirstTextRow : Search.headerRow;
  if (row > 0 && Search.col <= ScreenCols && !Search.cells.empty())
    PrintAt(row, Search.col,
            Search.cells.substr(0, static_cast<size_t>(ScreenCols - Search.col + 1)),
            kSearchHitAttr);
}

void RunSearch(bool forward, bool ask) {
  if (!TakeSearchText(ask)) return;
  if (SearchMessages(forward)) ShowSearchHit();
}

void KeySearch(ReaderKeyContext&) {
  RunSearch(true, true);
}
void KeySearchNext(ReaderKeyContext&) {
  RunSearch(true, false);
}
void KeySearchBack(ReaderKeyContext&) {
  RunSearch(false, false);
}

// Alt+K: control paragraphs hidden or shown; the text stays where it was.
void KeyControlLines(ReaderKeyContext&) {
  const int32_t top = ShownLine(Reader.topLine);
  ControlLines.hidden = !ControlLines.hidden;
  BuildShownLines();
  const int32_t count = ShownLineCount();
  Reader.topLine =
      static_cast<int>(std::clamp<int32_t>(ShownIndexOf(top), 1, std::max(count - 1, 1)));
  DrawTextPage();
}
void KeyHelp(ReaderKeyContext&);

const KeyBinding<ReaderKeyContext> kReaderKeys[] = {
    {{keytext::kLeft}, nullptr, "Pfeil links"_cp, "vorige Nachricht"_cp, KeyPrevious},
    {{keytext::kRight},
     nullptr,
     "Pfeil rechts"_cp,
     "nächste Nachricht (nach der letzten: Area wählen)"_cp,
     KeyNext},
    {{keytext::kHome}, nullptr, "Pos1"_cp, "erste Nachricht der Area"_cp, KeyFirst},
    {{keytext::kEnd}, nullptr, "Ende"_cp, "letzte Nachricht der Area"_cp, KeyLast},
    {{keytext::kUp}, nullptr, "Pfeil hoch"_cp, "Text eine Zeile zurück"_cp, KeyLineUp},
    {{keytext::kDown}, nullptr, "Pfeil runter"_cp, "Text eine Zeile weiter"_cp, KeyLineDown},
    {{keytext::kPgUp}, nullptr, "Bild hoch"_cp, "Text eine Seite zurück"_cp, KeyPageUp},
    {{keytext::kPgDn}, nullptr, "Bild runter"_cp, "Text eine Seite weiter"_cp, KeyPageDown},
    {{keytext::kEnter}, nullptr, "Enter"_cp, "Nachrichtenliste der Area"_cp, KeyList},
    {{keytext::kAltA, "0"}, nullptr, "Alt+A, 0"_cp, "andere Area wählen"_cp, KeyChooser},
    {{keytext::kAltZ}, nullptr, "Alt+Z"_cp, "Area-Aktionen"_cp, KeyAreaActions},
    {{keytext::kAltS}, nullptr, "Alt+S"_cp, "Text suchen (\"Suchen nach:\")"_cp, KeySearch},
    {{keytext::kF3}, nullptr, "F3"_cp, "nächste Nachricht mit dem Text"_cp, KeySearchNext},
    {{keytext::kShiftF3},
     nullptr,
     "Umschalt+F3"_cp,
     "vorige Nachricht mit dem Text"_cp,
     KeySearchBack},
    {{keytext::kAltK},
     nullptr,
     "Alt+K"_cp,
     "Steuerzeilen (Kludges, SEEN-BY) aus- und einblenden"_cp,
     KeyControlLines},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, KeyHelp},
    {{keytext::kEsc}, nullptr, "Esc"_cp, "Reader verlassen"_cp, KeyLeave},
};

void KeyHelp(ReaderKeyContext&) {
  ShowKeyHelp("Reader", HelpLines(kReaderKeys));
}

// Acts on one key; false for Esc. Keys the table does not name are ignored.
bool ActOnKey(const std::string& key) {
  ReaderKeyContext c;
  c.lines = ShownLineCount();
  if (const KeyBinding<ReaderKeyContext>* b = FindBinding(kReaderKeys, key)) b->action(c);
  return !c.leave;
}

}  // namespace

std::vector<KeyHelpLine> ReaderKeyHelp() {
  return HelpLines(kReaderKeys);
}

void ReadMail() {
  // What the reader borrows and gives back on Esc.
  const int cursorRow = Console.cursorRow, cursorCol = Console.cursorCol;
  const bool pendingWrap = Console.pendingWrap;
  const int color = CurrentColor;
  const uint8_t consoleColor = Console.color;
  const bool tickWasStarted = Clock.tickStarted;
  const StatusClockRecord clock = StatusClock;
  const int saved = SaveScreen(0, 2, 1, ScreenRows, ScreenCols);

  if (!AreaCacheValid) BuildAreaCache();

  TickStop();
  Reader.areaLineArea = 0;  // the first area line is drawn in full
  DrawFrameRows();
  StatusClock.row = 8;
  StatusClock.col = 64;
  StatusClock.attr = kFrameAttr;
  StatusClock.leftBracket = static_cast<uint8_t>("┤"_cp.view()[0]);
  StatusClock.rightBracket = static_cast<uint8_t>("├"_cp.view()[0]);
  ShowClock();
  TickStart();
  Reader.topLine = 1;
  Reader.loadedArea = 0;
  Reader.shownMessage = -1;
  Reader.pendingKey.clear();
  Reader.areaLineDue = true;

  for (;;) {
    if (Reader.loadedArea != CurrentArea && !OpenCurrentArea()) break;
    if (Reader.pendingKey.empty() && Reader.areaLineDue) {
      DrawAreaLine();
      Reader.areaLineDue = false;
    }
    if (Reader.shownMessage != CurrentMessage) {
      CurrentMessage = ShowableMessage(CurrentMessage);
      ReadMessage(CurrentMessage, CurrentMsg);
      MsgBase.bodyState = kBodyNotLoaded;
      Reader.topLine = 1;
      if (Reader.pendingKey.empty()) {
        Reader.shownMessage = CurrentMessage;
        DrawHeader();
        DrawTextPage();
      }
    }
    std::string key;
    if (!Reader.pendingKey.empty()) {
      key = Reader.pendingKey;
      Reader.pendingKey.clear();
    } else {
      key = GetKey();
    }
    if (!ActOnKey(key)) break;
  }

  TickStop();
  StatusClock = clock;
  SaveScreen(saved, 0, 0, 0, 0);
  ShowClock();
  if (tickWasStarted) TickStart();
  Console.cursorRow = cursorRow;
  Console.cursorCol = cursorCol;
  Console.pendingWrap = pendingWrap;
  CurrentColor = color;
  ConsoleSetColor(consoleColor);
}

void AreaActions() {
  const int saved = SaveScreen(0, 10, 8, 19, 32);
  DrawFrame(10, 8, 18, 30, "Area-Aktionen", kFrameAttr, true);
  const std::vector<std::string> entries = {
      "Vorgang ABBRECHEN ", "Renumerieren      ", "Antwortverketten  ",
      "Konfiguration     ", "Ignorieren        ", "Importieren (QRX) ",
  };
  std::string exitSet = "\r\x1b!";
  int top = 1, current = 1;
  const int choice = PickList(12, 11, entries, Repeat(' ', 18), 6, exitSet, top, current, 1);
  SaveScreen(saved, 0, 0, 0, 0);
  if (exitSet == keys::kEsc || choice == 1) return;
  if (choice == 4)
    EditAreaSettings();
  else
    NoticeNotSupported();
}
