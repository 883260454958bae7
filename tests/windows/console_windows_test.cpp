// The Windows console backend against the console API itself: key events as
// Windows delivers them become key texts, the full-screen phase shows the
// buffer in a screen buffer of its own and gives the normal one back, and
// without a console (pipes) the plain phase reads and writes bytes. The
// tests that need a console skip without one; tools/windows_smoke.sh runs
// them in one (velko_tests.exe --gtest_filter='WindowsConsole*' in tmux).
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/program.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace {
bool HasConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

INPUT_RECORD KeyRecord(WORD vk, WCHAR ch, DWORD state, BOOL down = TRUE, WORD repeat = 1) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = repeat;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

// Keys read until the "~" that follows the record; "<none>" when it never came.
std::vector<std::string> KeysBefore(const INPUT_RECORD& record) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(in);
  while (!terminal::ReadKey(0).empty()) {
  }
  INPUT_RECORD records[2] = {record, KeyRecord(0, L'~', 0)};
  DWORD written = 0;
  if (!WriteConsoleInputW(in, records, 2, &written) || written != 2) return {"<not written>"};
  std::vector<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    std::string key = terminal::ReadKey(5000);
    if (key == "~") return keys;
    if (key.empty()) break;
    keys.push_back(key);
  }
  return {"<none>"};
}

std::string Scan(int code) {
  return std::string("0") + static_cast<char>(code);
}
}  // namespace

