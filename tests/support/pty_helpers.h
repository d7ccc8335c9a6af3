#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Helpers for the tests that run real programs: kelvor-sim on a
// pseudo-terminal, and kelvor itself. The programs' paths come from the
// macros KELVOR_SIM_BINARY and KELVOR_BINARY.

namespace kelvor::testing {

// A running kelvor-sim. Exit statuses here are the program's exit code, or
// 128 + the number of the signal that ended it.
class SimProcess {
 public:
  // Starts kelvor-sim with `args` and waits up to 10 s for the device path
  // that it prints first.
  explicit SimProcess(const std::vector<std::string>& args);
  // Stops it, if it still runs.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The pseudo-terminal to open; empty when kelvor-sim did not start.
  const std::string& path() const { return path_; }

  // Waits up to `timeoutSeconds` for kelvor-sim to end by itself; its exit
  // status, or nothing while it still runs.
  std::optional<int> waitForExit(int timeoutSeconds);

  // Ends kelvor-sim with SIGTERM (SIGKILL if that does not do it within
  // 10 s) and gives its exit status; the status it already had when it
  // ended by itself.
  int stop();

 private:
  pid_t pid_ = -1;
  int stdoutReadEnd_ = -1;  // kept open so that kelvor-sim never writes to a closed pipe
  std::string path_;
  std::optional<int> exitStatus_;
};

struct ProgramRun {
  int exitStatus = -1;  // exit code, or 128 + signal number
  std::string out;
  std::string err;
  bool timedOut = false;  // killed after the time-out
};

// Runs `argv` (argv[0] the program's path) in `workingDirectory` (empty: the
// current one) with standard input from /dev/null, collects all of its
// standard output and standard error, and kills it after `timeoutSeconds`.
// Where a program's standard error goes: a pipe, or a pseudo-terminal of 80
// columns (as a person at a terminal would see it, output processing on; the
// program's controlling terminal).
enum class ErrorOutput { Pipe, Terminal };

ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& workingDirectory,
                      int timeoutSeconds, ErrorOutput errorOutput = ErrorOutput::Pipe);

// A program started like runProgram's, left running: its standard output and
// error are collected while the test waits on it, so that the test can act
// mid-run (send it a signal, say) and then take the whole outcome.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const std::string& workingDirectory,
                 ErrorOutput errorOutput = ErrorOutput::Pipe);
  // Kills it, if it still runs.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Collects output until `condition` holds (tested every 10 ms), the program
  // has closed its output, or `timeoutSeconds` have passed; whether
  // `condition` held.
  bool waitUntil(const std::function<bool()>& condition, int timeoutSeconds);

  void sendSignal(int signalNumber);

  // Standard output collected so far.
  const std::string& outputSoFar() const { return run_.out; }
  // Standard error collected so far.
  const std::string& errorsSoFar() const { return run_.err; }

  // Gives standard error's terminal (ErrorOutput::Terminal) a new width, as
  // a resized terminal window does; whether it could.
  bool resizeErrorTerminal(int columns);

  // Closes this end of the program's standard output, as a reader that goes
  // away does: its next write there finds no reader.
  void closeStandardOutput();

  // Collects the rest of the output and waits for the end, killing the
  // program after `timeoutSeconds`; the whole run.
  ProgramRun finish(int timeoutSeconds);

 private:
  // Waits up to `milliseconds` for output and takes what there is; false
  // once both streams are closed.
  bool collect(int milliseconds);

  pid_t pid_ = -1;
  int outReadEnd_ = -1;
  int errReadEnd_ = -1;
  ProgramRun run_;
};

// A new empty directory under $TMPDIR (or /tmp); empty on failure.
std::string makeTempDir();

// Removes `path` and everything under it; nothing when it does not exist.
void removeTree(const std::string& path);

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace kelvor::testing
