// Writers of the companion's area table and of the per-area message tables with
// their memo files. Each table is a list of fields with the rule that makes the
// field's text from a record.
#include <string>

#include "kit/companion.h"
#include "platform/text.h"

namespace {

std::string Num(long long n) {
  return std::to_string(n);
}
std::string Logical(bool b) {
  return b ? "T" : "F";
}

// Fixed text followed by a 16-bit word in the last two bytes.
std::string TextAndWord(std::string_view text, size_t width, uint16_t word) {
  // width counts both parts: DATUM with 19 bytes has 17 for its text, and ARRIVETIME with 8 keeps
  // only six characters of the time.
  std::string out = FixedText(text, width - 2);
  AppendU16(out, word);
  return out;
}

// --- AREABASE.DBF ----------------------------------------------------------------

struct AreaColumn {
  KitField field;
  std::string (*value)(const KitArea&);
};

// 50 slots of 5 characters, right-aligned; slot u belongs to user u.
std::string UserSlots(const std::vector<int>& values) {
  // The result must be exactly 250 characters, the width of ULASTREAD and UNEWMSGS. Users beyond
  // the end of values get 0, entries after the fiftieth are ignored, and a number longer than five
  // digits keeps its first five, so the slots never shift. For {7, 120} the text begins with four
  // blanks and 7, then two blanks and 120.
  std::string out;
  for (size_t u = 0; u < 50; ++u) {
    std::string n = Num(u < values.size() ? values[u] : 0);
    out += std::string(n.size() < 5 ? 5 - n.size() : 0, ' ') + n.substr(0, 5);
  }
  return out;
}

// The order here is the order in the file. AreabaseFields takes the descriptors and AreabaseImage
// the values from this one list, so a column added here lands in both.
const std::vector<AreaColumn>& AreaColumns() {
  static const std::vector<AreaColumn> columns = {
      {{"AREADESC", 'C', 35}, [](const KitArea& a) { return a.description; }},
      {{"AREANAME", 'C', 35}, [](const KitArea& a) { return a.name; }},
      {{"ORIGIN", 'C', 52}, [](const KitArea& a) { return a.origin; }},
      {{"MAXNUM", 'N', 4}, [](const KitArea& a) { return Num(a.maxNum); }},
      {{"MINNUM", 'N', 4}, [](const KitArea& a) { return Num(a.minNum); }},
      {{"MAXOLD", 'N', 3}, [](const KitArea& a) { return Num(a.maxOld); }},
      {{"MINOLD", 'N', 3}, [](const KitArea& a) { return Num(a.minOld); }},
      {{"ULASTREAD", 'C', 250}, [](const KitArea& a) { return UserSlots(a.lastRead); }},
      {{"UNEWMSGS", 'C', 250}, [](const KitArea& a) { return UserSlots(a.newMsgs); }},
      {{"TOTMSGS", 'N', 7},
       [](const KitArea& a) {
         // A negative totMsgs means the real number of messages; zero or more is written as given,
         // even when it disagrees with the list.
         return Num(a.totMsgs >= 0 ? a.totMsgs : static_cast<long long>(a.messages.size()));
       }},
      {{"STATMONTH", 'N', 2}, [](const KitArea& a) { return Num(a.statMonth); }},
      {{"PZONE", 'N', 3}, [](const KitArea& a) { return Num(a.pZone); }},
      {{"PFAKE", 'N', 5}, [](const KitArea& a) { return Num(a.pFake); }},
      {{"PNET", 'N', 5}, [](const KitArea& a) { return Num(a.pNet); }},
      {{"PNODE", 'N', 5}, [](const KitArea& a) { return Num(a.pNode); }},
      {{"PPOINT", 'N', 5}, [](const KitArea& a) { return Num(a.pPoint); }},
      {{"TOEXPORT", 'L', 1}, [](const KitArea& a) { return Logical(a.toExport); }},
      {{"TOREPLINK", 'C', 1}, [](const KitArea& a) { return std::string(1, a.toRepLink); }},
      {{"ACHTBIT", 'C', 1}, [](const KitArea& a) { return std::string(1, a.achtBit); }},
      {{"NETTYPE", 'C', 1}, [](const KitArea& a) { return std::string(1, a.netType); }},
  };
  return columns;
}

// --- message tables --------------------------------------------------------------

struct MessageColumn {
  // block is the memo block DbtImage gave the message's body; MSGBODY is the one column that uses
  // it.
  KitField field;
  bool netmailOnly;  // only in the tables of the netmail and clip-mail areas
  std::string (*value)(const KitMessage&, int32_t block);
};

// The text part of DATUM: "05 Mai 97  14:30" from the write date and time.
std::string DateText(const KitMessage& m) {
  if (!m.dateText.empty()) return m.dateText;
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun",
                                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  // The date is read as YYYYMMDD and the time as HH:MM with an optional rest. Too short a value or
  // a month outside 1 to 12 gives an empty text, so DATUM then holds blanks before its attribute
  // word. A month without digits makes stoi throw.
  if (m.writeDate.size() < 8 || m.writeTime.size() < 5) return "";
  int month = std::stoi(m.writeDate.substr(4, 2));
  if (month < 1 || month > 12) return "";
  // 19970505 and 14:30:00 give 05 Mai 97  14:30, sixteen characters, one less than DATUM leaves
  // for text.
  return m.writeDate.substr(6, 2) + " " + months[month - 1] + " " + m.writeDate.substr(2, 2) +
         "  " + m.writeTime.substr(0, 5);
}

// Both the header and the records walk this list in its order and skip the netmailOnly columns by
// the same test, which keeps each value under its own field.
const std::vector<MessageColumn>& MessageColumns() {
  using M = const KitMessage&;
  static const std::vector<MessageColumn> columns = {
      {{"FROM", 'C', 35}, false, [](M m, int32_t) { return m.from; }},
      {{"TO", 'C', 35}, false, [](M m, int32_t) { return m.to; }},
      {{"SUBJECT", 'C', 68}, false, [](M m, int32_t) { return m.subject; }},
      {{"DATUM", 'C', 19},
       false,
       [](M m, int32_t) { return TextAndWord(DateText(m), 19, m.attributes); }},
      {{"DESTZONE", 'N', 3}, true, [](M m, int32_t) { return Num(m.destZone); }},
      {{"DESTNET", 'N', 5}, true, [](M m, int32_t) { return Num(m.destNet); }},
      {{"DESTNODE", 'N', 5}, true, [](M m, int32_t) { return Num(m.destNode); }},
      {{"DESTPOINT", 'N', 5}, true, [](M m, int32_t) { return Num(m.destPoint); }},
      {{"FROMZONE", 'N', 3}, true, [](M m, int32_t) { return Num(m.fromZone); }},
      {{"FROMNET", 'N', 5}, true, [](M m, int32_t) { return Num(m.fromNet); }},
      {{"FROMNODE", 'N', 5}, true, [](M m, int32_t) { return Num(m.fromNode); }},
      {{"FROMPOINT", 'N', 5}, true, [](M m, int32_t) { return Num(m.fromPoint); }},
      {{"WRITEDATE", 'D', 8}, false, [](M m, int32_t) { return m.writeDate; }},
      {{"WRITETIME", 'C', 8}, false, [](M m, int32_t) { return m.writeTime; }},
      {{"ARRIVEDATE", 'D', 8}, false, [](M m, int32_t) { return m.arriveDate; }},
      {{"ARRIVETIME", 'C', 8},
       false,
       [](M m, int32_t) { return TextAndWord(m.arriveTime, 8, m.readMask); }},
      {{"REPLY", 'N', 5}, false, [](M m, int32_t) { return Num(m.reply); }},
      {{"UP", 'N', 5}, false, [](M m, int32_t) { return Num(m.up); }},
      {{"SENT", 'L', 1}, false, [](M m, int32_t) { return Logical(m.sent); }},
      {{"PRIV", 'L', 1}, false, [](M m, int32_t) { return Logical(m.priv); }},
      {{"RECV", 'L', 1}, false, [](M m, int32_t) { return Logical(m.recv); }},
      {{"CRSH", 'L', 1}, true, [](M m, int32_t) { return Logical(m.crash); }},
      {{"KILL", 'L', 1}, true, [](M m, int32_t) { return Logical(m.kill); }},
      {{"RREQ", 'L', 1}, true, [](M m, int32_t) { return Logical(m.rreq); }},
      {{"QMSG", 'L', 1}, false, [](M m, int32_t) { return Logical(m.waiting); }},
      {{"MSGBODY", 'M', 10},
       false,
       [](M m, int32_t block) {
         // A bodyBlock of zero or more replaces the real block number, which lets a record point
         // elsewhere in the memo file. Block 0 means no body and leaves the field blank.
         int32_t b = m.bodyBlock >= 0 ? m.bodyBlock : block;
         return b == 0 ? std::string() : Num(b);
       }},
  };
  return columns;
}

bool WithNetmailFields(KitAreaKind kind) {
  return kind != KitAreaKind::Echomail;
}

}  // namespace

