// Colours, saved screen regions, framed windows, message boxes, notices, the
// title screen, the desktop and the status clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The version of Velko, from the file VERSION (the build passes it in).
inline constexpr std::string_view kVersion = VELKO_VERSION_TEXT;

void SetColor(int attr);

// Cursor to (row, col) when it lies on the screen; otherwise the cursor stays.
void Locate(int row, int col);
// Locate, SetColor(attr) unless attr is negative, print the bytes.
void PrintAt(int row, int col, std::string_view text, int attr = -1);

// How the kit meets a region that leaves the screen. The program draws and
// saves the part that lies on the screen. Strict (the state a reset gives,
// which the tests run in; the program switches it off at start) it is an
// internal fault of the caller: the program ends at once with a line that
// names the routine and the region, so that every caller passing one is
// found by the test that makes it.
struct RegionCheckRecord {
  bool strict = true;
};
extern RegionCheckRecord RegionCheck;
// Under the strict check, ends the program unless rows top..bottom and
// columns left..right lie on the screen (an empty span of columns, right =
// left - 1, only needs its left column on the screen).
void CheckRegion(std::string_view routine, int top, int left, int bottom, int right);

// A saved screen region. top == 0 marks a free slot.
struct SaveSlot {
  int top = 0, left = 0, bottom = 0, right = 0;
  int cursorRow = 0, cursorCol = 0;
  int color = 0;  // colour in effect when saved
  std::string
      contents;  // runs: attribute byte, length byte, that many characters; a row starts a run
};

// The windows on the screen: they last as long as the screen (ResetWindows).
struct WindowsState {
  int currentColor = 7;                // the attribute last selected with SetColor
  std::array<SaveSlot, 10> saveSlots;  // the saved regions, handles 1-10
};
extern WindowsState Windows;
// The names the screens use for its fields.
inline int& CurrentColor = Windows.currentColor;
inline std::array<SaveSlot, 10>& SaveSlots = Windows.saveSlots;

// handle 0: saves the region and returns its handle 1-10; a handle of a saved
// region: restores it and frees the slot.
int SaveScreen(int handle, int top, int left, int bottom, int right);

// A saved region that its caller holds instead of a slot: windows that nest
// deeper than the ten slots (the lists, forms and questions that a form's
// fields open) keep theirs this way, any number deep. saved.top 0: nothing.
struct HeldRegion {
  SaveSlot saved;
};
// Saves the region as SaveScreen does, into the caller's hands.
HeldRegion HoldScreen(int top, int left, int bottom, int right);
// Takes the region saved under a SaveScreen handle out of its slot, which is free again.
HeldRegion HoldSlot(int handle);
// Puts a held region back on the screen; nothing is held afterwards.
void RestoreHeld(HeldRegion& region);
void DrawFrame(int top, int left, int bottom, int right, std::string_view title, int attr,
               bool shadow);
void DrawShadow();
// Opens a centred box; returns its handle and reports the first text row and the text column.
int MessageBox(std::string_view title, std::string_view text, int& textRow, int& textCol);
void WarningBox(std::string_view text);
void NoticeNotSupported();
void NoticeNoUser();
void NoticeBaseLocked();

void TitleScreen();
void PaintDesktop();

// The status clock. A row below 1 switches it off.
struct StatusClockRecord {
  int row = 0, col = 0;
  int attr = 2;
  uint8_t leftBracket = 0xB5;   // ╡
  uint8_t rightBracket = 0xC6;  // ╞
  bool alarm = false;
  std::string alarmTime = "00:00";
};
extern StatusClockRecord StatusClock;
void ShowClock();

// The user line of the status frame, drawn by the title screen; installed at
// start-up (InstallHooks) as the user module's ShowUserLine, so that the kit
// need not know about users. Set for the process's life; ResetWindows clears it.
struct TitleHooksRecord {
  void (*userLine)() = nullptr;
};
extern TitleHooksRecord TitleHooks;
inline auto& UserLineHook = TitleHooks.userLine;

void ResetWindows();  // colour, save slots, clock record, hook, strict region check
