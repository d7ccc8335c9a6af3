#pragma once

#include <cstring>

namespace kelvor {

// What the process's standard streams are connected to.
struct TerminalFacts {
  bool stderrIsInteractive = false;  // a terminal or console a person watches
  bool stdoutSharesIt = false;       // standard output is that same terminal
  int columns = 0;                   // its width; 0 when unknown
};

// Looks at the standard streams. POSIX: isatty and TERM other than "dumb";
// Windows: GetConsoleMode on the handle (_isatty is also true for NUL).
TerminalFacts inspectTerminal();

// Whether a status line may be drawn in place on a terminal described by
// `termVariable` (the value of TERM, or null when it is not set). A dumb
// terminal gets no status line.
inline bool isSmartTerminal(bool isTerminal, const char* termVariable) {
  return isTerminal && !(termVariable != nullptr && std::strcmp(termVariable, "dumb") == 0);
}

}  // namespace kelvor
