/*
 * Draws the box and growing bar shown while the area cache is built, with open, show and close
 * sharing one AreaBuildProgress: opening fills in window, position and width, and closing clears
 * the window number.
 */
#include "frame/progress.h"

#include <string>

#include "fido/digits.h"
#include "platform/text.h"
#include "ui/windows.h"

void OpenAreaSortProgress(AreaBuildProgress& progress) {
  std::string number = NumberText(progress.count);
  number.pop_back();  // without its trailing blank
  std::string text = "Sortiere" + number + " Areas ...|";
  progress.window = MessageBox("INFO", text, progress.row, progress.col);
  if (progress.window == 0) return;  // no bar without its window
  progress.row += 1;                 // the line below the text line
  // Counted in half characters: 12 areas give a text of 22 characters, hence 43.
  progress.width = 2 * static_cast<long long>(text.size()) - 1;
}

void ShowAreaSortProgress(const AreaBuildProgress& progress) {
  PrintAt(progress.row, progress.col, BarText(progress.shown), 78);
}

void CloseAreaSortProgress(AreaBuildProgress& progress) {
  SaveScreen(progress.window, 0, 0, 0, 0);
  progress.window = 0;
}
