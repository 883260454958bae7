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
#include <cstring>
#include <limits>

#include "fido/dates.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "reader/charset.h"
#include "reader/lines.h"
#include "reader/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"
#include "ui/windows.h"

MessageRecord CurrentMsg;
MessageBaseState MsgBase;

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr int64_t kMemoBlock = 512;
// The first block of a body read while looking for its end mark.
constexpr size_t kBodyReadBlock = 2048;
// Widest screen on which the one-byte paragraph codes stay exact: a display
// line then holds at most 252 bytes, a paragraph of one line at most 254.
constexpr int kNarrowScreenLimit = 252;

std::string CutNote() {
  return "\r<... cut by Velko v" + std::string(kVersion) + " ...>\r\x1a";
}

// The fields of the message tables, in the order of the netmail layout.
enum FieldSlot : int {
  kFrom,
  kTo,
  kSubject,
  kDatum,
  kDestZone,
  kDestNet,
  kDestNode,
  kDestPoint,
  kFromZone,
  kFromNet,
  kFromNode,
  kFromPoint,
  kWriteDate,
  kWriteTime,
  kArriveDate,
  kArriveTime,
  kReply,
  kUp,
  kSent,
  kPriv,
  kRecv,
  kCrsh,
  kKill,
  kRreq,
  kQmsg,
  kMsgBody,
  kSlotCount
};
constexpr const char* kSlotNames[kSlotCount] = {
    "FROM",       "TO",         "SUBJECT", "DATUM",    "DESTZONE",  "DESTNET",   "DESTNODE",
    "DESTPOINT",  "FROMZONE",   "FROMNET", "FROMNODE", "FROMPOINT", "WRITEDATE", "WRITETIME",
    "ARRIVEDATE", "ARRIVETIME", "REPLY",   "UP",       "SENT",      "PRIV",      "RECV",
    "CRSH",       "KILL",       "RREQ",    "QMSG",     "MSGBODY"};

static_assert(kSlotCount == std::tuple_size_v<decltype(MessageBaseState::places)>);

// The place of each field in the open table's records, found once when the
// area is opened.
void FindPlaces(const DbfLayout& layout) {
  for (int k = 0; k < kSlotCount; ++k) {
    FieldPlace& place = MsgBase.places[static_cast<size_t>(k)];
    place = FieldPlace{};
    for (size_t i = 0; i < layout.fields.size() && i < layout.offsets.size(); ++i)
      if (layout.fields[i].name == kSlotNames[k])
        place = {layout.offsets[i], layout.fields[i].length};
  }
}

