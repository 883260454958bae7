// The message base of the current area: table and memo file, the current
// message's header, the walk over deleted records, the body window and its
// display lines.
//
// Everything read here comes from files that other programs write, so every
// read is bounded by what the file holds: a record the file does not hold
// reads as the placeholder, a field beyond the record as blanks, a memo block
// beyond the memo file as a blank window. Numbers are clamped to the range of
// the value they fill.
#include "reader/msgbase.h"

#include <algorithm>
#include <limits>

#include "export/lines.h"
#include "fido/dates.h"
#include "frame/program.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "reader/charset.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"
#include "ui/windows.h"

int32_t CurrentMessage = 0;
MessageRecord CurrentMsg;
MessageBaseState MsgBase;

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr int64_t kMemoBlock = 512;
// Widest screen on which the one-byte paragraph codes stay exact: a display
// line then holds at most 252 bytes, a paragraph of one line at most 254.
constexpr int kNarrowScreenLimit = 252;

std::string CutNote() {
  return "\r<... cut by Velko v" + std::string(kVersion) + " ...>\r\x1a";
}

// A field of the record; blanks when the record does not hold it whole.
std::string_view Field(const std::string& record, std::string_view name, std::string& blanks) {
  const DbfLayout& layout = MsgBase.layout;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    if (layout.fields[i].name != name) continue;
    size_t length = static_cast<size_t>(layout.fields[i].length);
    size_t offset = i < layout.offsets.size() ? static_cast<size_t>(layout.offsets[i]) : 0;
    if (offset >= 1 && offset + length <= record.size())
      return std::string_view(record).substr(offset, length);
    blanks.assign(length, ' ');
    return blanks;
  }
  blanks.clear();
  return blanks;
}

// Decimal value of a numeric field (leading blanks skipped, optional sign,
// digits up to the first other byte; empty = 0), clamped to lo … hi.
int64_t ClampedNumber(std::string_view field, int64_t lo, int64_t hi) {
  field = TrimLeft(field);
  size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (field[i] - '0'), int64_t{1} << 40);
  if (negative) value = -value;
  return std::clamp(value, lo, hi);
}

