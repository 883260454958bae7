// The windows in which the program shows the progress of work done below it:
// the area cache's build ("Sortiere N Areas ..."), installed at start-up
// (InstallHooks) as the area base's progress drawing.
#pragma once

#include "storage/areabase.h"

// An INFO box with the count of the areas and, on the line below its text, a
// bar as long as the text that grows in half-character cells.
void OpenAreaSortProgress(AreaBuildProgress& progress);
void ShowAreaSortProgress(const AreaBuildProgress& progress);
void CloseAreaSortProgress(AreaBuildProgress& progress);