// A field of the record; blanks when the record does not hold it whole.
std::string Field(const std::string& record, FieldSlot slot) {
  const FieldPlace& f = MsgBase.places[static_cast<size_t>(slot)];
  size_t offset = static_cast<size_t>(f.offset), length = static_cast<size_t>(f.length);
  if (offset >= 1 && offset + length <= record.size()) return record.substr(offset, length);
  return std::string(length, ' ');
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

// FROM, TO and SUBJECT of the message from the set into code page 437,
// padded to their widths again.
void ConvertHeader(MessageRecord& m, Charset charset) {
  for (std::string* field : {&m.from, &m.to, &m.subject})
    *field = FixedText(ToCp437(TrimRight(*field), charset), field->size());
}

void SetPlaceholder(MessageRecord& m) {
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
  m.headerConverted = false;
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

// Index of the last blank in text, npos when none.
size_t LastBlank(std::string_view text) {
#if defined(__GLIBC__)
  const void* at = memrchr(text.data(), ' ', text.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data())
            : std::string_view::npos;
#else
  return text.rfind(' ');
#endif
}

// Length of the head that the word cut takes from text at the given width
// (the same rule as WordCut, without copying the rest).
size_t CutLength(std::string_view text, int width) {
  if (VisibleLength(text) < width) return text.size();
  size_t limit = std::min(text.size(), static_cast<size_t>(std::max(width, 0)));
  size_t blank = LastBlank(text.substr(0, limit));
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
void ParagraphOf(const DisplayLines& lines, int32_t i, int32_t& p, int64_t& s) {
  const auto& code = lines.paragraphCode;
  const int unit = lines.unit;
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
  FindPlaces(MsgBase.layout);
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
  FindPlaces(MsgBase.layout);
  return true;
}

int32_t MessageCount() {
  return MsgBase.area == 0 ? 0 : MsgBase.layout.recordCount;
}

void ReadMessage(int32_t number, MessageRecord& m) {
  std::string record;
  if (number < 1 || MsgBase.area == 0 ||
      !TryReadRecord(MsgBase.tableHandle, MsgBase.layout, number, record)) {
    SetPlaceholder(m);
    return;
  }
  auto text = [&](FieldSlot slot) { return Field(record, slot); };
  m.deleted = RecordDeleted(record);
  m.from = text(kFrom);
  m.to = text(kTo);
  m.subject = text(kSubject);
  // Names and subject written in UTF-8 show in code page 437 at once.
  m.headerConverted = false;
  if (LooksLikeUtf8(m.from, true) || LooksLikeUtf8(m.to, true) || LooksLikeUtf8(m.subject, true)) {
    ConvertHeader(m, Charset::Utf8);
    m.headerConverted = true;
  }
  std::string datum = text(kDatum);
  m.dateText = datum.substr(0, 17);
  m.attributes = GetU16(datum, 17);
  m.writeDate = text(kWriteDate);
  m.writeTime = text(kWriteTime);
  m.arriveDate = text(kArriveDate);
  m.arriveTime = text(kArriveTime);
  m.readMask = GetU16(m.arriveTime, 6);
  m.reply = Number32(text(kReply));
  m.up = Number32(text(kUp));
  m.msgBody = Number32(text(kMsgBody));
  m.sent = Logical(text(kSent));
  m.priv = Logical(text(kPriv));
  m.recv = Logical(text(kRecv));
  m.qmsg = Logical(text(kQmsg));
  if (MsgBase.area < 3) {
    m.destZone = Number16(text(kDestZone));
    m.destNet = Number16(text(kDestNet));
    m.destNode = Number16(text(kDestNode));
    m.destPoint = Number16(text(kDestPoint));
    m.fromZone = Number16(text(kFromZone));
    m.fromNet = Number16(text(kFromNet));
    m.fromNode = Number16(text(kFromNode));
    m.fromPoint = Number16(text(kFromPoint));
    m.crsh = Logical(text(kCrsh));
    m.kill = Logical(text(kKill));
    m.rreq = Logical(text(kRreq));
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

StoredBody LoadBody(MessageRecord& message) {
  // The text as read: up to the first end mark, or the whole window.
  StoredBody body;
  if (message.msgBody != 0) {
    int64_t at = int64_t{message.msgBody} * kMemoBlock;
    std::string window;
    size_t end = std::string::npos;
    // A start behind the file's end reads nothing, as a body that is not there.
    if (MsgBase.memoHandle > 0 && at > 0) {
      // Most bodies are far shorter than the window: a first block is read,
      // and the rest of the window only when the end mark is not in it.
      FileSeek(MsgBase.memoHandle, at);
      window.reserve(kBodyWindow);
      size_t block = kBodyReadBlock;
      while (window.size() < kBodyWindow) {
        const size_t want = std::min(block, kBodyWindow - window.size());
        const std::string piece = FileRead(MsgBase.memoHandle, want);
        const size_t mark = piece.find(kEndMark);
        if (mark != std::string::npos) end = window.size() + mark;
        window += piece;
        if (mark != std::string::npos || piece.size() < want) break;
        block = kBodyWindow;
      }
    }
    body.ended = end != std::string::npos;
    if (body.ended) window.resize(end);
    body.text = std::move(window);
  }
  // Mail in another character set becomes code page 437 first, so that
  // every rule below holds on the converted text.
  std::string& text = body.text;
  const bool named = NamedCharset(text) != Charset::None;
  Charset charset = TextCharset(text, !body.ended);
  if (charset == Charset::Utf8 || charset == Charset::Latin1 || charset == Charset::Cp850 ||
      charset == Charset::Cp866) {
    text = RelabelCharset(ToCp437(text, charset));
    // The header fields are written in the set the body names.
    if (!message.headerConverted && named) {
      ConvertHeader(message, charset);
      message.headerConverted = true;
    }
  }
  if (text.size() >= kBodyWindow) body.ended = false;
  // Without an end mark the whole window is text, blank where the file
  // held nothing.
  if (!body.ended) text.resize(kBodyWindow, ' ');
  return body;
}

std::string EndBody(StoredBody stored, std::string_view addedLines) {
  std::string text = std::move(stored.text);
  // e: index of the end mark (0-based here); the end text replaces the
  // body from index start on.
  const size_t e = text.size();
  std::string tail;
  size_t start = e;
  if (stored.ended) {
    if (!addedLines.empty()) {
      tail = std::string(addedLines) + kEndMark;
    } else if (e > 0 && text[e - 1] == kLF) {
      tail = std::string{kCR, kEndMark};
      start = e - 1;
    } else {
      tail = std::string{kCR, kEndMark};
    }
  }
  // Whenever the end text does not fit into the window, the text is cut and
  // ends with the cut note instead: every body ends with CR and end mark.
  if (!stored.ended || start + tail.size() > kBodyWindow) {
    tail = CutNote();
    start = kBodyWindow - 1 - tail.size();  // the note ends at position 16999
    if (stored.ended) start = std::min(start, e);
  }
  text.resize(start);
  text += tail;
  text.resize(text.find(kEndMark) + 1);
  return text;
}

std::string ShownBody(MessageRecord& message) {
  const bool waiting = message.qmsg && !message.sent;
  return EndBody(LoadBody(message), waiting ? TearLine() + OriginLine() : std::string());
}

DisplayLines BuildDisplayLines(std::string_view body, int width) {
  DisplayLines lines;
  lines.width = width;
  {
    auto& visible = lines.visibleLength;
    auto& code = lines.paragraphCode;
    // On screens so wide that a display line holds 253 bytes or more, the
    // whole paragraph length stands on its first line, so that no paragraph
    // code can be mistaken for a continuation.
    const int unit = width <= kNarrowScreenLimit ? 255 : 0xFFFF;
    lines.unit = unit;
    size_t e = body.find(kEndMark);
    if (e == std::string_view::npos) e = body.size();
    // Every display line takes at least one byte of the body.
    visible.reserve(e + 1);
    code.reserve(e + 1);
    auto line = [&](size_t v, size_t c) {
      visible.push_back(static_cast<uint16_t>(v));
      code.push_back(static_cast<uint16_t>(c));
    };
    const char* b = body.data();
    auto find = [&](char c, size_t from) {
      const void* at = std::memchr(b + from, c, e - from);
      return at ? static_cast<size_t>(static_cast<const char*>(at) - b) : e;
    };
    size_t nextCR = find(kCR, 0), nextLF = find(kLF, 0);
    size_t start = 0;
    while (start < e) {
      if (b[start] == kCR) {
        // A run of empty paragraphs: one line each, of code 1 (2 for the
        // last when an LF follows it) and visible length 0.
        size_t j = start + 1;
        for (uint64_t w = 0; j + 8 <= e; j += 8) {  // eight at a time
          std::memcpy(&w, b + j, 8);
          if (w != 0x0D0D0D0D0D0D0D0Du) break;
        }
        while (j < e && b[j] == kCR) ++j;
        size_t run = j - start;
        visible.insert(visible.end(), run, uint16_t{0});
        code.insert(code.end(), run, uint16_t{1});
        if (j < e && b[j] == kLF) {
          code.back() = 2;
          ++j;
        }
        start = j;
        continue;
      }
      // The paragraph runs to a CR (with the LF after it) or a lone LF.
      if (nextCR < start) nextCR = find(kCR, start);
      if (nextLF < start) nextLF = find(kLF, start);
      size_t i = std::min(nextCR, nextLF);
      if (i >= e) break;  // text after the last line end is not a paragraph
      size_t end = i + 1;
      if (b[i] == kCR && end < e && b[end] == kLF) ++end;
      const size_t n = end - start;
      std::string_view paragraph = body.substr(start, n);
      if (n < static_cast<size_t>(width) || VisibleLength(paragraph) <= width - 1) {
        line(i - start, n);  // visible without its line end
        start = end;
        continue;
      }
      std::string prefix = EffectiveQuotePrefix(paragraph, width);
      const int nextWidth = width - static_cast<int>(prefix.size());
      int64_t left = static_cast<int64_t>(n);
      std::string_view rest = paragraph;
      size_t head = CutLength(rest, width);
      while (head < rest.size()) {
        if (left <= unit) {
          line(head, static_cast<size_t>(left));
          left = 0;
        } else {
          line(head, static_cast<size_t>(unit));
          left -= unit;
        }
        rest.remove_prefix(head);
        head = CutLength(rest, nextWidth);
      }
      line(WithoutLineEnd(rest.substr(0, head)), static_cast<size_t>(left));
      start = end;
    }
  }
  lines.lineCount = static_cast<int32_t>(lines.paragraphCode.size());
  return lines;
}

std::string DisplayLineText(std::string_view body, DisplayLines& lines, int32_t i) {
  if (i < 1 || i > lines.lineCount || static_cast<size_t>(i) > lines.visibleLength.size())
    return {};
  const size_t v = lines.visibleLength[static_cast<size_t>(i - 1)];
  if (v == 0) return {};
  const auto& code = lines.paragraphCode;
  int32_t p = 0;
  int64_t s = 0;
  ParagraphOf(lines, i, p, s);
  if (s > static_cast<int64_t>(body.size())) Fatal("FEHLER: Zeile zu lang (über 16k)"_cp);

  // Move the position cache to line p.
  int64_t position = lines.cachePosition;
  for (int32_t k = lines.cacheLine; k < p; ++k) position += code[static_cast<size_t>(k - 1)];
  for (int32_t k = lines.cacheLine; k > p; --k) position -= code[static_cast<size_t>(k - 2)];
  lines.cacheLine = p;
  lines.cachePosition = static_cast<int32_t>(position);
  if (position < 1 || position + s - 1 > static_cast<int64_t>(body.size())) PositionFault();

  std::string_view paragraph =
      body.substr(static_cast<size_t>(position - 1), static_cast<size_t>(s));
  std::string prefix = EffectiveQuotePrefix(paragraph, lines.width);
  int64_t at = position;
  for (int32_t k = p; k < i; ++k) at += lines.visibleLength[static_cast<size_t>(k - 1)];
  if (at < 1 || at + static_cast<int64_t>(v) - 1 > static_cast<int64_t>(body.size()))
    PositionFault();
  std::string_view text = body.substr(static_cast<size_t>(at - 1), v);
  if (!prefix.empty() && i == p) text.remove_prefix(std::min(prefix.size(), text.size()));
  lines.quotePrefix = prefix;
  // Every line of a SEEN-BY paragraph shows as a control line.
  if (prefix.empty() && paragraph.starts_with("SEEN-BY:")) prefix = "\x01";
  return prefix + std::string(text);
}

int32_t ParagraphStartLine(const DisplayLines& lines, int32_t i) {
  if (i < 1 || i > lines.lineCount || static_cast<size_t>(i) > lines.paragraphCode.size()) return 0;
  int32_t p = 0;
  int64_t s = 0;
  ParagraphOf(lines, i, p, s);
  return p;
}

void PrintDisplayLine(std::string_view body, DisplayLines& lines, int32_t i) {
  std::string line = DisplayLineText(body, lines, i);
  if (!line.empty()) PrintTextLine(line);
}

bool MessageReadBy(uint16_t readMask, int32_t user) {
  if (user < 1 || user > 16) return false;
  return (readMask >> (user - 1)) & 1;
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

std::string AttributeText(int width, int word) {
  std::string base = width == 2 ? "-----" : "     ";
  static constexpr struct {
    int bit;
    char letter;
  } kLetters[] = {{4, 'B'}, {8, 'Z'}, {16, 'W'}, {32, 'I'}, {64, 'D'}};
  for (size_t i = 0; i < std::size(kLetters); ++i)
    if (word & kLetters[i].bit) base[i] = kLetters[i].letter;
  static const std::string_view kWideMarks[] = {"--", "*-", "-G", "*G"};
  static const std::string_view kNarrowMarks[] = {" ", "»"_cp, "-", "≥"_cp};
  const size_t mark = static_cast<size_t>(word & 3);
  return std::string(width == 2 ? kWideMarks[mark] : kNarrowMarks[mark]) + base;
}

void ResetMsgBase() {
  CurrentMsg = MessageRecord{};
  MsgBase = MessageBaseState{};  // handles were closed by the file layer's reset
  FindPlaces(MsgBase.layout);
}

int OpenMemoHandle(int32_t area) {
  return area == MsgBase.area ? MsgBase.memoHandle : 0;
}
