// Message bodies: a memo text loaded as the body of an echomail message
// (once as it arrived, once waiting for export), made into display lines and
// every line printed on the headless console. The first input byte picks
// the display settings, the rest is the memo text.
#include "config/config.h"
#include "frame/program.h"
#include "harness.h"
#include "platform/console.h"
#include "platform/text.h"
#include "reader/msgbase.h"
#include "storage/areabase.h"

namespace {

const KitInstallation& Installation() {
  static const KitInstallation kit = [] {
    KitInstallation k = FuzzInstallation(FuzzFresh());
    WriteInstallation(k);
    return k;
  }();
  return kit;
}

void Show() {
  CurrentArea = 3;
  if (!OpenArea()) return;
  const KitArea& area = Installation().areas[2];
  AreaInfo.origin = FixedText(area.origin, 52);
  AreaInfo.pZone = static_cast<int16_t>(area.pZone);
  AreaInfo.pNet = static_cast<int16_t>(area.pNet);
  AreaInfo.pNode = static_cast<int16_t>(area.pNode);
  AreaInfo.pPoint = static_cast<int16_t>(area.pPoint);
  for (int32_t n : {1, 2}) {
    MessageRecord message;
    ReadMessage(n, message);
    const std::string body = ShownBody(message);
    DisplayLines lines = BuildDisplayLines(body, ScreenCols);
    for (int32_t i = 1; i <= lines.lineCount + 1; ++i) {
      ConsoleLocate(3, 1);
      PrintDisplayLine(body, lines, i);
      DisplayLineText(body, lines, i);
    }
  }
  CloseArea();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const KitInstallation& kit = Installation();
  FuzzFresh();
  Config.MessageBaseDir = ".";
  const uint8_t pick = data[0];
  Config.FoldQuotes = (pick & 1) ? -1 : 0;
  Config.ShowKludges = (pick & 2) ? -1 : 0;
  Config.ShowParagraphEnds = (pick & 4) ? -1 : 0;
  ScreenCols = (pick & 8) ? 132 : 80;
  std::vector<int32_t> blocks;
  std::string body(InputBytes(data + 1, size - 1));
  WriteHostFile(MailbaseHostDir(kit) + AreaTableName(3) + ".DBT",
                DbtImage(body.empty() ? std::vector<std::string>{} : std::vector{body}, blocks));
  Survive(Show);
  ScreenCols = 80;
  return 0;
}
