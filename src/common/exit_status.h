#pragma once

namespace kelvor {

// The process exit statuses, in one place (the README lists them).
enum ExitStatus : int {
  // The download is complete: the walk finished with every dataset the
  // instrument holds accounted for (marked ones passed over); also --help and
  // --version.
  EXIT_DONE = 0,
  // The run stopped early: port, instrument, data file or link failure.
  EXIT_STOPPED = 1,
  // The command line was unusable: no port, a port text that is not a
  // number, an unknown option or a missing value.
  EXIT_USAGE = 2,
  // The walk reached its end but the download is incomplete: the dataset
  // count had to be guessed, or a dataset was corrupt. Every good dataset is
  // in the data file.
  EXIT_INCOMPLETE = 3,
  // Added to the number of the signal that stopped the run (130 for Ctrl-C,
  // 143 for SIGTERM), as shells report a process ended by a signal.
  EXIT_INTERRUPTED_BASE = 128,
};

}  // namespace kelvor
