/*
 * Takes the command line and the environment from the wide-character Windows functions and turns
 * each word or value into UTF-8. programArguments passes the process's own command line to
 * argumentsOfCommandLine, which gives either all the words or none.
 */
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "common/program_text.h"
#include "common/unicode_text.h"
#include "common/windows_error_text.h"

namespace kelvor {
namespace {

std::optional<ByteText> utf8Text(const wchar_t* text) {
  return utf8FromUtf16(std::u16string(text, text + std::wcslen(text)));
}

}  // namespace

std::optional<std::vector<ByteText>> programArguments(int /*argc*/, char** /*argv*/,
                                                      ByteText& problem) {
  return argumentsOfCommandLine(GetCommandLineW(), problem);
}

std::optional<std::vector<ByteText>> argumentsOfCommandLine(const wchar_t* commandLine,
                                                            ByteText& problem) {
  int count = 0;
  wchar_t** const words = CommandLineToArgvW(commandLine, &count);
  if (words == nullptr) {
    problem = "the command line can't be read: " + windowsErrorText(GetLastError());
    return std::nullopt;
  }
  std::vector<ByteText> arguments;
  for (int i = 0; i < count; ++i) {
    std::optional<ByteText> argument = utf8Text(words[i]);
    if (!argument) {
      problem = "argument " + std::to_string(i) +
                " is not valid Unicode text (it holds a lone surrogate); rename the file or "
                "folder it names";
      // Leaves the loop, not the function, so that LocalFree still runs; the vector, now shorter
      // than `count`, marks the failure afterwards.
      break;
    }
    arguments.push_back(std::move(*argument));
  }
  // The array and its strings are one allocation, released by this one call.
  LocalFree(words);
  if (arguments.size() != static_cast<std::size_t>(count)) return std::nullopt;
  return arguments;
}

std::optional<ByteText> environmentVariable(const char* name) {
  const std::wstring wideName(name, name + std::strlen(name));  // names are ASCII
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    // A length of 0 also stands for an empty value, so the error code is cleared first and only
    // ERROR_ENVVAR_NOT_FOUND means unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), &value[0], static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      return utf8FromUtf16(std::u16string(value.begin(), value.end()));
    }
    // A value of 400 characters returns 401 here, and the second round then returns 400, which
    // fits. The loop covers a value that grows between two calls.
    value.resize(length);  // the size it needs, its terminating zero included
  }
}

}  // namespace kelvor