TEST(WindowsConsole, KeyEventsBecomeKeyTexts) {
  if (!HasConsole(STD_INPUT_HANDLE)) GTEST_SKIP() << "needs console input";
  ResetProcessState();
  using Keys = std::vector<std::string>;
  const DWORD alt = LEFT_ALT_PRESSED, ctrl = LEFT_CTRL_PRESSED, altGr = RIGHT_ALT_PRESSED | ctrl;
  struct {
    const char* what;
    INPUT_RECORD record;
    Keys want;
  } cases[] = {
      {"Up", KeyRecord(VK_UP, 0, ENHANCED_KEY), {Scan('H')}},
      {"Shift+Down", KeyRecord(VK_DOWN, 0, SHIFT_PRESSED | ENHANCED_KEY), {Scan('P')}},
      {"number pad 7 without NumLock", KeyRecord(VK_HOME, 0, 0), {Scan('G')}},
      {"number pad 8 with NumLock", KeyRecord(VK_NUMPAD8, L'8', NUMLOCK_ON), {"8"}},
      {"PgUp", KeyRecord(VK_PRIOR, 0, ENHANCED_KEY), {Scan('I')}},
      {"End", KeyRecord(VK_END, 0, ENHANCED_KEY), {Scan('O')}},
      {"PgDn", KeyRecord(VK_NEXT, 0, ENHANCED_KEY), {Scan('Q')}},
      {"Ins", KeyRecord(VK_INSERT, 0, ENHANCED_KEY), {Scan('R')}},
      {"Del", KeyRecord(VK_DELETE, 0, ENHANCED_KEY), {Scan('S')}},
      {"Ctrl+Home", KeyRecord(VK_HOME, 0, ctrl), {Scan(119)}},
      {"Ctrl+End", KeyRecord(VK_END, 0, RIGHT_CTRL_PRESSED), {Scan(117)}},
      {"Ctrl+PgUp", KeyRecord(VK_PRIOR, 0, ctrl), {Scan(132)}},
      {"Ctrl+PgDn", KeyRecord(VK_NEXT, 0, ctrl), {Scan(118)}},
      {"Ctrl+Left", KeyRecord(VK_LEFT, 0, ctrl), {Scan(115)}},
      {"Ctrl+Right", KeyRecord(VK_RIGHT, 0, ctrl), {Scan(116)}},
      {"Ctrl+Up has no code", KeyRecord(VK_UP, 0, ctrl), {}},
      {"Alt+Down has no code", KeyRecord(VK_DOWN, 0, alt), {}},
      {"F1", KeyRecord(VK_F1, 0, 0), {Scan(59)}},
      {"F10", KeyRecord(VK_F10, 0, 0), {Scan(68)}},
      {"F11", KeyRecord(VK_F11, 0, 0), {Scan(133)}},
      {"F12", KeyRecord(VK_F12, 0, 0), {Scan(134)}},
      {"Shift+F1 is scan code 84", KeyRecord(VK_F1, 0, SHIFT_PRESSED), {Scan(84)}},
      {"Shift+F3 (search back) is scan code 86", KeyRecord(VK_F3, 0, SHIFT_PRESSED), {Scan(86)}},
      {"Alt+E", KeyRecord('E', L'e', alt), {Scan(18)}},
      {"Alt+A without character", KeyRecord('A', 0, alt), {Scan(30)}},
      {"Alt+Z (German layout: the key of the letter Z)", KeyRecord('Z', L'z', alt), {Scan(44)}},
      {"Right Alt+M", KeyRecord('M', L'm', RIGHT_ALT_PRESSED), {Scan(50)}},
      {"Alt+1", KeyRecord('1', L'1', alt), {Scan(120)}},
      {"Alt+0", KeyRecord('0', L'0', alt), {Scan(129)}},
      {"AltGr+Q is @", KeyRecord('Q', L'@', altGr), {"@"}},
      {"AltGr+ß is a backslash", KeyRecord(VK_OEM_4, L'\\', altGr), {"\\"}},
      {"AltGr+E (euro) has no code page 437 form", KeyRecord('E', 0x20AC, altGr), {}},
      {"ä", KeyRecord(VK_OEM_7, 0xE4, 0), {"\x84"}},
      {"Shift+ö", KeyRecord(VK_OEM_3, 0xD6, SHIFT_PRESSED), {"\x99"}},
      {"ß", KeyRecord(VK_OEM_4, 0xDF, 0), {"\xE1"}},
      {"x", KeyRecord('X', L'x', 0), {"x"}},
      {"Enter", KeyRecord(VK_RETURN, 13, 0), {"\r"}},
      {"Ctrl+Enter", KeyRecord(VK_RETURN, 10, ctrl), {"\r"}},
      {"Esc", KeyRecord(VK_ESCAPE, 27, 0), {"\x1b"}},
      {"Esc without character", KeyRecord(VK_ESCAPE, 0, 0), {"\x1b"}},
      {"Esc, Esc from a terminal", KeyRecord(VK_ESCAPE, 27, alt), {"\x1b", "\x1b"}},
      {"Backspace", KeyRecord(VK_BACK, 8, 0), {"\b"}},
      {"Tab", KeyRecord(VK_TAB, 9, 0), {"\t"}},
      {"Ctrl+E", KeyRecord('E', 5, ctrl), {"\x05"}},
      {"Ctrl+Y", KeyRecord('Y', 25, RIGHT_CTRL_PRESSED), {"\x19"}},
      {"Ctrl+C without character", KeyRecord('C', 0, ctrl), {"\x03"}},
      {"Shift alone", KeyRecord(VK_SHIFT, 0, SHIFT_PRESSED), {}},
      {"Ctrl alone", KeyRecord(VK_CONTROL, 0, ctrl), {}},
      {"Alt alone", KeyRecord(VK_MENU, 0, alt), {}},
      {"CapsLock", KeyRecord(VK_CAPITAL, 0, CAPSLOCK_ON), {}},
      {"Windows key", KeyRecord(VK_LWIN, 0, 0), {}},
      {"a key let go", KeyRecord('X', L'x', 0, FALSE), {}},
      {"Alt let go after Alt+130 on the number pad", KeyRecord(VK_MENU, 0xE9, 0, FALSE), {"\x82"}},
      {"x held: repeat count 3", KeyRecord('X', L'x', 0, TRUE, 3), {"x", "x", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(KeysBefore(c.record), c.want) << c.what;

  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  focus.Event.FocusEvent.bSetFocus = TRUE;
  EXPECT_EQ(KeysBefore(focus), Keys{}) << "focus change";
  INPUT_RECORD size{};
  size.EventType = WINDOW_BUFFER_SIZE_EVENT;
  size.Event.WindowBufferSizeEvent.dwSize = COORD{80, 25};
  EXPECT_EQ(KeysBefore(size), Keys{}) << "window size change in the plain phase";
}

namespace {
// The cells of one row of the active screen buffer.
std::vector<CHAR_INFO> ActiveRow(int row, int cols) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<CHAR_INFO> cells(static_cast<size_t>(cols));
  SMALL_RECT area{0, static_cast<SHORT>(row), static_cast<SHORT>(cols - 1),
                  static_cast<SHORT>(row)};
  if (!ReadConsoleOutputW(out, cells.data(), COORD{static_cast<SHORT>(cols), 1}, COORD{0, 0},
                          &area))
    cells.clear();
  CloseHandle(out);
  return cells;
}

std::wstring RowText(const std::vector<CHAR_INFO>& cells) {
  std::wstring text;
  for (const CHAR_INFO& ci : cells) text += ci.Char.UnicodeChar;
  return text;
}

struct ActiveCursor {
  bool visible = false;
  DWORD size = 0;
  int row = -1, col = -1;
};

ActiveCursor CursorOfActive() {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ActiveCursor c;
  CONSOLE_CURSOR_INFO info{};
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  if (GetConsoleCursorInfo(out, &info) && GetConsoleScreenBufferInfo(out, &buffer)) {
    c.visible = info.bVisible != FALSE;
    c.size = info.dwSize;
    c.row = buffer.dwCursorPosition.Y;
    c.col = buffer.dwCursorPosition.X;
  }
  CloseHandle(out);
  return c;
}
}  // namespace

TEST(WindowsConsole, FullScreenShowsTheBufferAndGivesTheNormalScreenBack) {
  if (!HasConsole(STD_INPUT_HANDLE) || !HasConsole(STD_OUTPUT_HANDLE))
    GTEST_SKIP() << "needs a console";
  ResetProcessState();
  ConsoleStart(DisplayKind::Terminal);
  const int cols = Console.cols;
  ASSERT_GE(cols, 20);
  ASSERT_GE(Console.rows, 10);

  // A mark on the normal screen, which must be there again after the full screen.
  HANDLE normal = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteConsoleOutputCharacterW(normal, L"#", 1, COORD{0, 0}, &written);
  DWORD inputMode = 0;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &inputMode);

  ConsoleSetColor(0x1E);
  ConsoleLocate(1, 1);
  ConsoleDraw("╔═ä█"_cp);
  ConsoleSetColor(0x9F);  // bit 7: blink on the PC, bright background on the console
  ConsoleDraw("Ö"_cp);
  ConsoleCell(1, 6) = Cell{0, 0x07};  // a zero byte shows as a blank
  ConsoleEnterFullScreen();
  std::vector<CHAR_INFO> row = ActiveRow(0, cols);
  ASSERT_EQ(row.size(), static_cast<size_t>(cols));
  EXPECT_EQ(RowText(row).substr(0, 6), L"\u2554\u2550\u00e4\u2588\u00d6 ");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(row[static_cast<size_t>(i)].Attributes, 0x1E) << i;
  EXPECT_EQ(row[4].Attributes, 0x9F);
  EXPECT_EQ(RowText(ActiveRow(0, cols)).find(L'#'), std::wstring::npos)
      << "the full screen has a buffer of its own";

  // A change goes out at the next refresh, with the cursor and its shape.
  ConsoleSetColor(0x70);
  ConsoleLocate(3, 10);
  ConsoleDraw("Grüße"_cp);
  ConsoleLocate(5, 7);
  ConsoleSetCursor(true, 8);
  ConsoleRefresh();
  EXPECT_EQ(RowText(ActiveRow(2, cols)).substr(9, 5), L"Gr\u00fc\u00dfe");
  EXPECT_EQ(ActiveRow(2, cols)[9].Attributes, 0x70);
  ActiveCursor cursor = CursorOfActive();
  EXPECT_TRUE(cursor.visible);
  EXPECT_LT(cursor.size, 50u) << "insert mode: a low line";
  EXPECT_EQ(cursor.row, 4);
  EXPECT_EQ(cursor.col, 6);
  ConsoleSetCursor(true, 2);
  ConsoleRefresh();
  EXPECT_EQ(CursorOfActive().size, 100u) << "overwrite mode: a block";
  ConsoleSetCursor(false, 2);
  ConsoleRefresh();
  EXPECT_FALSE(CursorOfActive().visible);

  // A screen taller than the window: only the notice, until it fits again.
  const int rows = Console.rows;
  Console.rows = rows + 1;
  Console.cells.resize(static_cast<size_t>(Console.rows * cols), Cell{' ', 7});
  ConsoleRefresh();
  std::wstring notice = RowText(ActiveRow(rows / 2, cols));
  std::wstring want = L"Bitte das Fenster auf mindestens " + std::to_wstring(cols) + L" x " +
                      std::to_wstring(rows + 1) + L" vergr\u00f6\u00dfern";
  EXPECT_NE(notice.find(want), std::wstring::npos);
  EXPECT_EQ(RowText(ActiveRow(0, cols)).find(L'\u2554'), std::wstring::npos);
  Console.rows = rows;
  Console.cells.resize(static_cast<size_t>(rows * cols));
  ConsoleRefresh();
  EXPECT_EQ(RowText(ActiveRow(0, cols)).substr(0, 5), L"\u2554\u2550\u00e4\u2588\u00d6");
  EXPECT_EQ(RowText(ActiveRow(rows / 2, cols)).find(L"Bitte"), std::wstring::npos);

  // A size change of the window shows the whole screen again, also cells
  // that Velko did not change (here overwritten behind its back).
  HANDLE own = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  WriteConsoleOutputCharacterW(own, L"XX", 2, COORD{0, 0}, &written);
  CloseHandle(own);
  INPUT_RECORD resized{};
  resized.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resized.Event.WindowBufferSizeEvent.dwSize =
      COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)};
  EXPECT_EQ(KeysBefore(resized), std::vector<std::string>{});
  EXPECT_EQ(RowText(ActiveRow(0, cols)).substr(0, 2), L"\u2554\u2550");

  ConsoleLeaveFullScreen();
  EXPECT_EQ(RowText(ActiveRow(0, cols)).substr(0, 1), L"#") << "the normal screen is back";
  DWORD modeAfter = 0;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &modeAfter);
  EXPECT_EQ(modeAfter, inputMode);
  ResetProcessState();
}

