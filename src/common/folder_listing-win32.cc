/*
 * Lists a folder with the wide Win32 search calls: the folder becomes a wildcard pattern, the
 * pattern a native path, and each name found is turned back into UTF-8. Win32 failures come out as
 * std::error_code.
 */
#include <windows.h>

#include <optional>
#include <string>

#include "common/folder_listing.h"
#include "common/native_path.h"
#include "common/unicode_text.h"

namespace kelvor {
namespace {

std::error_code errorOf(DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return std::error_code(static_cast<int>(code), std::system_category());
}

}  // namespace

std::vector<FolderEntry> listFolder(const ByteText& folder, std::error_code& error) {
  std::vector<FolderEntry> entries;
  ByteText ignored;
  // Avoids a doubled separator: "C:\" gives "C:\*", "data" gives "data\*".
  const bool endsWithSeparator = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  const std::optional<NativePath> native =
      NativePath::of(folder + (endsWithSeparator ? "*" : "\\*"), ignored);
  if (!native) {
    error = std::make_error_code(std::errc::illegal_byte_sequence);
    return entries;
  }
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(native->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    error = errorOf(GetLastError());
    return entries;
  }
  do {
    const std::wstring name(found.cFileName);
    // `continue` in a do-while jumps to the condition, so the search still moves on to the next
    // entry.
    if (name == L"." || name == L"..") continue;
    const std::optional<ByteText> text = utf8FromUtf16(std::u16string(name.begin(), name.end()));
    const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    if (text) entries.push_back({*text, (found.dwFileAttributes & notAFile) == 0});
  } while (FindNextFileW(search, &found));
  // Read before FindClose, which may overwrite the last error. Running out of entries is the
  // normal end.
  const DWORD ended = GetLastError();
  if (ended != ERROR_NO_MORE_FILES) error = errorOf(ended);
  FindClose(search);
  return entries;
}

}  // namespace kelvor
