// Area statistics: the figures are gathered once when the window opens, each
// message table read in one piece (only the deletion flag, QMSG, SENT and the
// attribute word of each record are looked at), the export journal once for
// all areas; the window then scrolls over the rows without reading again.
#include "frame/statistics.h"

#include <algorithm>

#include "export/export.h"
#include "frame/program.h"
#include "frame/users.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "reader/msgbase.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/dbase.h"
#include "storage/fileopen.h"
#include "ui/input.h"
#include "ui/windows.h"

namespace {

constexpr int kStatFrameAttr = 23;
constexpr int kStatHelpAttr = 79;
constexpr int kStatTop = 6, kStatLeft = 3, kStatRight = 77;
constexpr int kStatFirstRow = kStatTop + 3;  // first list row
// The columns of AreaStatLine take 35 + 8 + 7 + 9 + 9 = 68 of these, so three stay spare.
constexpr size_t kStatWidth = 71;            // printed from column 5 to 75

// Bottom row of the frame. The two rows below it are the last row of the saved region and the key
// line.
int StatBottom() {
  return ScreenRows - 2;
}
// The list ends three rows above the frame's bottom, leaving room for a rule and the totals. On 25
// rows the bottom is 23, so the list runs from row 9 to 20: 12 rows.
int StatListRows() {
  return StatBottom() - 3 - kStatFirstRow + 1;
}

// A number wider than its column is not cut; it pushes the columns after it to the right.
std::string RightAligned(long long n, size_t width) {
  std::string digits = std::to_string(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

std::string Trimmed(std::string_view text) {
  return std::string(TrimRight(TrimLeft(text.substr(0, text.find('\0')))));
}

// One area's message table: its figures, or false when it cannot be read.
bool CountMessages(int32_t area, bool walked, AreaStatRow& row) {
  int table = FileOpen(area, kTypeDbf, kMethodRead);
  if (table < 1) return false;
  DbfLayout layout = MessageTableLayout(area);
  std::string why;
  if (!TryValidateTable(table, layout, why)) {
    FileClose(table);
    return false;
  }
  // At least 1, because the loop below advances by this length and would not end with 0.
  const size_t length = static_cast<size_t>(std::max(layout.recordLength, 1));
  const int32_t count = layout.recordCount;
  const std::string records =
      FileReadAt(table, layout.headerLength, static_cast<size_t>(count) * length);
  FileClose(table);
  const size_t qmsg = static_cast<size_t>(FieldOffset(layout, "QMSG"));
  const size_t sent = static_cast<size_t>(FieldOffset(layout, "SENT"));
  const size_t datum = static_cast<size_t>(FieldOffset(layout, "DATUM"));
  auto flag = [](char c) { return c == 'T' || c == 't'; };
  // Counts whole records only: if the read returned less than the header promises, a partial
  // record at the end is left out.
  for (size_t at = 0; at + length <= records.size(); at += length) {
    const std::string_view r(records.data() + at, length);
    const bool deleted = r[0] == '*';
    if (deleted) continue;
    ++row.messages;
    // An area the export does not walk still has its messages counted, but none of them as
    // waiting.
    if (!walked || qmsg >= length || !flag(r[qmsg])) continue;
    const bool isSent = sent < length && flag(r[sent]);
    // The attribute word is bytes 17 and 18 of DATUM, so the record must reach to datum + 19;
    // otherwise no attribute counts as set.
    const uint16_t attributes = datum + 19 <= length ? GetU16(r, datum + 17) : 0;
    // The export's own predicate decides, so this figure follows its rule; QMSG was tested above
    // and is passed as true.
    if (WaitsForExport(true, isSent, attributes, deleted)) ++row.waiting;
  }
  return true;
}

// --- the window ------------------------------------------------------------------

struct StatView {
  std::vector<AreaStatRow> rows;
  int top = 0;  // index of the row in the first list row
  bool done = false;
};

// Highest index the first list row may take: 20 areas in 12 list rows give 8, and a list that fits
// gives 0.
int LastTop(const StatView& v) {
  return std::max(static_cast<int>(v.rows.size()) - StatListRows(), 0);
}

// List rows past the last area are printed as blanks, which wipes whatever stood there before.
void DrawRows(const StatView& v) {
  for (int k = 0; k < StatListRows(); ++k) {
    const size_t i = static_cast<size_t>(v.top + k);
    const std::string text = i < v.rows.size() ? AreaStatLine(v.rows[i]) : std::string();
    PrintAt(kStatFirstRow + k, kStatLeft + 2, FixedText(text, kStatWidth), kStatFrameAttr);
  }
}

// The keys pass their target unchecked; clamping here keeps top between 0 and LastTop. Nothing is
// redrawn when the position stays the same, as with Up on the first row.
void ScrollTo(StatView& v, int top) {
  top = std::clamp(top, 0, LastTop(v));
  if (top == v.top) return;
  v.top = top;
  DrawRows(v);
}

void KeyUp(StatView& v) {
  ScrollTo(v, v.top - 1);
}
void KeyDown(StatView& v) {
  ScrollTo(v, v.top + 1);
}
void KeyPgUp(StatView& v) {
  ScrollTo(v, v.top - StatListRows());
}
void KeyPgDn(StatView& v) {
  ScrollTo(v, v.top + StatListRows());
}
void KeyHome(StatView& v) {
  ScrollTo(v, 0);
}
void KeyEnd(StatView& v) {
  ScrollTo(v, LastTop(v));
}
// Declared ahead because the key table names it while its body reads the table.
void KeyHelp(StatView&);
void KeyLeave(StatView& v) {
  v.done = true;
}

// Serves both the key loop and the F1 help, so a key added here works and is listed at once.
const KeyBinding<StatView> kStatKeys[] = {
    {{keytext::kUp}, nullptr, "Pfeil hoch"_cp, "eine Zeile zurück"_cp, KeyUp},
    {{keytext::kDown}, nullptr, "Pfeil runter"_cp, "eine Zeile weiter"_cp, KeyDown},
    {{keytext::kPgUp}, nullptr, "Bild hoch"_cp, "eine Seite zurück"_cp, KeyPgUp},
    {{keytext::kPgDn}, nullptr, "Bild runter"_cp, "eine Seite weiter"_cp, KeyPgDn},
    {{keytext::kHome}, nullptr, "Pos1"_cp, "zur ersten Area"_cp, KeyHome},
    {{keytext::kEnd}, nullptr, "Ende"_cp, "zur letzten Area"_cp, KeyEnd},
    {{keytext::kF1}, nullptr, "F1"_cp, "diese Hilfe"_cp, KeyHelp},
    {{keytext::kEsc, keytext::kEnter},
     nullptr,
     "Esc, Enter"_cp,
     "Statistik schließen"_cp,
     KeyLeave},
};

void KeyHelp(StatView&) {
  ShowKeyHelp("Area-Statistik", HelpLines(kStatKeys));
}

}  // namespace

// Follows the area chain from area 1 and makes one row per area, joining the area record, the
// journal counts and the message table. An area whose messages cannot be read keeps its row, with
// readable false.
std::vector<AreaStatRow> GatherAreaStatistics(bool& journalReadable) {
  std::vector<std::pair<std::string, int32_t>> journal;
  journalReadable = JournalLinesByArea(journal);
  auto journaled = [&](const std::string& field) -> int32_t {
    // Binary search, so the journal pairs must be sorted by area field. The search may stop at the
    // next larger field, hence the test for equality; an area without lines gets 0.
    auto it = std::lower_bound(journal.begin(), journal.end(), field,
                               [](const auto& e, const std::string& f) { return e.first < f; });
    return it != journal.end() && it->first == field ? it->second : 0;
  };

  std::vector<AreaStatRow> rows;
  AreaFilesOpened opened = OpenAreaFiles();
  // A damaged cache could hold a cycle; no walk is longer than the table.
  const int32_t limit = std::max<int32_t>(AreabaseTable.recordCount, 1);
  for (int32_t area = 1; area > 0 && static_cast<int32_t>(rows.size()) < limit;
       area = NextArea(area)) {
    const std::string record = ReadAreaRecord(area);
    if (record.empty()) continue;
    AreaStatRow row;
    row.area = area;
    row.description = Trimmed(FieldText(AreabaseTable, record, "AREADESC"));
    if (CurrentUser > 0)
      row.fresh = static_cast<int32_t>(NumericValue(UserSlot(record, "UNEWMSGS", CurrentUser)));
    // The lookup key is built from name and number by JournalAreaField; it has to equal the
    // journal's own field exactly, or the area shows 0 lines.
    row.journaled = journaled(JournalAreaField(FieldText(AreabaseTable, record, "AREANAME"), area));
    row.readable = CountMessages(area, AreaMarkedForExport(area, record), row);
    rows.push_back(std::move(row));
  }
  CloseAreaFiles(opened);
  return rows;
}

// Unreadable areas add nothing to messages and waiting, but their new and journal figures still
// count.
AreaStatRow AreaStatTotals(const std::vector<AreaStatRow>& rows) {
  AreaStatRow total;
  total.description = "Summe (" + std::to_string(rows.size()) + " Areas)";
  for (const AreaStatRow& r : rows) {
    total.messages += r.messages;
    total.fresh += r.fresh;
    total.waiting += r.waiting;
    total.journaled += r.journaled;
  }
  return total;
}

// An unreadable area shows a note in place of all four figures, since its zeros would look like an
// empty area.
std::string AreaStatLine(const AreaStatRow& row) {
  std::string line = FixedText(SafeText(row.description), 35);
  if (!row.readable) return line + "  (Nachrichten nicht lesbar)";
  return line + RightAligned(row.messages, 8) + RightAligned(row.fresh, 7) +
         RightAligned(row.waiting, 9) + RightAligned(row.journaled, 9);
}

std::vector<KeyHelpLine> AreaStatisticsKeyHelp() {
  return HelpLines(kStatKeys);
}

void ShowAreaStatistics() {
  bool journalReadable = true;
  StatView v;
  v.rows = GatherAreaStatistics(journalReadable);

  const int bottom = StatBottom();
  // Reaches one row and two columns beyond the frame; the key line in the last screen row is saved
  // separately.
  const int saved = SaveScreen(0, kStatTop, kStatLeft, ScreenRows - 1, kStatRight + 2);
  const int savedHelpRow = SaveScreen(0, ScreenRows, 1, ScreenRows, ScreenCols);
  const bool cursorWasVisible = Console.cursorVisible;
  SetCursor(0);
  DrawFrame(kStatTop, kStatLeft, bottom, kStatRight, "Area-Statistik", kStatFrameAttr, true);
  const std::string rule =
      std::string("├"_cp) + Repeat("─"_cp, kStatRight - kStatLeft - 1) + std::string("╢"_cp);
  PrintAt(kStatTop + 1, kStatLeft + 2,
          FixedText(FixedText("Area", 35) + "  Nachr." + "    Neu" + "  Wartend" + "  Journal",
                    kStatWidth),
          kStatFrameAttr);
  PrintAt(kStatTop + 2, kStatLeft, rule, kStatFrameAttr);
  PrintAt(bottom - 2, kStatLeft, rule, kStatFrameAttr);
  std::string totals = AreaStatLine(AreaStatTotals(v.rows));
  // Cut to 62 plus the 9 characters of the mark makes 71, the full width. The journal sum stands
  // in positions 60 to 68, so the mark covers a sum of up to six digits.
  if (!journalReadable) totals = FixedText(totals, 62) + " Journal?";
  PrintAt(bottom - 1, kStatLeft + 2, FixedText(totals, kStatWidth), kStatFrameAttr);
  PrintAt(ScreenRows, 1,
          FixedText(" [Pfeile] [Bild] [Pos1] [Ende] Blättern │ [F1] Hilfe │ [ESC] Ende"_cp,
                    static_cast<size_t>(ScreenCols)),
          kStatHelpAttr);
  DrawRows(v);

  // Keys without a binding are ignored; only KeyLeave sets done.
  while (!v.done) {
    const std::string key = GetKey();
    if (const KeyBinding<StatView>* b = FindBinding(kStatKeys, key)) b->action(v);
  }

  // Passing a saved region's number puts that region back on the screen.
  SaveScreen(savedHelpRow, 0, 0, 0, 0);
  SaveScreen(saved, 0, 0, 0, 0);
  if (cursorWasVisible) SetCursor(1);
}
