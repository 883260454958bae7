// Single lines of message text: lengths, cuts, quote prefixes and the coloured
// printing of one display line.
#include "reader/text.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/cp437.h"
#include "ui/input.h"
#include "ui/windows.h"

TextWarningState TextWarnings;

namespace {

constexpr char kControl = '\x01';  // starts (and may close) a control line
constexpr char kCR = '\r';
constexpr char kLF = '\n';

// Distance within which the closing mark of *word*, /word/ or _word_ must follow.
constexpr size_t kMarkReach = 20;
// A line counts as quoted when one of its first bytes is ">"; a quote chain
// continues when the next ">" follows within as many bytes.
constexpr size_t kQuoteReach = 7;
// The quote prefix of a paragraph is taken from its first bytes only.
constexpr size_t kPrefixWindow = 80;

struct ColourSet {
  int base, bold, italic, underline;
};
constexpr ColourSet kOwnColours{kTextOwnBase, kTextOwnBold, kTextOwnItalic, kTextOwnUnderline};
constexpr ColourSet kQuoteColours{kTextQuoteBase, kTextQuoteBold, kTextQuoteItalic,
                                  kTextQuoteUnderline};

int MarkColour(const ColourSet& set, char mark) {
  if (mark == '*') return set.bold;
  if (mark == '/') return set.italic;
  return set.underline;
}

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A line end inside a display line: the line printer drops it. The warning
// never goes into the text rows of the full screen.
void Warn(std::string_view text, int beepCode) {
  TextWarnings.last = std::string(text);
  ++TextWarnings.count;
  if (!Console.fullScreen) ConsolePlainLine(text);
  Beep(beepCode);
}

void Draw(std::string_view bytes) {
  ConsoleDraw(bytes);
}

// Blanks from the cursor up to and including the last column of its row; a
// row already written to its end (pending wrap) needs none.
void FillRow() {
  if (Console.pendingWrap) return;
  int blanks = Console.cols - Console.cursorCol + 1;
  if (blanks > 0) Draw(std::string(static_cast<size_t>(blanks), ' '));
}

}  // namespace

int VisibleLength(std::string_view text) {
  int n = static_cast<int>(text.size());
  if (!text.empty() && text.front() == kControl) --n;
  if (!text.empty() && (text.back() == kLF || text.back() == kCR)) {
    --n;
    if (text.size() > 1 && text[text.size() - 2] == kCR) --n;
  }
  return std::max(n, 0);
}

std::string WordCut(std::string& text, int width) {
  std::string head;
  if (VisibleLength(text) < width) {
    head.swap(text);
    return head;
  }
  size_t limit = std::min(text.size(), static_cast<size_t>(std::max(width, 0)));
  size_t cut = 0;
  size_t blank = limit > 0 ? text.rfind(' ', limit - 1) : std::string::npos;
  if (blank != std::string::npos) {
    cut = blank + 1;
  } else {
    // No blank to cut at: a hard cut, which must still take at least one
    // byte even on a very narrow width.
    cut = static_cast<size_t>(std::max(width - 2, 1));
  }
  cut = std::min(cut, text.size());
  head = text.substr(0, cut);
  text.erase(0, cut);
  return head;
}

std::string QuotePrefix(std::string_view line) {
  if (!line.empty() && line.front() == kControl) return std::string(1, kControl);
  size_t last = line.find('>');
  if (last == std::string_view::npos || last >= kQuoteReach) return {};
  for (;;) {
    size_t next = line.find('>', last + 1);
    if (next == std::string_view::npos || next - last > kQuoteReach) break;
    last = next;
  }
  return std::string(line.substr(0, last + 1));
}

std::string EffectiveQuotePrefix(std::string_view paragraph, int width) {
  std::string prefix = QuotePrefix(paragraph.substr(0, kPrefixWindow));
  if (width - static_cast<int>(prefix.size()) < kMinTextColumns) return {};
  return prefix;
}

bool IsDelimiter(uint8_t ch) {
  return (ch >= 32 && ch <= 37) || (ch >= 40 && ch <= 44) || ch == 46 || ch == 47 ||
         (ch >= 58 && ch <= 63) || (ch >= 91 && ch <= 96) || (ch >= 123 && ch <= 126) ||
         (ch >= 168 && ch <= 223) || ch >= 239;
}

size_t ParagraphEnd(std::string_view body, size_t start) {
  size_t end = body.find_first_of("\r\n", start);
  if (end == std::string_view::npos) return end;
  if (body[end] == kCR && end + 1 < body.size() && body[end + 1] == kLF) return end + 2;
  return end + 1;
}

std::string SafeText(std::string_view bytes) {
  std::string out(bytes);
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

void PrintTextLine(std::string_view input) {
  std::string line(input);
  for (size_t lf = line.find(kLF); lf != std::string::npos; lf = line.find(kLF)) {
    line.erase(lf, 1);
    Warn("WARNUNG: Zeilenvorschob innerhalb einer Zeile !"_cp, 3);
  }
  while (!line.empty() && line.back() == kCR) {
    line.pop_back();
    Warn("WARNUNG: Ungültiger Zeilenumbruch."_cp, 2);
  }
  line = SafeText(line);

  const ColourSet& colours =
      line.substr(0, kQuoteReach).find('>') != std::string::npos ? kQuoteColours : kOwnColours;
  SetColor(colours.base);
  constexpr char kSpecial[] = {kControl, '*', '/', '_', '\0'};
  std::string_view text = line;
  size_t r = 0;
  for (;;) {
    size_t at = text.find_first_of(kSpecial, r);
    if (at == std::string_view::npos) break;
    if (at > r) {
      SetColor(colours.base);
      Draw(text.substr(r, at - r));
      r = at;
    }
    if (text[r] == kControl) {
      SetColor(kTextControl);
      size_t close = text.find(kControl, r + 1);
      if (close == std::string_view::npos) {
        Draw(text.substr(r + 1));
        FillRow();
        return;
      }
      Draw(text.substr(r + 1, close - r));
      r = close + 1;
      continue;
    }
    char mark = text[r];
    size_t k = 0;
    size_t close = text.find(mark, r + 1);
    if (close != std::string_view::npos && close - r <= kMarkReach) k = close - r;
    if (k > 0) {
      uint8_t before = r == 0 ? ' ' : static_cast<uint8_t>(text[r - 1]);
      uint8_t after = close + 1 < text.size() ? static_cast<uint8_t>(text[close + 1]) : ' ';
      std::string_view between = text.substr(r + 1, k - 1);
      if (!IsDelimiter(before) || !IsDelimiter(after) ||
          !std::all_of(between.begin(), between.end(), IsAsciiLetterOrDigit))
        k = 0;
    }
    if (k > 1) {
      SetColor(MarkColour(colours, mark));
      Draw(text.substr(r, k + 1));
      r = close + 1;
    } else {
      Draw(text.substr(r, 1));
      ++r;
    }
  }
  SetColor(colours.base);
  Draw(text.substr(r));
}

void ResetText() {
  TextWarnings = TextWarningState{};
}