int32_t Number32(std::string_view field) {
  return static_cast<int32_t>(ClampedNumber(field, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
}
int16_t Number16(std::string_view field) {
  return static_cast<int16_t>(ClampedNumber(field, std::numeric_limits<int16_t>::min(),
                                            std::numeric_limits<int16_t>::max()));
}
bool Logical(std::string_view field) {
  return !field.empty() && (field[0] == 'T' || field[0] == 't');
}

void SetPlaceholder() {
  MessageRecord& m = CurrentMsg;
  m.deleted = false;
  m.from = std::string(35, ' ');
  m.to = std::string(35, ' ');
  m.subject = FixedText(kNoMessageSubject, 68);
  m.dateText = FixedText(CurrentDateText(), 17);
  ClockReading now = ClockNow();
  auto two = [](int v) {
    return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
  };
  m.writeDate = two(now.year / 100) + two(now.year % 100) + two(now.month) + two(now.day);
  m.writeTime = two(now.hour) + ":" + two(now.minute) + ":" + two(now.second);
  m.arriveDate = std::string(8, ' ');
  m.arriveTime = std::string(8, ' ');
  m.attributes = 0;
  m.readMask = 0;
  m.reply = m.up = 0;
  m.sent = m.recv = m.qmsg = false;
  m.priv = true;
  m.crsh = m.kill = m.rreq = false;
  m.msgBody = 0;
  m.destZone = m.destNet = m.destNode = m.destPoint = 0;
}

// The first record from `from` towards `to` (step +1 or -1, both ends
// included) that is not deleted, or -1. The deletion flags are read in
// blocks that grow from a few records to about a megabyte, so a neighbour
// costs one small read and a long run of deleted records one pass.
int32_t FindPresent(int32_t from, int32_t to, int step) {
  const DbfLayout& layout = MsgBase.layout;
  if (MsgBase.area == 0 || layout.recordLength < 1) return -1;
  const int64_t length = layout.recordLength;
  const int64_t maxChunk = std::max<int64_t>(1, (int64_t{1} << 20) / length);
  int64_t chunk = 8;
  int64_t m = from;
  while (step > 0 ? m <= to : m >= to) {
    int64_t remaining = step > 0 ? int64_t{to} - m + 1 : m - int64_t{to} + 1;
    int64_t count = std::min(chunk, remaining);
    int64_t first = step > 0 ? m : m - count + 1;
    std::string block = FileReadAt(MsgBase.tableHandle, layout.headerLength + (first - 1) * length,
                                   static_cast<size_t>((count - 1) * length + 1));
    for (int64_t k = 0; k < count; ++k) {
      int64_t rec = step > 0 ? m + k : m - k;
      size_t at = static_cast<size_t>((rec - first) * length);
      if (at >= block.size()) return -1;  // the file ends here
      if (block[at] != '*') return static_cast<int32_t>(rec);
    }
    m += step * count;
    chunk = std::min(chunk * 2, maxChunk);
  }
  return -1;
}

// Replaces each CHRS/CHARSET control line's value by the set the text now
// has, so that the label matches the bytes (also for the export).
std::string RelabelCharset(std::string text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    size_t at = text.find('\x01', i);
    if (at == std::string::npos) break;
    out.append(text, i, at - i);
    std::string head = UpperAscii(std::string_view(text).substr(at + 1, 8));
    if (head.starts_with("CHRS:") || head.starts_with("CHARSET:")) {
      size_t end = text.find_first_of("\r\n\x01", at + 1);
      if (end == std::string::npos) end = text.size();
      out +=
          "\x01"
          "CHRS: IBMPC 2";
      i = end;
    } else {
      out += '\x01';
      i = at + 1;
    }
  }
  if (i < text.size()) out.append(text, i, std::string::npos);
  return out;
}

// Length of the head that the word cut takes from text at the given width
// (the same rule as WordCut, without copying the rest).
size_t CutLength(std::string_view text, int width) {
  if (VisibleLength(text) < width) return text.size();
  size_t limit = std::min(text.size(), static_cast<size_t>(std::max(width, 0)));
  size_t blank = limit > 0 ? text.rfind(' ', limit - 1) : std::string_view::npos;
  size_t cut =
      blank != std::string_view::npos ? blank + 1 : static_cast<size_t>(std::max(width - 2, 1));
  return std::min(cut, text.size());
}

size_t WithoutLineEnd(std::string_view piece) {
  size_t n = piece.size();
  while (n > 0 && (piece[n - 1] == kCR || piece[n - 1] == kLF)) --n;
  return n;
}

[[noreturn]] void PositionFault() {
  EndProgram(2, {"FEHLER: MailSize-Cache noch nicht implementiert."});
}

// First display line of the paragraph that holds line i (both from 1), and
// that paragraph's length.
void ParagraphOf(int32_t i, int32_t& p, int64_t& s) {
  const auto& code = MsgBase.paragraphCode;
  const int unit = MsgBase.unit;
  p = i;
  while (p > 1 && code[static_cast<size_t>(p - 1)] == 0) --p;
  while (p > 1 && code[static_cast<size_t>(p - 2)] == unit) --p;
  s = 0;
  for (size_t k = static_cast<size_t>(p - 1); k < code.size(); ++k) {
    s += code[k];
    if (code[k] != unit) break;
  }
}

}  // namespace

DbfLayout MessageTableLayout(int32_t area) {
  DbfLayout layout;
  layout.version = 0x83;
  bool netmail = area < 3;
  layout.fields = {{"FROM", 35}, {"TO", 35}, {"SUBJECT", 68}, {"DATUM", 19}};
  if (netmail)
    for (const char* name : {"DESTZONE", "DESTNET", "DESTNODE", "DESTPOINT", "FROMZONE", "FROMNET",
                             "FROMNODE", "FROMPOINT"})
      layout.fields.push_back({name, std::string_view(name).ends_with("ZONE") ? 3 : 5});
  for (DbfFieldSpec f : std::initializer_list<DbfFieldSpec>{{"WRITEDATE", 8},
                                                            {"WRITETIME", 8},
                                                            {"ARRIVEDATE", 8},
                                                            {"ARRIVETIME", 8},
                                                            {"REPLY", 5},
                                                            {"UP", 5},
                                                            {"SENT", 1},
                                                            {"PRIV", 1},
                                                            {"RECV", 1}})
    layout.fields.push_back(f);
  if (netmail)
    for (const char* name : {"CRSH", "KILL", "RREQ"}) layout.fields.push_back({name, 1});
  layout.fields.push_back({"QMSG", 1});
  layout.fields.push_back({"MSGBODY", 10});
  layout.fieldCount = netmail ? 26 : 15;
  std::string n = NumberText(area);
  layout.msgVersion = "FEHLER: Falsche Datenbank-Version der Area" + n + ".";
  layout.msgUnknown = "FEHLER: Unbekannte Daten in Area" + n + ".";
  layout.msgLength = "FEHLER: Feldlängen stimmen nicht in Area"_cp + n + ".";
  layout.msgIncomplete = "FEHLER: Felderzahl stimmt nicht in Area"_cp + n + ".";
  return layout;
}

