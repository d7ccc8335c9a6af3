#include <windows.h>

#include "common/terminal.h"

namespace kelvor {
namespace {

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

TerminalFacts inspectTerminal() {
  TerminalFacts facts;
  const HANDLE errHandle = GetStdHandle(STD_ERROR_HANDLE);
  // A console window takes \r and spaces on every version of Windows; TERM
  // is not consulted there.
  facts.stderrIsInteractive = isSmartTerminal(isConsole(errHandle), nullptr);
  if (!facts.stderrIsInteractive) return facts;
  facts.stdoutSharesIt = isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(errHandle, &info)) facts.columns = info.dwSize.X;
  return facts;
}

}  // namespace kelvor
