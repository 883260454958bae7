// The message list. It walks the message table of the current area only
// through NextMessage and PrevMessage, reads the few header fields of each
// shown row straight from the record (the current message stays untouched),
// and borrows the status clock for its top frame line.
#include "reader/msglist.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "reader/controllines.h"
#include "reader/msgbase.h"
#include "reader/search.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/session.h"
#include "ui/input.h"
#include "ui/keyhelp.h"
#include "ui/windows.h"

namespace {

constexpr int kFrameAttr = 23;
constexpr int kFirstListRow = 5;  // screen row of list position 1

// Colours of a list row: highlighted, other.
constexpr int kSpecialHigh = 80, kSpecialRow = 29;  // attribute word above 127
constexpr int kUnreadHigh = 14, kUnreadRow = 30;
constexpr int kReadHigh = 15, kReadRow = 23;

// Walk state of one open list.
struct ListWalk {
  int32_t first = -1;      // first present message, -1 none
  int32_t last = -1;       // last present message, -1 none
  int32_t top = -1;        // message on list position 1
  int32_t selection = -1;  // highlighted message
  int s = 1;               // list position of the selection
};

int ListRows() {
  return ScreenRows - 5;
}

// The cells of a list row between the frame columns, without a message:
// blanks with the column lines in 13, 31 and 49.
std::string EmptyRowCells() {
  std::string cells(static_cast<size_t>(ScreenCols - 2), ' ');
  for (int col : {13, 31, 49}) cells[static_cast<size_t>(col - 2)] = "│"_cp.view()[0];
  return cells;
}

// A number right-aligned in `width` positions (longer numbers in full).
std::string RightAligned(long n, size_t width) {
  std::string digits = std::to_string(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

// Whether the current user has not read a message with this read mask.
bool Unread(uint16_t readMask) {
  // Users above 16 have no bit: none of their messages shows as new.
  if (CurrentUser > 16) return false;
  return !MessageReadBy(readMask, CurrentUser);
}

// The fields of message m that its list row shows, read from its record.
struct RowFields {
  std::string from, to, subject;
  uint16_t attributes = 0;
  uint16_t readMask = 0;
};

RowFields ReadRowFields(int32_t m) {
  std::string record = ReadRecord(MsgBase.tableHandle, MsgBase.layout, m);
  RowFields f;
  f.from = FieldText(MsgBase.layout, record, "FROM");
  f.to = FieldText(MsgBase.layout, record, "TO");
  f.subject = FieldText(MsgBase.layout, record, "SUBJECT");
  std::string datum = FieldText(MsgBase.layout, record, "DATUM");
  std::string arrive = FieldText(MsgBase.layout, record, "ARRIVETIME");
  if (datum.size() >= 2) f.attributes = GetU16(datum, datum.size() - 2);
  if (arrive.size() >= 2) f.readMask = GetU16(arrive, arrive.size() - 2);
  return f;
}

// The first n bytes of a header field, made safe for the screen.
std::string Head(std::string_view field, size_t n) {
  return SafeText(field.substr(0, std::min(n, field.size())));
}

// Draws list position k with message m (-1: an empty row).
void DrawRow(int k, int32_t m, bool highlighted) {
  const int row = k + kFirstListRow - 1;
  if (m <= 0 || m > MessageCount()) {
    PrintAt(row, 2, EmptyRowCells(), highlighted ? kReadHigh : kReadRow);
    return;
  }
  RowFields f = ReadRowFields(m);
  const std::string bar = " │ "_cp;
  std::string cells = FixedText(AttributeText(1, f.attributes), 6) + RightAligned(m, 4) + bar +
                      Head(f.from, 15) + bar + Head(f.to, 15) + bar +
                      Head(f.subject, static_cast<size_t>(ScreenCols - 52)) + " ";
  // The row ends where its template ends: on a screen wider than the fields
  // need, the empty frame row beneath shows on beyond it in the frame's
  // colour. It never reaches the frame column.
  if (cells.size() > static_cast<size_t>(ScreenCols - 2))
    cells.resize(static_cast<size_t>(ScreenCols - 2));
  int attr;
  if (f.attributes > 127)
    attr = highlighted ? kSpecialHigh : kSpecialRow;
  else if (Unread(f.readMask))
    attr = highlighted ? kUnreadHigh : kUnreadRow;
  else
    attr = highlighted ? kReadHigh : kReadRow;
  PrintAt(row, 2, cells, attr);
}

// The message `steps` places after m along the present messages (-1 past the end).
int32_t StepsAfter(int32_t m, int steps) {
  for (int i = 0; i < steps && m > 0; ++i) m = NextMessage(m);
  return m;
}

// The message `steps` places before m, stopping at the first present one.
int32_t StepsBefore(int32_t m, int32_t first, int steps) {
  for (int i = 0; i < steps && m > first; ++i) m = PrevMessage(m);
  return m;
}

void DrawAllRows(const ListWalk& w) {
  int32_t m = w.top;
  for (int k = 1; k <= ListRows(); ++k) {
    DrawRow(k, m, k == w.s);
    m = m > 0 ? NextMessage(m) : -1;
  }
}

// Moves the highlight within the window: the row it leaves and the row it
// reaches are redrawn.
void MoveHighlight(ListWalk& w, int32_t selection, int s) {
  DrawRow(w.s, w.selection, false);
  w.selection = selection;
  w.s = s;
  DrawRow(w.s, w.selection, true);
}

// Moves the highlight to the last message shown in the window (the top when
// the window shows only it), unless it stands there already.
void HighlightLastInWindow(ListWalk& w) {
  int32_t message = w.top;
  int position = 1;
  if (message <= 0) return;
  for (int k = 2; k <= ListRows(); ++k) {
    int32_t next = NextMessage(message);
    if (next <= 0) break;
    message = next;
    position = k;
  }
  if (position != w.s) MoveHighlight(w, message, position);
}

void DrawFrameRows() {
  const size_t cols = static_cast<size_t>(ScreenCols);
  std::string title = "╒═╡ Area: "_cp + SafeText(TrimRight(AreaInfo.description)) + " ╞"_cp;
  if (title.size() < cols - 1) title += Repeat("═"_cp, cols - 1 - title.size());
  title = FixedText(title, cols - 1) + "╗"_cp;
  PrintAt(2, 1, title, kFrameAttr);

  std::string head = "│Flags  Nr.   Von               An                Betreff"_cp;
  PrintAt(3, 1, FixedText(head, cols - 1) + "║"_cp, kFrameAttr);

  auto rule = [&](std::string_view left, std::string_view line, std::string_view tee,
                  std::string_view right) {
    std::string r = std::string(left) + Repeat(line, 11) + std::string(tee) + Repeat(line, 17) +
                    std::string(tee) + Repeat(line, 17) + std::string(tee);
    r += Repeat(line, cols - 1 - r.size());
    return r + std::string(right);
  };
  PrintAt(4, 1, rule("╞"_cp, "═"_cp, "╤"_cp, "╣"_cp), kFrameAttr);
  const std::string empty = "│"_cp + EmptyRowCells() + "║"_cp;
  for (int row = kFirstListRow; row <= ScreenRows - 1; ++row) PrintAt(row, 1, empty, kFrameAttr);
  PrintAt(ScreenRows, 1, rule("└"_cp, "─"_cp, "┴"_cp, "╜"_cp), kFrameAttr);
}

// Down on the last list row: the list rows scroll up by one, the row that
// held the highlight is drawn plain and the new last row highlighted.
void ScrollUpOne(const ListWalk& w, int32_t previous) {
  const int regionTop = Console.regionTop, regionBottom = Console.regionBottom;
  const int bottom = ScreenRows - 1;
  ConsoleSetPrintRegion(kFirstListRow, bottom);
  Locate(bottom, 1);
  SetColor(kFrameAttr);
  ConsoleNewLine();
  ConsoleSetPrintRegion(regionTop, regionBottom);
  PrintAt(bottom, 1, "│"_cp + EmptyRowCells() + "║"_cp, kFrameAttr);
  DrawRow(w.s - 1, previous, false);
  DrawRow(w.s, w.selection, true);
}

// --- the list's keys: one table, dispatched on and shown by F1 -------------------

struct ListKeyContext {
  ListWalk* w = nullptr;
  int32_t result = 0;
  bool done = false;
};

void KeyHome(ListKeyContext& c) {
  ListWalk& w = *c.w;
  if (w.top != w.first) {
    w.top = w.first;
    w.selection = StepsAfter(w.first, w.s - 1);
    DrawAllRows(w);
  } else if (w.s > 1) {
    MoveHighlight(w, w.first, 1);
  }
}
void KeyEnd(ListKeyContext& c) {
  ListWalk& w = *c.w;
  const int P = ListRows();
  int32_t bottom = StepsAfter(w.selection, P - w.s);
  if (bottom > 0 && NextMessage(bottom) > 0) {
    w.selection = w.last;
    w.top = StepsBefore(w.last, w.first, w.s - 1);
    DrawAllRows(w);
  } else if (w.selection > 0) {
    HighlightLastInWindow(w);
  }
}
void KeyUp(ListKeyContext& c) {
  ListWalk& w = *c.w;
  if (w.selection > w.first) {
    int32_t prev = PrevMessage(w.selection);
    if (w.s == 1) {
      w.selection = w.top = prev;
      DrawAllRows(w);
    } else {
      MoveHighlight(w, prev, w.s - 1);
    }
  }
}
void KeyDown(ListKeyContext& c) {
  ListWalk& w = *c.w;
  int32_t next = w.selection > 0 ? NextMessage(w.selection) : -1;
  if (next > 0) {
    if (w.s == ListRows()) {
      int32_t previous = w.selection;
      w.top = NextMessage(w.top);
      w.selection = next;
      ScrollUpOne(w, previous);
    } else {
      MoveHighlight(w, next, w.s + 1);
    }
  }
}
void KeyPgUp(ListKeyContext& c) {
  ListWalk& w = *c.w;
  const int P = ListRows();
  if (w.top != w.first) {
    for (int i = 0; i < P && w.top > w.first; ++i) {
      w.top = PrevMessage(w.top);
      w.selection = PrevMessage(w.selection);
    }
    DrawAllRows(w);
  } else if (w.s > 1) {
    MoveHighlight(w, w.first, 1);
  }
}
void KeyPgDn(ListKeyContext& c) {
  ListWalk& w = *c.w;
  const int P = ListRows();
  int32_t bottom = StepsAfter(w.top, P - 1);
  if (bottom > 0 && NextMessage(bottom) > 0) {
    for (int i = 0; i < P; ++i) {
      int32_t next = NextMessage(bottom);
      if (next <= 0) break;
      bottom = next;
      w.top = NextMessage(w.top);
      w.selection = NextMessage(w.selection);
    }
    DrawAllRows(w);
  } else if (w.selection > 0) {
    HighlightLastInWindow(w);
  }
}
void KeyLeave(ListKeyContext& c) {
  c.result = kListLeft;
  c.done = true;
}
void KeyChoose(ListKeyContext& c) {
  c.result = c.w->selection > 0 ? c.w->selection : kListLeft;
  c.done = true;
}
void KeyOtherArea(ListKeyContext& c) {
  c.result = kListOtherArea;
  c.done = true;
}
// A search from the selected message on; a hit closes the list, and the
// reader shows the message found.
void SearchFromSelection(ListKeyContext& c, bool forward, bool ask) {
  if (!TakeSearchText(ask)) return;
  const int32_t current = CurrentMessage;
  if (c.w->selection > 0) CurrentMessage = c.w->selection;
  if (SearchMessages(forward)) {
    c.result = kListSearchHit;
    c.done = true;
    return;
  }
  // Nothing found: the reader's message as it was, with its display lines.
  CurrentMessage = current;
  ReadMessage(CurrentMessage, CurrentMsg);
  BuildShownMessage();
}
void KeySearch(ListKeyContext& c) {
  SearchFromSelection(c, true, true);
}
void KeySearchNext(ListKeyContext& c) {
  SearchFromSelection(c, true, false);
}
void KeySearchBack(ListKeyContext& c) {
  SearchFromSelection(c, false, false);
}
void KeyHelp(ListKeyContext&);

const KeyBinding<ListKeyContext> kListKeys[] = {
    {{keytext::kUp}, nullptr, "Pfeil hoch"_cp, "vorige Nachricht"_cp, KeyUp},
    {{keytext::kDown}, nullptr, "Pfeil runter"_cp, "nächste Nachricht"_cp, KeyDown},
    {{keytext::kPgUp}, nullptr, "Bild hoch"_cp, "eine Seite zurück"_cp, KeyPgUp},
    {{keytext::kPgDn}, nullptr, "Bild runter"_cp, "eine Seite weiter"_cp, KeyPgDn},
    {{keytext::kHome}, nullptr, "Pos1"_cp, "erste Nachricht"_cp, KeyHome},
    {{keytext::kEnd}, nullptr, "Ende"_cp, "letzte Nachricht"_cp, KeyEnd},
    {{keytext::kEnter}, nullptr, "Enter"_cp, "die Nachricht lesen"_cp, KeyChoose},
    {{keytext::kAltA, "0"}, nullptr, "Alt+A, 0"_cp, "andere Area wählen"_cp, KeyOtherArea},
    {{keytext::kAltS}, nullptr, "Alt+S"_cp, "Text suchen (\"Suchen nach:\")"_cp, KeySearch},
    {{keytext::kF3}, nullptr, "F3"_cp, "nächste Nachricht mit dem Text"_cp, KeySearchNext},
    {{keytext::kShiftF3},
     nullptr,
     "Umschalt+F3"_cp,
     "vorige Nachricht mit dem Text"_cp,
     KeySearchBack},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, KeyHelp},
    {{keytext::kEsc}, nullptr, "Esc"_cp, "Liste schließen"_cp, KeyLeave},
};

void KeyHelp(ListKeyContext&) {
  ShowKeyHelp("Nachrichtenliste", HelpLines(kListKeys));
}

}  // namespace

std::vector<KeyHelpLine> MessageListKeyHelp() {
  return HelpLines(kListKeys);
}

int32_t MessageList(int32_t current) {
  const int cursorRow = Console.cursorRow, cursorCol = Console.cursorCol;
  const int color = CurrentColor;
  const StatusClockRecord clock = StatusClock;

  TickStop();
  int window = SaveScreen(0, 2, 1, ScreenRows, ScreenCols);
  StatusClock.row = 2;
  StatusClock.col = ScreenCols - 16;
  StatusClock.attr = kFrameAttr;
  StatusClock.leftBracket = static_cast<uint8_t>("╡"_cp.view()[0]);
  StatusClock.rightBracket = static_cast<uint8_t>("╞"_cp.view()[0]);
  DrawFrameRows();
  ShowClock();
  TickStart();

  ListWalk w;
  w.first = NextMessage(0);
  w.last = PrevMessage(MessageCount() + 1);
  w.top = w.selection = PrevMessage(current + 1);
  // The placeholder (0) or a deleted message with no present one before it:
  // the list starts on the first present message rather than empty.
  if (w.selection <= 0) w.top = w.selection = w.first;
  w.s = 1;
  DrawAllRows(w);

  ListKeyContext c;
  c.w = &w;
  while (!c.done) {
    const std::string key = GetKey();
    if (const KeyBinding<ListKeyContext>* b = FindBinding(kListKeys, key))
      b->action(c);
    else
      Beep(4);
  }
  const int32_t result = c.result;

  TickStop();
  StatusClock = clock;
  SaveScreen(window, 0, 0, 0, 0);
  ShowClock();
  TickStart();
  Locate(cursorRow, cursorCol);
  SetColor(color);
  return result;
}
