// The area table AREABASE.DBF and the area cache AREABASE.VLK: the cache
// check and build, the walk along the sorted order, loading the current area
// and the area lists.
#include "storage/areabase.h"

#include <algorithm>
#include <numeric>

#include "config/config.h"
#include "fido/digits.h"
#include "frame/users.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"
#include "ui/windows.h"

DbfLayout AreabaseTable;
int32_t CurrentArea = 1;
bool AreaCacheValid = false;
int AreabaseHandle = 0;
int AreaCacheHandle = 0;
CurrentAreaData AreaInfo;
int (*AreaMemoHandleHook)(int32_t area) = nullptr;

DbfLayout AreabaseLayout() {
  DbfLayout layout;
  layout.version = 0x03;
  layout.fields = {{"AREADESC", 35},  {"AREANAME", 35}, {"ORIGIN", 52},   {"MAXNUM", 4},
                   {"MINNUM", 4},     {"MAXOLD", 3},    {"MINOLD", 3},    {"ULASTREAD", 250},
                   {"UNEWMSGS", 250}, {"TOTMSGS", 7},   {"STATMONTH", 2}, {"PZONE", 3},
                   {"PFAKE", 5},      {"PNET", 5},      {"PNODE", 5},     {"PPOINT", 5},
                   {"TOEXPORT", 1},   {"TOREPLINK", 1}, {"ACHTBIT", 1},   {"NETTYPE", 1}};
  layout.fieldCount = 20;
  layout.msgVersion = "FEHLER: Falsche Datenbank-Version der AREABASE."_cp;
  layout.msgUnknown = "FEHLER: AREABASE.DBF enthält unbekannte Daten."_cp;
  layout.msgLength = "FEHLER: Feldlängen in AREABASE.DBF stimmen nicht."_cp;
  layout.msgIncomplete = "FEHLER: AREABASE.DBF ist unvollständig."_cp;
  return layout;
}

void ResetAreabase() {
  AreabaseTable = DbfLayout{};
  CurrentArea = 1;
  AreaCacheValid = false;
  AreabaseHandle = 0;  // the file layer's reset closes the files themselves
  AreaCacheHandle = 0;
  AreaInfo = CurrentAreaData{};
  AreaMemoHandleHook = nullptr;
}

namespace {

// Bytes of each record that the sort key and the check value cover: the
// deletion flag and the first 35 bytes of field data.
constexpr size_t kKeyBytes = 36;
// Above this many areas the build shows its progress window.
constexpr int32_t kQuietBuildLimit = 20;
// Records read at once when the whole table is scanned.
constexpr int32_t kScanChunk = 256;

bool TableValidated() {
  return !AreabaseTable.offsets.empty();
}

// Opens AREABASE.DBF into AreabaseHandle unless it is open; true when opened
// here. A handle below 1 ends the program with the caller's line.
bool OpenTable(std::string_view failure) {
  bool opened = false;
  if (AreabaseHandle <= 0) {
    int handle = FileOpen(kKindAreabase, kTypeDbf, kMethodRead);
    if (handle < 1) Fatal(failure);
    AreabaseHandle = handle;
    opened = true;
  }
  if (!TableValidated()) {
    AreabaseTable = AreabaseLayout();
    ValidateTable(AreabaseHandle, AreabaseTable);
  }
  return opened;
}

void CloseTableIf(bool opened) {
  if (opened && AreabaseHandle > 0) FileClose(AreabaseHandle);
}

// Calls each(d, first 36 bytes) for every record d = 0 … N-1 of the open
// table, reading the records in chunks.
template <typename Each>
void ScanRecords(int handle, Each each) {
  const int32_t count = AreabaseTable.recordCount;
  const size_t length = static_cast<size_t>(AreabaseTable.recordLength);
  std::string chunk;
  for (int32_t first = 0; first < count; first += kScanChunk) {
    int32_t n = std::min(kScanChunk, count - first);
    int64_t at = AreabaseTable.headerLength + int64_t{first} * AreabaseTable.recordLength;
    chunk = FileReadAt(handle, at, length * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      size_t from = length * static_cast<size_t>(i);
      std::string_view head;
      if (from < chunk.size())
        head = std::string_view(chunk).substr(from, std::min(kKeyBytes, chunk.size() - from));
      each(first + i, head);
    }
  }
}

// The check value over the first 36 bytes of every record.
uint32_t TableCheckValue(int handle) {
  uint32_t crc = 0;
  ScanRecords(handle, [&](int32_t, std::string_view head) { crc = Crc16(head, crc); });
  return crc;
}

// A slot of the open cache, or 0 where the cache holds no area number.
int32_t CacheSlot(int32_t n, int64_t offset) {
  if (n <= 0 || AreaCacheHandle <= 0) return 0;
  std::string bytes = FileReadAt(AreaCacheHandle, 8 * int64_t{n - 1} + offset, 4);
  if (bytes.size() < 4) return 0;
  int32_t value = static_cast<int32_t>(GetU32(bytes, 0));
  // A damaged cache must not lead the walk to records that do not exist.
  if (value < 0 || value > AreabaseTable.recordCount) return 0;
  return value;
}

// The progress window of a long build.
struct BuildProgress {
  int handle = 0;
  int row = 0, col = 0;
  long long width = 0;  // half-character cells
  long long shown = -1;
};

BuildProgress OpenProgress(int32_t count) {
  BuildProgress p;
  if (count <= kQuietBuildLimit) return p;
  std::string number = NumberText(count);
  number.pop_back();  // without its trailing blank
  std::string text = "Sortiere" + number + " Areas ...|";
  p.handle = MessageBox("INFO", text, p.row, p.col);
  p.row += 1;  // the line below the text line
  p.width = 2 * static_cast<long long>(text.size()) - 1;
  return p;
}

void StepProgress(BuildProgress& p, int32_t d, int32_t count) {
  if (p.handle == 0) return;
  long long cells = p.width * d / count;
  if (cells == p.shown) return;
  p.shown = cells;
  PrintAt(p.row, p.col, BarText(cells), 78);
}

void CloseProgress(BuildProgress& p) {
  if (p.handle == 0) return;
  SaveScreen(p.handle, 0, 0, 0, 0);
  p.handle = 0;
}

}  // namespace

