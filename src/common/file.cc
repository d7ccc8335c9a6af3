/*
 * Wraps a C stream in a move-only owner and adds seeking, measuring and whole-file reading with
 * 64-bit offsets. Opening, closing, moving and destroying all meet in one rule: stream_ is null
 * when nothing is held, and release() is the one place that ends a stream. Failures are reported
 * through osReason, taken from the system's error state right after the call that failed.
 */
#include "common/file.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "common/native_path.h"
#include "common/os_error_text.h"

namespace kelvor {

File File::open(const ByteText& path, const char* mode, ByteText& osReason) {
  const std::optional<NativePath> native = NativePath::of(path, osReason);
  if (!native) {
    errno = EINVAL;
    return File();
  }
#ifdef _WIN32
  const std::wstring wideMode(mode, mode + std::strlen(mode));  // ASCII
  std::FILE* opened = _wfopen(native->c_str(), wideMode.c_str());
#else
  std::FILE* opened = std::fopen(native->c_str(), mode);
#endif
  if (opened == nullptr) {
    // Callers may still tell a missing file from others by errno.
    const int error = errno;
    osReason = osErrorText();
    errno = error;
    return File();
  }
  return File(opened, false);
}

bool seekStreamTo(std::FILE* stream, std::uint64_t offset) {
#ifdef _WIN32
  using Offset = __int64;
#else
  using Offset = off_t;
#endif
  // Compared as unsigned before the cast, which could otherwise turn a huge offset negative.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<Offset>::max())) return false;
#ifdef _WIN32
  return _fseeki64(stream, static_cast<Offset>(offset), SEEK_SET) == 0;
#else
  return fseeko(stream, static_cast<Offset>(offset), SEEK_SET) == 0;
#endif
}

std::optional<std::uint64_t> streamLength(std::FILE* stream) {
#ifdef _WIN32
  const __int64 length = _fseeki64(stream, 0, SEEK_END) == 0 ? _ftelli64(stream) : -1;
#else
  const off_t length = fseeko(stream, 0, SEEK_END) == 0 ? ftello(stream) : -1;
#endif
  if (length < 0) return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

File File::standardOutput() { return File(stdout, true); }

File File::adopt(std::FILE* opened) { return File(opened, false); }

// The source is left null, so its destructor has nothing to close.
File::File(File&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)), borrowed_(other.borrowed_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Ends the stream held so far, dropping the result; a caller who needs it calls close() before
    // assigning.
    release();
    stream_ = std::exchange(other.stream_, nullptr);
    borrowed_ = other.borrowed_;
  }
  return *this;
}

File::~File() { release(); }

bool File::write(const ByteText& bytes, ByteText& osReason) {
  // fwrite may only fill the stream's buffer, so a full disk can first show in the fflush.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size() &&
      std::fflush(stream_) == 0) {
    return true;
  }
  osReason = osErrorText();
  return false;
}

bool File::close(ByteText& osReason) {
  if (release()) return true;
  osReason = osErrorText();
  return false;
}

bool File::release() {
  // Emptied before closing, so that the destructor after a close(), even a failed one, does not
  // close the stream a second time.
  std::FILE* const held = std::exchange(stream_, nullptr);
  if (held == nullptr) return true;
  return (borrowed_ ? std::fflush(held) : std::fclose(held)) == 0;
}

std::optional<ByteText> readWholeFile(const ByteText& path, ByteText& osReason) {
  File file = File::open(path, "rb", osReason);
  if (!file) return std::nullopt;
  ByteText bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.stream())) > 0) bytes.append(buffer, got);
  // fread gives 0 both at the end and on an error; only ferror tells a whole file from one cut
  // short.
  if (std::ferror(file.stream()) != 0) {
    osReason = osErrorText();
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kelvor