void CloseArea() {
  FileClose(MsgBase.tableHandle);
  FileClose(MsgBase.memoHandle);
  MsgBase.area = 0;
  MsgBase.layout = DbfLayout{};
}

bool OpenArea() {
  const int32_t area = CurrentArea;
  const std::string head = "Die Area" + NumberText(area) + "kann nicht geöffnet werden:"_cp;
  MsgBase.failure.clear();
  if (area < 1) {
    MsgBase.failure = head + "|keine gültige Area-Nummer."_cp;
    return false;
  }
  std::string tablePath = FilePath(area, kTypeDbf);
  std::string memoPath = FilePath(area, kTypeDbt);
  auto openFailure = [&](int handle, const std::string& path) {
    return head + "|" + path +
           (handle == -99 ? std::string(" ist nicht vorhanden.")
                          : std::string(" ist nicht zugänglich."_cp));
  };
  int table = FileOpen(area, kTypeDbf, kMethodRead);
  if (table < 1) {
    MsgBase.failure = openFailure(table, tablePath);
    return false;
  }
  int memo = FileOpen(area, kTypeDbt, kMethodRead);
  if (memo < 1) {
    FileClose(table);
    MsgBase.failure = openFailure(memo, memoPath);
    return false;
  }
  DbfLayout layout = MessageTableLayout(area);
  std::string why;
  if (!TryValidateTable(table, layout, why)) {
    FileClose(table);
    FileClose(memo);
    MsgBase.failure = head + "|" + why + "|" + tablePath;
    return false;
  }
  CloseArea();
  MsgBase.area = area;
  MsgBase.tableHandle = table;
  MsgBase.memoHandle = memo;
  MsgBase.layout = std::move(layout);
  MsgBase.bodyState = kBodyNotLoaded;
  return true;
}

int32_t MessageCount() {
  return MsgBase.area == 0 ? 0 : MsgBase.layout.recordCount;
}

void ReadMessage() {
  MsgBase.bodyState = kBodyNotLoaded;
  std::string record;
  if (CurrentMessage < 1 || MsgBase.area == 0 ||
      !TryReadRecord(MsgBase.tableHandle, MsgBase.layout, CurrentMessage, record)) {
    SetPlaceholder();
    return;
  }
  MessageRecord& m = CurrentMsg;
  std::string blanks;
  auto text = [&](std::string_view name) { return std::string(Field(record, name, blanks)); };
  m.deleted = RecordDeleted(record);
  m.from = text("FROM");
  m.to = text("TO");
  m.subject = text("SUBJECT");
  std::string datum = text("DATUM");
  m.dateText = datum.substr(0, 17);
  m.attributes = GetU16(datum, 17);
  m.writeDate = text("WRITEDATE");
  m.writeTime = text("WRITETIME");
  m.arriveDate = text("ARRIVEDATE");
  m.arriveTime = text("ARRIVETIME");
  m.readMask = GetU16(m.arriveTime, 6);
  m.reply = Number32(text("REPLY"));
  m.up = Number32(text("UP"));
  m.msgBody = Number32(text("MSGBODY"));
  m.sent = Logical(text("SENT"));
  m.priv = Logical(text("PRIV"));
  m.recv = Logical(text("RECV"));
  m.qmsg = Logical(text("QMSG"));
  if (MsgBase.area < 3) {
    m.destZone = Number16(text("DESTZONE"));
    m.destNet = Number16(text("DESTNET"));
    m.destNode = Number16(text("DESTNODE"));
    m.destPoint = Number16(text("DESTPOINT"));
    m.fromZone = Number16(text("FROMZONE"));
    m.fromNet = Number16(text("FROMNET"));
    m.fromNode = Number16(text("FROMNODE"));
    m.fromPoint = Number16(text("FROMPOINT"));
    m.crsh = Logical(text("CRSH"));
    m.kill = Logical(text("KILL"));
    m.rreq = Logical(text("RREQ"));
  }
}

