#pragma once

#include "archive/data_folder.h"
#include "common/byte_text.h"

namespace kelvor {

// The last line of --help: where the archive folder is on this computer,
// "Archive folder: /home/ana/.local/share/kelvor\n" (--archive-dir, a line
// above it in --help, says how to choose another),
// or what to do when the per-user data folder is unknown ($HOME unset).
ByteText archiveFolderLine(const EnvironmentLookup& environment);

}  // namespace kelvor
