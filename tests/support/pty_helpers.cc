#include "support/pty_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/file.h"

namespace kelvor::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int PATH_WAIT_SECONDS = 10;
constexpr int STOP_WAIT_SECONDS = 10;
constexpr int TERMINAL_COLUMNS = 80;  // as a terminal window opens

int decodeWaitStatus(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int remainingMilliseconds(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A pipe whose ends are closed in every program this process starts.
bool makePipe(int ends[2]) {
  return pipe(ends) == 0 && fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 &&
         fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

// Starts `argv` with standard input from /dev/null and standard output and
// error onto `outFd` and `errFd` (-1: this process's own). A terminal on
// `errFd` becomes the program's controlling terminal, in a session of its
// own: it then learns of a resize (SIGWINCH) as from a terminal window. -1 on
// failure.
pid_t spawn(const std::vector<std::string>& argv, const std::string& workingDirectory, int outFd,
            int errFd, ErrorOutput errorOutput) {
  // Everything the child needs is prepared before fork: between fork and exec
  // only async-signal-safe calls are allowed.
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& word : argv) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;

  const int devNull = open("/dev/null", O_RDONLY);
  const bool controlled =
      errorOutput == ErrorOutput::Pipe || (setsid() >= 0 && ioctl(errFd, TIOCSCTTY, 0) == 0);
  const bool ready = controlled && devNull >= 0 && dup2(devNull, STDIN_FILENO) >= 0 &&
                     (outFd < 0 || dup2(outFd, STDOUT_FILENO) >= 0) &&
                     (errFd < 0 || dup2(errFd, STDERR_FILENO) >= 0) &&
                     (workingDirectory.empty() || chdir(workingDirectory.c_str()) == 0);
  if (ready) execv(arguments[0], arguments.data());
  _exit(127);
}

// Appends what `fd` has to `text`; false at its end (or on an error).
bool drainInto(int fd, std::string& text) {
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count < 0 && errno == EINTR) return true;
  if (count <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(count));
  return true;
}

// Sets the size of the terminal whose master is `master` to `columns` by 24
// rows, as a terminal window does; its programs then get SIGWINCH.
bool resizeTerminal(int master, int columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  return ioctl(master, TIOCSWINSZ, &size) == 0;
}

// The two ends of a new pseudo-terminal of 80 columns, the other side first
// as with a pipe: [0] the master to read, [1] the terminal the program writes
// to.
bool makeTerminal(int ends[2]) {
  ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[0] < 0) return false;
  const char* name = grantpt(ends[0]) == 0 && unlockpt(ends[0]) == 0 ? ptsname(ends[0]) : nullptr;
  ends[1] = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (ends[1] >= 0 && resizeTerminal(ends[0], TERMINAL_COLUMNS)) return true;
  if (ends[1] >= 0) close(ends[1]);
  close(ends[0]);
  return false;
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args) {
  int out[2];
  if (!makePipe(out)) return;
  std::vector<std::string> argv{KELVOR_SIM_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = spawn(argv, "", out[1], -1, ErrorOutput::Pipe);
  close(out[1]);
  stdoutReadEnd_ = out[0];
  if (pid_ < 0) return;

  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(PATH_WAIT_SECONDS);
  std::string printed;
  while (printed.find('\n') == std::string::npos) {
    pollfd watched{stdoutReadEnd_, POLLIN, 0};
    const int ready = poll(&watched, 1, remainingMilliseconds(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !drainInto(stdoutReadEnd_, printed)) return;
  }
  path_ = printed.substr(0, printed.find('\n'));
}

SimProcess::~SimProcess() {
  if (pid_ > 0) stop();
  if (stdoutReadEnd_ >= 0) close(stdoutReadEnd_);
}

std::optional<int> SimProcess::waitForExit(int timeoutSeconds) {
  if (exitStatus_ || pid_ <= 0) return exitStatus_;
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      exitStatus_ = decodeWaitStatus(status);
      return exitStatus_;
    }
    if (ended < 0 && errno != EINTR) return std::nullopt;
    if (SteadyClock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int SimProcess::stop() {
  if (pid_ <= 0) return -1;
  if (exitStatus_) return *exitStatus_;
  kill(pid_, SIGTERM);
  if (waitForExit(STOP_WAIT_SECONDS)) return *exitStatus_;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exitStatus_ = decodeWaitStatus(status);
  return *exitStatus_;
}

ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& workingDirectory,
                      int timeoutSeconds, ErrorOutput errorOutput) {
  ProgramRun run;
  int out[2];
  int err[2];
  if (!makePipe(out)) return run;
  if (!(errorOutput == ErrorOutput::Terminal ? makeTerminal(err) : makePipe(err))) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  const pid_t pid = spawn(argv, workingDirectory, out[1], err[1], errorOutput);
  close(out[1]);
  close(err[1]);

  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd watched[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[] = {&run.out, &run.err};
  int openPipes = 2;
  while (pid > 0 && openPipes > 0) {
    const int ready = poll(watched, 2, remainingMilliseconds(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    for (int index = 0; index < 2; ++index) {
      if (watched[index].revents == 0) continue;
      if (!drainInto(watched[index].fd, *texts[index])) {
        watched[index].fd = -1;  // poll skips it from now on
        --openPipes;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid > 0) run.exitStatus = decodeWaitStatus(status);
  return run;
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv,
                               const std::string& workingDirectory, ErrorOutput errorOutput) {
  int out[2];
  int err[2];
  if (!makePipe(out)) return;
  if (!(errorOutput == ErrorOutput::Terminal ? makeTerminal(err) : makePipe(err))) {
    close(out[0]);
    close(out[1]);
    return;
  }
  pid_ = spawn(argv, workingDirectory, out[1], err[1], errorOutput);
  close(out[1]);
  close(err[1]);
  outReadEnd_ = out[0];
  errReadEnd_ = err[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && run_.exitStatus < 0) finish(0);
  if (outReadEnd_ >= 0) close(outReadEnd_);
  if (errReadEnd_ >= 0) close(errReadEnd_);
}

bool RunningProgram::collect(int milliseconds) {
  pollfd watched[] = {{outReadEnd_, POLLIN, 0}, {errReadEnd_, POLLIN, 0}};
  std::string* texts[] = {&run_.out, &run_.err};
  int* ends[] = {&outReadEnd_, &errReadEnd_};
  if (outReadEnd_ < 0 && errReadEnd_ < 0) return false;
  const int ready = poll(watched, 2, milliseconds);
  for (int index = 0; index < 2 && ready > 0; ++index) {
    if (watched[index].revents == 0) continue;
    if (!drainInto(watched[index].fd, *texts[index])) {
      close(*ends[index]);
      *ends[index] = -1;  // poll skips it from now on
    }
  }
  return outReadEnd_ >= 0 || errReadEnd_ >= 0;
}

bool RunningProgram::waitUntil(const std::function<bool()>& condition, int timeoutSeconds) {
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    if (condition()) return true;
    if (SteadyClock::now() >= deadline || !collect(std::min(10, remainingMilliseconds(deadline)))) {
      return condition();
    }
  }
}

void RunningProgram::sendSignal(int signalNumber) {
  if (pid_ > 0 && run_.exitStatus < 0) kill(pid_, signalNumber);
}

bool RunningProgram::resizeErrorTerminal(int columns) {
  return errReadEnd_ >= 0 && resizeTerminal(errReadEnd_, columns);
}

void RunningProgram::closeStandardOutput() {
  if (outReadEnd_ < 0) return;
  close(outReadEnd_);
  outReadEnd_ = -1;  // poll skips it from now on
}

ProgramRun RunningProgram::finish(int timeoutSeconds) {
  if (pid_ <= 0 || run_.exitStatus >= 0) return run_;
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(timeoutSeconds);
  while (collect(remainingMilliseconds(deadline))) {
    if (SteadyClock::now() >= deadline) {
      run_.timedOut = true;
      kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  run_.exitStatus = decodeWaitStatus(status);
  return run_;
}

namespace {

// Every program the tests start keeps its archive in a folder of this test
// process, never in the user's own data folder.
class PrivateDataFolder {
 public:
  PrivateDataFolder() : folder_(makeTempDir()) {
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    setenv("HOME", folder_.c_str(), 1);  // macOS: ~/Library/Application Support
  }
  ~PrivateDataFolder() { removeTree(folder_); }
  PrivateDataFolder(const PrivateDataFolder&) = delete;
  PrivateDataFolder& operator=(const PrivateDataFolder&) = delete;

 private:
  std::string folder_;
};

const PrivateDataFolder privateDataFolder;

}  // namespace

std::string makeTempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kelvor-test-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::string& path) {
  ByteText ignored;
  return readWholeFile(path, ignored).value_or(ByteText());
}

}  // namespace kelvor::testing
