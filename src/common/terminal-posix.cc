#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/terminal.h"

namespace kelvor {

TerminalFacts inspectTerminal() {
  TerminalFacts facts;
  facts.stderrIsInteractive =
      isSmartTerminal(::isatty(STDERR_FILENO) == 1, std::getenv("TERM"));
  if (!facts.stderrIsInteractive) return facts;
  struct stat errStatus {};
  struct stat outStatus {};
  facts.stdoutSharesIt = ::isatty(STDOUT_FILENO) == 1 &&
                         ::fstat(STDERR_FILENO, &errStatus) == 0 &&
                         ::fstat(STDOUT_FILENO, &outStatus) == 0 &&
                         errStatus.st_rdev == outStatus.st_rdev;
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) facts.columns = size.ws_col;
  return facts;
}

bool writeErrorAsUnicode(const ByteText& /*bytes*/) { return false; }

}  // namespace kelvor
