#include "cli/archive_folder_line.h"

#include <optional>

namespace kelvor {

ByteText archiveFolderLine(const EnvironmentLookup& environment) {
  ByteText problem;
  const std::optional<ByteText> folder =
      defaultDataFolder(thisSystemsUserFolderRule(), environment, problem);
  // The reason is for messages; --help stays within its 80 columns.
  if (!folder) return "Archive folder: unknown here; give --archive-dir DIR\n";
  return "Archive folder: " + *folder + "\n";
}

}  // namespace kelvor
