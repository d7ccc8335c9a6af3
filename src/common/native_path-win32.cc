#include <windows.h>

#include "common/native_path.h"

namespace kelvor {

std::wstring withLongPathPrefix(const std::wstring& path) {
  // CreateDirectoryW leaves room for an 8.3 file name in the folder.
  constexpr std::size_t PLAIN_LIMIT = MAX_PATH - 12;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  // Short enough, or already a device or prefixed path ("\\.\", "\\?\").
  if (full.size() < PLAIN_LIMIT || full.rfind(L"\\\\.\\", 0) == 0 ||
      full.rfind(L"\\\\?\\", 0) == 0) {
    return path;
  }
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace kelvor
