// The companion's area table AREABASE.DBF: its expected layout and the
// description that the start-up check fills.
#pragma once

#include "storage/dbase.h"

// The layout of AREABASE.DBF with its four failure messages.
DbfLayout AreabaseLayout();
// Filled by the start-up check; valid for the whole run.
extern DbfLayout AreabaseTable;

void ResetAreabase();

// Number of the area the reader is positioned on (1 netmail, 2 clip-mail).
extern int32_t CurrentArea;
// Whether the area cache AREABASE.VLK fits the companion's area table.
extern bool AreaCacheValid;
