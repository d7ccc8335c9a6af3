// A session recorded with "kelvor --trace" against kelvor-sim, replayed by
// "kelvor-sim --replay", over real pseudo-terminals.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "serial/session_trace.h"
#include "support/pty_helpers.h"

namespace kelvor::testing {
namespace {

const std::string KELVOR = KELVOR_BINARY;
const std::string SIM = KELVOR_SIM_BINARY;
constexpr int RUN_TIMEOUT_SECONDS = 120;

class TraceReplayEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    recordDirectory = makeTempDir();
    replayDirectory = makeTempDir();
  }
  void TearDown() override {
    removeTree(recordDirectory);
    removeTree(replayDirectory);
  }

  std::string recordDirectory;
  std::string replayDirectory;
};

TEST_F(TraceReplayEndToEnd, ReplayedTraceGivesTheSameConsoleAndDataFile) {
  const std::string trace = recordDirectory + "/session.trace";
  ProgramRun recorded;
  {
    SimProcess sim({"--count", "5", "--identify-failures", "1", "--slot-fault", "2:corrupt",
                    "--slot-fault", "4:skip", "--slot-fault", "5:split:10:300"});
    ASSERT_FALSE(sim.path().empty());
    recorded =
        runProgram({KELVOR, "--trace", trace, sim.path()}, recordDirectory, RUN_TIMEOUT_SECONDS);
  }
  // Incomplete: dataset 2 is corrupt.
  ASSERT_EQ(recorded.exitStatus, 3) << recorded.out << recorded.err;
  ASSERT_NE(recorded.out.find("Corrupt dataset at 2, skipping.\r\n"), std::string::npos)
      << recorded.out;
  const std::string traceText = readFile(trace);
  EXPECT_EQ(traceText.compare(0, TRACE_HEADER.size(), TRACE_HEADER), 0) << traceText;
  EXPECT_NE(traceText.find(" exit 3\n"), std::string::npos) << traceText;

  SimProcess replay({"--replay", trace});
  ASSERT_FALSE(replay.path().empty());
  const ProgramRun replayed =
      runProgram({KELVOR, replay.path()}, replayDirectory, RUN_TIMEOUT_SECONDS);

  EXPECT_EQ(replayed.exitStatus, recorded.exitStatus);
  EXPECT_EQ(replayed.out, recorded.out);
  EXPECT_EQ(readFile(replayDirectory + "/kelvor_out.kora"),
            readFile(recordDirectory + "/kelvor_out.kora"));
}

TEST_F(TraceReplayEndToEnd, UnusableReplayFileIsACommandLineError) {
  const std::string notATrace = recordDirectory + "/kelvor_out.kora";
  {
    const ProgramRun run = runProgram({SIM, "--replay", notATrace}, "", RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;
  }
  std::ofstream(notATrace) << "Dataset 1\n";
  const ProgramRun run = runProgram({SIM, "--replay", notATrace}, "", RUN_TIMEOUT_SECONDS);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("line 1: not a kelvor session trace"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kelvor::testing
