#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "common/interruption.h"

namespace kelvor {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signalNumber) {
  if (caughtSignal == 0) caughtSignal = signalNumber;
}

}  // namespace

void watchForInterruption() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait that the signal cuts short is resumed by its own
  // loop, which checks the time left.
  for (int signalNumber : {SIGINT, SIGTERM}) ::sigaction(signalNumber, &action, nullptr);
}

int interruptionSignal() { return caughtSignal; }

void endAsInterrupted(int signalNumber) {
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
  // raise returns when the signal is blocked; cppcheck's POSIX model says it never does.
  // cppcheck-suppress unreachableCode
  _exit(128 + signalNumber);
}

}  // namespace kelvor
