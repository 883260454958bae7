// dBASE tables: header and field descriptors against the layouts Velko
// expects, then every record and every expected field of the records the
// file declares. The first input byte picks the layout, the rest is the file.
#include <algorithm>

#include "frame/users.h"
#include "harness.h"
#include "platform/files.h"
#include "reader/msgbase.h"
#include "storage/areabase.h"
#include "storage/dbase.h"

namespace {

DbfLayout Layout(uint8_t pick) {
  switch (pick % 4) {
    case 0:
      return AreabaseLayout();
    case 1:
      return UserlistLayout();
    case 2:
      return MessageTableLayout(1);
    default:
      return MessageTableLayout(3);
  }
}

void ReadRecords(int handle, const DbfLayout& layout) {
  const int32_t count = std::min<int32_t>(layout.recordCount, 200);
  std::string record;
  for (int32_t n = 0; n <= count + 1; ++n) {
    if (!TryReadRecord(handle, layout, n, record)) continue;
    RecordDeleted(record);
    for (const DbfFieldSpec& field : layout.fields) {
      // A field reaching past the record length reads as missing.
      if (FieldOffset(layout, field.name) + field.length > static_cast<int>(record.size()))
        continue;
      NumericValue(FieldText(layout, record, field.name));
    }
  }
  Survive([&] { ReadRecord(handle, layout, count + 1); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzFresh();
  WriteHostFile("T.DBF", InputBytes(data + 1, size - 1));
  int handle = 0;
  if (OpenPath("T.DBF", FileMode::Read, false, handle) != 0) return 0;
  DbfLayout layout = Layout(data[0]);
  std::string failure;
  if (TryValidateTable(handle, layout, failure)) ReadRecords(handle, layout);
  DbfLayout strict = Layout(data[0]);
  Survive([&] {
    ValidateTable(handle, strict);
    ReadRecords(handle, strict);
  });
  CloseHandle(handle);
  return 0;
}
