#pragma once

#include "common/byte_text.h"

namespace kelvor {

// Replaces the file at `path` by one holding `bytes`, so that whatever ends
// the process or the system, `path` holds either the old content or the whole
// new one: the bytes go to a temporary file in the same folder, which is
// flushed to the storage device and then renamed over `path`. Creates the
// missing folders. False, with the system's reason, on failure; the old file
// then stays as it was.
bool replaceFileDurably(const ByteText& path, const ByteText& bytes, ByteText& osReason);

// Creates `folder` and its missing parents, as replaceFileDurably does (on
// POSIX systems readable by the user only). False, with the system's reason,
// when the folder is not there afterwards.
bool createFolders(const ByteText& folder, ByteText& osReason);

}  // namespace kelvor
