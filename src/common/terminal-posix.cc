#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "common/terminal.h"

namespace kelvor {
namespace {

volatile std::sig_atomic_t widthChanged = 0;

extern "C" void noteWidthChange(int /*signalNumber*/) { widthChanged = 1; }

int currentColumns() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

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
  return facts;
}

int terminalColumns() {
  static int columns = [] {
    struct sigaction action {};
    action.sa_handler = noteWidthChange;
    sigemptyset(&action.sa_mask);
    // A resize must not fail a read or write of the port or the files; the
    // waits that it cuts short anyway (poll, nanosleep) resume by themselves.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, nullptr);
    return currentColumns();
  }();
  if (widthChanged != 0) {
    // Cleared before the width is read: a resize meanwhile is read next time.
    widthChanged = 0;
    columns = currentColumns();
  }
  return columns;
}

bool writeErrorAsUnicode(const ByteText& /*bytes*/) { return false; }

}  // namespace kelvor
