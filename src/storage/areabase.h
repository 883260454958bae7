// The companion's area table AREABASE.DBF and Velko's own sorted cache of it,
// AREABASE.VLK: the table's layout, the cache check and build, the walk along
// the sorted order, the current area's settings, area name lists and the
// area chooser.
//
// AREABASE.VLK holds, for N records of the table, N pairs of 32-bit numbers
// (predecessor, successor of area n in the sorted order; 0 none; both 0 for a
// deleted record; area 1's predecessor slot holds the last area of the order)
// and a 32-bit check value: the CRC-16 over the first 36 bytes of every record.
// The order begins with areas 1 and 2 (netmail and clip-mail, where present),
// then every other present area by its description, so that a walk from
// area 1 reaches every present area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/dbase.h"
#include "storage/session.h"  // CurrentArea
#include "ui/keyhelp.h"

// The layout of AREABASE.DBF with its four failure messages.
DbfLayout AreabaseLayout();

// The current area as LoadArea read it (texts as stored, blank-padded).
struct CurrentAreaData {
  std::string description;  // AREADESC, 35
  std::string name;         // AREANAME, 35: the echo tag
  std::string origin;       // ORIGIN, 52
  int32_t maxNum = 0, minNum = 0, maxOld = 0, minOld = 0, totMsgs = 0, statMonth = 0;
  int16_t pZone = 0, pFake = 0, pNet = 0, pNode = 0, pPoint = 0;  // own address of the area
  char toExport = ' ', toRepLink = ' ', achtBit = ' ', netType = ' ';
  int32_t lastRead = 0;         // the current user's last-read message number
  int32_t newMsgs = 0;          // the current user's count of new messages
  int16_t akaId = 0;            // AKA the area is carried under; 0 for areas 1 and 2
  int16_t uplinkId = 0;         // uplink of the area; 0 = the default link
  bool extendedRecord = false;  // the memo header carries an extended area record
};

// The area base as the run knows it: its table's layout and cache check
// from the start-up on, the two files while they are open across calls, and
// the current area's record from its LoadArea on (ResetAreabase).
struct AreaBaseState {
  DbfLayout table;          // filled by the start-up check; valid for the whole run
  bool cacheValid = false;  // the area cache AREABASE.VLK fits the companion's area table
  // Handles of AREABASE.DBF and AREABASE.VLK while they are open across calls
  // (0 while closed). A routine that finds the table open leaves it open.
  int tableHandle = 0;
  int cacheHandle = 0;
  CurrentAreaData info;  // the current area
};
extern AreaBaseState AreaBase;
// The names the program uses for its fields.
inline DbfLayout& AreabaseTable = AreaBase.table;
inline bool& AreaCacheValid = AreaBase.cacheValid;
inline int& AreabaseHandle = AreaBase.tableHandle;
inline int& AreaCacheHandle = AreaBase.cacheHandle;
inline CurrentAreaData& AreaInfo = AreaBase.info;

void ResetAreabase();  // nothing known of the table, files closed, no current area

// The message base keeps area memo files open; installed at start-up
// (InstallHooks) as its OpenMemoHandle, the hook returns the open handle of
// that area's memo file (.DBT), or 0 when it is not open. LoadArea then reads
// the header through that handle and leaves it open. Set for the process's
// life; ResetAreabase clears it.
struct AreaMemoHooksRecord {
  int (*memoHandle)(int32_t area) = nullptr;
};
extern AreaMemoHooksRecord AreaMemoHooks;
inline auto& AreaMemoHandleHook = AreaMemoHooks.memoHandle;

// The progress of a build of more than 20 areas (BuildAreaCache). Storage
// draws no window itself: the program installs the drawing at start-up
// (InstallHooks); without it the build runs quietly. The build counts the
// records and calls show only when the bar has grown.
struct AreaBuildProgress {
  int32_t count = 0;                 // records of the table
  long long width = 0;               // the whole bar in half-character cells, set by open; 0 no bar
  long long shown = -1;              // half-character cells of the bar to show
  int32_t nextAt = 0;                // the next record at which the bar may grow
  int window = 0, row = 0, col = 0;  // the drawer's window and where its bar begins
};
struct AreaBuildProgressHooks {
  void (*open)(AreaBuildProgress& progress) = nullptr;        // opens the window, sets width
  void (*show)(const AreaBuildProgress& progress) = nullptr;  // draws `shown` cells of bar
  void (*close)(AreaBuildProgress& progress) = nullptr;       // takes the window away again
};
extern AreaBuildProgressHooks AreaBuildProgressDrawing;

// Whether the open cache file fits the open table (length 8 x N + 4 and the
// stored check value). The table must have been validated (AreabaseTable).
bool CheckAreaCache(int tableHandle, int cacheHandle);
// Rewrites AREABASE.VLK from AREABASE.DBF (with its progress shown above 20
// areas, AreaBuildProgressDrawing) and sets AreaCacheValid. Opens the table
// unless AreabaseHandle is open; validates it when AreabaseTable has not been
// filled yet.
void BuildAreaCache();
// Successor / predecessor of area n along the open cache (AreaCacheHandle);
// 0 for n = 0 and where there is none. PrevArea(1) is the last area.
int32_t NextArea(int32_t n);
int32_t PrevArea(int32_t n);
// Reads the record of CurrentArea into AreaInfo, with the slots of the user
// (a user table record number), and works out the area's AKA through
// StorageSettings.akaOfAddress (fatal when none matches).
void LoadArea(int32_t user);
// One entry per area of the sorted order: list[i] its text, numbers[i] its
// area number (entry 1 at index 0, as PickList takes them). Format -10: the
// export mark, description and the user's new-message column; -11: the description.
void GenAreaList(int format, int32_t user, std::vector<std::string>& list,
                 std::vector<int32_t>& numbers);
// The area chooser, starting on `current`, with the user's counts of new
// messages: the chosen area, or -1 after Esc.
int32_t ChooseArea(int32_t current, int32_t user);
// The chooser's keys, as its F1 help lists them.
std::vector<KeyHelpLine> ChooserKeyHelp();

// --- shared by the chooser and the lists ------------------------------------
// Sort key of a record from its first 36 bytes: a-z as capitals, then Ä/ä,
// Ö/ö, Ü/ü as AE, OE, UE; followed by the 0-based record index (4 bytes
// little-endian), so that equal descriptions keep the record order.
std::string AreaSortKey(std::string_view head, int32_t index);
// The text folded as the sort key folds it (a-z as capitals, ä Ä ö Ö ü Ü as
// AE, OE, UE, every other byte as it is), so that searches compare as the
// area order does. When from is given, it receives for each folded byte the
// position of the text byte it came from.
std::string SortFolded(std::string_view text, std::vector<uint32_t>* from = nullptr);

// What OpenAreaFiles opened itself (and CloseAreaFiles closes again).
struct AreaFilesOpened {
  bool table = false, cache = false;
};
// Opens AREABASE.DBF and AREABASE.VLK for reading unless they are open; a
// cache that does not fit (AreaCacheValid false) is built first.
AreaFilesOpened OpenAreaFiles();
void CloseAreaFiles(const AreaFilesOpened& opened);
// The whole record of an area from the open table.
std::string ReadAreaRecord(int32_t area);
// The user's 5-character slot of ULASTREAD or UNEWMSGS ("    0" for a user
// number without a slot).
std::string UserSlot(std::string_view record, std::string_view field, int32_t user);