// The order counts: WriteInstallation names tables by position, so netmail must come first and the
// clip area second to get NET-MAIL and CLIPMAIL. An area appended after them becomes AREA0003.
std::vector<KitArea> DefaultAreas() {
  KitArea netmail;
  netmail.kind = KitAreaKind::Netmail;
  netmail.description = "Netmail";
  netmail.name = "NETMAIL";
  KitArea clip;
  clip.kind = KitAreaKind::Clip;
  clip.description = "Clipboard";
  clip.name = "CLIPMAIL";
  return {netmail, clip};
}

std::vector<KitField> AreabaseFields() {
  std::vector<KitField> fields;
  for (const AreaColumn& c : AreaColumns()) fields.push_back(c.field);
  return fields;
}

std::string AreabaseImage(const std::vector<KitArea>& areas) {
  std::vector<std::vector<std::string>> records;
  std::vector<bool> deleted;
  for (const KitArea& a : areas) {
    std::vector<std::string> record;
    for (const AreaColumn& c : AreaColumns()) record.push_back(c.value(a));
    records.push_back(std::move(record));
    deleted.push_back(a.deleted);
  }
  return DbfImage(0x03, AreabaseFields(), records, deleted);
}

std::vector<KitField> MessageTableFields(KitAreaKind kind) {
  std::vector<KitField> fields;
  for (const MessageColumn& c : MessageColumns())
    if (!c.netmailOnly || WithNetmailFields(kind)) fields.push_back(c.field);
  return fields;
}

// The memo image is built first because each record stores the block number of its body. An area
// without messages still gives a table with no records and a memo file of one header block.
void MessageTableImages(const KitArea& area, std::string& dbf, std::string& dbt) {
  std::vector<std::string> texts;
  // Empty bodies are passed too, so blocks[i] belongs to messages[i].
  for (const KitMessage& m : area.messages) texts.push_back(m.body);
  std::vector<int32_t> blocks;
  dbt = DbtImage(texts, blocks);
  std::vector<std::vector<std::string>> records;
  std::vector<bool> deleted;
  for (size_t i = 0; i < area.messages.size(); ++i) {
    std::vector<std::string> record;
    // DbfImage pairs values with fields by index, so this test must match the one in
    // MessageTableFields; otherwise the values move into the wrong columns.
    for (const MessageColumn& c : MessageColumns())
      if (!c.netmailOnly || WithNetmailFields(area.kind))
        record.push_back(c.value(area.messages[i], blocks[i]));
    records.push_back(std::move(record));
    deleted.push_back(area.messages[i].deleted);
  }
  // 0x83 marks a dBASE table with a memo file, 0x03 in AreabaseImage one without.
  dbf = DbfImage(0x83, MessageTableFields(area.kind), records, deleted);
}
