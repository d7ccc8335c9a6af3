#include <windows.h>

#include <atomic>

#include "common/interruption.h"

namespace kelvor {
namespace {

constexpr int CTRL_C_SIGNAL = 2;
constexpr int TERMINATION_SIGNAL = 15;
// Windows ends a process 5 s after its console window was closed: time
// enough for the request under way and the summary.
constexpr DWORD CLOSE_GRACE_MILLISECONDS = 4500;

std::atomic<int> caughtSignal{0};

BOOL WINAPI noteControlEvent(DWORD event) {
  int expected = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      caughtSignal.compare_exchange_strong(expected, CTRL_C_SIGNAL);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      caughtSignal.compare_exchange_strong(expected, TERMINATION_SIGNAL);
      // Returning ends the process at once; the main thread ends it sooner.
      Sleep(CLOSE_GRACE_MILLISECONDS);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void watchForInterruption() { SetConsoleCtrlHandler(noteControlEvent, TRUE); }

int interruptionSignal() { return caughtSignal.load(); }

void endAsInterrupted(int signalNumber) { ExitProcess(static_cast<UINT>(128 + signalNumber)); }

}  // namespace kelvor
