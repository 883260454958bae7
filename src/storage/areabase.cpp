// The area table AREABASE.DBF and the area cache AREABASE.VLK: the cache
// check and build, the walk along the sorted order, loading the current area
// and the area lists.
#include "storage/areabase.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "fido/digits.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "storage/fileopen.h"

AreaBaseState AreaBase;
AreaMemoHooksRecord AreaMemoHooks;
AreaBuildProgressHooks AreaBuildProgressDrawing;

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
  AreaBase = AreaBaseState{};  // the file layer's reset closes the files themselves
  AreaMemoHooks = AreaMemoHooksRecord{};
  AreaBuildProgressDrawing = AreaBuildProgressHooks{};
}

namespace {

// Bytes of each record that the sort key and the check value cover: the
// deletion flag and the first 35 bytes of field data.
constexpr size_t kKeyBytes = 36;
// Above this many areas the build shows its progress window.
constexpr int32_t kQuietBuildLimit = 20;
// Records whose heads a scan of the whole table reads at once: few enough for
// the buffer to stay small (fresh memory costs time of its own).
constexpr int32_t kScanRecords = 2048;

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

// A failed read of the table ends the program, as every read through FileRead.
[[noreturn]] void TableReadFailed(int handle, int code) {
  Fatal("FEHLER: Lesefehler in " + HandlePath(handle) + " (Code:" + NumberText(code) + "'" +
        ErrorText(code) + "')");
}

// The heads (first 36 bytes) of a block of records as a scan read them:
// record first + i's at bytes i × piece of `bytes`, which holds every head of
// the block one after the other. A record cut short by the table's end has a
// shorter head, one beyond it none, so `bytes` ends where the table does.
struct HeadBlock {
  int32_t first = 0;
  int32_t n = 0;
  size_t piece = 0;
  std::string_view bytes;
  std::string_view Head(int32_t i) const {
    const size_t from = static_cast<size_t>(i) * piece;
    if (from >= bytes.size()) return {};
    return bytes.substr(from, std::min(piece, bytes.size() - from));
  }
};

// Room for count bytes in text (zeros), its memory made ready in one step.
void MakeRoom(std::string& text, size_t count) {
  text.reserve(count);
  PrepareMemory(text.data(), text.capacity());
  text.resize(count);
}
// Room for count items in items, its memory made ready in one step.
template <typename T>
void MakeRoom(std::vector<T>& items, size_t count) {
  items.reserve(count);
  PrepareMemory(items.data(), items.capacity() * sizeof(T));
}

// Bytes of each record's head: the key bytes, or the whole record where it is
// shorter.
size_t HeadPiece() {
  return std::min(kKeyBytes, static_cast<size_t>(std::max(AreabaseTable.recordLength, 1)));
}

// Calls each(block) for the records d = 0 … N-1 of the open table in blocks of
// up to perBlock (at least 1), reading only their heads, not the rest of the
// records: each block into place, which has room for perBlock heads, over the
// one before. With perBlock N all of them come as one block.
template <typename Each>
void ScanBlocks(int handle, char* place, int32_t perBlock, Each each) {
  const int32_t count = std::max(AreabaseTable.recordCount, 0);
  const size_t length = static_cast<size_t>(std::max(AreabaseTable.recordLength, 1));
  HeadBlock block;
  block.piece = HeadPiece();
  const int code = ReadPiecesByBlock(
      handle, AreabaseTable.headerLength, length, block.piece, static_cast<size_t>(count),
      static_cast<size_t>(std::max(perBlock, 1)), place,
      [&](size_t first, size_t n, int64_t covered) {
        block.first = static_cast<int32_t>(first);
        block.n = static_cast<int32_t>(n);
        // The heads end in the record that the table's end cuts, if any.
        const int64_t whole = covered / static_cast<int64_t>(length);
        const size_t cut = static_cast<size_t>(std::min<int64_t>(
            static_cast<int64_t>(block.piece), covered % static_cast<int64_t>(length)));
        const size_t held = whole >= block.n ? static_cast<size_t>(block.n) * block.piece
                                             : static_cast<size_t>(whole) * block.piece + cut;
        block.bytes = std::string_view(place, held);
        each(static_cast<const HeadBlock&>(block));
      });
  if (code != 0) TableReadFailed(handle, code);
}

// Records whose heads a scan block holds for a table of count records.
int32_t ScanBlockRecords(int32_t count) {
  return std::max(std::min(kScanRecords, count), 1);
}

// The check value over the first 36 bytes of every record.
uint32_t TableCheckValue(int handle) {
  uint32_t crc = 0;
  const int32_t perBlock = ScanBlockRecords(AreabaseTable.recordCount);
  std::string buffer;
  MakeRoom(buffer, HeadPiece() * static_cast<size_t>(perBlock));
  ScanBlocks(handle, buffer.data(), perBlock,
             [&](const HeadBlock& block) { crc = Crc16(block.bytes, crc); });
  return crc;
}

// How each byte enters a sort key: a-z as capitals; ä Ä ö Ö ü Ü as two
// bytes (AE, OE, UE); every other byte as it is. Only bytes above 0x7F
// expand, which the sort entries' word-wise path relies on.
struct KeyBytes {
  std::array<char, 256> first{}, second{};  // second 0: one byte only
};

const KeyBytes& KeyTable() {
  static const KeyBytes table = [] {
    KeyBytes t;
    for (size_t c = 0; c < 256; ++c) t.first[c] = UpperAscii(static_cast<char>(c));
    auto two = [&](uint8_t c, char a, char b) {
      t.first[c] = a;
      t.second[c] = b;
    };
    two(0x84, 'A', 'E');  // ä
    two(0x8E, 'A', 'E');  // Ä
    two(0x94, 'O', 'E');  // ö
    two(0x99, 'O', 'E');  // Ö
    two(0x81, 'U', 'E');  // ü
    two(0x9A, 'U', 'E');  // Ü
    return t;
  }();
  return table;
}

// Writes the sort key of a record (see AreaSortKey) into out, which holds
// 2 x 36 + 4 bytes; returns its length.
size_t WriteSortKey(char* out, std::string_view head, int32_t index) {
  const KeyBytes& t = KeyTable();
  size_t n = 0;
  for (char c : head) {
    uint8_t b = static_cast<uint8_t>(c);
    out[n++] = t.first[b];
    if (t.second[b] != 0) out[n++] = t.second[b];
  }
  for (int shift = 0; shift < 32; shift += 8)
    out[n++] = static_cast<char>((static_cast<uint32_t>(index) >> shift) & 0xFF);
  return n;
}
constexpr size_t kMaxKey = 2 * kKeyBytes + 4;

// Key bytes that a sort entry holds: 16 in its prefix, 3 more in its tail.
constexpr size_t kEntryKeyBytes = 19;
// In the low byte of a tail: the key goes on with nothing but blanks up to the
// record number (the low bits count the characters that gave two key bytes).
constexpr uint32_t kBlankRest = 0x80;

// A key for sorting: its first 16 bytes as two numbers (every key is longer),
// so that most comparisons need not look at the bytes, and its record. The
// tail holds key bytes 16 to 18 in its high three bytes; entries with the same
// 19 key bytes whose keys both go on with blanks only, each from a head with
// as many characters that give two key bytes, have the same key up to the
// record number, so that no head has to be read again to order them.
struct SortEntry {
  uint64_t prefix[2] = {0, 0};
  int32_t d = 0;
  uint32_t tail = 0;
};

// Eight bytes as a big-endian number, so that numbers compare as the bytes do.
uint64_t BigEndian(const void* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Eight key bytes of eight head bytes in none of which a character expands,
// all at once: each byte from a to z loses 0x20, every other byte stays. The
// sums look at the low seven bits of each byte only, so that they carry into
// no neighbour, and bit 7 of a byte tells the comparison's result.
uint64_t UpperBytes(uint64_t v) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t low7 = v & (0x7F * kOnes);
  const uint64_t fromA = low7 + (0x80 - 'a') * kOnes;        // bit 7: byte >= 'a'
  const uint64_t beyondZ = low7 + (0x80 - 'z' - 1) * kOnes;  // bit 7: byte > 'z'
  const uint64_t lower = fromA & ~beyondZ & ~v & (0x80 * kOnes);
  return v - (lower >> 2);
}

// Whether the n bytes at p are all blanks, eight at a time.
bool AllBlanks(const char* p, size_t n) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020ULL;
  uint64_t other = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, p + i, 8);
    other |= word ^ kEightBlanks;
  }
  for (; i < n; ++i) other |= static_cast<uint8_t>(p[i]) ^ 0x20u;
  return other == 0;
}

