// kelvor against kelvor-sim on a pseudo-terminal whose flow control is in
// the way: XON/XOFF left on with records full of 0x11 and 0x13, and output
// held back for good.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "support/pty_helpers.h"

namespace kelvor::testing {
namespace {

const std::string KELVOR = KELVOR_BINARY;

class FlowControlTest : public ::testing::Test {
 protected:
  void SetUp() override { directory = makeTempDir(); }
  void TearDown() override { removeTree(directory); }

  ProgramRun runKelvor(const std::string& devicePath, const std::string& subdirectory) {
    const std::string workingDirectory = directory + "/" + subdirectory;
    EXPECT_EQ(mkdir(workingDirectory.c_str(), 0755), 0);
    return runProgram({KELVOR, devicePath}, workingDirectory, 120);
  }

  std::string directory;
};

// The device opened by the test itself, before kelvor takes it for its own.
int openLine(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

TEST_F(FlowControlTest, RecordsFullOfXonAndXoffDownloadOnALineWithXonXoffOn) {
  std::vector<std::string> flowBytes{"--count", "6"};
  for (int slot = 1; slot <= 6; ++slot) {
    flowBytes.push_back("--slot-fault");
    flowBytes.push_back(std::to_string(slot) + ":xon-xoff");
  }
  SimProcess sim(flowBytes);
  ASSERT_FALSE(sim.path().empty());
  const int line = openLine(sim.path());
  ASSERT_GE(line, 0);
  termios settings{};
  ASSERT_EQ(tcgetattr(line, &settings), 0);
  settings.c_iflag |= IXON | IXOFF;
  ASSERT_EQ(tcsetattr(line, TCSANOW, &settings), 0);
  close(line);
  const ProgramRun run = runKelvor(sim.path(), "flow-bytes");

  SimProcess plainSim({"--count", "6"});
  ASSERT_FALSE(plainSim.path().empty());
  const ProgramRun plain = runKelvor(plainSim.path(), "plain");

  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, plain.out);
  EXPECT_NE(run.out.find("Dataset 6: "), std::string::npos) << run.out;
  EXPECT_EQ(readFile(directory + "/flow-bytes/kelvor_out.kora"),
            readFile(directory + "/plain/kelvor_out.kora"));
}

TEST_F(FlowControlTest, ALineThatHoldsTheBytesBackIsLostAfterTheWriteTimeout) {
  SimProcess sim({});
  ASSERT_FALSE(sim.path().empty());
  // Output stopped, as a port waiting for CTS that the cable never gives.
  const int line = openLine(sim.path());
  ASSERT_GE(line, 0);
  ASSERT_EQ(tcflow(line, TCOOFF), 0);

  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = runKelvor(sim.path(), "held");
  const auto took = std::chrono::steady_clock::now() - start;
  close(line);

  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "Connection to device lost.\r\n");
  EXPECT_NE(run.err.find("did not go out within 5 s"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("-crtscts"), std::string::npos) << run.err;
  EXPECT_GE(took, std::chrono::milliseconds(WRITE_TIMEOUT_MILLISECONDS));
}

}  // namespace
}  // namespace kelvor::testing
