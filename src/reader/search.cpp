// The search through the messages. It reads each message as the reader
// does (ReadMessage, LoadBody with its conversion of character sets), looks
// into the folded body first and only for a body that holds the text builds
// the display lines to find the first matching line as it is shown.
#include "reader/search.h"

#include <algorithm>
#include <vector>

#include "fido/digits.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "reader/controllines.h"
#include "reader/msgbase.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"
#include "ui/askline.h"
#include "ui/input.h"
#include "ui/windows.h"

SearchRecord Search;

void ResetSearch() {
  Search = SearchRecord{};
}

namespace {

constexpr int kFirstTextRow = 9;  // the reader's first text row
constexpr int kHeaderCol = 9;     // FROM, TO and SUBJECT begin there

// The progress bar of a long search.
struct SearchBar {
  long long started = 0;
  long long lastShown = 0;
  int handle = 0;  // its message box, 0 while not shown
  int row = 0, col = 0;
};

void ShowBar(SearchBar& bar, int32_t message, int32_t count) {
  const long long now = ClockMillis();
  if (bar.handle == 0) {
    if (now - bar.started < Search.barAfterMs) return;
    bar.handle = MessageBox("Suchen",
                            "Area     : " + Repeat(' ', 35) + "|Nachricht: #" + Repeat(' ', 4) +
                                "||Esc bricht die Suche ab.",
                            bar.row, bar.col);
    bar.lastShown = now - 1000;
  }
  if (now >= bar.lastShown && now - bar.lastShown < 100) return;
  bar.lastShown = now;
  PrintAt(bar.row, bar.col + 11, FixedText(SafeText(TrimRight(TrimLeft(AreaInfo.description))), 35),
          79);
  PrintAt(bar.row + 1, bar.col + 12, FourDigits(message), 79);
  const long long cells = count > 0 ? 50LL * std::min(message, count) / count : 0;
  PrintAt(bar.row + 2, bar.col, FixedText(BarText(cells), 25), 79);
  TickService();
  ConsoleRefresh();
}

void CloseBar(SearchBar& bar) {
  if (bar.handle == 0) return;
  SaveScreen(bar.handle, 0, 0, 0, 0);
  bar.handle = 0;
}

// Esc while the search runs stops it; other keys are dropped.
bool EscPressed() {
  while (KeyAvailable()) {
    if (GetKey() == keys::kEsc) return true;
  }
  return false;
}

bool AskGoOn(bool forward) {
  int row = 0, col = 0;
  const std::string text = forward ? "|  Ende der Area erreicht.||  In den nächsten Areas "
                                     "weitersuchen?  |||"_cp
                                   : "|  Anfang der Area erreicht.||  In den vorigen Areas "
                                     "weitersuchen?  |||"_cp;
  const int box = MessageBox("Suchen", text, row, col);
  const int chosen = ChooseButton(YesNoLabels, row + 4, col + 14, 14, 79, 1, 2, nullptr);
  SaveScreen(box, 0, 0, 0, 0);
  return chosen == 1;
}

void NotFound() {
  int row = 0, col = 0;
  const int box = MessageBox("Suchen",
                             "|  \"" + SafeText(Search.text) + "\" nicht gefunden.  ||" +
                                 "  Weiter mit beliebiger Taste ...",
                             row, col);
  GetKey();
  SaveScreen(box, 0, 0, 0, 0);
}

// A header field as the reader shows it.
bool HeaderMatches(std::string_view folded, const std::string& field, size_t width, int row) {
  const std::string shown = SafeText(FixedText(field, width));
  size_t at = 0, length = 0;
  if (!FindFolded(shown, folded, at, length)) return false;
  Search.line = 0;
  Search.headerRow = row;
  Search.col = kHeaderCol + static_cast<int>(at);
  Search.cells = shown.substr(at, length);
  return true;
}

// Opens an area for the search; false when its tables cannot be used.
bool EnterArea(int32_t area) {
  CurrentArea = area;
  if (!OpenArea()) return false;
  LoadArea(CurrentUser);
  return true;
}

}  // namespace

bool FindFolded(std::string_view text, std::string_view foldedQuery, size_t& at, size_t& length) {
  if (foldedQuery.empty()) return false;
  std::vector<uint32_t> from;
  const std::string folded = SortFolded(text, &from);
  const size_t hit = folded.find(foldedQuery);
  if (hit == std::string::npos) return false;
  at = from[hit];
  length = from[hit + foldedQuery.size() - 1] + 1 - at;
  return true;
}

