// Downloads 100 good datasets from kelvor-sim with the release build of
// kelvor and prints how close the run comes to the time the protocol itself
// takes, with the tool's CPU time and peak memory. Then two units of a model,
// each with a wrapped ring in the archive, take turns with 10 new datasets
// each under --new-only: it prints the requests each run sent and its time,
// against the full walk of the ring. Prints figures; sets no pass/fail budget.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/ring.h"
#include "sim/instrument_model.h"
#include "archive/archive_keeper.h"
#include "archive/archive_writer.h"

namespace {

constexpr int DATASETS = 100;
constexpr double PACE_MS = 50.0;
constexpr double IDENTIFY_PAUSE_MS = 500.0;
constexpr double COUNT_PAUSE_MS = 300.0;
constexpr double BYTE_MS = 10.0 / 9.6;  // 10 bits per byte at 9600 baud
constexpr double RECORD_BYTES = 33.0;
// The wrapped rings of the --new-only figures: 10 datasets more than the
// archive holds of each unit.
constexpr int ARCHIVED_COUNT = 4150;
constexpr int NEW_DATASETS = 10;
using kelvor::RING_SLOTS;
// The seeds of kelvor-sim that make the two units.
constexpr int UNIT_SEEDS[] = {0, 5};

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

struct TimedRun {
  double wallMs = 0;
  int status = -1;
  rusage usage{};
};

// Starts kelvor-sim with `simArgs`, runs kelvor on its port with `kelvorArgs`
// after it, in `directory`, its standard output to /dev/null.
TimedRun timeDownload(const std::string& kelvor, const std::string& sim,
                      std::vector<std::string> simArgs, const std::vector<std::string>& kelvorArgs,
                      const char* directory) {
  int simPipe[2];
  if (pipe(simPipe) != 0) return {};
  simArgs.insert(simArgs.begin(), sim);
  const pid_t simPid = spawn(simArgs, simPipe[1], nullptr);
  close(simPipe[1]);
  std::string port;
  for (char c; read(simPipe[0], &c, 1) == 1 && c != '\n';) port.push_back(c);
  const int devNull = open("/dev/null", O_WRONLY);

  std::vector<std::string> argv{kelvor, port};
  argv.insert(argv.end(), kelvorArgs.begin(), kelvorArgs.end());
  TimedRun run;
  const auto started = std::chrono::steady_clock::now();
  const pid_t toolPid = spawn(argv, devNull, directory);
  int status = 0;
  wait4(toolPid, &status, 0, &run.usage);
  run.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  kill(simPid, SIGTERM);
  waitpid(simPid, nullptr, 0);
  close(simPipe[0]);
  close(devNull);
  return run;
}

// The protocol's minimum for identification, count and ring status.
double inventoryMinimumMs(int count) {
  return IDENTIFY_PAUSE_MS + exchangeMs(6, 7) +  // "\r\rver\r"
         COUNT_PAUSE_MS + exchangeMs(3, static_cast<double>(std::to_string(count).size()) + 2) +
         exchangeMs(8, RECORD_BYTES);  // "ob4000\r\n"
}

double requestsMinimumMs(int firstSlot, int total) {
  double ms = 0;
  for (int i = 0; i < total; ++i) {
    ms += exchangeMs(requestBytes((firstSlot - 1 + i) % RING_SLOTS + 1), RECORD_BYTES);
  }
  return ms;
}

// Archives, as a full download would have (22 minutes each), the wrapped
// ring of ARCHIVED_COUNT datasets of each unit, the second unit last.
bool archiveBothRings(const std::string& archiveDir) {
  for (const int seed : UNIT_SEEDS) {
    kelvor::sim::InstrumentConfig config;
    config.wrapped = true;
    config.seed = seed;
    config.countReply = std::to_string(ARCHIVED_COUNT);
    const kelvor::sim::InstrumentModel instrument(config);
    kelvor::ArchiveDownload download;
    download.startedUtc = kelvor::systemWallClock() - 3600 + seed;  // an hour ago
    download.datasetCount = ARCHIVED_COUNT;
    download.ringWrapped = true;
    kelvor::ArchiveError error;
    auto writer = kelvor::ArchiveWriter::createUnit(archiveDir, {"SOLA-KORA", "M2.04"}, download,
                                                    error, {kelvor::syncFileToDisk, false});
    if (!writer) return false;
    for (int dataset = ARCHIVED_COUNT - RING_SLOTS + 1; dataset <= ARCHIVED_COUNT; ++dataset) {
      const int slot = kelvor::ringSlot(dataset);
      const kelvor::ByteText record = instrument.storedRecord(slot);
      if (!writer->addRecord({slot, dataset, record, true, 0}, download.startedUtc)) return false;
    }
    if (!writer->finish()) return false;
  }
  return true;
}

// The dataset requests a session trace shows ("ob" commands, the ring
// status among them, which is not one).
int datasetRequestsIn(const std::string& tracePath) {
  std::FILE* trace = std::fopen(tracePath.c_str(), "r");
  if (trace == nullptr) return -1;
  int commands = 0;
  char line[512];
  while (std::fgets(line, sizeof line, trace) != nullptr) {
    if (std::strstr(line, " sent 62 |b|") != nullptr) ++commands;
  }
  std::fclose(trace);
  return commands - 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kelvor = argc > 1 ? argv[1] : KELVOR_BINARY;
  const std::string sim = argc > 2 ? argv[2] : KELVOR_SIM_BINARY;

  char directory[] = "/tmp/kelvor-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) return 1;

  const TimedRun full = timeDownload(
      kelvor, sim, {"--count", std::to_string(DATASETS), "--latency-ms", "0"}, {}, directory);
  const double wallMs = full.wallMs;
  const rusage& usage = full.usage;
  const int status = full.status;
  const double minimumMs = inventoryMinimumMs(DATASETS) + requestsMinimumMs(1, DATASETS);

  const std::string archiveDir = std::string(directory) + "/archive";
  const bool archived = archiveBothRings(archiveDir);
  const int newCount = ARCHIVED_COUNT + NEW_DATASETS;
  // The first unit, then the second: each time the other was downloaded last.
  struct Turn {
    TimedRun run;
    int requests;
  };
  std::vector<Turn> turns;
  for (const int seed : UNIT_SEEDS) {
    const std::string trace = std::string(directory) + "/turn.trace";
    const TimedRun run = timeDownload(
        kelvor, sim,
        {"--wrapped", "--count", std::to_string(newCount), "--seed", std::to_string(seed),
         "--latency-ms", "0"},
        {"--new-only", "--archive-dir", archiveDir, "--trace", trace}, directory);
    turns.push_back({run, datasetRequestsIn(trace)});
  }
  std::system((std::string("rm -rf ") + directory).c_str());

  const double cpuMs =
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  std::printf("kelvor: %d good datasets from kelvor-sim (exit status %d)\n", DATASETS, status);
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

  // The new slots follow the fingerprint checks: at most one per unit.
  const double newOnlyMinimumMs =
      inventoryMinimumMs(newCount) +
      requestsMinimumMs(kelvor::ringSlot(ARCHIVED_COUNT + 1), NEW_DATASETS) +
      2 * requestsMinimumMs(kelvor::ringSlot(ARCHIVED_COUNT), 1);
  // The full walk of the ring is not run (22 minutes): its protocol minimum,
  // and that scaled by the ratio measured on the 100-dataset run above.
  const double fullWalkMinimumMs =
      inventoryMinimumMs(newCount) + requestsMinimumMs(newCount % RING_SLOTS + 1, RING_SLOTS);
  const double fullWalkEstimateMs = fullWalkMinimumMs * wallMs / minimumMs;
  std::printf(
      "\n--new-only, two units of a model taking turns, each a wrapped ring (count %d) with %d "
      "new datasets%s\n",
      newCount, NEW_DATASETS, archived ? "" : " (the archive could NOT be made)");
  std::printf("minimum: %d requests + at most 2 fingerprint checks = %10.1f ms\n", NEW_DATASETS,
              newOnlyMinimumMs);
  for (std::size_t i = 0; i < turns.size(); ++i) {
    std::printf("unit %zu: exit status %d, %d dataset requests, wall time %10.1f ms (ratio %.4f)\n",
                i + 1, turns[i].run.status, turns[i].requests, turns[i].run.wallMs,
                turns[i].run.wallMs / newOnlyMinimumMs);
  }
  std::printf(
      "full walk, not run: protocol minimum %10.1f ms (%d requests), estimated wall\n"
      "  time %10.1f ms (the minimum x the ratio of the run of %d above)\n",
      fullWalkMinimumMs, RING_SLOTS, fullWalkEstimateMs, DATASETS);
  std::printf("full walk / new-only      %10.1f x (estimated wall over measured wall)\n",
              fullWalkEstimateMs / turns.back().run.wallMs);
  return 0;
}