// Key byte `at` (0 to 23) of a key held as three big-endian words.
void SetKeyByte(std::array<uint64_t, 3>& key, size_t at, uint8_t byte) {
  const size_t shift = 8 * (7 - at % 8);
  key[at / 8] = (key[at / 8] & ~(uint64_t{0xFF} << shift)) | uint64_t{byte} << shift;
}

// Puts a byte in at place `at` (0 to 23) of such a key; the bytes from there
// on move on by one, the last one falls off.
void InsertKeyByte(std::array<uint64_t, 3>& key, size_t at, uint8_t byte) {
  const size_t w = at / 8, o = at % 8;
  for (size_t j = key.size() - 1; j > w; --j) key[j] = key[j] >> 8 | key[j - 1] << 56;
  const uint64_t behind = ~uint64_t{0} >> (8 * o);  // the bytes from the place on
  key[w] = (key[w] & ~behind) | uint64_t{byte} << (8 * (7 - o)) | (key[w] & behind) >> 8;
}

// The entry of a record from its first 36 bytes: the first 19 bytes of its key.
SortEntry MakeSortEntry(std::string_view head, int32_t d) {
  SortEntry e;
  e.d = d;
  if (head.size() < kKeyBytes) {
    // A head that the table's end cuts short: its key is short too, and the
    // record number follows right after it. Beyond it, key holds zeros.
    unsigned char key[kMaxKey + 2] = {};
    WriteSortKey(reinterpret_cast<char*>(key), head, d);
    e.prefix[0] = BigEndian(key);
    e.prefix[1] = BigEndian(key + 8);
    e.tail = uint32_t{key[16]} << 24 | uint32_t{key[17]} << 16 | uint32_t{key[18]} << 8;
    return e;
  }
  // The first 19 head bytes as three big-endian words. None above 0x7F, the
  // common case: nineteen head bytes give nineteen key bytes one to one.
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  std::array<uint64_t, 3> key = {BigEndian(head.data()), BigEndian(head.data() + 8),
                                 BigEndian(head.data() + 16) & ~0ULL << 40};
  if (((key[0] | key[1] | key[2]) & kHighBits) == 0) {
    e.prefix[0] = UpperBytes(key[0]);
    e.prefix[1] = UpperBytes(key[1]);
    e.tail = static_cast<uint32_t>(UpperBytes(key[2]) >> 32) & 0xFFFFFF00u;
    if (AllBlanks(head.data() + kEntryKeyBytes, kKeyBytes - kEntryKeyBytes)) e.tail |= kBlankRest;
    return e;
  }
  // Otherwise a to z as capitals, and which bytes expand: only bytes above
  // 0x7F can, and heads have few.
  uint32_t expands = 0;  // bit i: head byte i gives two key bytes
  const KeyBytes& t = KeyTable();
  for (size_t w = 0; w < key.size(); ++w) {
    for (uint64_t high = key[w] & kHighBits; high != 0; high &= high - 1) {
      const size_t i = 8 * w + 7 - static_cast<size_t>(std::countr_zero(high)) / 8;
      if (t.second[static_cast<uint8_t>(head[i])] != 0) expands |= 1u << i;
    }
    key[w] = UpperBytes(key[w]);
  }
  // Each expanding character's two bytes in its place: the first over the
  // character's own byte, the second put in behind it, the bytes after it
  // moving on by one (what moves beyond the 19th byte does not count). All
  // in registers: bytes stored and read back as words would wait for the
  // stores. Counted: the expansions with both bytes among the first 19 key
  // bytes (each leaves one head byte less that gives them), and whether one
  // more gives the 19th.
  size_t inside = 0;
  bool lastHalf = false;
  for (uint32_t rest = expands; rest != 0; rest &= rest - 1) {
    const auto i = static_cast<size_t>(std::countr_zero(rest));
    const size_t at = i + inside;  // its place in the key
    if (at >= kEntryKeyBytes) break;
    const auto c = static_cast<uint8_t>(head[i]);
    SetKeyByte(key, at, static_cast<uint8_t>(t.first[c]));
    if (at + 1 == kEntryKeyBytes) {
      lastHalf = true;
      break;
    }
    InsertKeyByte(key, at + 1, static_cast<uint8_t>(t.second[c]));
    ++inside;
  }
  // The head bytes that give the first 19 key bytes, and how many of them
  // give two.
  const size_t used = kEntryKeyBytes - inside;
  const auto expanded = static_cast<uint32_t>(inside + (lastHalf ? 1 : 0));
  if (used + expanded == kEntryKeyBytes && AllBlanks(head.data() + used, kKeyBytes - used))
    e.tail = kBlankRest | expanded;
  e.prefix[0] = key[0];
  e.prefix[1] = key[1];
  e.tail |= static_cast<uint32_t>(key[2] >> 32) & 0xFFFFFF00u;
  return e;
}

