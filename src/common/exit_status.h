#pragma once

namespace kelvor {

// The process exit statuses, in one place (the README lists them).
enum ExitStatus : int {
  // The walk finished, whatever became of single datasets; also --help and
  // --version.
  EXIT_DONE = 0,
  // The run stopped early: port, instrument, data file or link failure.
  EXIT_STOPPED = 1,
  // The command line was unusable: no argument, or a port text that is not a
  // number.
  EXIT_USAGE = 2,
};

}  // namespace kelvor
