// The row of push buttons that ends every form and every yes/no question.
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "ui/input.h"
#include "ui/windows.h"

int ChooseButton(const std::vector<std::string>& buttons, int row, int col, int selectedAttr,
                 int normalAttr, int defaultButton, int escValue, int* pageFlag) {
  const int count = static_cast<int>(buttons.size());
  int width = count > 1 ? 2 * (count - 1) : 0;
  for (const std::string& button : buttons) width += static_cast<int>(button.size());
  CheckRegion("ChooseButton", row, col, row, col + width - 1);
  int chosen = defaultButton;
  for (;;) {
    Locate(row, col);
    for (int i = 1; i <= count; ++i) {
      SetColor(i == chosen ? selectedAttr : normalAttr);
      ConsoleDraw(buttons[static_cast<size_t>(i - 1)]);
      Locate(Console.cursorRow, Console.cursorCol + 2);  // the two cells keep what they showed
    }

    std::string key = GetKey();
    std::string capital = UpperAscii(key);
    for (int i = 1; i <= count; ++i) {
      std::string_view label = TrimLeft(buttons[static_cast<size_t>(i - 1)]);
      if (!label.empty() && capital.size() == 1 && capital[0] == label[0]) return i;
    }

    if (key == keys::kEsc) return escValue;
    if (key == keys::kEnter || key == keys::kPgUp || key == keys::kPgDn) return chosen;
    if (count == 0) continue;
    if (key == keys::kHome) {
      chosen = 1;
    } else if (key == keys::kEnd) {
      chosen = count;
    } else if (key == keys::kRight || key == keys::kDown) {
      chosen = chosen >= count || chosen < 1 ? 1 : chosen + 1;
    } else if (key == keys::kUp || key == keys::kLeft) {
      chosen = chosen <= 1 || chosen > count ? count : chosen - 1;
    } else if ((key == keys::kCtrlPgDn || key == keys::kCtrlPgUp) && pageFlag != nullptr) {
      *pageFlag = key == keys::kCtrlPgDn ? 33 : 99;
      return -chosen;
    }
  }
}
