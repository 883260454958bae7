// dBASE III tables and memo files of the companion package, read only.
//
// A table is checked against the layout the program expects before it is
// used; the check also finds where each field lies in a record, so the order
// of the fields in the file does not matter. Damaged files (a header, records
// or memo texts that reach past the end of the file, fields that reach past
// the end of the record) end the program with a line that names the file,
// instead of being read beyond what is there.
#include "storage/dbase.h"

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"

namespace {

constexpr int64_t kMemoBlock = 512;

[[noreturn]] void Damaged(int handle, std::string_view what) {
  Fatal("FEHLER: " + HandlePath(handle) + std::string(" ist beschädigt ("_cp) + std::string(what) +
        ").");
}

// Index of an expected field, or -1.
int FieldIndex(const DbfLayout& layout, std::string_view name) {
  for (size_t i = 0; i < layout.fields.size(); ++i)
    if (layout.fields[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

namespace {

// Reads header and descriptors and fills the layout; "" when the declared
// fields match, else the layout's failure line. offset receives the end of
// the declared fields inside a record.
std::string CheckDeclaredFields(int handle, DbfLayout& layout, int& offset) {
  std::string head = FileReadAt(handle, 0, 32);
  if (head.empty() || static_cast<uint8_t>(head[0]) != layout.version) return layout.msgVersion;
  if (head.size() < 32) return layout.msgIncomplete;

  uint32_t count = GetU32(head, 4);
  layout.recordCount = static_cast<int32_t>(count > 0x7FFFFFFFu ? 0x7FFFFFFFu : count);
  layout.headerLength = GetU16(head, 8);
  layout.recordLength = GetU16(head, 10);
  layout.offsets.assign(layout.fields.size(), 0);

  std::vector<bool> seen(layout.fields.size(), false);
  offset = 1;  // behind the deletion flag
  size_t fieldCount = 0;
  // The descriptors that the layout expects and the terminator in one read;
  // any beyond them one by one.
  const std::string expected = FileReadAt(handle, 32, 32 * (layout.fields.size() + 1));
  auto descriptorAt = [&](int64_t at) {
    const size_t from = static_cast<size_t>(at - 32);
    if (from + 32 <= expected.size() || expected.size() < 32 * (layout.fields.size() + 1))
      return from < expected.size() ? expected.substr(from, 32) : std::string();
    return FileReadAt(handle, at, 32);
  };
  int64_t at = 32;
  for (;;) {
    std::string desc = descriptorAt(at);
    at += 32;
    // The list must end with its terminator before the file does.
    if (desc.empty()) return layout.msgIncomplete;
    if (desc[0] == '\x0d') break;
    if (desc.size() < 32) return layout.msgIncomplete;
    ++fieldCount;
    std::string_view nameBytes = std::string_view(desc).substr(0, 11);
    std::string_view name = nameBytes.substr(0, nameBytes.find('\0'));
    int index = FieldIndex(layout, name);
    if (index < 0) return layout.msgUnknown;
    layout.offsets[static_cast<size_t>(index)] = offset;
    seen[static_cast<size_t>(index)] = true;
    int length = static_cast<uint8_t>(desc[16]);
    if (length != layout.fields[static_cast<size_t>(index)].length) return layout.msgLength;
    offset += length;
  }
  // A known field declared twice leaves another one missing.
  bool all = true;
  for (bool s : seen) all = all && s;
  if (fieldCount != layout.fieldCount || !all) return layout.msgIncomplete;
  return {};
}

}  // namespace

void ValidateTable(int handle, DbfLayout& layout) {
  {
    std::string head = FileReadAt(handle, 0, 32);
    if (head.size() >= 32 && static_cast<uint8_t>(head[0]) == layout.version &&
        GetU32(head, 4) > 0x7FFFFFFFu)
      Damaged(handle, "Datensätze hinter dem Dateiende"_cp);
  }
  int offset = 1;
  std::string failure = CheckDeclaredFields(handle, layout, offset);
  if (!failure.empty()) Fatal(failure);

  // Records must hold their fields and lie inside the file.
  int64_t fileLength = FileLength(handle);
  if (layout.headerLength > fileLength) Damaged(handle, "Kopflänge hinter dem Dateiende"_cp);
  if (offset > layout.recordLength) Damaged(handle, "Felder länger als der Datensatz"_cp);
  if (layout.headerLength + int64_t{layout.recordCount} * layout.recordLength > fileLength)
    Damaged(handle, "Datensätze hinter dem Dateiende"_cp);
}

bool TryValidateTable(int handle, DbfLayout& layout, std::string& failure) {
  int offset = 1;
  failure = CheckDeclaredFields(handle, layout, offset);
  if (!failure.empty()) return false;
  int64_t fileLength = FileLength(handle);
  if (layout.headerLength > fileLength) {
    failure = "FEHLER: " + HandlePath(handle) +
              std::string(" ist beschädigt (Kopflänge hinter dem Dateiende)."_cp);
    return false;
  }
  // Only whole records inside the file count.
  int64_t whole =
      layout.recordLength > 0 ? (fileLength - layout.headerLength) / layout.recordLength : 0;
  if (whole < layout.recordCount) layout.recordCount = static_cast<int32_t>(whole);
  return true;
}

int FieldOffset(const DbfLayout& layout, std::string_view name) {
  int index = FieldIndex(layout, name);
  if (index < 0 || static_cast<size_t>(index) >= layout.offsets.size() ||
      layout.offsets[static_cast<size_t>(index)] < 1)
    Fatal("FEHLER: in FieldOffset, Feld " + std::string(name) + " ist nicht bekannt.");
  return layout.offsets[static_cast<size_t>(index)];
}

std::string ReadRecord(int handle, const DbfLayout& layout, int32_t n, int32_t bytes) {
  if (n < 1)
    Fatal("FEHLER: in ReadRecord, Satznummer" + NumberText(n) + std::string("ist ungültig."_cp));
  size_t count = static_cast<size_t>(bytes < 0 ? layout.recordLength : bytes);
  int64_t at = layout.headerLength + int64_t{n - 1} * layout.recordLength;
  std::string record = FileReadAt(handle, at, count);
  if (record.size() < count)
    Damaged(handle, "Datensatz" + NumberText(n) + std::string("unvollständig"_cp));
  return record;
}

bool TryReadRecord(int handle, const DbfLayout& layout, int32_t n, std::string& record,
                   int32_t bytes) {
  record.clear();
  if (n < 1 || n > layout.recordCount || layout.recordLength < 1) return false;
  size_t count = static_cast<size_t>(bytes < 0 ? layout.recordLength : bytes);
  int64_t at = layout.headerLength + int64_t{n - 1} * layout.recordLength;
  record = FileReadAt(handle, at, count);
  if (record.size() < count) {
    record.clear();
    return false;
  }
  return true;
}

std::string FieldText(const DbfLayout& layout, std::string_view record, std::string_view name) {
  int offset = FieldOffset(layout, name);
  size_t length =
      static_cast<size_t>(layout.fields[static_cast<size_t>(FieldIndex(layout, name))].length);
  if (static_cast<size_t>(offset) + length > record.size())
    Fatal("FEHLER: in FieldText, Feld " + std::string(name) +
          " liegt hinter dem gelesenen Teil des Datensatzes.");
  return std::string(record.substr(static_cast<size_t>(offset), length));
}

double NumericValue(std::string_view field) {
  field = TrimLeft(field);
  size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  double value = 0;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9')
    value = value * 10 + (field[i++] - '0');
  if (i < field.size() && field[i] == '.') {
    double scale = 0.1;
    for (++i; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, scale /= 10)
      value += (field[i] - '0') * scale;
  }
  return negative ? -value : value;
}

std::string ReadMemo(int handle, int32_t block, size_t limit) {
  if (block == 0) return {};
  int64_t at = int64_t{block} * kMemoBlock;
  if (block < 0 || at >= FileLength(handle))
    Damaged(handle, "Memoblock" + NumberText(block) + "fehlt");
  std::string text = FileReadAt(handle, at, limit);
  size_t end = text.find('\x1a');
  if (end != std::string::npos) return text.substr(0, end);
  // No end mark: a text as long as the window is cut there; one that runs
  // into the end of the file was cut off.
  if (text.size() < limit)
    Damaged(handle, "Memoblock" + NumberText(block) + std::string("unvollständig"_cp));
  return text;
}
