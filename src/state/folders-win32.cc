/*
 * Creates a folder with its missing parents, working down from the topmost missing one, and
 * reports a failure as the text of the last Windows error.
 */
#include <windows.h>

#include "common/windows_error_text.h"
#include "state/folders.h"

namespace kelvor {
namespace {

std::size_t lastSeparator(const ByteText& path) { return path.find_last_of("\\/"); }

// Creates `folder` and its missing parents.
bool makeFolders(const ByteText& folder) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    // Sets the error by hand, since the attribute query succeeded and left no reason for
    // createFolders to report.
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  const std::size_t separator = lastSeparator(folder);
  // A drive ("C:") or the root ends the climb.
  if (separator != ByteText::npos && separator > 0 && folder[separator - 1] != ':' &&
      !makeFolders(folder.substr(0, separator))) {
    return false;
  }
  // A folder that another process created since the query above counts as success.
  return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

bool createFolders(const ByteText& folder, ByteText& osReason) {
  if (makeFolders(folder)) return true;
  osReason = windowsErrorText(GetLastError());
  return false;
}

}  // namespace kelvor
