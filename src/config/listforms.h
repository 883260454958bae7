// What the link, network and AKA lists and their forms share: the list
// screen, the form frame and fields, the address field's check, the helpers
// of their texts and records. Only config/lists.cpp and the three lists'
// files (links.cpp, networks.cpp, akas.cpp) use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "ui/form.h"
#include "ui/windows.h"

// The bottom row, held while a list or form covers it.
HeldRegion SaveBottomRow();

// Sets a flag for the lifetime of a form, also when the program ends inside.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
};

// --- texts and records ------------------------------------------------------------

// What a fixed text field shows: never-filled zero bytes as blanks, no
// trailing blanks.
std::string Shown(std::string_view field);
// Stores an edited text into a fixed field; an unchanged text leaves the
// field's bytes (zero bytes of a never-filled field included) alone.
void StoreFixed(std::string& field, const std::string& edited);
// The smallest identification from 1 on that none of the first count records has.
template <typename Record, typename Id>
int16_t SmallestFreeId(const std::vector<Record>& list, size_t count, Id id) {
  std::set<int> used;
  for (size_t i = 0; i < count; ++i) used.insert(id(list[i]));
  int16_t n = 1;
  while (used.count(n) != 0) ++n;
  return n;
}
// A window with a text that waits for a key, as the refusals show.
void Refuse(std::string_view text);
std::string Number3(int value);                // 0 … 999 in three digits with leading zeros
std::string RightAligned3(int value);          // right-aligned in three places
std::string DomainOf(const NetworkRecord& n);  // the domain field, zero bytes as blanks
// Index (0-based) of the record with this identification; SIZE_MAX for none.
size_t LinkIndexOf(int linkId);
size_t AkaIndexOf(int akaId);
size_t NetworkIndexOf(int netId);
// The point's address towards a link: the AKA its AkaRef names, else that of
// link 1.
void SetMainAka(LinkRecord& link, bool first);
// Saves the configuration; when the file refuses the lists, Config goes back
// to what it was before.
bool SaveOrUndo(const ConfigRecord& before);

// --- the list screen --------------------------------------------------------------

struct ListLayout {
  int saveTop, saveLeft, saveBottom, saveRight;
  int frameBottom, frameRight;
  int frameLeft;
  int ruleTeeCol;  // column of "┬" and "┴"
  int listCol, height;
  std::string blank;
  int askRow, askCol;
  std::string question;
};

// One kind of list: its layout and what it shows and does.
struct ListKind {
  ListLayout layout;
  void (*drawHeading)();
  std::vector<std::string> (*lines)();
  size_t (*count)();
  int (*idAt)(size_t index);
  void (*edit)(int id);  // Alt+E
  void (*create)();      // Ins
  std::string (*inUse)(size_t index);
  void (*remove)(size_t index);
  bool growSelectsLast;  // Ins: a grown list selects its new last line
  int growTopDistance;   // first visible line this far above it
};

// Runs the list from the line `position` until a record is chosen (its
// identification) or the list is left (-1); position is handed back.
int RunList(const ListKind& kind, int& position);
// The layout of the AKA and the link list, with its delete question.
ListLayout AkaOrLinkLayout(std::string question, int askRow);

// --- the forms ----------------------------------------------------------------------

// What an address field takes, as the help row says it when it refuses one.
extern const std::string kAllowedAddress;
// After an address field: the domain, then the 4D address. false edits the
// field again (the text keeps what was typed).
bool CheckAddressField(FormRecord& form, int index, int result);
// The form's frame, question row and label column as the form protocol wants them.
FormRecord BaseForm(std::string title, int top, int left, int bottom, int right, int saveBottom,
                    int saveRight, int labelCol, int separatorRow, int questionRow, int blank,
                    bool downStays);
FormField Field(int row, int col, std::string text, int width, int maxLength, int type);
// Runs a form whose saved region is held outside the save slots; true on " Speichern ".
bool RunParkedForm(FormRecord& form, const std::function<void()>& drawExtra,
                   const std::function<bool()>& store);
// A typed number of a numeric field; false when the text is no number of
// at most max.
bool NumberOf(std::string_view text, int max, int& value);
// The patterns of a routing text: separated by one or more blanks.
std::vector<std::string_view> Patterns(std::string_view text);
