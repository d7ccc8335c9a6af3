/*
 * Asks Windows for the message of an error code, trims it, and falls back to the bare number when
 * no text remains.
 */
#include <windows.h>

#include <string>

#include "common/windows_error_text.h"

namespace kelvor {

ByteText windowsErrorText(unsigned long error) {
  char buffer[512];
  // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are passed to
  // fill them.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, buffer, sizeof buffer, nullptr);
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) --length;
  if (length == 0) return "Windows error " + std::to_string(error);
  return ByteText(buffer, length);
}

}  // namespace kelvor
