// The tear line and the origin line that end every exported message; the
// message base appends them to the text of a message waiting for export, so
// that the reader shows what the export will send.
#pragma once

#include <string>

// CR "--- Velko v0.07" CR.
std::string TearLine();
// " * Origin: " + the current area's origin text (or, when that is blank,
// the point's system name) + " (" + the area's own address + ")" + CR; the
// empty text in areas 1 and 2 (netmail carries no origin line).
std::string OriginLine();
