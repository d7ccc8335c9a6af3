/*
 * Runs the simulator as a separate process and talks to it as a client would, over the device path
 * it reports or a link to it. A raw-mode line sends commands and gathers the reply up to a byte
 * count, a deadline or the loss of the device; the tests compare text, pace and exit status. Each
 * test starts its own process, so none depends on another's state.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <string>

#include "sim/instrument_model.h"
#include "sim/leaf_model.h"
#include "support/pty_helpers.h"

namespace kelvor::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Generous: only there to stop a test that would hang.
constexpr int REPLY_WAIT_MILLISECONDS = 5000;

// The test's own end of the simulated line, in raw mode as the tool sets it.
class RawLine {
 public:
  // raw_ stays false if opening, reading the settings or changing them fails, so isReady() covers
  // all three steps.
  explicit RawLine(const std::string& path)
      : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
      // In cooked mode the terminal would turn \r into \n on input and echo replies back to the
      // simulator as if they were commands.
      cfmakeraw(&settings);
      raw_ = tcsetattr(fd_, TCSANOW, &settings) == 0;
    }
  }
  ~RawLine() {
    if (fd_ >= 0) close(fd_);
  }
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

  bool isReady() const { return raw_; }

  void send(const ByteText& bytes) {
    // A failed ASSERT leaves only send(), not the test that called it.
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  struct Received {
    ByteText bytes;
    // Set by end of input or a read error; a timeout leaves it false.
    bool deviceGone = false;
  };

  // Reads until `count` bytes have come, the other side is gone, or
  // `timeoutMilliseconds` have passed.
  Received receive(std::size_t count, int timeoutMilliseconds = REPLY_WAIT_MILLISECONDS) {
    Received received;
    // One deadline covers the whole call, so bytes that trickle in do not extend it.
    const SteadyClock::time_point deadline =
        SteadyClock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (received.bytes.size() < count && !received.deviceGone) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      if (left <= 0) break;
      pollfd watched{fd_, POLLIN, 0};
      if (poll(&watched, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[64];
      // Asks for no more than is still missing, so surplus bytes wait for the next call.
      const ssize_t got = read(fd_, buffer, std::min(sizeof buffer, count - received.bytes.size()));
      if (got > 0) {
        received.bytes.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        received.deviceGone = true;
      }
    }
    return received;
  }

 private:
  int fd_;
  bool raw_ = false;
};

TEST(KelvorSim, AnswersIdentificationAndDatasetRequestAtTheLinePace) {
  SimProcess sim({"--worked-example"});
  ASSERT_NE(sim.path(), "");
  RawLine line(sim.path());
  ASSERT_TRUE(line.isReady());

  line.send("\r\rver\r");
  EXPECT_EQ(line.receive(7).bytes, "M2.04\r\n");

  // The clock starts before the request is written; 3 + 33 x 1.04 is about 37 ms, so the bound of
  // 30 leaves slack.
  const SteadyClock::time_point sent = SteadyClock::now();
  line.send("ob17\r");
  EXPECT_EQ(line.receive(33).bytes, sim::workedExampleRecord17());
  // 3 ms latency and 33 bytes of about 1.04 ms each: the record trickles in,
  // it does not arrive in one piece.
  EXPECT_GE(SteadyClock::now() - sent, std::chrono::milliseconds(30));

  EXPECT_EQ(sim.stop(), 0);
}

TEST(KelvorSim, KeepsServingAfterAClientHasClosedTheDevice) {
  SimProcess sim({});
  ASSERT_NE(sim.path(), "");
  for (int session = 1; session <= 2; ++session) {
    SCOPED_TRACE(session);
    // Declared inside the loop: its destructor closes the device before the second round opens it.
    RawLine line(sim.path());
    ASSERT_TRUE(line.isReady());
    line.send("me\r");
    EXPECT_EQ(line.receive(4).bytes, "12\r\n");
  }
  EXPECT_EQ(sim.stop(), 0);
}

TEST(KelvorSim, HangsUpAndExitsAfterTheLastAnsweredRequest) {
  SimProcess sim({"--hang-up-after", "1"});
  ASSERT_NE(sim.path(), "");
  RawLine line(sim.path());
  ASSERT_TRUE(line.isReady());

  line.send("ob1\r");
  const RawLine::Received reply = line.receive(33);
  EXPECT_EQ(reply.bytes.size(), 33U);
  EXPECT_FALSE(reply.deviceGone);
  // No byte is due here; asking for one makes receive() wait until the device is gone.
  EXPECT_TRUE(line.receive(1).deviceGone);
  EXPECT_EQ(sim.waitForExit(10), 0);
}

TEST(KelvorSim, LinkNamesTheDeviceWhileItRuns) {
  const std::string directory = makeTempDir();
  ASSERT_NE(directory, "");
  const std::string link = directory + "/port";
  // The simulator has to unlink this plain file before it can make its link.
  std::ofstream(link) << "in the way";
  {
    SimProcess sim({"--link", link});
    ASSERT_NE(sim.path(), "");
    // readlink() writes no terminator, so the array is zeroed and its last byte held back.
    char target[PATH_MAX] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(target, sim.path());
    RawLine line(link);
    ASSERT_TRUE(line.isReady());
    line.send("\r\rver\r");
    EXPECT_EQ(line.receive(7).bytes, "M2.04\r\n");
    EXPECT_EQ(sim.stop(), 0);
  }
  EXPECT_EQ(access(link.c_str(), F_OK), -1);
  removeTree(directory);
}

TEST(KelvorSim, HelpExitsZeroAndUnusableOptionsExitTwo) {
  const ProgramRun help = runProgram({KELVOR_SIM_BINARY, "--help"}, "", 10);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("--slot-fault"), std::string::npos) << help.out;

  const ProgramRun wrong = runProgram({KELVOR_SIM_BINARY, "--model", "other"}, "", 10);
  EXPECT_EQ(wrong.exitStatus, 2);
  // The message goes to standard error: standard output is where a caller reads the device path.
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("--model"), std::string::npos) << wrong.err;
}

TEST(KelvorSim, VersionAloneShowsTheVersion) {
  const ProgramRun version = runProgram({KELVOR_SIM_BINARY, "--version"}, "", 10);
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out.rfind("kelvor-sim ", 0), 0U) << version.out;
  EXPECT_EQ(version.err, "");
}

TEST(KelvorSim, PrintUnitShowsTheUnitsLeafAndExits) {
  const ProgramRun printed =
      runProgram({KELVOR_SIM_BINARY, "--model", "vask", "--seed", "7", "--print-unit"}, "", 10);
  EXPECT_EQ(printed.exitStatus, 0);
  EXPECT_EQ(printed.out, sim::unitParametersText(sim::leafUnit(7)));
  EXPECT_EQ(printed.err, "");
}

}  // namespace
}  // namespace kelvor::testing
