#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "common/terminal.h"
#include "common/unicode_text.h"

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
  return facts;
}

int terminalColumns() {
  // The buffer's width, where the console wraps a line, not the window's.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.dwSize.X;
}

bool writeErrorAsUnicode(const ByteText& bytes) {
  const HANDLE errHandle = GetStdHandle(STD_ERROR_HANDLE);
  const bool plainAscii = std::all_of(bytes.begin(), bytes.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (plainAscii || !isConsole(errHandle)) return false;
  const std::optional<std::u16string> text = utf16FromUtf8(bytes);
  if (!text) return false;
  const std::wstring wide(text->begin(), text->end());
  std::fflush(stderr);  // what the stream holds goes first
  // The console may take the text in parts; once a part is out, the rest
  // follows here, so that the caller never writes any of it twice.
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const bool wrote = WriteConsoleW(errHandle, wide.data() + done,
                                     static_cast<DWORD>(wide.size() - done), &written,
                                     nullptr) != 0;
    if (!wrote || written == 0) return done > 0;
    done += written;
  }
  return true;
}

}  // namespace kelvor
