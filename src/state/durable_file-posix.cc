/*
 * Replaces files by writing a temporary sibling, syncing it and renaming it over the target, after
 * creating the folders that are missing. The helpers report failure through errno, so each step
 * must leave it intact until the public functions turn it into text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error_text.h"
#include "state/durable_file.h"

namespace kelvor {
namespace {

// "a/b" gives "a", "/x" gives "/" and "x" gives ".". Since "/" and "." are their own parents, the
// climb in makeFolders ends there.
ByteText parentFolder(const ByteText& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == ByteText::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates `folder` and its missing parents, readable by the user only.
bool makeFolders(const ByteText& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const ByteText parent = parentFolder(folder);
  if (parent != folder && !makeFolders(parent)) return false;
  // EEXIST counts as success because another process may have created the folder since the stat
  // above.
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const ByteText& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    const ssize_t result = write(fd, bytes.data() + written, bytes.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return false;
    written += static_cast<std::size_t>(result);
  }
  return true;
}

}  // namespace

bool createFolders(const ByteText& folder, ByteText& osReason) {
  if (makeFolders(folder)) return true;
  osReason = std::strerror(errno);
  return false;
}

bool replaceFileDurably(const ByteText& path, const ByteText& bytes, ByteText& osReason) {
  const ByteText folder = parentFolder(path);
  const ByteText temporary = path + ".tmp";
  bool done = makeFolders(folder);
  if (done) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    done = fd >= 0;
    if (done) {
      // The sync must precede the rename, or a crash could leave the new name on incomplete
      // content.
      const bool written = writeAll(fd, bytes) && fsync(fd) == 0;
      const int writeErrno = errno;
      const bool closed = close(fd) == 0;
      if (!written) errno = writeErrno;  // the first failure is the reason
      done = written && closed;
    }
    done = done && rename(temporary.c_str(), path.c_str()) == 0;
  }
  if (!done) {
    // Read before unlink, which may change errno.
    osReason = osErrorText();
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself becomes durable with the folder's entry.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}

}  // namespace kelvor
