#pragma once

#include <cstdio>
#include <memory>
#include <utility>

#include "common/byte_text.h"
#include "common/file.h"

namespace kelvor {

// A file open for reading and for appending at its end, under an exclusive
// lock held until it is closed: while one process holds it, no other can
// take it, and the one writer of the file is known. The lock keeps no one
// from reading the file. On POSIX systems it is a flock() lock, which belongs
// to the open file: unlike an fcntl() lock it is not dropped when some other
// descriptor of the same file is closed. On Windows it is a LockFileEx lock
// on one byte far beyond any data, so that no read of the data is refused.
class LockedFile {
 public:
  enum class Opening {
    CreateNew,     // creates the file; fails with Exists when there is one
    OpenExisting,  // opens the file there is; fails when there is none
  };
  enum class Outcome {
    Opened,
    Exists,  // CreateNew: there is a file of that name
    Locked,  // another process holds the lock
    Failed,  // the file could not be created or opened
  };

  // Opens `path` and takes the lock without waiting for it. Null on failure,
  // with the outcome and the system's reason in `osReason`; a file created
  // then stays.
  static std::unique_ptr<LockedFile> open(const ByteText& path, Opening opening, Outcome& outcome,
                                          ByteText& osReason);

  // Closes the file if still open, which releases the lock.
  ~LockedFile() {
    ByteText ignored;
    if (file_) close(ignored);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // The file as an unbuffered stream: each write goes to the system at once,
  // and always to the end of the file. Reading after writing, and writing
  // after reading, needs an fseek between, as for any stream open for both.
  std::FILE* stream() const { return file_.stream(); }

  // Releases the lock and closes the file. False, with the system's reason,
  // when closing failed (lines written may then be lost).
  bool close(ByteText& osReason);

 private:
  explicit LockedFile(File file) : file_(std::move(file)) {}

  File file_;  // holds nothing once closed
};

}  // namespace kelvor