std::string AreaSortKey(std::string_view head, int32_t index) {
  std::string key;
  key.reserve(2 * head.size() + 4);
  for (char c : head) {
    switch (static_cast<uint8_t>(c)) {
      case 0x84:  // ä
      case 0x8E:  // Ä
        key += "AE";
        break;
      case 0x94:  // ö
      case 0x99:  // Ö
        key += "OE";
        break;
      case 0x81:  // ü
      case 0x9A:  // Ü
        key += "UE";
        break;
      default:
        key += UpperAscii(c);
    }
  }
  AppendU32(key, static_cast<uint32_t>(index));
  return key;
}

bool CheckAreaCache(int tableHandle, int cacheHandle) {
  const int64_t count = AreabaseTable.recordCount;
  if (FileLength(cacheHandle) != 8 * count + 4) return false;
  std::string stored = FileReadAt(cacheHandle, 8 * count, 4);
  if (stored.size() < 4) return false;
  return GetU32(stored, 0) == TableCheckValue(tableHandle);
}

void BuildAreaCache() {
  bool openedTable = OpenTable("FEHLER: AreaBase konnte nicht geöffnet werden."_cp);
  // The cache is rewritten: a handle kept open for reading is let go first
  // and taken up again afterwards.
  bool reopen = AreaCacheHandle > 0;
  if (reopen) FileClose(AreaCacheHandle);
  int cache = FileOpen(kKindAreabase, kTypeVlk, kMethodCreate);
  if (cache < 1) Fatal("Fehler: Kann AREABASE.VLK nicht schreiben.");

  const int32_t count = AreabaseTable.recordCount;
  BuildProgress progress = OpenProgress(count);

  // One pass over the table: the check value and the key of every present record.
  uint32_t crc = 0;
  std::vector<std::string> keys(static_cast<size_t>(count));
  std::vector<bool> present(static_cast<size_t>(count), false);
  ScanRecords(AreabaseHandle, [&](int32_t d, std::string_view head) {
    StepProgress(progress, d, count);
    crc = Crc16(head, crc);
    if (!RecordDeleted(head)) {
      present[static_cast<size_t>(d)] = true;
      keys[static_cast<size_t>(d)] = AreaSortKey(head, d);
    }
  });

  // The order: netmail (area 1) and clip-mail (area 2) first, where present,
  // so that a walk from area 1 reaches every area; then all others by key.
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(count));
  for (int32_t d = 0; d < std::min(count, 2); ++d)
    if (present[static_cast<size_t>(d)]) order.push_back(d);
  size_t head = order.size();
  for (int32_t d = 2; d < count; ++d)
    if (present[static_cast<size_t>(d)]) order.push_back(d);
  std::sort(order.begin() + static_cast<std::ptrdiff_t>(head), order.end(),
            [&](int32_t a, int32_t b) {
              return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
            });

  std::string image(8 * static_cast<size_t>(count) + 4, '\0');
  for (size_t i = 0; i < order.size(); ++i) {
    size_t at = 8 * static_cast<size_t>(order[i]);
    uint32_t pred = i > 0 ? static_cast<uint32_t>(order[i - 1] + 1) : 0;
    uint32_t succ = i + 1 < order.size() ? static_cast<uint32_t>(order[i + 1] + 1) : 0;
    PutU32(image, at, pred);
    PutU32(image, at + 4, succ);
  }
  PutU32(image, 8 * static_cast<size_t>(count), crc);
  // Area 1's predecessor slot names the last area of the order.
  PutU32(image, 0, order.empty() ? 0 : static_cast<uint32_t>(order.back() + 1));
  FileWrite(cache, image);

  FileClose(cache);
  CloseTableIf(openedTable);
  CloseProgress(progress);
  AreaCacheValid = true;
  if (reopen) {
    int again = FileOpen(kKindAreabase, kTypeVlk, kMethodRead);
    if (again < 1) Fatal("FEHLER: AREABASE.VLK kann nicht geöffnet werden."_cp);
    AreaCacheHandle = again;
  }
}

