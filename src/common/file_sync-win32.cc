#include <io.h>
#include <windows.h>

#include "common/windows_error_text.h"
#include "common/file_sync.h"

namespace kelvor {

bool syncFileToDisk(std::FILE* file, ByteText& osReason) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) {
    osReason = "the file has no system handle";
    return false;
  }
  // Only disk files keep lines; FlushFileBuffers on a pipe would wait for
  // its reader.
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  if (FlushFileBuffers(handle)) return true;
  osReason = windowsErrorText(GetLastError());
  return false;
}

bool syncFolderEntries(const ByteText& /*folder*/, ByteText& /*osReason*/) { return true; }

}  // namespace kelvor
