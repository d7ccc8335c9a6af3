/*
 * Walks a folder with the error_code forms of std::filesystem, so file system failures end the
 * loop instead of throwing.
 */
#include <filesystem>

#include "common/folder_listing.h"
#include "common/native_path.h"

namespace kelvor {

std::vector<FolderEntry> listFolder(const ByteText& folder, std::error_code& error) {
  namespace fs = std::filesystem;
  std::vector<FolderEntry> entries;
  const fs::path place = filesystemPath(folder, error);
  if (error) return entries;
  for (fs::directory_iterator entry(place, error), end; !error && entry != end;
       entry.increment(error)) {
    // Kept apart from `error`: an entry whose type cannot be read is listed as not regular.
    std::error_code ignored;
    entries.push_back({entry->path().filename().native(), entry->is_regular_file(ignored)});
  }
  return entries;
}

}  // namespace kelvor
