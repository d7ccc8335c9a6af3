#pragma once

#include <cstring>

#include "common/byte_text.h"

namespace kelvor {

// What the process's standard streams are connected to.
struct TerminalFacts {
  bool stderrIsInteractive = false;  // a terminal or console a person watches
  bool stdoutSharesIt = false;       // standard output is that same terminal
};

// Looks at the standard streams. POSIX: isatty and TERM other than "dumb";
// Windows: GetConsoleMode on the handle (_isatty is also true for NUL).
TerminalFacts inspectTerminal();

// The width of the terminal or console of standard error now, in columns; 0
// when unknown. POSIX: read again after a SIGWINCH, which the first call
// starts to catch (restarting the calls it interrupts); Windows: the console
// screen buffer's width, asked at every call.
int terminalColumns();

// Whether a status line may be drawn in place on a terminal described by
// `termVariable` (the value of TERM, or null when it is not set). A dumb
// terminal gets no status line.
inline bool isSmartTerminal(bool isTerminal, const char* termVariable) {
  return isTerminal && !(termVariable != nullptr && std::strcmp(termVariable, "dumb") == 0);
}

// Writes `bytes` to standard error as Unicode (WriteConsoleW) when that is a
// Windows console and they are valid UTF-8, not plain ASCII: a path then
// shows as typed whatever the console's code page. True when written so (once
// a part is out, also if the console refuses the rest: nothing is written
// twice); false elsewhere (POSIX systems, pipes, files, other bytes), where the
// caller writes the bytes as they are.
bool writeErrorAsUnicode(const ByteText& bytes);

}  // namespace kelvor
