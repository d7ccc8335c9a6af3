// Downloads 100 good datasets from kelvor-sim with the release build of
// kelvor and prints how close the run comes to the time the protocol itself
// takes, with the tool's CPU time and peak memory. Prints figures; sets no
// pass/fail budget.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int DATASETS = 100;
constexpr double PACE_MS = 50.0;
constexpr double IDENTIFY_PAUSE_MS = 500.0;
constexpr double COUNT_PAUSE_MS = 300.0;
constexpr double BYTE_MS = 10.0 / 9.6;  // 10 bits per byte at 9600 baud
constexpr double RECORD_BYTES = 33.0;

// Bytes of the dataset request "ob<n>\r".
int requestBytes(int slot) { return 3 + static_cast<int>(std::to_string(slot).size()); }

// One exchange costs its paced command bytes (50 ms each, the last included)
// and whatever of the reply's line time is not already over when that last
// pause ends.
double exchangeMs(int commandBytes, double replyBytes) {
  const double replyMs = replyBytes * BYTE_MS;
  return commandBytes * PACE_MS + (replyMs > PACE_MS ? replyMs - PACE_MS : 0.0);
}

pid_t spawn(const std::vector<std::string>& argv, int stdoutFd, const char* directory) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
    if (directory != nullptr && chdir(directory) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kelvor = argc > 1 ? argv[1] : KELVOR_BINARY;
  const std::string sim = argc > 2 ? argv[2] : KELVOR_SIM_BINARY;

  int simPipe[2];
  if (pipe(simPipe) != 0) return 1;
  const pid_t simPid = spawn({sim, "--count", std::to_string(DATASETS), "--latency-ms", "0"},
                             simPipe[1], nullptr);
  close(simPipe[1]);
  std::string port;
  for (char c; read(simPipe[0], &c, 1) == 1 && c != '\n';) port.push_back(c);

  char directory[] = "/tmp/kelvor-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) return 1;
  const int devNull = open("/dev/null", O_WRONLY);

  const auto started = std::chrono::steady_clock::now();
  const pid_t toolPid = spawn({kelvor, port}, devNull, directory);
  int status = 0;
  rusage usage{};
  wait4(toolPid, &status, 0, &usage);
  const double wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  kill(simPid, SIGTERM);
  waitpid(simPid, nullptr, 0);
  std::system((std::string("rm -rf ") + directory).c_str());

  double minimumMs = IDENTIFY_PAUSE_MS + exchangeMs(6, 7) +   // "\r\rver\r" -> "M2.04\r\n"
                     COUNT_PAUSE_MS + exchangeMs(3, 5) +       // "me\r" -> "100\r\n"
                     exchangeMs(8, RECORD_BYTES);              // "ob4000\r\n"
  for (int slot = 1; slot <= DATASETS; ++slot) minimumMs += exchangeMs(requestBytes(slot), RECORD_BYTES);

  const double cpuMs =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  std::printf("kelvor: %d good datasets from kelvor-sim (exit status %d)\n", DATASETS,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("protocol minimum = 500 + 300 (pauses) + 50 ms x every command byte\n"
              "                   + max(0, reply line time - 50 ms) per exchange,\n"
              "                   reply line time = bytes x 10 bits / 9600 baud\n");
  std::printf("wall time        %10.1f ms\n", wallMs);
  std::printf("protocol minimum %10.1f ms\n", minimumMs);
  std::printf("ratio            %10.4f   (target <= 1.01)\n", wallMs / minimumMs);
  std::printf("CPU user+sys     %10.1f ms = %.3f %% of wall (target <= 1 %%)\n", cpuMs,
              100.0 * cpuMs / wallMs);
  std::printf("peak RSS         %10.0f KiB (target <= 4096 KiB)\n",
              static_cast<double>(usage.ru_maxrss));
  return 0;
}