int32_t NextArea(int32_t n) {
  return CacheSlot(n, 4);
}

int32_t PrevArea(int32_t n) {
  return CacheSlot(n, 0);
}

std::string ReadAreaRecord(int32_t area) {
  return ReadRecord(AreabaseHandle, AreabaseTable, area);
}

std::string UserSlot(std::string_view record, std::string_view field) {
  std::string slots = FieldText(AreabaseTable, record, field);
  // 50 slots of 5 characters; a user number outside them has no slot.
  if (CurrentUser < 0 || 5 * static_cast<size_t>(CurrentUser) + 5 > slots.size()) return "    0";
  return slots.substr(5 * static_cast<size_t>(CurrentUser), 5);
}

AreaFilesOpened OpenAreaFiles() {
  AreaFilesOpened opened;
  opened.table = OpenTable("Fehler: Zugriff auf AREABASE nicht möglich."_cp);
  // A cache that does not fit the table (or is missing) would lead the walk
  // astray; it is built first.
  if (!AreaCacheValid) BuildAreaCache();
  if (AreaCacheHandle <= 0) {
    int cache = FileOpen(kKindAreabase, kTypeVlk, kMethodRead);
    if (cache < 1) Fatal("FEHLER: AREABASE.VLK kann nicht geöffnet werden."_cp);
    AreaCacheHandle = cache;
    opened.cache = true;
  }
  return opened;
}

void CloseAreaFiles(const AreaFilesOpened& opened) {
  if (opened.cache && AreaCacheHandle > 0) FileClose(AreaCacheHandle);
  CloseTableIf(opened.table);
}

namespace {

int32_t Number(std::string_view record, std::string_view field) {
  return static_cast<int32_t>(NumericValue(FieldText(AreabaseTable, record, field)));
}

char Character(std::string_view record, std::string_view field) {
  return FieldText(AreabaseTable, record, field)[0];
}

// Whether the memo header carries an extended area record: the marker word
// at both ends and the CRC of bytes 8 to 167 at offset 4.
bool ExtendedRecord(std::string_view header) {
  constexpr uint16_t kMarker = 0x0EFB;
  if (header.size() < 168) return false;
  return GetU16(header, 8) == kMarker && GetU16(header, 166) == kMarker &&
         GetU32(header, 4) == Crc16(header.substr(8, 160), 0);
}

// AkaId of the first AKA with the area's zone, net, node and point.
int16_t AkaOfAddress(const CurrentAreaData& area) {
  size_t count =
      std::min(Config.Akas.size(), static_cast<size_t>(std::max<int16_t>(Config.AkaCount, 0)));
  for (size_t i = 0; i < count; ++i) {
    const AkaRecord& aka = Config.Akas[i];
    if (aka.AkaId == 0) continue;  // an empty slot
    if (aka.Address.Zone == area.pZone && aka.Address.Net == area.pNet &&
        aka.Address.Node == area.pNode && aka.Address.Point == area.pPoint)
      return aka.AkaId;
  }
  return 0;
}

}  // namespace

