#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "common/byte_text.h"

namespace kelvor {

// The one owner of an open C stream: the files a run reads and writes, and
// standard output where a file name of "-" stands for it. Move-only; the
// stream is closed when its owner goes, unchecked. A run that must know
// whether its bytes arrived calls `close`.
class File {
 public:
  File() = default;  // holds nothing
  // Opens `path` (common/native_path.h) with an fopen mode ("wb", "rb",
  // "ab"). On failure holds nothing and sets `osReason`; errno is left as the
  // system set it, or EINVAL when `path` cannot name a file.
  static File open(const ByteText& path, const char* mode, ByteText& osReason);
  // Standard output, borrowed: closing flushes it and leaves it open.
  static File standardOutput();
  // Takes over a stream opened by other means (a descriptor made a stream,
  // archive/locked_file.h); null holds nothing.
  static File adopt(std::FILE* opened);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  explicit operator bool() const { return stream_ != nullptr; }
  // The stream, still owned here; null when nothing is held.
  std::FILE* stream() const { return stream_; }

  // Writes every byte and hands them to the system at once. False, with
  // `osReason`, when that failed; some of the bytes may be written.
  bool write(const ByteText& bytes, ByteText& osReason);

  // Closes the stream (standard output: flushes it); afterwards nothing is
  // held. False, with `osReason`, when that failed: bytes written before may
  // be lost.
  bool close(ByteText& osReason);

 private:
  File(std::FILE* opened, bool borrowed) : stream_(opened), borrowed_(borrowed) {}
  // Closes or, when borrowed, flushes; true on success. Nothing is held after.
  bool release();

  std::FILE* stream_ = nullptr;
  bool borrowed_ = false;
};

// The whole content of the file at `path`, byte for byte; nothing, with
// `osReason`, when it cannot be opened or read.
std::optional<ByteText> readWholeFile(const ByteText& path, ByteText& osReason);

// Moves `stream` to byte `offset` from its start, past 2 GiB too (a `long`,
// which std::fseek takes, has 32 bits on Windows); false when it cannot.
bool seekStreamTo(std::FILE* stream, std::uint64_t offset);

// The length of what `stream` holds, leaving it at its end; nothing when it
// cannot be told.
std::optional<std::uint64_t> streamLength(std::FILE* stream);

}  // namespace kelvor