// Lines outside the screen (the line main repeats after the full screen, a
// fault line) come out as their characters on the console, whichever code
// page it has: the OEM pages of a German and a US Windows, and UTF-8.
TEST(WindowsConsole, LinesOutsideTheScreenShowTheirCharactersOnEveryCodePage) {
  if (!HasConsole(STD_OUTPUT_HANDLE) || !HasConsole(STD_ERROR_HANDLE))
    GTEST_SKIP() << "needs a console";
  ResetProcessState();
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const UINT before = GetConsoleOutputCP();
  const std::wstring want =
      L"FEHLER: Pr\u00fcfung der Gr\u00f6\u00dfe \u2554\u2550\u2557 fehlgeschlagen.";
  struct Case {
    UINT codePage;
    ConsoleStream stream;
  } cases[] = {
      {850, ConsoleStream::Error},   {850, ConsoleStream::Output},   {437, ConsoleStream::Error},
      {65001, ConsoleStream::Error}, {65001, ConsoleStream::Output},
  };
  int shown = 0;
  for (const Case& c : cases) {
    if (!SetConsoleOutputCP(c.codePage)) continue;
    ++shown;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
    if (info.dwCursorPosition.X != 0) {
      ConsoleWriteLine(ConsoleStream::Output, "");
      ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
    }
    ConsoleWriteLine(c.stream, "FEHLER: Prüfung der Größe ╔═╗ fehlgeschlagen."_cp);
    CONSOLE_SCREEN_BUFFER_INFO after{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &after));
    EXPECT_EQ(after.dwCursorPosition.X, 0) << "the line is ended";
    // The row written: one above the cursor, or the last one when the buffer scrolled.
    SHORT row = static_cast<SHORT>(after.dwCursorPosition.Y - 1);
    std::wstring text(want.size(), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(out, text.data(), static_cast<DWORD>(text.size()), COORD{0, row},
                                &read);
    EXPECT_EQ(text, want) << "code page " << c.codePage;
  }
  SetConsoleOutputCP(before);
  EXPECT_GT(shown, 0) << "the console took none of the code pages";
}