int32_t NextMessage(int32_t n) {
  int32_t count = MessageCount();
  if (n == -1 || n >= count) return -1;
  return FindPresent(std::max(n + 1, 1), count, +1);
}

int32_t PrevMessage(int32_t n) {
  if (n == 0) return 0;
  int32_t count = MessageCount();
  int64_t m = n > count ? int64_t{count} + 1 : n;
  if (m - 1 < 1) return -1;
  return FindPresent(static_cast<int32_t>(m - 1), 1, -1);
}

void LoadBody() {
  // The text as read: up to the first end mark, or the whole window.
  std::string text;
  bool hasEnd = true;
  if (CurrentMsg.msgBody != 0) {
    int64_t at = int64_t{CurrentMsg.msgBody} * kMemoBlock;
    std::string window;
    if (MsgBase.memoHandle > 0 && at > 0 && at < FileLength(MsgBase.memoHandle))
      window = FileReadAt(MsgBase.memoHandle, at, kBodyWindow);
    size_t end = window.find(kEndMark);
    hasEnd = end != std::string::npos;
    text = hasEnd ? window.substr(0, end) : std::move(window);
  }
  // Mail in another character set becomes code page 437 first, so that
  // every rule below holds on the converted text.
  Charset charset = TextCharset(text, !hasEnd);
  if (charset == Charset::Utf8 || charset == Charset::Latin1 || charset == Charset::Cp850 ||
      charset == Charset::Cp866)
    text = RelabelCharset(ToCp437(text, charset));
  if (text.size() >= kBodyWindow) {
    hasEnd = hasEnd && text.size() < kBodyWindow;
    text.resize(kBodyWindow);
  }

  std::string& body = MsgBase.body;
  body.assign(kBodyWindow, ' ');
  body.replace(0, text.size(), text);
  // e: index of the end mark (0-based here).
  const size_t e = text.size();
  if (hasEnd) body[e] = kEndMark;

  std::string tail;
  size_t start = e;
  if (hasEnd) {
    if (CurrentMsg.qmsg && !CurrentMsg.sent) {
      tail = TearLine() + OriginLine() + kEndMark;
    } else if (e > 0 && body[e - 1] == kLF) {
      tail = std::string{kCR, kEndMark};
      start = e - 1;
    } else {
      tail = std::string{kCR, kEndMark};
    }
  }
  // Whenever the end text does not fit into the window, the text is cut and
  // ends with the cut note instead: every body ends with CR and end mark.
  if (!hasEnd || start + tail.size() > kBodyWindow) {
    tail = CutNote();
    start = kBodyWindow - 1 - tail.size();  // the note ends at position 16999
    if (hasEnd) start = std::min(start, e);
  }
  body.replace(start, tail.size(), tail);
  body.resize(body.find(kEndMark) + 1);
  MsgBase.bodyState = kBodyLoaded;
}

void BuildDisplayLines() {
  if (MsgBase.bodyState == kBodyNotLoaded) LoadBody();
  if (MsgBase.bodyState == kBodyLoaded) {
    const std::string_view body = MsgBase.body;
    const int width = ScreenCols;
    auto& visible = MsgBase.visibleLength;
    auto& code = MsgBase.paragraphCode;
    visible.clear();
    code.clear();
    // On screens so wide that a display line holds 253 bytes or more, the
    // whole paragraph length stands on its first line, so that no paragraph
    // code can be mistaken for a continuation.
    const int unit = width <= kNarrowScreenLimit ? 255 : 0xFFFF;
    MsgBase.unit = unit;
    size_t e = body.find(kEndMark);
    if (e == std::string_view::npos) e = body.size();
    size_t start = 0;
    while (start < e) {
      // The paragraph runs to a CR (with the LF after it) or a lone LF.
      size_t i = start;
      while (i < e && body[i] != kCR && body[i] != kLF) ++i;
      if (i >= e) break;  // text after the last line end is not a paragraph
      size_t end = i + 1;
      if (body[i] == kCR && end < e && body[end] == kLF) ++end;
      std::string_view paragraph = body.substr(start, end - start);
      int64_t n = static_cast<int64_t>(paragraph.size());
      std::string_view rest = paragraph;
      size_t head = rest.size();
      if (VisibleLength(paragraph) > width - 1) {
        std::string prefix = EffectiveQuotePrefix(paragraph, width);
        const int nextWidth = width - static_cast<int>(prefix.size());
        head = CutLength(rest, width);
        while (head < rest.size()) {
          visible.push_back(static_cast<uint16_t>(head));
          if (n <= unit) {
            code.push_back(static_cast<uint16_t>(n));
            n = 0;
          } else {
            code.push_back(static_cast<uint16_t>(unit));
            n -= unit;
          }
          rest.remove_prefix(head);
          head = CutLength(rest, nextWidth);
        }
      }
      code.push_back(static_cast<uint16_t>(n));
      visible.push_back(static_cast<uint16_t>(WithoutLineEnd(rest.substr(0, head))));
      start = end;
    }
    MsgBase.bodyState = kBodyLinesBuilt;
  }
  MsgBase.cacheLine = 1;
  MsgBase.cachePosition = 1;
  MsgBase.lineCount = static_cast<int32_t>(MsgBase.paragraphCode.size());
}