void LoadArea() {
  bool opened = OpenTable("Fehler: Zugriff auf AREABASE nicht möglich."_cp);
  std::string record = ReadAreaRecord(CurrentArea);
  CloseTableIf(opened);

  CurrentAreaData area;
  area.description = FieldText(AreabaseTable, record, "AREADESC");
  area.name = FieldText(AreabaseTable, record, "AREANAME");
  area.origin = FieldText(AreabaseTable, record, "ORIGIN");
  area.maxNum = Number(record, "MAXNUM");
  area.minNum = Number(record, "MINNUM");
  area.maxOld = Number(record, "MAXOLD");
  area.minOld = Number(record, "MINOLD");
  area.totMsgs = Number(record, "TOTMSGS");
  area.statMonth = Number(record, "STATMONTH");
  area.pZone = static_cast<int16_t>(Number(record, "PZONE"));
  area.pFake = static_cast<int16_t>(Number(record, "PFAKE"));
  area.pNet = static_cast<int16_t>(Number(record, "PNET"));
  area.pNode = static_cast<int16_t>(Number(record, "PNODE"));
  area.pPoint = static_cast<int16_t>(Number(record, "PPOINT"));
  area.toExport = Character(record, "TOEXPORT");
  area.toRepLink = Character(record, "TOREPLINK");
  area.achtBit = Character(record, "ACHTBIT");
  area.netType = Character(record, "NETTYPE");
  area.lastRead = static_cast<int32_t>(NumericValue(UserSlot(record, "ULASTREAD")));
  area.newMsgs = static_cast<int32_t>(NumericValue(UserSlot(record, "UNEWMSGS")));

  if (CurrentArea > 2) {
    int memo = AreaMemoHandleHook ? AreaMemoHandleHook(CurrentArea) : 0;
    bool openedMemo = memo <= 0;
    if (openedMemo) {
      memo = FileOpen(CurrentArea, kTypeDbt, kMethodRead);
      if (memo < 0) Fatal("Fehler: Zugriff auf erweiterte AREABASE nicht möglich."_cp);
    }
    area.extendedRecord = ExtendedRecord(FileReadAt(memo, 0, 168));
    if (openedMemo) FileClose(memo);
    // The extended record's contents are not used: the AKA is always found by
    // the area's address.
    area.akaId = AkaOfAddress(area);
    if (area.akaId == 0) Fatal("FEHLER: Nicht definierte AKA verwendet.");
  }
  AreaInfo = area;
}

void GenAreaList(int format, std::vector<std::string>& list, std::vector<int32_t>& numbers) {
  if (format != -10 && format != -11)
    Fatal("FEHLER: Unbekannte Format-Anforderung an GenAreaList.");
  AreaFilesOpened opened = OpenAreaFiles();
  // A damaged cache could hold a cycle; no walk is longer than the table.
  const int32_t limit = std::max<int32_t>(AreabaseTable.recordCount, 1);
  int32_t count = 0;
  for (int32_t a = 1; a > 0 && count < limit; a = NextArea(a)) ++count;
  list.assign(static_cast<size_t>(count), std::string());
  numbers.assign(static_cast<size_t>(count), 0);

  int32_t area = 1;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i, area = NextArea(area)) {
    numbers[i] = area;
    std::string record = ReadAreaRecord(area);
    std::string description =
        (std::string(TrimLeft(FieldText(AreabaseTable, record, "AREADESC"))) + "  ").substr(0, 35);
    if (format == -11) {
      list[i] = description;
      continue;
    }
    std::string mark = UpperAscii(Character(record, "TOEXPORT")) == 'T' ? "* " : "  ";
    std::string fresh = UserSlot(record, "UNEWMSGS");
    if (fresh == "    0") fresh = "     ";
    list[i] = mark + description + " │ "_cp + fresh;
  }
  CloseAreaFiles(opened);
}
