#pragma once

#include <system_error>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// One entry of a folder.
struct FolderEntry {
  ByteText name;  // the name alone, as kelvor's paths are spelt (common/native_path.h)
  bool isRegularFile = false;
};

// The entries of `folder`, "." and ".." left out, in no particular order. On
// Windows through FindFirstFileW, which unlike MinGW's directory iterator
// lists folders past MAX_PATH too; an entry whose name has no UTF-8 form is
// passed over. When the folder cannot be listed, at the start or part-way,
// `error` is set (std::errc::no_such_file_or_directory: it is not there)
// and the entries read until then are returned.
std::vector<FolderEntry> listFolder(const ByteText& folder, std::error_code& error);

}  // namespace kelvor
