// The area settings editor: the list of all message areas and the form with
// the settings of one area. The areas belong to the companion's AREABASE.DBF,
// which Velko never writes: the form changes only the current area as
// LoadArea holds it in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/areabase.h"

struct AreaEditRecord {
  bool listOpen = false;   // EditAreas runs; a second call returns at once
  bool formOpen = false;   // EditAreaSettings runs; a second call returns at once
  CurrentAreaData work{};  // the form's working copy of the current area
};
extern AreaEditRecord AreaEdit;

void ResetAreaEdit();

// The list of all areas (menu choice 22): Enter opens the form of the
// highlighted area, which becomes the current area; Ins and Del are not
// supported yet; Esc leaves.
void EditAreas();
// The keys of the list over an already built list (numbers[i] is the area of
// list[i]); top and current are the first visible and highlighted entries.
// Enter and Del on an empty list only sound the bell.
void RunAreaList(const std::vector<std::string>& list, const std::vector<int32_t>& numbers,
                 int& top, int& current);
// The form with the settings of CurrentArea; for the clip-mail area (2) only
// a warning that it must not be changed.
void EditAreaSettings();