uint8_t PrefixByte(const SortEntry& e, size_t i) {
  return static_cast<uint8_t>(e.prefix[i / 8] >> (8 * (7 - i % 8)));
}

bool PrefixBelow(const SortEntry& a, const SortEntry& b) {
  if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
  if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
  return a.d < b.d;
}

// The first prefix byte, from byte on, in which the n entries (at least one)
// do not all agree; 16 when they agree in all. One pass that looks at all
// sixteen bytes at once, instead of one counting pass per shared byte.
size_t FirstDifferingByte(const SortEntry* data, size_t n, size_t byte) {
  uint64_t high = 0, low = 0;
  for (size_t i = 1; i < n; ++i) {
    high |= data[i].prefix[0] ^ data[0].prefix[0];
    low |= data[i].prefix[1] ^ data[0].prefix[1];
  }
  const size_t first = high != 0  ? static_cast<size_t>(std::countl_zero(high)) / 8
                       : low != 0 ? 8 + static_cast<size_t>(std::countl_zero(low)) / 8
                                  : 16;
  return std::max(first, byte);
}

// Up to this many entries a group is sorted by inserting.
constexpr size_t kRadixGroup = 32;

void InsertionSort(SortEntry* entries, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    const SortEntry e = entries[i];
    size_t j = i;
    for (; j > 0 && PrefixBelow(e, entries[j - 1]); --j) entries[j] = entries[j - 1];
    entries[j] = e;
  }
}

