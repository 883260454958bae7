// The files of one directory, for the bookkeeping files that Velko itself
// names (their names are plain ASCII, so the host's spelling is the DOS one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names of the regular files in the directory of the DOS path, sorted; an
// empty list when the directory does not exist. 0, or the error code.
int ListFiles(std::string_view dosDir, std::vector<std::string>& names);