bool MessageMatches(std::string_view folded) {
  // The body first: its character set may convert the header as well.
  MsgBase.body = ShownBody(CurrentMsg);
  MsgBase.bodyState = kBodyNotLoaded;  // its display lines follow below, if needed
  const MessageRecord& m = CurrentMsg;
  if (HeaderMatches(folded, m.from, 35, 4) || HeaderMatches(folded, m.to, 35, 5) ||
      HeaderMatches(folded, m.subject, 68, 6))
    return true;
  if (SortFolded(MsgBase.body).find(folded) == std::string::npos) return false;
  MsgBase.lines = BuildDisplayLines(MsgBase.body, ScreenCols);
  MsgBase.bodyState = kBodyLinesBuilt;
  BuildShownLines();
  // The hit at byte at of shown line k, length bytes long (at most to the
  // line's end): where it stands on the screen.
  auto hit = [](int32_t k, const std::string& line, size_t at, size_t length) {
    // The control byte 0x01 takes no cell on the screen.
    std::string cells;
    int col = 1;
    for (size_t i = 0; i < at + length && i < line.size(); ++i) {
      if (line[i] == '\x01') continue;
      if (i < at)
        ++col;
      else
        cells += line[i];
    }
    Search.line = k;
    Search.headerRow = 0;
    Search.col = col;
    Search.cells = cells;
  };
  const int32_t shown = ShownLineCount();
  for (int32_t k = 1; k <= shown; ++k) {
    const std::string line = DisplayLineText(MsgBase.body, MsgBase.lines, ShownLine(k));
    size_t at = 0, length = 0;
    if (!FindFolded(line, folded, at, length)) continue;
    hit(k, line, at, length);
    return true;
  }
  // A text that a paragraph's wrap splits over two lines: the lines of each
  // paragraph shown joined, with a blank where the wrap left none; the hit
  // stands on the line where it begins.
  for (int32_t k = 1; k <= shown;) {
    const int32_t paragraph = ParagraphStartLine(MsgBase.lines, ShownLine(k));
    std::string joined;
    std::vector<size_t> starts;  // where each line of the paragraph begins in joined
    int32_t next = k;
    for (; next <= shown && ParagraphStartLine(MsgBase.lines, ShownLine(next)) == paragraph;
         ++next) {
      if (!joined.empty() && joined.back() != ' ') joined += ' ';
      starts.push_back(joined.size());
      joined += DisplayLineText(MsgBase.body, MsgBase.lines, ShownLine(next));
    }
    size_t at = 0, length = 0;
    if (next - k > 1 && FindFolded(joined, folded, at, length)) {
      size_t i =
          static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) -
          1;
      const int32_t line = k + static_cast<int32_t>(i);
      const std::string text = DisplayLineText(MsgBase.body, MsgBase.lines, ShownLine(line));
      const size_t from = at - starts[i];
      hit(line, text, from, std::min(length, text.size() - std::min(from, text.size())));
      return true;
    }
    k = next;
  }
  // The text is there only in hidden lines.
  return false;
}

bool TakeSearchText(bool ask) {
  if (!ask && !Search.text.empty()) return true;
  return AskSearchText(Search.text);
}

bool SearchMessages(bool forward) {
  Search.stopped = false;
  const std::string folded = SortFolded(Search.text);
  if (folded.empty()) return false;
  const int32_t startArea = CurrentArea, startMessage = CurrentMessage;

  SearchBar bar;
  bar.started = ClockMillis();
  FileReadAheadOn(true);
  bool found = false, asked = false;
  AreaFilesOpened opened{};
  bool areaFilesOpen = false;
  int32_t m = forward ? NextMessage(CurrentMessage) : PrevMessage(CurrentMessage);
  int32_t steps = 0;
  for (;;) {
    const int32_t count = MessageCount();
    for (; m > 0; m = forward ? NextMessage(m) : PrevMessage(m)) {
      if ((++steps & 31) == 0) {
        ShowBar(bar, forward ? m : count - m + 1, count);
        if (EscPressed()) {
          Search.stopped = true;
          break;
        }
      }
      CurrentMessage = m;
      ReadMessage(CurrentMessage, CurrentMsg);
      if (MessageMatches(folded)) {
        found = true;
        break;
      }
    }
    if (found || Search.stopped) break;
    // The end of the area: go on in the next areas of the chooser's order?
    if (!asked) {
      FileReadAheadOn(false);
      const bool goOn = AskGoOn(forward);
      FileReadAheadOn(true);
      if (!goOn) break;
      asked = true;
      // The question took its time: the bar shows at once from here on.
      bar.started -= Search.barAfterMs;
    }
    if (!areaFilesOpen) {
      opened = OpenAreaFiles();
      areaFilesOpen = true;
    }
    int32_t next = 0;
    for (int32_t a = CurrentArea;;) {
      a = forward ? NextArea(a) : (a == 1 ? 0 : PrevArea(a));
      if (a <= 0) break;
      if (EnterArea(a)) {
        next = a;
        break;
      }
    }
    if (next == 0) break;
    m = forward ? NextMessage(0) : PrevMessage(MessageCount() + 1);
  }
  FileReadAheadOn(false);
  if (areaFilesOpen) CloseAreaFiles(opened);
  CloseBar(bar);
  if (found) {
    if (MsgBase.bodyState < kBodyLinesBuilt) BuildShownMessage();
    return true;
  }

  // Back to where the search began, with the display lines of that message.
  if (CurrentArea != startArea || MsgBase.area != startArea) EnterArea(startArea);
  CurrentMessage = startMessage;
  ReadMessage(CurrentMessage, CurrentMsg);
  BuildShownMessage();
  if (!Search.stopped) NotFound();
  return false;
}
