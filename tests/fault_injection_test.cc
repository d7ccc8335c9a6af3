// Faults of the instrument, signals and data file failures, with the kelvor
// binary against kelvor-sim over a real pseudo-terminal. Every case checks the
// whole console output, the data file, the exit status, and that no dataset
// completed before the fault is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "instrument/record.h"
#include "output/console_report.h"
#include "output/data_file.h"
#include "sim/instrument_model.h"
#include "support/pty_helpers.h"
#include "support/known_models.h"

namespace kelvor::testing {
namespace {

using Milliseconds = std::chrono::milliseconds;

const std::string KELVOR = KELVOR_BINARY;
const std::string MODEL_LINE = "Model / Version: SOLA-KORA / M2.04\r\n";
const std::string NO_DEVICE = "Can't connect to device.\r\n";
const std::string LOST = "Connection to device lost.\r\n";
const std::string WRITE_FAILED = "Can't write data file kelvor_out.kora.\r\n";

// Fixed pauses that a run cannot be faster than: the pause before an
// identification attempt with the paced sending of its six bytes; the eleven
// empty reads of an attempt that gets no LF; a run of four datasets that all
// come at once (identification, count, ring status, four requests of four
// bytes).
constexpr int IDENTIFY_ATTEMPT_MS = 500 + 6 * 50;
constexpr int UNANSWERED_READS_MS = 11 * 50;
constexpr int FOUR_DATASETS_MS = IDENTIFY_ATTEMPT_MS + 300 + 3 * 50 + 8 * 50 + 4 * 4 * 50;

std::string totalLine(int total) {
  return "Total number of memory datasets: " + std::to_string(total) + "\r\n";
}

std::string corruptLine(int slot) {
  return "Corrupt dataset at " + std::to_string(slot) + ", skipping.\r\n";
}

std::vector<int> slotsFrom(int first, int last) {
  std::vector<int> slots;
  for (int slot = first; slot <= last; ++slot) slots.push_back(slot);
  return slots;
}

// The dataset that kelvor-sim generates for `slot`, decoded.
DatasetFields generatedDataset(int slot) {
  sim::InstrumentConfig everySlotWritten;
  everySlotWritten.wrapped = true;
  return decodeDataset(sim::InstrumentModel(everySlotWritten).storedRecord(slot), slot, knownModel(false))
      .fields;
}

// The console lines of the good datasets `slots`.
std::string reported(const std::vector<int>& slots) {
  std::string lines;
  for (int slot : slots) lines += reportLine(generatedDataset(slot), knownModel(false));
  return lines;
}

// The data file after the good datasets `slots`, in this order.
std::string fileOf(const std::vector<int>& slots) {
  if (slots.empty()) return "";
  std::string file = headerBlock(generatedDataset(slots.front()), knownModel(false));
  for (int slot : slots) file += datasetLine(generatedDataset(slot));
  return file;
}

// The console of a run of four datasets that all came through.
std::string fourGood() { return MODEL_LINE + totalLine(4) + reported({1, 2, 3, 4}); }

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override { directory = makeTempDir(); }
  void TearDown() override { removeTree(directory); }

  std::vector<std::string> kelvorCommand(const SimProcess& sim) const {
    return {KELVOR, sim.path()};
  }
  std::string dataFile() const { return directory + "/kelvor_out.kora"; }
  std::optional<std::string> dataFileContent() const {
    if (!std::filesystem::exists(dataFile())) return std::nullopt;
    return readFile(dataFile());
  }

