// The double-clicked kelvor.exe on Windows: the console window is its own,
// so it asks for the port, downloads into a folder the user can find, and
// keeps the window open until Enter.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/double_click.h"
#include "common/unicode_text.h"
#include "output/data_file.h"
#include "serial/port_list.h"

#include <windows.h>

namespace kelvor {
namespace {

// A folder's path as kelvor's messages carry it (UTF-8); nothing when it has
// no such form.
std::optional<ByteText> shownPath(const std::wstring& folder) {
  return utf8FromUtf16(std::u16string(folder.begin(), folder.end()));
}

// The folder that holds kelvor.exe; empty if unknown.
std::wstring programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      const std::size_t separator = path.find_last_of(L"\\/");
      return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
    }
    path.resize(path.size() * 2);
  }
  return std::wstring();
}

// %USERPROFILE%\Documents; empty if unknown.
std::wstring documentsFolder() {
  // Asked first for its length: a profile path may be of any length.
  const DWORD needed = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (needed == 0) return std::wstring();
  std::wstring profile(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", &profile[0], needed);
  if (length == 0 || length >= needed) return std::wstring();
  profile.resize(length);
  return profile + L"\\Documents";
}

// Whether a file can be created in `folder`: tried with a file that is gone
// again when its handle closes.
bool isWritableFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  const HANDLE probe = CreateFileW((folder + L"\\kelvor-write-test.tmp").c_str(), GENERIC_WRITE, 0,
                                  nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

std::optional<DownloadFolder> enterDownloadFolder() {
  const std::wstring candidates[] = {programFolder(), documentsFolder()};
  for (const std::wstring& folder : candidates) {
    // A folder that could not be named to the user is passed over.
    const std::optional<ByteText> shown = shownPath(folder);
    if (shown && isWritableFolder(folder) && SetCurrentDirectoryW(folder.c_str())) {
      return DownloadFolder{*shown, &folder == &candidates[0]};
    }
  }
  return std::nullopt;
}

std::optional<ByteText> readConsoleLine() {
  ByteText line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

// When the data file in the current folder was last written; nothing when
// there is none.
std::optional<ULONGLONG> dataFileWriteTime() {
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (!GetFileAttributesExA(DATA_FILE_NAME.c_str(), GetFileExInfoStandard, &facts)) {
    return std::nullopt;
  }
  return (ULONGLONG{facts.ftLastWriteTime.dwHighDateTime} << 32) |
         facts.ftLastWriteTime.dwLowDateTime;
}

}  // namespace

bool startedByDoubleClick(std::size_t argumentCount) {
  DWORD processes[2];
  return isDoubleClickStart(argumentCount, GetConsoleProcessList(processes, 2));
}

int runDoubleClickSession(const DriverServices& services) {
  std::optional<ULONGLONG> writtenBefore;
  return runConsoleSession(ConsoleSession{
      listSerialPorts, readConsoleLine, enterDownloadFolder,
      [&services, &writtenBefore](const ByteText& portText) {
        writtenBefore = dataFileWriteTime();
        return runKelvor({"kelvor", portText}, services);
      },
      [&writtenBefore] {
        const std::optional<ULONGLONG> writtenAfter = dataFileWriteTime();
        return writtenAfter && writtenAfter != writtenBefore;
      }});
}

}  // namespace kelvor
