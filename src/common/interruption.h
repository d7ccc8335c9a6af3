#pragma once

namespace kelvor {

// Ctrl-C, SIGTERM and, on Windows, the closing of the console window, caught
// so that a run can finish its files and say what it holds before it ends.
// Until watchForInterruption is called, they end the process as usual.
void watchForInterruption();

// The number of the signal that asked the run to stop (2 for Ctrl-C, 15 for
// termination or a closed console window), or 0.
int interruptionSignal();

// Ends the process as that signal would have: the same status for the shell.
[[noreturn]] void endAsInterrupted(int signalNumber);

}  // namespace kelvor
