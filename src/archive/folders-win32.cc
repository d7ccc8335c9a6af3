/*
 * Creates a folder by recursion: makeFolders climbs to the first parent that exists and makes the
 * rest on the way back. The reason for a failure travels as the thread's last error, which
 * createFolders turns into text.
 */
#include <windows.h>

#include <optional>

#include "common/native_path.h"
#include "common/windows_error_text.h"
#include "archive/folders.h"

namespace kelvor {
namespace {

// Creates `folder` and its missing parents.
bool makeFolders(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    // The attributes were read without an error, so the reason has to be set by hand.
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  const std::size_t separator = folder.find_last_of(L"\\/");
  // A drive ("C:", "\\?\C:") or the root ends the climb.
  if (separator != std::wstring::npos && separator > 0 && folder[separator - 1] != L':' &&
      !makeFolders(folder.substr(0, separator))) {
    return false;
  }
  // Another process may have made the folder since the look above.
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

bool createFolders(const ByteText& folder, ByteText& osReason) {
  const std::optional<NativePath> native = NativePath::of(folder, osReason);
  if (!native) return false;
  if (makeFolders(native->text())) return true;
  osReason = windowsErrorText(GetLastError());
  return false;
}

}  // namespace kelvor
