// The POSIX port on real pseudo-terminals. The port opens the slave side,
// left in the cooked settings a new pseudo-terminal has; the test plays the
// instrument on the master side.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serial/serial_port.h"

namespace kelvor {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds timeSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start);
}

ByteText everyByteValue() {
  ByteText bytes;
  for (int value = 0; value <= 0xFF; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

void writeToMaster(int master, const ByteText& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t written = write(master, bytes.data() + sent, bytes.size() - sent);
    ASSERT_GT(written, 0) << "writing to the master side failed";
    sent += static_cast<std::size_t>(written);
  }
}

// What the port sent, up to `count` bytes, read within `limit`.
ByteText readFromMaster(int master, std::size_t count, milliseconds limit) {
  const SteadyClock::time_point deadline = SteadyClock::now() + limit;
  ByteText received;
  while (received.size() < count && SteadyClock::now() < deadline) {
    pollfd watched{master, POLLIN, 0};
    const auto remaining = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
    if (poll(&watched, 1, static_cast<int>(remaining.count()) + 1) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(master, chunk, std::min(sizeof chunk, count - received.size()));
    if (got <= 0) break;
    received.append(chunk, static_cast<std::size_t>(got));
  }
  return received;
}

class PosixSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const char* slavePath = ptsname(master_);
    ASSERT_NE(slavePath, nullptr);
    slavePath_ = slavePath;
    OpenResult opened = openSerialPort(slavePath_);
    ASSERT_EQ(opened.failure, OpenResult::Failure::None) << opened.reason.text;
    EXPECT_FALSE(opened.settingsUnreadable);
    port_ = std::move(opened.port);
  }

  void TearDown() override {
    port_.reset();
    closeMaster();
  }

  void closeMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  int master_ = -1;
  ByteText slavePath_;
  std::unique_ptr<SerialPort> port_;
};

TEST_F(PosixSerialPortTest, EveryByteValuePassesUnchangedBothWays) {
  const ByteText bytes = everyByteValue();
  port_->setReadTimeout(5000);
  writeToMaster(master_, bytes);
  // On failure the test stops here: a port left with XON/XOFF would have
  // taken 0x13 as XOFF and hold back the writes below.
  ASSERT_EQ(port_->readBytes(static_cast<int>(bytes.size())).bytes, bytes);

  ASSERT_TRUE(port_->writePaced(bytes));
  EXPECT_EQ(readFromMaster(master_, bytes.size(), milliseconds(5000)), bytes);
}

TEST_F(PosixSerialPortTest, ReadReturnsOnceTheCountIsQueuedAndLeavesTheRest) {
  const ByteText forty = everyByteValue().substr(0x30, 40);
  writeToMaster(master_, forty);
  port_->setReadTimeout(10000);
  const SteadyClock::time_point start = SteadyClock::now();
  const ReadResult first = port_->readBytes(33);
  // Far below the time-out: the read did not wait for it.
  EXPECT_LT(timeSince(start), milliseconds(5000));
  EXPECT_EQ(first.bytes, forty.substr(0, 33));

  port_->setReadTimeout(50);
  EXPECT_EQ(port_->readBytes(33).bytes, forty.substr(33));
}

TEST_F(PosixSerialPortTest, ReadWaitsTheTimeoutInForceWhenTooFewBytesCome) {
  struct Case {
    std::optional<int> timeout;  // none: the time-out in force since opening
    ByteText sent;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {50, ""},
      {300, "0123456789"},
  };
  for (const Case& c : cases) {
    const int expectedWait = c.timeout.value_or(INITIAL_READ_TIMEOUT_MILLISECONDS);
    SCOPED_TRACE(testing::Message() << "time-out " << expectedWait << " ms, "
                                    << c.sent.size() << " bytes sent");
    if (c.timeout) port_->setReadTimeout(*c.timeout);
    writeToMaster(master_, c.sent);
    const SteadyClock::time_point start = SteadyClock::now();
    const ReadResult read = port_->readBytes(33);
    const milliseconds waited = timeSince(start);
    EXPECT_EQ(read.bytes, c.sent);
    EXPECT_FALSE(read.deviceGone);
    EXPECT_GE(waited, milliseconds(expectedWait));
    EXPECT_LT(waited, milliseconds(expectedWait + 5000));
  }
}

TEST_F(PosixSerialPortTest, PurgeDiscardsQueuedBytes) {
  port_->setReadTimeout(2000);
  writeToMaster(master_, "stale");
  // One write reaches the port's queue as a whole: once its first byte has
  // been read, the other four wait there.
  ASSERT_EQ(port_->readBytes(1).bytes, "s");
  port_->purgeInput();
  writeToMaster(master_, "fresh");
  port_->setReadTimeout(300);
  EXPECT_EQ(port_->readBytes(33).bytes, "fresh");
}

TEST_F(PosixSerialPortTest, SecondOpenIsRefusedUntilTheFirstCloses) {
  const OpenResult second = openSerialPort(slavePath_);
  EXPECT_EQ(second.failure, OpenResult::Failure::CannotOpen);
  EXPECT_EQ(second.reason.kind, OsReason::Kind::Busy);
  EXPECT_EQ(second.port, nullptr);

  port_.reset();
#ifdef TIOCGEXCL
  // Root is let past TIOCEXCL, so the device is asked whether it is still
  // held exclusively: a pseudo-terminal keeps the mark after the last close.
  const int plain = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(plain, 0);
  int exclusive = -1;
  EXPECT_EQ(ioctl(plain, TIOCGEXCL, &exclusive), 0);
  close(plain);
  EXPECT_EQ(exclusive, 0);
#endif
  const OpenResult reopened = openSerialPort(slavePath_);
  EXPECT_EQ(reopened.failure, OpenResult::Failure::None) << reopened.reason.text;
}

