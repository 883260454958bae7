// FidoNet address texts and typed 4D addresses read back.
#include "fido/address.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/program.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

// The point is written even when it is 0; DropZeroPoint exists for the short form. The last two
// cases use the ends of the 16-bit range, which give the longest texts.
TEST(FormatAddress, DecimalNumbersWithThePointAlwaysWritten) {
  struct Case {
    int id;
    int zone, net, node, point;
    std::string want;
  };
  const Case cases[] = {
      {1, 2, 240, 5853, 0, "2:240/5853.0"},
      {2, 2, 240, 5853, 7, "2:240/5853.7"},
      {3, 0, 0, 0, 0, "0:0/0.0"},
      {4, -1, -2, -3, -4, "-1:-2/-3.-4"},
      {5, 32767, 32767, 32767, 32767, "32767:32767/32767.32767"},
      {6, -32768, -32768, -32768, -32768, "-32768:-32768/-32768.-32768"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAddress(c.zone, c.net, c.node, c.point), c.want) << "case " << c.id;
  }
}

// Only the exact ending ".0" counts: ".10" ends in 0 and ".00" in two zeros, and both stay. Texts
// shorter than two characters must pass through without being read before their start.
TEST(DropZeroPoint, RemovesOnlyAFinalDotZero) {
  const std::pair<std::string, std::string> cases[] = {{"2:240/5853.0", "2:240/5853"},
                                                       {"2:240/5853.7", "2:240/5853.7"},
                                                       {"2:240/5853.10", "2:240/5853.10"},
                                                       {"2:240/5853.00", "2:240/5853.00"},
                                                       {"", ""},
                                                       {"0", "0"},
                                                       {".0", ""},
                                                       {"2:240/5853", "2:240/5853"}};
  for (const auto& [text, want] : cases) EXPECT_EQ(DropZeroPoint(text), want) << text;
}

TEST(ParseAddressStrict, StatusNumbersAndWarning) {
  struct Case {
    int id;
    // Goes in as the typed address and comes back as the status: empty for success, "ADR" for a
    // rejected address. The warning is the return value and can accompany a success.
    std::string text;
    std::string status;
    int zone, net, node, point;  // 11, 22, 33, 44 where nothing was read
    std::string warning;         // the "from -> to" line for the warning, "" for none
  };
  // Rejection has two stages. Without a ":" and a "/" after it, the numbers are not touched; a
  // zone below 1 or a negative part is rejected after the numbers were stored. The zone keeps
  // three characters, net and node five, and a net still above 32766 loses another digit: 999999
  // becomes 99999, then 9999. The warning compares the typed text with the address as read, so a
  // leading zero or blank is enough to cause it.
  const Case cases[] = {
      {1, "2:240/5853", "", 2, 240, 5853, 0, ""},
      {2, "2:240/5853.7", "", 2, 240, 5853, 7, ""},
      {3, "2:0240/5853.7", "", 2, 240, 5853, 7, "2:0240/5853 -> 2:240/5853.7"},
      {4, "1000:1/1", "", 100, 1, 1, 0, "1000:1/1 -> 100:1/1.0"},
      {5, "240/5853", "ADR", 11, 22, 33, 44, ""},
      {6, "", "ADR", 11, 22, 33, 44, ""},
      {7, "2:240", "ADR", 11, 22, 33, 44, ""},
      {8, "2/240:5", "ADR", 11, 22, 33, 44, ""},  // the "/" must follow the ":"
      {9, "2:123456/1", "", 2, 12345, 1, 0, "2:123456/1 -> 2:12345/1.0"},
      {10, "2:32766/1", "", 2, 32766, 1, 0, ""},
      {11, "2:32767/1", "", 2, 3276, 1, 0, "2:32767/1 -> 2:3276/1.0"},
      {12, "2:327669/1", "", 2, 32766, 1, 0, "2:327669/1 -> 2:32766/1.0"},
      {13, "2:327670/1", "", 2, 3276, 1, 0, "2:327670/1 -> 2:3276/1.0"},
      {14, "2:999999/1", "", 2, 9999, 1, 0, "2:999999/1 -> 2:9999/1.0"},
      {15, "2:1/1234567", "", 2, 1, 12345, 0, "2:1/1234567 -> 2:1/12345.0"},  // six digits read
      {16, "0:240/5", "ADR", 0, 240, 5, 0, ""},
      {17, "-1:240/5", "ADR", -1, 240, 5, 0, ""},
      {18, "2:-5/1", "ADR", 2, -5, 1, 0, ""},
      {19, "2:240/-1", "ADR", 2, 240, -1, 0, ""},
      {20, "2:240/5.-3", "ADR", 2, 240, 5, -3, ""},
      {21, "2:240/5.32767", "", 2, 240, 5, 32767, ""},
      {22, "2:240/5.40000", "ADR", 2, 240, 5, 32767, ""},  // beyond 16 bits: not stored
      {23, "2:240/5.999999", "ADR", 2, 240, 5, 32767, ""},
      {24, "2:-99999/1", "ADR", 2, -32768, 1, 0, ""},
      {25, "2:240/5853.0", "", 2, 240, 5853, 0, ""},
      {26, "2:240/5853.00", "", 2, 240, 5853, 0, "2:240/5853 -> 2:240/5853.0"},
      {27, "a:b/c", "ADR", 0, 0, 0, 0, ""},
      {28, "2:240/5.7.1", "", 2, 240, 5, 7, "2:240/5 -> 2:240/5.7"},
      {29, " 2:240/5", "", 2, 240, 5, 0, " 2:240/5 -> 2:240/5.0"},
      {30, "2:/", "", 2, 0, 0, 0, "2:/ -> 2:0/0.0"},  // empty parts read as 0
      {31, "32767:32766/32766.32767", "", 327, 32766, 32766, 32767,
       "32767:32766/32766 -> 327:32766/32766.32767"},
      {32, "2:240/5853.", "", 2, 240, 5853, 0, "2:240/5853 -> 2:240/5853.0"},
  };
  for (const Case& c : cases) {
    // Clears the snapshots and the key queue, since the x of the previous case is still waiting
    // there.
    ResetProcessState();
    ConsoleEnterFullScreen();
    KeyPush("x");  // a window waiting for its key would take it
    // The reader overwrites its text with the status, so it works on a copy of the case.
    std::string text = c.text;
    // Four different start values show both that a rejected text left the numbers alone and that
    // no two of them were exchanged.
    int16_t zone = 11, net = 22, node = 33, point = 44;
    const std::string warning = ParseAddressStrict(text, zone, net, node, point);
    EXPECT_EQ(text, c.status) << "case " << c.id;
    EXPECT_EQ(warning, c.warning) << "case " << c.id;
    EXPECT_EQ(zone, c.zone) << "case " << c.id;
    EXPECT_EQ(net, c.net) << "case " << c.id;
    EXPECT_EQ(node, c.node) << "case " << c.id;
    EXPECT_EQ(point, c.point) << "case " << c.id;
    // The caller asks the user; the reader itself opens no window.
    EXPECT_TRUE(Console.snapshots.empty()) << "case " << c.id;
    EXPECT_FALSE(Keyboard.queue.empty()) << "case " << c.id;
  }
}

}  // namespace
