// Listing the files of a directory, the same on every host.
#include "platform/listing.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "platform/files_host.h"

int ListFiles(std::string_view dosDir, std::vector<std::string>& names) {
  names.clear();
  Resolved r;
  if (int code = Resolve(dosDir, r)) return code;
  if (r.parentMissing || !r.exists) return 0;
  if (!r.isDirectory) return kErrPathNotFound;
  std::vector<HostEntry> entries;
  if (host::ListDirectory(r.host, entries) != 0) return kErrPathFileAccess;
  for (HostEntry& entry : entries)
    // A symbolic link is no file of Velko's.
    if (entry.regular && !entry.link) names.push_back(std::move(entry.name));
  std::sort(names.begin(), names.end());
  return 0;
}