TEST_F(PosixSerialPortTest, OtherSideClosingDuringAReadIsTheDeviceGonePromptly) {
  port_->setReadTimeout(10000);
  std::thread unplug([this] {
    std::this_thread::sleep_for(milliseconds(100));
    closeMaster();
  });
  const SteadyClock::time_point start = SteadyClock::now();
  const ReadResult read = port_->readBytes(33);
  const milliseconds waited = timeSince(start);
  unplug.join();
  EXPECT_TRUE(read.deviceGone);
  EXPECT_EQ(read.bytes, "");
  // Far below the time-out: the loss ended the wait.
  EXPECT_LT(waited, milliseconds(5000));
  EXPECT_FALSE(port_->writePaced("me\r"));
}

TEST_F(PosixSerialPortTest, WritePacedPausesAfterEveryByte) {
  const ByteText command = "me\r";
  std::vector<milliseconds> arrivals;
  const SteadyClock::time_point start = SteadyClock::now();
  std::thread instrument([&] {
    while (arrivals.size() < command.size() &&
           readFromMaster(master_, 1, milliseconds(5000)).size() == 1) {
      arrivals.push_back(timeSince(start));
    }
  });
  const bool sent = port_->writePaced(command);
  const milliseconds took = timeSince(start);
  instrument.join();
  ASSERT_TRUE(sent);
  ASSERT_EQ(arrivals.size(), command.size());
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    EXPECT_GE(arrivals[i], milliseconds(PACE_MILLISECONDS) * static_cast<int>(i)) << "byte " << i;
  }
  // The pause follows the last byte too.
  EXPECT_GE(took, milliseconds(PACE_MILLISECONDS) * static_cast<int>(command.size()));
}

TEST_F(PosixSerialPortTest, AByteHeldBackByFlowControlEndsTheWriteAfterTheWriteTimeout) {
  // A descriptor of this test's own, opened before the port marks the device
  // as its own, stops the line's output as XOFF or a missing CTS would.
  port_.reset();
  const int line = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(line, 0);
  // Closed however the test ends.
  const std::unique_ptr<const int, void (*)(const int*)> closesLine(
      &line, [](const int* descriptor) { close(*descriptor); });
  // cppcheck-suppress resourceLeak ; closesLine closes it
  ASSERT_EQ(tcflow(line, TCOOFF), 0);
  OpenResult opened = openSerialPort(slavePath_);
  // cppcheck-suppress resourceLeak ; closesLine closes it
  ASSERT_EQ(opened.failure, OpenResult::Failure::None) << opened.reason.text;
  port_ = std::move(opened.port);
  EXPECT_FALSE(port_->writeTimedOut());

  const SteadyClock::time_point start = SteadyClock::now();
  EXPECT_FALSE(port_->writePaced("me\r"));
  EXPECT_GE(timeSince(start), milliseconds(WRITE_TIMEOUT_MILLISECONDS));
  EXPECT_TRUE(port_->writeTimedOut());
  EXPECT_EQ(readFromMaster(master_, 1, milliseconds(200)), "");

  // Once the line may send again, so does the port.
  // cppcheck-suppress resourceLeak ; closesLine closes it
  ASSERT_EQ(tcflow(line, TCOON), 0);
  EXPECT_TRUE(port_->writePaced("x"));
  EXPECT_EQ(readFromMaster(master_, 1, milliseconds(5000)), "x");
}

TEST(PosixSerialPortOpen, FailureKeepsTheSystemsReason) {
  ByteText regularFile = testing::TempDir() + "kelvor-not-a-tty-XXXXXX";
  const int file = mkstemp(regularFile.data());
  // cppcheck-suppress resourceLeak ; nothing is open when this assertion fails
  ASSERT_GE(file, 0);
  close(file);
  struct Case {
    ByteText path;
    OpenResult::Failure failure;
    OsReason::Kind kind;
    bool settingsUnreadable;
  };
  const Case cases[] = {
      {testing::TempDir() + "kelvor-no-such-dir/ttyS0", OpenResult::Failure::CannotOpen,
       OsReason::Kind::NotFound, false},
      // A regular file opens, but has no terminal settings to read (ENOTTY,
      // reported) and takes none (ENOTTY again, which fails the open).
      {regularFile, OpenResult::Failure::CannotConfigure, OsReason::Kind::NotASerialPort, true},
      {testing::TempDir(), OpenResult::Failure::CannotOpen, OsReason::Kind::NotASerialPort, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const OpenResult result = openSerialPort(c.path);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.port, nullptr);
    EXPECT_EQ(result.reason.kind, c.kind);
    EXPECT_NE(result.reason.text, "");
    EXPECT_EQ(result.settingsUnreadable, c.settingsUnreadable);
  }
  unlink(regularFile.c_str());
}

TEST(PosixSerialPortNaming, PortNumbersCountFromTtyS0AndPathsHaveASlash) {
  const struct {
    long long number;
    ByteText path;
  } ports[] = {{1, "/dev/ttyS0"}, {3, "/dev/ttyS2"}, {12, "/dev/ttyS11"}, {0, ""}, {-3, ""}};
  for (const auto& port : ports) {
    EXPECT_EQ(devicePathForPortNumber(port.number), port.path) << "port " << port.number;
  }
  const struct {
    ByteText text;
    bool isPath;
  } texts[] = {{"/dev/ttyUSB0", true}, {"pts/3", true}, {"3", false}, {"COM3", false}};
  for (const auto& text : texts) {
    EXPECT_EQ(isDevicePathText(text.text), text.isPath) << text.text;
  }
}

}  // namespace
}  // namespace kelvor
