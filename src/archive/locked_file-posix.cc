/*
 * Opens a file under a flock() lock and wraps it in an unbuffered append stream. The steps go from
 * descriptor to lock to stream, and a failure after the first step closes the descriptor, which
 * also gives up the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/native_path.h"
#include "archive/locked_file.h"
#include "common/os_error_text.h"

namespace kelvor {

std::unique_ptr<LockedFile> LockedFile::open(const ByteText& path, Opening opening,
                                             Outcome& outcome, ByteText& osReason) {
  const std::optional<NativePath> native = NativePath::of(path, osReason);
  if (!native) {
    outcome = Outcome::Failed;
    return nullptr;
  }
  const int creation = opening == Opening::CreateNew ? O_CREAT | O_EXCL : 0;
  // Without O_CLOEXEC a program started later would inherit the descriptor and keep the lock alive
  // after close.
  const int fd = ::open(native->c_str(), O_RDWR | O_APPEND | O_CLOEXEC | creation, 0666);
  if (fd < 0) {
    outcome = errno == EEXIST ? Outcome::Exists : Outcome::Failed;
    osReason = osErrorText();
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    outcome = errno == EWOULDBLOCK ? Outcome::Locked : Outcome::Failed;
    // Read before ::close, which may change errno.
    osReason = osErrorText();
    ::close(fd);
    return nullptr;
  }
  std::FILE* opened = fdopen(fd, "a+");
  if (opened == nullptr) {
    outcome = Outcome::Failed;
    osReason = osErrorText();
    ::close(fd);
    return nullptr;
  }
  // setvbuf has to come before any other use of the stream.
  std::setvbuf(opened, nullptr, _IONBF, 0);
  outcome = Outcome::Opened;
  return std::unique_ptr<LockedFile>(new LockedFile(File::adopt(opened)));
}

bool LockedFile::close(ByteText& osReason) {
  // Closing the only descriptor of the open file releases its flock() lock.
  return file_.close(osReason);
}

}  // namespace kelvor
