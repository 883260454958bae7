// dBASE III tables (.DBF) and memo files (.DBT) of the companion package:
// validation against an expected layout, record and memo reads. Read only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DbfFieldSpec {
  std::string name;
  int length = 0;
};

// An expected table layout and, after validation, what the file declared.
struct DbfLayout {
  uint8_t version = 3;               // expected version byte
  std::vector<DbfFieldSpec> fields;  // expected fields, any order in the file
  size_t fieldCount = 0;             // number of fields the file must declare
  std::string msgVersion, msgUnknown, msgLength, msgIncomplete;  // the four failure lines
  // Filled by ValidateTable:
  int32_t recordCount = 0, headerLength = 0, recordLength = 0;
  std::vector<int> offsets;  // per expected field: offset in the record (deletion flag at 0)
};

// Reads header and descriptors of the open table and fills the layout, or ends
// the program with the layout's message (exit code 1).
void ValidateTable(int handle, DbfLayout& layout);
// The same check without ending the program, for tables opened while the
// full screen runs: false with the failure line when the declared fields do
// not match or the header reaches past the end of the file. A record count
// beyond the file is cut to the whole records the file holds, and fields
// reaching past the record length are left to the reader (they read as
// missing).
bool TryValidateTable(int handle, DbfLayout& layout, std::string& failure);
// Offset inside a record of an expected field.
int FieldOffset(const DbfLayout& layout, std::string_view name);
// Record n (from 1): recordLength bytes, or `bytes` when given.
std::string ReadRecord(int handle, const DbfLayout& layout, int32_t n, int32_t bytes = -1);
// Record n without ending the program: false (and record empty) for a number
// outside 1 to the record count or a record the file does not hold whole.
bool TryReadRecord(int handle, const DbfLayout& layout, int32_t n, std::string& record,
                   int32_t bytes = -1);
// A field of a record read with ReadRecord.
std::string FieldText(const DbfLayout& layout, std::string_view record, std::string_view name);
// Whether the record carries the deletion mark.
inline bool RecordDeleted(std::string_view record) {
  return !record.empty() && record[0] == '*';
}
// Numeric value of a numeric field: leading blanks skipped, empty = 0.
double NumericValue(std::string_view field);
// Memo text of block b, at most limit bytes, cut at the first 0x1A; block 0: "".
std::string ReadMemo(int handle, int32_t block, size_t limit);