  std::string directory;
};

// One fault of the instrument and the run it gives.
struct FaultCase {
  const char* name;
  std::vector<std::string> simArgs;
  std::string console;
  int exitStatus;
  std::optional<std::string> file;  // nothing: no data file is made
  int minimumMilliseconds;
};

// For the test list and failure messages.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class InstrumentFaultTest : public FaultInjectionTest,
                            public ::testing::WithParamInterface<FaultCase> {};

TEST_P(InstrumentFaultTest, GivesTheConsoleFileAndStatusOfTheRules) {
  const FaultCase& c = GetParam();
  SimProcess sim(c.simArgs);
  ASSERT_FALSE(sim.path().empty());

  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = runProgram(kelvorCommand(sim), directory, 120);
  const auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
  EXPECT_EQ(run.out, c.console);
  EXPECT_EQ(dataFileContent(), c.file);
  EXPECT_GE(elapsed, Milliseconds(c.minimumMilliseconds));
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

// "M2.04\r\n" is read one byte at a time, each read waiting up to 50 ms; bytes
// that arrive before an attempt's purge are thrown away, bytes after it are
// part of the reply.
std::vector<FaultCase> identificationCases() {
  return {
      {"NoiseAfterThePurgeSpoilsEveryReply",
       {"--identify-fault", "6:noise:3:0"},
       NO_DEVICE,
       1,
       std::nullopt,
       6 * IDENTIFY_ATTEMPT_MS},
      // Each of the first five replies comes, noise first, 700 ms late: after
      // its attempt gave up, before the next one purges. The sixth is sound.
      {"LateNoiseIsPurgedByTheNextAttempt",
       {"--count", "4", "--identify-fault", "5:noise:3:700"},
       fourGood(),
       0,
       fileOf({1, 2, 3, 4}),
       5 * (IDENTIFY_ATTEMPT_MS + UNANSWERED_READS_MS) + FOUR_DATASETS_MS},
      // A 120 ms pause after "M2" costs one or two empty reads of eleven.
      {"PauseOf120MsInsideTheReplyIsBridged",
       {"--count", "4", "--identify-fault", "6:split:2:120"},
       fourGood(),
       0,
       fileOf({1, 2, 3, 4}),
       FOUR_DATASETS_MS},
      // After a 700 ms pause the reads have run out with "M2"; the rest comes
      // before the next attempt's purge.
      {"PauseOf700MsOnceCostsOneAttempt",
       {"--count", "4", "--identify-fault", "1:split:2:700"},
       fourGood(),
       0,
       fileOf({1, 2, 3, 4}),
       IDENTIFY_ATTEMPT_MS + FOUR_DATASETS_MS},
      {"PauseOf700MsEveryTimeFindsNoDevice",
       {"--identify-fault", "6:split:2:700"},
       NO_DEVICE,
       1,
       std::nullopt,
       6 * IDENTIFY_ATTEMPT_MS},
      // The bytes after the LF arrive in the 300 ms pause before the count.
      {"BytesAfterTheReplyArePurgedBeforeTheCount",
       {"--count", "4", "--identify-fault", "6:extend:20"},
       fourGood(),
       0,
       fileOf({1, 2, 3, 4}),
       FOUR_DATASETS_MS},
  };
}
INSTANTIATE_TEST_SUITE_P(Identification, InstrumentFaultTest,
                         ::testing::ValuesIn(identificationCases()), caseName);

// A dataset reply is one read of 33 bytes within 2000 ms. At the line pace it
// is complete some 13 ms before the 50 ms pause after the request's last byte
// ends, and the next request's purge follows the read at once: only what
// arrives in those 13 ms is thrown away; what arrives later starts the next
// reply.
std::vector<FaultCase> datasetCases() {
  return {
      {"SilentSlotIsCorruptAndTheWalkGoesOn",
       {"--count", "4", "--slot-fault", "2:silent"},
       MODEL_LINE + totalLine(4) + reported({1}) + corruptLine(2) + reported({3, 4}),
       3,  // incomplete: a corrupt dataset
       fileOf({1, 3, 4}),
       FOUR_DATASETS_MS + 2000},
      {"PauseOf500MsInsideTheBlockIsBridged",
       {"--count", "4", "--slot-fault", "2:split:10:500"},
       fourGood(),
       0,
       fileOf({1, 2, 3, 4}),
       // The pause adds 500 ms less what of the block's own line time it
       // overlaps (about 16 ms of the 50 ms pause after the CR).
       FOUR_DATASETS_MS + 480},
      // 68 ms a byte: 30 or 31 bytes within the 2000 ms, the last one some
      // 130 ms later, while the request for slot 3 goes out.
      {"TrickleBeyond2000MsSpoilsItsSlotAndTheNext",
       {"--count", "4", "--slot-fault", "2:trickle:68"},
       MODEL_LINE + totalLine(4) + reported({1}) + corruptLine(2) + corruptLine(3) + reported({4}),
       3,  // incomplete: a corrupt dataset
       fileOf({1, 4}),
       FOUR_DATASETS_MS + 2000},
      // 100 bytes after the record, at the line pace, outlast the pause after
      // the request by some 90 ms and are over before slot 4 is asked for.
      {"TailAfterTheBlockStartsTheNextReply",
       {"--count", "4", "--slot-fault", "2:extend:100"},
       MODEL_LINE + totalLine(4) + reported({1, 2}) + corruptLine(3) + reported({4}),
       3,  // incomplete: a corrupt dataset
       fileOf({1, 2, 4}),
       FOUR_DATASETS_MS},
  };
}
INSTANTIATE_TEST_SUITE_P(DatasetReply, InstrumentFaultTest, ::testing::ValuesIn(datasetCases()),
                         caseName);

// The line drops after part of a reply (or instead of it).
std::vector<FaultCase> hangUpCases() {
  return {
      {"AtTheIdentification",
       {"--identify-fault", "1:hang-up:0"},
       LOST,
       1,
       std::nullopt,
       IDENTIFY_ATTEMPT_MS},
      {"AtTheCount",
       {"--count-fault", "1:hang-up:0"},
       MODEL_LINE + LOST,
       1,
       "",
       IDENTIFY_ATTEMPT_MS + 300 + 3 * 50},
      {"InsideTheRingStatus",
       {"--ring-status-fault", "hang-up:10"},
       MODEL_LINE + LOST,
       1,
       "",
       IDENTIFY_ATTEMPT_MS + 300 + 3 * 50 + 8 * 50},
      {"InsideADatasetReply",
       {"--count", "4", "--slot-fault", "3:hang-up:10"},
       MODEL_LINE + totalLine(4) + reported({1, 2}) + LOST,
       1,
       fileOf({1, 2}),
       IDENTIFY_ATTEMPT_MS + 300 + 3 * 50 + 8 * 50 + 3 * 4 * 50},
  };
}
INSTANTIATE_TEST_SUITE_P(HangUp, InstrumentFaultTest, ::testing::ValuesIn(hangUpCases()), caseName);

class SignalTest : public FaultInjectionTest, public ::testing::WithParamInterface<int> {};

// Gives a signal its default action in this process, and so in the programs
// it starts meanwhile, whatever the test runner left: a runner started in the
// background ignores SIGINT, and so would kelvor.
class ScopedDefaultAction {
 public:
  explicit ScopedDefaultAction(int signalNumber)
      : signalNumber_(signalNumber), saved_(signal(signalNumber, SIG_DFL)) {}
  ~ScopedDefaultAction() { signal(signalNumber_, saved_); }
  ScopedDefaultAction(const ScopedDefaultAction&) = delete;
  ScopedDefaultAction& operator=(const ScopedDefaultAction&) = delete;

 private:
  const int signalNumber_;
  void (*const saved_)(int);
};

TEST_P(SignalTest, MidWalkEndsTheRunWithEveryCompletedLineInTheFile) {
  const int signalNumber = GetParam();
  constexpr int TOTAL = 40;
  SimProcess sim({"--count", std::to_string(TOTAL)});
  const ScopedDefaultAction defaultAction(signalNumber);
  RunningProgram kelvor(kelvorCommand(sim), directory);
  const auto fileLines = [this] {
    const std::string file = readFile(dataFile());
    return static_cast<int>(std::count(file.begin(), file.end(), '\n'));
  };
  ASSERT_TRUE(kelvor.waitUntil([&] { return fileLines() >= 3 + 3; }, 60));

  kelvor.sendSignal(signalNumber);
  const ProgramRun run = kelvor.finish(30);

  EXPECT_EQ(run.exitStatus, 128 + signalNumber);
  const int written = fileLines() - 3;
  ASSERT_GE(written, 3);
  ASSERT_LT(written, TOTAL);
  EXPECT_EQ(readFile(dataFile()), fileOf(slotsFrom(1, written)));
  // Every console line printed before the signal has reached the pipe: the
  // report of each dataset in the file, or all but the last when the signal
  // came between its file line and its console line.
  const std::string upToTheLast = MODEL_LINE + totalLine(TOTAL) + reported(slotsFrom(1, written));
  const std::string allButTheLast =
      MODEL_LINE + totalLine(TOTAL) + reported(slotsFrom(1, written - 1));
  EXPECT_TRUE(run.out == upToTheLast || run.out == allButTheLast) << run.out;
  // Standard error is no terminal here: it says all the same what the
  // archive still lacks, and how to take it.
  EXPECT_NE(run.err.find("kelvor: the archive of unit SOLA-KORA-1 still lacks " +
                         std::to_string(TOTAL - written) + " datasets of the memory; " +
                         "'kelvor --new-only " + sim.path() + "' takes them\n"),
            std::string::npos)
      << run.err;
}

std::string signalName(const ::testing::TestParamInfo<int>& info) {
  return info.param == SIGINT ? "SIGINT" : "SIGTERM";
}
INSTANTIATE_TEST_SUITE_P(Interrupt, SignalTest, ::testing::Values(SIGINT, SIGTERM), signalName);

// A download killed while the slots it read (passed over) cannot yet tell
// its unit has them on the disk all the same; the next download adds them to
// the unit they are from, each once, and no second unit.
TEST_F(FaultInjectionTest, KilledWhileTheUnitIsUndecidedKeepsTheRecords) {
  const std::string archive = directory + "/archive";
  std::vector<std::string> simArgs = {"--count", "12"};
  for (int slot = 1; slot <= 8; ++slot) {
    simArgs.insert(simArgs.end(), {"--slot-fault", std::to_string(slot) + ":skip"});
  }
  const auto download = [&](const SimProcess& sim) {
    return std::vector<std::string>{KELVOR, sim.path(), "--archive-dir", archive};
  };
  const auto recordLines = [](const std::string& path) {
    const std::string text = readFile(path);
    int lines = 0;
    for (std::size_t at = text.find("\nrecord "); at != std::string::npos;
         at = text.find("\nrecord ", at + 1)) {
      ++lines;
    }
    return lines;
  };
  const std::string unit = archive + "/SOLA-KORA-1.kelvor-archive";
  {
    SimProcess sim(simArgs);
    const ProgramRun first = runProgram(download(sim), directory, 120);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    ASSERT_EQ(recordLines(unit), 12);
  }

  const std::string undecided = archive + "/.undecided-1.kelvor-archive";
  {
    SimProcess sim(simArgs);
    RunningProgram kelvor(download(sim), directory);
    ASSERT_TRUE(kelvor.waitUntil([&] { return recordLines(undecided) >= 4; }, 60));
    kelvor.sendSignal(SIGKILL);
    kelvor.finish(30);
  }
  EXPECT_GE(recordLines(undecided), 4);

  SimProcess sim(simArgs);
  const ProgramRun next = runProgram(download(sim), directory, 120);
  EXPECT_EQ(next.exitStatus, 0) << next.err;
  EXPECT_FALSE(std::filesystem::exists(undecided));
  EXPECT_FALSE(std::filesystem::exists(archive + "/SOLA-KORA-2.kelvor-archive"));
  EXPECT_EQ(recordLines(unit), 12);
}

TEST_F(FaultInjectionTest, ReadOnlyDataFileStopsTheRunAndStaysAsItWas) {
  {
    FILE* earlier = fopen(dataFile().c_str(), "wb");
    ASSERT_NE(earlier, nullptr);
    fputs("earlier run\r\n", earlier);
    fclose(earlier);
  }
  ASSERT_EQ(chmod(dataFile().c_str(), 0444), 0);
  SimProcess sim({"--count", "4"});
  ASSERT_FALSE(sim.path().empty());
  std::vector<std::string> command = kelvorCommand(sim);
  if (geteuid() == 0) {
    // Root may write to any file: run kelvor as nobody instead, with the
    // port and the directory open to it.
    const std::string setpriv = "/usr/bin/setpriv";
    if (access(setpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    ASSERT_EQ(chmod(sim.path().c_str(), 0666), 0);
    command.insert(command.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
  }

  const ProgramRun run = runProgram(command, directory, 60);

  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.out, MODEL_LINE + "Can't create data file kelvor_out.kora.\r\n");
  EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  EXPECT_EQ(readFile(dataFile()), "earlier run\r\n");
}

// Lowers the file size limit of this process, and so of the programs it
// starts, with SIGXFSZ ignored: a write beyond the limit writes what fits and
// then fails with EFBIG, as on a disk that fills up.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
    savedHandler_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = SIG_DFL;
};

TEST_F(FaultInjectionTest, WriteFailingPartWayStopsTheRunKeepingEveryWholeLine) {
  constexpr int TOTAL = 40;
  // 200 bytes hold the header block but not the first dataset line with it.
  for (const std::size_t sizeLimit : {200U, 1000U}) {
    SCOPED_TRACE("file size limit " + std::to_string(sizeLimit));
    // The datasets whose lines fit within the limit.
    int fitting = 0;
    while (fileOf(slotsFrom(1, fitting + 1)).size() <= sizeLimit) ++fitting;
    SimProcess sim({"--count", std::to_string(TOTAL)});
    ASSERT_FALSE(sim.path().empty());

    ProgramRun run;
    {
      ScopedFileSizeLimit limit(sizeLimit);
      run = runProgram(kelvorCommand(sim), directory, 120);
    }

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out,
              MODEL_LINE + totalLine(TOTAL) + reported(slotsFrom(1, fitting)) + WRITE_FAILED);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    // Without the part of the next line that still fitted.
    EXPECT_EQ(readFile(dataFile()), fileOf(slotsFrom(1, fitting)));
  }
}

}  // namespace
}  // namespace kelvor::testing
