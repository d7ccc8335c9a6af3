#pragma once

#include "common/byte_text.h"

namespace kelvor {

// Creates `folder` and its missing parents (on POSIX systems readable by the
// user only: the archive is nobody else's business). False, with the
// system's reason, when the folder is not there afterwards.
bool createFolders(const ByteText& folder, ByteText& osReason);

}  // namespace kelvor
