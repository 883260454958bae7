// Listing a directory through the standard library, the same on every host.
#include "platform/listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/files_host.h"

int ListFiles(std::string_view dosDir, std::vector<std::string>& names) {
  names.clear();
  Resolved r;
  if (int code = Resolve(dosDir, r)) return code;
  if (r.parentMissing || !r.exists) return 0;
  if (!r.isDirectory) return kErrPathNotFound;
  std::error_code error;
  std::filesystem::directory_iterator it(
      std::filesystem::path(std::u8string(r.host.begin(), r.host.end())), error);
  if (error) return kErrPathFileAccess;
  for (const std::filesystem::directory_entry& entry : it) {
    std::error_code kind;
    // A symbolic link is no file of Velko's.
    if (!entry.is_regular_file(kind) || entry.is_symlink(kind)) continue;
    std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return 0;
}
