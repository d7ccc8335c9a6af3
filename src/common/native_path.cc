/*
 * Turns byte-text paths into the form the system takes. NativePath::of checks the path and, on
 * Windows, converts and prefixes it; filesystemPath goes through it too, so both refuse the same
 * paths.
 */
#include "common/native_path.h"

#include "common/unicode_text.h"

namespace kelvor {

std::optional<NativePath> NativePath::of(const ByteText& path, ByteText& problem) {
  // The system would end the name at the zero byte: another file.
  if (path.find('\0') != ByteText::npos) {
    problem = "the file name holds a zero byte";
    return std::nullopt;
  }
#ifdef _WIN32
  const std::optional<std::u16string> utf16 = utf16FromUtf8(path);
  if (!utf16) {
    problem = "the file name is not valid UTF-8 text";
    return std::nullopt;
  }
  return NativePath(withLongPathPrefix(std::wstring(utf16->begin(), utf16->end())));
#else
  return NativePath(path);
#endif
}

// Sets `error` only on failure, so a caller that tests it afterwards must pass it in clear.
std::filesystem::path filesystemPath(const ByteText& path, std::error_code& error) {
  ByteText ignored;
  const std::optional<NativePath> native = NativePath::of(path, ignored);
  if (!native) {
    error = std::make_error_code(std::errc::illegal_byte_sequence);
    return std::filesystem::path();
  }
  return std::filesystem::path(native->text());
}

}  // namespace kelvor
