/*
 * Puts a file's data, or a folder's entries, on the disk through POSIX descriptors. It syncs the
 * descriptor only, so bytes still in the stream's buffer must be flushed beforehand.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_sync.h"
#include "common/os_error_text.h"

namespace kelvor {

bool syncFileToDisk(std::FILE* file, ByteText& osReason) {
  const int descriptor = fileno(file);
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    osReason = osErrorText();
    return false;
  }
  // Pipes, terminals and devices keep nothing, and fsync can fail on them.
  if (!S_ISREG(status.st_mode)) return true;
#if defined(__linux__)
  // The data and the size; not the times, which cost a second disk write.
  const int result = fdatasync(descriptor);
#else
  const int result = fsync(descriptor);
#endif
  if (result != 0) {
    osReason = osErrorText();
    return false;
  }
  return true;
}

bool syncFolderEntries(const ByteText& folder, ByteText& osReason) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    osReason = osErrorText();
    return false;
  }
  const bool synced = fsync(descriptor) == 0;
  // The reason is taken before close, which may change errno.
  if (!synced) osReason = osErrorText();
  close(descriptor);
  return synced;
}

}  // namespace kelvor
