// A session recorded with "kelvor --trace" against kelvor-sim, replayed by
// "kelvor-sim --replay", over real pseudo-terminals.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Recording and replay run in separate directories because both runs leave a kelvor_out.kora in
// their working directory, and the tests compare the two.
class TraceReplayEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    recordDirectory = makeTempDir();
    replayDirectory = makeTempDir();
    trace = recordDirectory + "/session.trace";
  }
  void TearDown() override {
    removeTree(recordDirectory);
    removeTree(replayDirectory);
  }

  // Records a run of kelvor against a simulator with a retried
  // identification, a corrupt, a skipped and a split dataset into `trace`.
  ProgramRun recordSession() {
    // The simulator lives only for this call: its destructor stops it on return, so a later replay
    // has nothing but the trace to work from.
    SimProcess sim({"--count", "5", "--identify-failures", "1", "--slot-fault", "2:corrupt",
                    "--slot-fault", "4:skip", "--slot-fault", "5:split:10:300"});
    // The default ProgramRun has exit status -1, so the callers' check for 3 fails when the
    // simulator did not start.
    if (sim.path().empty()) return {};
    return runProgram({KELVOR, "--trace", trace, sim.path()}, recordDirectory,
                      RUN_TIMEOUT_SECONDS);
  }

  std::string recordDirectory;
  std::string replayDirectory;
  std::string trace;
};

TEST_F(TraceReplayEndToEnd, ReplayedTraceGivesTheSameConsoleAndDataFile) {
  const ProgramRun recorded = recordSession();
  // Incomplete: dataset 2 is corrupt.
  ASSERT_EQ(recorded.exitStatus, 3) << recorded.out << recorded.err;
  ASSERT_NE(recorded.out.find("Corrupt dataset at 2, skipping.\r\n"), std::string::npos)
      << recorded.out;
  const std::string traceText = readFile(trace);
  EXPECT_EQ(traceText.compare(0, TRACE_HEADER.size(), TRACE_HEADER), 0) << traceText;
  EXPECT_NE(traceText.find(" exit 3\n"), std::string::npos) << traceText;

  SimProcess replay({"--replay", trace});
  ASSERT_FALSE(replay.path().empty());
  // Run without --trace, so the file being replayed is not written to.
  const ProgramRun replayed =
      runProgram({KELVOR, replay.path()}, replayDirectory, RUN_TIMEOUT_SECONDS);

  EXPECT_EQ(replayed.exitStatus, recorded.exitStatus);
  EXPECT_EQ(replayed.out, recorded.out);
  EXPECT_EQ(readFile(replayDirectory + "/kelvor_out.kora"),
            readFile(recordDirectory + "/kelvor_out.kora"));
}

TEST_F(TraceReplayEndToEnd, ReplayServesSessionAfterSession) {
  const ProgramRun recorded = recordSession();
  ASSERT_EQ(recorded.exitStatus, 3) << recorded.out << recorded.err;

  // One replay process serves both passes of the loop, so the second pass shows that the trace
  // starts again from its beginning.
  SimProcess replay({"--replay", trace});
  ASSERT_FALSE(replay.path().empty());
  for (int session = 1; session <= 2; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    // A directory for each session keeps the second run from finding the first one's data file.
    const std::string directory = replayDirectory + "/" + std::to_string(session);
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const ProgramRun replayed = runProgram({KELVOR, replay.path()}, directory, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(replayed.exitStatus, recorded.exitStatus) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
    EXPECT_EQ(readFile(directory + "/kelvor_out.kora"),
              readFile(recordDirectory + "/kelvor_out.kora"));
  }
  // stop() sends SIGTERM; 0 means that the program handled it and exited normally, as death by the
  // signal would give 128 + 15 = 143.
  EXPECT_EQ(replay.stop(), 0);
}

// Covers two cases in turn under one path: first no file is there, as this test records no
// session, then a readable file with the wrong first line. Both must end with status 2, but with
// different messages.
TEST_F(TraceReplayEndToEnd, UnusableReplayFileIsACommandLineError) {
  const std::string notATrace = recordDirectory + "/kelvor_out.kora";
  {
    const ProgramRun run = runProgram({SIM, "--replay", notATrace}, "", RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("cannot read"), std::string::npos) << run.err;
  }
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the simulator reads it.
  std::ofstream(notATrace) << "Dataset 1\n";
  const ProgramRun run = runProgram({SIM, "--replay", notATrace}, "", RUN_TIMEOUT_SECONDS);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("line 1: not a kelvor session trace"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kelvor::testing
