#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "common/native_path.h"
#include "common/os_error_text.h"
#include "common/windows_error_text.h"
#include "archive/locked_file.h"

namespace kelvor {
namespace {

// The locked byte: at 2^62, where no file's data reaches.
OVERLAPPED lockedByte() {
  OVERLAPPED place{};
  place.Offset = 0;
  place.OffsetHigh = 0x40000000u;
  return place;
}

void unlock(HANDLE file) {
  OVERLAPPED place = lockedByte();
  UnlockFileEx(file, 0, 1, 0, &place);
}

}  // namespace

std::unique_ptr<LockedFile> LockedFile::open(const ByteText& path, Opening opening,
                                             Outcome& outcome, ByteText& osReason) {
  const std::optional<NativePath> native = NativePath::of(path, osReason);
  if (!native) {
    outcome = Outcome::Failed;
    return nullptr;
  }
  // Others may read, and may open the file to find the lock taken.
  HANDLE file = CreateFileW(
      native->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      opening == Opening::CreateNew ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    outcome = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Outcome::Exists
                                                                          : Outcome::Failed;
    osReason = windowsErrorText(error);
    return nullptr;
  }
  OVERLAPPED place = lockedByte();
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
    const DWORD error = GetLastError();
    outcome = error == ERROR_LOCK_VIOLATION ? Outcome::Locked : Outcome::Failed;
    osReason = windowsErrorText(error);
    CloseHandle(file);
    return nullptr;
  }
  // The C runtime's descriptor owns the handle from here on; in append mode
  // each write goes to the end of the file.
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_APPEND);
  if (fd < 0) {
    outcome = Outcome::Failed;
    osReason = osErrorText();
    unlock(file);
    CloseHandle(file);
    return nullptr;
  }
  _setmode(fd, _O_BINARY);
  std::FILE* opened = _fdopen(fd, "a+b");
  if (opened == nullptr) {
    outcome = Outcome::Failed;
    osReason = osErrorText();
    unlock(file);
    _close(fd);
    return nullptr;
  }
  std::setvbuf(opened, nullptr, _IONBF, 0);
  outcome = Outcome::Opened;
  return std::unique_ptr<LockedFile>(new LockedFile(File::adopt(opened)));
}

bool LockedFile::close(ByteText& osReason) {
  // Released before closing: a lock left to the closing is released only
  // when the system gets to it.
  unlock(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_.stream()))));
  return file_.close(osReason);
}

}  // namespace kelvor