// Sorts n entries by the 16 prefix bytes from byte on (the bytes before are
// the same in all of them), equal prefixes by record. The entries stand at
// data, and spare has as many places; the result ends at data when home,
// else at spare. One counting pass per byte, then the entries are dealt by
// that byte into spare in their order, so that they stay in record order
// within a group; each group is sorted the same way by the next byte, the
// two places swapping roles, small groups by inserting. Bytes that all of
// them share are passed over.
void RadixSortByPrefix(SortEntry* data, SortEntry* spare, size_t n, size_t byte, bool home) {
  if (n > kRadixGroup) byte = FirstDifferingByte(data, n, byte);
  if (byte < 16 && n > kRadixGroup) {
    // Only the values from the lowest to the highest that occur are walked:
    // in most groups they are few (digits, letters), and a walk over all 256
    // for every small group would cost more than the group's own passes.
    std::array<uint32_t, 256> count{};
    uint32_t lowest = 255, highest = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = PrefixByte(data[i], byte);
      ++count[v];
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    std::array<uint32_t, 256> next;
    uint32_t sum = 0;
    for (uint32_t v = lowest; v <= highest; ++v) {
      next[v] = sum;
      sum += count[v];
    }
    for (size_t i = 0; i < n; ++i) spare[next[PrefixByte(data[i], byte)]++] = data[i];
    size_t at = 0;
    for (uint32_t v = lowest; v <= highest; ++v) {
      if (count[v] > 0) RadixSortByPrefix(spare + at, data + at, count[v], byte + 1, !home);
      at += count[v];
    }
    return;
  }
  InsertionSort(data, n);
  if (!home) std::copy(data, data + n, spare);
}

