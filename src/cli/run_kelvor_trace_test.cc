// The command line of a traced run: "kelvor --trace FILE PORT".
#include <gtest/gtest.h>

#include "common/exit_status.h"
#include "common/print_message.h"
#include "cli/run_kelvor.h"
#include "support/fake_serial_port.h"

namespace kelvor {
namespace {

using testing::BorrowedPort;
using testing::FakeSerialPort;
using testing::VirtualClock;

// Fixture that runs the whole driver against an instrument model in memory. The model, the port
// and the trace share one virtual clock, so the times in a trace are exact and a test can compare
// them as text.
class DriverTraceTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, whatever this list says: `port` takes both
  // `clock` and `model`, so it has to stay declared below them.
  DriverTraceTest() : model(sim::InstrumentConfig{}), port(clock, testing::peerFor(model)) {}

  // Runs kelvor once and returns its exit status. `console` and `diagnostics` are replaced by each
  // run, while `openedPaths`, `tracePaths` and `trace` keep growing over all the runs of one test.
  int run(const std::vector<ByteText>& args) {
    ScopedOutputCapture capture;
    DriverServices services{
        clock,
        [this](const ByteText& path) {
          openedPaths.push_back(path);
          OpenResult result;
          // The driver owns just this wrapper; the port itself stays with the fixture, so that a
          // test can still ask it for the bytes sent after the run.
          result.port = std::make_unique<BorrowedPort>(port);
          return result;
        },
        // A data file that cannot be created: these runs stop after the
        // identification.
        "/nonexistent-kelvor-directory/kelvor_out.kora",
        [this](const ByteText& path, ByteText& osReason) -> std::unique_ptr<SessionTrace> {
          tracePaths.push_back(path);
          // Stands for a file the system refuses to create: a null trace plus a reason, which the
          // driver is expected to print behind the path.
          if (path == UNWRITABLE) {
            osReason = "Permission denied";
            return nullptr;
          }
          return std::make_unique<SessionTrace>([this](const ByteText& line) { trace += line; },
                                                [this] { return clock.nowMicros; });
        }};
    const int status = runKelvor(args, services);
    // The texts have to be taken while `capture` is still in scope.
    console = capture.console();
    diagnostics = capture.diagnostics();
    return status;
  }

  static inline const ByteText UNWRITABLE = "/read-only/trace.txt";
  VirtualClock clock;
  sim::InstrumentModel model;
  FakeSerialPort port;
  std::vector<ByteText> openedPaths;
  std::vector<ByteText> tracePaths;
  ByteText trace;
  ByteText console;
  ByteText diagnostics;
};

TEST_F(DriverTraceTest, TraceComesBeforeThePortAndRecordsTheRunFromOpenToExit) {
  const int status = run({"kelvor", "--trace", "t.txt", "3"});

  EXPECT_EQ(status, EXIT_STOPPED);
  EXPECT_EQ(console,
            "Model / Version: SOLA-KORA / M2.04\r\n"
            "Can't create data file /nonexistent-kelvor-directory/kelvor_out.kora.\r\n");
  EXPECT_EQ(tracePaths, std::vector<ByteText>{"t.txt"});
  EXPECT_EQ(openedPaths, std::vector<ByteText>{devicePathForPortNumber(3)});
  // The newline in front ties the match to the start of a line, and so at least one line has to
  // come before it.
  EXPECT_NE(trace.find("\n# kelvor "), ByteText::npos) << trace;
  // The port is opened at once; the first command follows the 500 ms pause.
  EXPECT_NE(trace.find("       0.000 open " + devicePathForPortNumber(3) + "\n"), ByteText::npos)
      << trace;
  EXPECT_NE(trace.find("     500.000 sent 0d |.|\n"), ByteText::npos) << trace;
  // Compared with the tail of the trace, so nothing may be recorded after the exit line.
  const ByteText ending = " exit 1\n";
  ASSERT_GE(trace.size(), ending.size());
  EXPECT_EQ(trace.substr(trace.size() - ending.size()), ending);
}

TEST_F(DriverTraceTest, UnusableTraceOptionsStopBeforeThePortIsOpened) {
  // The fourth case spells the data file's path with an extra "/./": it has to be recognised as
  // the same file although the texts differ.
  const struct {
    std::vector<ByteText> args;
    ByteText console;
    ByteText diagnostics;
  } cases[] = {
      {{"kelvor", "--trace"},
       "Port must be a number\r\n",
       "kelvor: option '--trace' needs a value\n"},
      {{"kelvor", "--trace", "t.txt"},
       "Port must be a number\r\n",
       "kelvor: no PORT given; 'kelvor --help' shows how to name it\n"},
      {{"kelvor", "--trace", "t.txt", "x3"}, "Port must be a number\r\n", ""},
      {{"kelvor", "3", "--trace", "/nonexistent-kelvor-directory/./kelvor_out.kora"},
       "",
       "kelvor: the trace file /nonexistent-kelvor-directory/./kelvor_out.kora is the data "
       "file; give the trace another name\n"},
      {{"kelvor", "--trace", UNWRITABLE, "3"},
       "Can't create trace file /read-only/trace.txt.\r\n",
       "kelvor: /read-only/trace.txt: Permission denied\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), EXIT_USAGE) << c.args.back();
    EXPECT_EQ(console, c.console) << c.args.back();
    EXPECT_EQ(diagnostics, c.diagnostics) << c.args.back();
  }
  // Checked once after the loop: the opened paths pile up over the runs, so one port opened by any
  // case would show here.
  EXPECT_TRUE(openedPaths.empty());
  EXPECT_TRUE(port.sent().empty());
}

TEST_F(DriverTraceTest, TraceOptionMayFollowThePort) {
  run({"kelvor", "3", "--trace=t.txt"});

  EXPECT_EQ(openedPaths, std::vector<ByteText>{devicePathForPortNumber(3)});
  EXPECT_EQ(tracePaths, std::vector<ByteText>{"t.txt"});
}

}  // namespace
}  // namespace kelvor