namespace {
// Standard handles replaced by pipes for one test; put back at its end.
struct PipedStd {
  HANDLE savedIn = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE savedOut = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE savedErr = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  PipedStd() {
    CreatePipe(&inRead, &inWrite, nullptr, 0);
    CreatePipe(&outRead, &outWrite, nullptr, 1 << 16);
    SetStdHandle(STD_INPUT_HANDLE, inRead);
    SetStdHandle(STD_OUTPUT_HANDLE, outWrite);
    SetStdHandle(STD_ERROR_HANDLE, outWrite);
  }
  ~PipedStd() {
    SetStdHandle(STD_INPUT_HANDLE, savedIn);
    SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
    SetStdHandle(STD_ERROR_HANDLE, savedErr);
    for (HANDLE h : {inRead, inWrite, outRead, outWrite})
      if (h != nullptr) CloseHandle(h);
  }
  void Type(std::string_view bytes) {
    DWORD n = 0;
    WriteFile(inWrite, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  }
  void EndInput() {
    CloseHandle(inWrite);
    inWrite = nullptr;
  }
  std::string Output() {
    std::string text;
    DWORD available = 0;
    while (PeekNamedPipe(outRead, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char buf[256];
      DWORD n = 0;
      if (!ReadFile(outRead, buf, sizeof buf, &n, nullptr) || n == 0) break;
      text.append(buf, n);
    }
    return text;
  }
};
}  // namespace

TEST(WindowsConsole, WithoutAConsoleThePlainPhaseReadsAndWritesBytes) {
  ResetProcessState();
  PipedStd pipes;
  int rows = 0, cols = 0;
  EXPECT_FALSE(terminal::MeasureSize(rows, cols));
  std::string failure;
  EXPECT_FALSE(terminal::Enter(failure));
  EXPECT_EQ(failure, "");  // no console: nothing more to say than that

  // Output goes out as the bytes given: UTF-8, a line feed without a carriage return.
  terminal::WritePlain("Grüße\n");
  EXPECT_EQ(pipes.Output(), "Grüße\n");
  // So do the lines outside the screen, on either stream.
  ConsoleWriteLine(ConsoleStream::Error, "FEHLER: Prüfung ╔═╗"_cp);
  ConsoleWriteLine(ConsoleStream::Output, "Größe"_cp);
  EXPECT_EQ(pipes.Output(), "FEHLER: Prüfung ╔═╗\nGröße\n");

  // Nothing typed yet: no key, and no waiting beyond the time given.
  EXPECT_EQ(terminal::ReadKey(0), "");
  EXPECT_EQ(terminal::ReadKey(30), "");
  // Bytes one by one; a line ends in CR LF or LF alike, as one Enter.
  pipes.Type("j\r\nn\nx\r");
  std::vector<std::string> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(terminal::ReadKey(1000));
  EXPECT_EQ(keys, (std::vector<std::string>{"j", "\r", "n", "\r", "x", "\r"}));
  // A closed input counts as Esc, so that no wait hangs.
  pipes.EndInput();
  EXPECT_EQ(terminal::ReadKey(1000), "\x1b");
  EXPECT_EQ(terminal::ReadKey(0), "\x1b");
}

#endif  // _WIN32
