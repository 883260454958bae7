/*
 * Checks the code page conversion, the console's delayed line wrap, the fatal program end and the
 * queue of pushed keys. The tests that use the global console or keys reset the process state
 * first, so that nothing left by an earlier test counts.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include "frame/program.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

TEST(Cp437, LiteralAndRoundTrip) {
  EXPECT_EQ("ä"_cp, std::string_view("\x84"));
  EXPECT_EQ("Ünterstützt ▒█♦♫"_cp, std::string_view("\x9An\x74\x65rst\x81tzt \xB1\xDB\x04\x0E"));
  // Control codes are included, as 0x04 is the diamond above; only byte 0 is left out.
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << b;
  }
}

TEST(Console, PendingWrapAndScroll) {
  ResetProcessState();
  ConsoleEnterFullScreen();
  ASSERT_TRUE(ConsoleLocate(25, 1));
  // Exactly fills columns 1 to 80, so the wrap is still pending.
  ConsolePrint(std::string(80, 'x'));
  EXPECT_TRUE(Console.pendingWrap);
  EXPECT_EQ(Console.cursorRow, 25);
  EXPECT_EQ(ConsoleCharAt(24, 1), ' ');  // filling the last row did not scroll
  ConsolePrint("y");                     // the next character resolves the wrap
  EXPECT_EQ(ConsoleCharAt(24, 1), 'x');
  EXPECT_EQ(ConsoleCharAt(25, 1), 'y');
  EXPECT_FALSE(ConsoleLocate(26, 1));
  EXPECT_FALSE(ConsoleLocate(1, 81));
  EXPECT_FALSE(ConsoleLocate(0, 1));
}

TEST(Console, FatalThrowsProgramEnd) {
  ResetProcessState();
  try {
    Fatal("FEHLER: x");
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message, "FEHLER: x");
    EXPECT_EQ(Console.plainText, "FEHLER: x\n");
  }
}

TEST(Keyboard, EmptyQueueFailsClearly) {
  ResetProcessState();
  KeyPush("0H");
  EXPECT_EQ(KeyWait(), "0H");
  // The one pushed key is used up: a further wait throws instead of hanging the test.
  EXPECT_THROW(KeyWait(), KeysExhausted);
}
