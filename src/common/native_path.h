#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/byte_text.h"

namespace kelvor {

// A path as the system's file functions take it. Inside kelvor a path is a
// byte text. On POSIX systems the bytes go to the system as they are, any
// bytes but zero. On Windows the text is UTF-8 and goes to the wide-character
// functions as UTF-16, converted strictly (common/unicode_text.h); a path
// too long for the plain functions is made absolute with the "\\?\" prefix.
// Every file kelvor opens, lists, renames or cuts is named through here, so
// that a name reaches the file system unchanged whatever the ANSI code page.
class NativePath {
 public:
#ifdef _WIN32
  using Char = wchar_t;
#else
  using Char = char;
#endif
  using Text = std::basic_string<Char>;

  // Nothing, with the reason in `problem`, when `path` cannot name a file:
  // it holds a zero byte, or on Windows it is not valid UTF-8.
  static std::optional<NativePath> of(const ByteText& path, ByteText& problem);

  const Char* c_str() const { return text_.c_str(); }
  const Text& text() const { return text_; }

 private:
  explicit NativePath(Text text) : text_(std::move(text)) {}

  Text text_;
};

// `path` for std::filesystem. When it cannot name a file, an empty path and
// `error` set to std::errc::illegal_byte_sequence.
std::filesystem::path filesystemPath(const ByteText& path, std::error_code& error);

#ifdef _WIN32
// `path` absolute with the "\\?\" prefix (or "\\?\UNC\" for a share) when its
// full form reaches the MAX_PATH limit of the plain file functions, which
// for folders is 12 characters below 260; else `path` as it is. The prefix
// turns off the system's clean-up of the path, so the full form is the one
// cleaned up by GetFullPathNameW.
std::wstring withLongPathPrefix(const std::wstring& path);
#endif

}  // namespace kelvor