// A run of entries that only their records' heads can order.
struct OpenRun {
  size_t from = 0, to = 0;
};

// Orders the open runs by the keys of their records' heads, reading those
// heads again from the open table: one by one when they are few, else in one
// pass over the table.
void SortOpenRuns(std::vector<SortEntry>& entries, const std::vector<OpenRun>& open, size_t records,
                  int handle) {
  const int32_t count = std::max(AreabaseTable.recordCount, 0);
  const size_t length = static_cast<size_t>(std::max(AreabaseTable.recordLength, 1));
  const size_t piece = HeadPiece();
  // One read costs about as much as a pass over 16 records.
  const bool pass = records * 16 > static_cast<size_t>(count);
  std::string heads;  // every head (record d's at d × piece), when the pass is made
  if (pass) {
    MakeRoom(heads, piece * static_cast<size_t>(std::max(count, 1)));
    size_t end = 0;  // behind the last head read
    ScanBlocks(handle, heads.data(), count,
               [&](const HeadBlock& block) { end = block.bytes.size(); });
    heads.resize(end);
  }
  char one[kKeyBytes];
  auto headOf = [&](int32_t d) -> std::string {
    if (pass) {
      const size_t from = static_cast<size_t>(d) * piece;
      if (from >= heads.size()) return {};
      return heads.substr(from, std::min(piece, heads.size() - from));
    }
    int64_t covered = 0;
    const int code = ReadPiecesByBlock(
        handle, AreabaseTable.headerLength + int64_t{d} * AreabaseTable.recordLength, length, piece,
        1, 1, one, [&](size_t, size_t, int64_t c) { covered = c; });
    if (code != 0) TableReadFailed(handle, code);
    return std::string(
        one, static_cast<size_t>(std::min<int64_t>(covered, static_cast<int64_t>(piece))));
  };
  std::vector<std::pair<std::string, SortEntry>> keyed;
  for (const OpenRun& run : open) {
    keyed.clear();
    for (size_t i = run.from; i < run.to; ++i)
      keyed.emplace_back(AreaSortKey(headOf(entries[i].d), entries[i].d), entries[i]);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = run.from; i < run.to; ++i) entries[i] = keyed[i - run.from].second;
  }
}