std::string DisplayLineText(int32_t i) {
  if (i < 1 || i > MsgBase.lineCount || static_cast<size_t>(i) > MsgBase.visibleLength.size())
    return {};
  const size_t v = MsgBase.visibleLength[static_cast<size_t>(i - 1)];
  if (v == 0) return {};
  const std::string_view body = MsgBase.body;
  const auto& code = MsgBase.paragraphCode;
  int32_t p = 0;
  int64_t s = 0;
  ParagraphOf(i, p, s);
  if (s > static_cast<int64_t>(body.size())) Fatal("FEHLER: Zeile zu lang (über 16k)"_cp);

  // Move the position cache to line p.
  int64_t position = MsgBase.cachePosition;
  for (int32_t k = MsgBase.cacheLine; k < p; ++k) position += code[static_cast<size_t>(k - 1)];
  for (int32_t k = MsgBase.cacheLine; k > p; --k) position -= code[static_cast<size_t>(k - 2)];
  MsgBase.cacheLine = p;
  MsgBase.cachePosition = static_cast<int32_t>(position);
  if (position < 1 || position + s - 1 > static_cast<int64_t>(body.size())) PositionFault();

  std::string_view paragraph =
      body.substr(static_cast<size_t>(position - 1), static_cast<size_t>(s));
  std::string prefix = EffectiveQuotePrefix(paragraph, ScreenCols);
  int64_t at = position;
  for (int32_t k = p; k < i; ++k) at += MsgBase.visibleLength[static_cast<size_t>(k - 1)];
  if (at < 1 || at + static_cast<int64_t>(v) - 1 > static_cast<int64_t>(body.size()))
    PositionFault();
  std::string_view text = body.substr(static_cast<size_t>(at - 1), v);
  if (!prefix.empty() && i == p) text.remove_prefix(std::min(prefix.size(), text.size()));
  MsgBase.quotePrefix = prefix;
  // Every line of a SEEN-BY paragraph shows as a control line.
  if (prefix.empty() && paragraph.starts_with("SEEN-BY:")) prefix = "\x01";
  return prefix + std::string(text);
}

void PrintDisplayLine(int32_t i) {
  std::string line = DisplayLineText(i);
  if (!line.empty()) PrintTextLine(line);
}

bool MessageReadBy(int32_t user) {
  if (user < 1 || user > 16) return false;
  return (CurrentMsg.readMask >> (user - 1)) & 1;
}

std::string MessageDateText(std::string_view date, std::string_view time) {
  const std::string none(15, ' ');
  if (TrimRight(date).empty() || TrimRight(time).empty() || date.size() < 8) return none;
  char m1 = date[4], m2 = date[5];
  if (m1 < '0' || m1 > '9' || m2 < '0' || m2 > '9') return none;
  int month = (m1 - '0') * 10 + (m2 - '0');
  if (month < 1 || month > 12) return none;
  return std::string(date.substr(6, 2)) + " " + MonthName(month) + " " +
         std::string(date.substr(2, 2)) + " " + FixedText(time.substr(0, 5), 5);
}

void ResetMsgBase() {
  CurrentMessage = 0;
  CurrentMsg = MessageRecord{};
  MsgBase = MessageBaseState{};  // handles were closed by the file layer's reset
  AreaMemoHandleHook = [](int32_t area) { return area == MsgBase.area ? MsgBase.memoHandle : 0; };
}
