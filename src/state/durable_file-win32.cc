/*
 * Replaces files by way of a flushed temporary sibling that is moved over the target, after
 * creating the folders that are missing. Failures travel in the thread's last error, which has to
 * survive any clean-up until it is turned into text.
 */
#include <windows.h>

#include "common/windows_error_text.h"
#include "state/durable_file.h"

namespace kelvor {
namespace {

std::size_t lastSeparator(const ByteText& path) { return path.find_last_of("\\/"); }

// Creates `folder` and its missing parents.
bool makeFolders(const ByteText& folder) {
  // For "C:\a\b" the climb stops at "C:\a", whose separator follows the colon; "C:\a" is then
  // created first and "C:\a\b" after it.
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  const std::size_t separator = lastSeparator(folder);
  // A drive ("C:") or the root ends the climb.
  if (separator != ByteText::npos && separator > 0 && folder[separator - 1] != ':' &&
      !makeFolders(folder.substr(0, separator))) {
    return false;
  }
  return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

bool createFolders(const ByteText& folder, ByteText& osReason) {
  if (makeFolders(folder)) return true;
  osReason = windowsErrorText(GetLastError());
  return false;
}

bool replaceFileDurably(const ByteText& path, const ByteText& bytes, ByteText& osReason) {
  const std::size_t separator = lastSeparator(path);
  const ByteText temporary = path + ".tmp";
  // A path without a separator lies in the current folder, so there is nothing to create.
  bool done = separator == ByteText::npos || makeFolders(path.substr(0, separator));
  if (done) {
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    done = file != INVALID_HANDLE_VALUE;
    if (done) {
      DWORD written = 0;
      // The flush runs only once all bytes are written.
      done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size() && FlushFileBuffers(file);
      // CloseHandle may change the last error, so it is saved and put back. The handle must be
      // closed before the move, as it was opened without sharing.
      const DWORD error = GetLastError();
      CloseHandle(file);
      SetLastError(error);
    }
    // The write-through flag makes the call return only after the move has reached the disk.
    done = done && MoveFileExA(temporary.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!done) {
    osReason = windowsErrorText(GetLastError());
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace kelvor