// Sorts the entries by their whole keys (spare has room for as many): by
// prefix, then each run of equal prefixes by the tails. Within a run of equal
// tails, keys that go on alike with blanks only (see SortEntry) differ only in
// the record number, whose bytes come least significant first; any other such
// run is ordered by the keys of the records' heads, read again from the open
// table.
void SortByKey(std::vector<SortEntry>& entries, std::vector<SortEntry>& spare, int handle) {
  RadixSortByPrefix(entries.data(), spare.data(), entries.size(), 0, true);
  auto samePrefix = [](const SortEntry& a, const SortEntry& b) {
    return a.prefix[0] == b.prefix[0] && a.prefix[1] == b.prefix[1];
  };
  std::vector<OpenRun> open;
  size_t records = 0;  // in the open runs
  for (size_t run = 0; run < entries.size();) {
    size_t end = run + 1;
    while (end < entries.size() && samePrefix(entries[run], entries[end])) ++end;
    if (end - run > 1) {
      std::sort(entries.begin() + static_cast<std::ptrdiff_t>(run),
                entries.begin() + static_cast<std::ptrdiff_t>(end),
                [](const SortEntry& a, const SortEntry& b) { return a.tail < b.tail; });
      for (size_t same = run; same < end;) {
        size_t last = same + 1;
        while (last < end && entries[last].tail >> 8 == entries[same].tail >> 8) ++last;
        if (last - same > 1) {
          const uint32_t mark = entries[same].tail & 0xFF;
          const bool alike = (mark & kBlankRest) != 0 && (entries[last - 1].tail & 0xFF) == mark;
          if (alike)
            std::sort(entries.begin() + static_cast<std::ptrdiff_t>(same),
                      entries.begin() + static_cast<std::ptrdiff_t>(last),
                      [](const SortEntry& a, const SortEntry& b) {
                        return __builtin_bswap32(static_cast<uint32_t>(a.d)) <
                               __builtin_bswap32(static_cast<uint32_t>(b.d));
                      });
          else {
            open.push_back({same, last});
            records += last - same;
          }
        }
        same = last;
      }
    }
    run = end;
  }
  if (!open.empty()) SortOpenRuns(entries, open, records, handle);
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

// The progress of a long build, shown through the program's drawing.
AreaBuildProgress OpenProgress(int32_t count) {
  AreaBuildProgress p;
  p.count = count;
  const AreaBuildProgressHooks& drawing = AreaBuildProgressDrawing;
  if (count <= kQuietBuildLimit || !drawing.open || !drawing.show || !drawing.close) return p;
  drawing.open(p);
  return p;
}

void StepProgress(AreaBuildProgress& p, int32_t d) {
  if (p.width == 0 || d < p.nextAt) return;
  long long cells = p.width * d / p.count;
  // The first record at which the bar grows again.
  p.nextAt = static_cast<int32_t>(((cells + 1) * p.count + p.width - 1) / p.width);
  if (cells == p.shown) return;
  p.shown = cells;
  AreaBuildProgressDrawing.show(p);
}

void CloseProgress(AreaBuildProgress& p) {
  if (p.width == 0) return;
  AreaBuildProgressDrawing.close(p);
  p.width = 0;
}

}  // namespace

std::string AreaSortKey(std::string_view head, int32_t index) {
  char key[kMaxKey];
  return std::string(key, WriteSortKey(key, head.substr(0, kKeyBytes), index));
}

std::string SortFolded(std::string_view text, std::vector<uint32_t>* from) {
  const KeyBytes& t = KeyTable();
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  if (from != nullptr) {
    from->clear();
    from->reserve(text.size() + text.size() / 8);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    out += t.first[c];
    if (from != nullptr) from->push_back(static_cast<uint32_t>(i));
    if (t.second[c] != 0) {
      out += t.second[c];
      if (from != nullptr) from->push_back(static_cast<uint32_t>(i));
    }
  }
  return out;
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
  AreaBuildProgress progress = OpenProgress(count);

  // One pass over the table: the check value and the sort entry of every
  // present record.
  uint32_t crc = 0;
  std::vector<SortEntry> first, others;  // netmail and clip-mail; all other areas
  MakeRoom(others, static_cast<size_t>(count));
  // The sort's spare places serve the scan first: each block of heads is read
  // into them (one buffer of fresh memory less).
  const int32_t perBlock = ScanBlockRecords(count);
  const size_t blockBytes = HeadPiece() * static_cast<size_t>(perBlock);
  std::vector<SortEntry> spare;
  const size_t spareEntries = std::max(static_cast<size_t>(std::max(count, 0)),
                                       (blockBytes + sizeof(SortEntry) - 1) / sizeof(SortEntry));
  MakeRoom(spare, spareEntries);
  spare.resize(spareEntries);
  ScanBlocks(AreabaseHandle, reinterpret_cast<char*>(spare.data()), perBlock,
             [&](const HeadBlock& block) {
               crc = Crc16(block.bytes, crc);
               for (int32_t i = 0; i < block.n; ++i) {
                 const int32_t d = block.first + i;
                 StepProgress(progress, d);
                 const std::string_view head = block.Head(i);
                 if (RecordDeleted(head)) continue;
                 if (d < 2)
                   first.push_back(MakeSortEntry(head, d));
                 else
                   others.push_back(MakeSortEntry(head, d));
               }
             });

  // The order: netmail (area 1) and clip-mail (area 2) first, where present,
  // so that a walk from area 1 reaches every area; then all others by key,
  // compared as byte strings.
  SortByKey(others, spare, AreabaseHandle);
  const size_t areas = first.size() + others.size();
  auto areaAt = [&](size_t i) {
    return static_cast<uint32_t>((i < first.size() ? first[i] : others[i - first.size()]).d + 1);
  };
  // The cache's image goes into the spare places as well, which the sort has
  // left (24 bytes for each record, where the image needs 8 and 4 more).
  static_assert(sizeof(SortEntry) >= 8 + 4);
  const size_t imageBytes = 8 * static_cast<size_t>(std::max(count, 0)) + 4;
  char* slots = reinterpret_cast<char*>(spare.data());
  std::memset(slots, 0, imageBytes);
  uint32_t before = 0;
  for (size_t i = 0; i < areas; ++i) {
    const uint32_t area = areaAt(i);
    char* at = slots + 8 * static_cast<size_t>(area - 1);
    StoreU32(at, before);
    StoreU32(at + 4, i + 1 < areas ? areaAt(i + 1) : 0);
    before = area;
  }
  StoreU32(slots + 8 * static_cast<size_t>(count), crc);
  // Area 1's predecessor slot names the last area of the order.
  StoreU32(slots, areas == 0 ? 0 : areaAt(areas - 1));
  FileWrite(cache, std::string_view(slots, imageBytes));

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

std::string UserSlot(std::string_view record, std::string_view field, int32_t user) {
  std::string slots = FieldText(AreabaseTable, record, field);
  // 50 slots of 5 characters; a user number outside them has no slot.
  if (user < 0 || 5 * static_cast<size_t>(user) + 5 > slots.size()) return "    0";
  return slots.substr(5 * static_cast<size_t>(user), 5);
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

}  // namespace

void LoadArea(int32_t user) {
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
  area.lastRead = static_cast<int32_t>(NumericValue(UserSlot(record, "ULASTREAD", user)));
  area.newMsgs = static_cast<int32_t>(NumericValue(UserSlot(record, "UNEWMSGS", user)));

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
    area.akaId = StorageSettings.akaOfAddress
                     ? StorageSettings.akaOfAddress(area.pZone, area.pNet, area.pNode, area.pPoint)
                     : 0;
    if (area.akaId == 0) Fatal("FEHLER: Nicht definierte AKA verwendet.");
  }
  AreaInfo = area;
}

void GenAreaList(int format, int32_t user, std::vector<std::string>& list,
                 std::vector<int32_t>& numbers) {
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
    std::string fresh = UserSlot(record, "UNEWMSGS", user);
    if (fresh == "    0") fresh = "     ";
    list[i] = mark + description + " │ "_cp + fresh;
  }
  CloseAreaFiles(opened);
}
