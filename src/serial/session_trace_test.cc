/*
 * Compares the trace with the exact text expected of it. Two tests run instrument queries through
 * a TracingSerialPort over an in-memory port; port and trace share one virtual clock, so the times
 * are exact and no real time is waited out. The last test writes to a real file and reads it back
 * while the trace still has it open.
 */
#include "serial/session_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "serial/device_queries.h"
#include "instrument/commands.h"
#include "support/fake_serial_port.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using testing::BorrowedPort;
using testing::FakeSerialPort;
using testing::VirtualClock;

// Spelled out rather than built from TRACE_HEADER, so that a change to the header text fails these
// tests.
const ByteText HEADER_LINES =
    "# kelvor session trace, format 1\n"
    "# times in ms since the trace began; bytes in hex, then as text ('.' for the rest)\n";

// Queries on the in-memory port through a TracingSerialPort, with the trace
// timed by the same virtual clock.
class TracingPortTest : public ::testing::Test {
 protected:
  // Builds from the inside out, as each object uses the ones made before it. A test must call this
  // before it touches `traced`.
  void start(const sim::InstrumentConfig& config) {
    model = std::make_unique<sim::InstrumentModel>(config);
    port = std::make_unique<FakeSerialPort>(clock, testing::peerFor(*model));
    // The constructor already writes through this sink, so `lines` starts with the two header
    // lines.
    trace = std::make_unique<SessionTrace>([this](const ByteText& line) { lines += line; },
                                           [this] { return clock.nowMicros; });
    // The tracing port owns the port it is given, so it gets a wrapper, and the fixture keeps the
    // fake to inspect what was sent.
    traced = std::make_unique<TracingSerialPort>(std::make_unique<BorrowedPort>(*port), *trace);
  }

  // Members are destroyed in reverse order, so `traced` goes before the trace and port it refers
  // to, and those go before the model and the clock.
  VirtualClock clock;
  std::unique_ptr<sim::InstrumentModel> model;
  std::unique_ptr<FakeSerialPort> port;
  std::unique_ptr<SessionTrace> trace;
  std::unique_ptr<TracingSerialPort> traced;
  ByteText lines;
};

TEST_F(TracingPortTest, RecordsEveryCallWithItsTimeAndPassesTheRepliesOn) {
  sim::InstrumentConfig config;
  // Ends the ring-status reply after 3 bytes, so the read of 33 can finish only by its time-out.
  config.ringStatusFault = {sim::ReplyFault::Kind::Truncate, 3, 0};
  start(config);

  const Reply count = queryLine(*traced, COUNT_COMMAND);
  const Reply ringStatus = queryBlock(*traced, RING_STATUS_COMMAND, 33);

  EXPECT_EQ(count.bytes, "12");
  // The length is given because the third byte is zero, where a plain C string would end.
  EXPECT_EQ(ringStatus.bytes, ByteText("\x0f\xa0\x00", 3));
  // The reply to "me" is complete 3 ms after its CR and waits for the reads,
  // which begin after the 50 ms pause; the ring-status reply stops short and
  // the read waits out its 2000 ms.
  EXPECT_EQ(lines, HEADER_LINES +
                       "       0.000 purge\n"
                       "       0.000 timeout 50\n"
                       "       0.000 sent 6d |m|\n"
                       "      50.000 sent 65 |e|\n"
                       "     100.000 sent 0d |.|\n"
                       "     150.000 read 1 after 0.000 complete 31 |1|\n"
                       "     150.000 read 1 after 0.000 complete 32 |2|\n"
                       "     150.000 read 1 after 0.000 complete 0d |.|\n"
                       "     150.000 read 1 after 0.000 complete 0a |.|\n"
                       "     150.000 purge\n"
                       "     150.000 timeout 2000\n"
                       "     150.000 sent 6f |o|\n"
                       "     200.000 sent 62 |b|\n"
                       "     250.000 sent 34 |4|\n"
                       "     300.000 sent 30 |0|\n"
                       "     350.000 sent 30 |0|\n"
                       "     400.000 sent 30 |0|\n"
                       "     450.000 sent 0d |.|\n"
                       "     500.000 sent 0a |.|\n"
                       "    2550.000 read 33 after 2000.000 timeout 0f a0 00 |...|\n");
  // The pacing is the port's own: one pause after every byte.
  ASSERT_EQ(port->sent().size(), 11u);
  // The first command takes 3 bytes and the second 8. The second starts at 150 ms and its last
  // byte follows seven pauses later: 150 + 7 * 50 = 500 ms.
  EXPECT_EQ(port->sent().back().atMicros, 500'000);
}

TEST_F(TracingPortTest, RecordsTheDeviceGoingAwayInAReadAndInASend) {
  sim::InstrumentConfig config;
  config.slotFaults[1] = {sim::ReplyFault::Kind::Silent, 0, 0};
  // The first request goes out whole and gets no answer before the line drops, so the loss shows
  // up in its read; the second query then fails on its first byte.
  config.hangUpAfterRequests = 1;
  start(config);

  const Reply first = queryBlock(*traced, datasetRequest(1), 33);
  const Reply second = queryBlock(*traced, datasetRequest(2), 33);

  EXPECT_TRUE(first.deviceGone);
  EXPECT_TRUE(second.deviceGone);
  // The line drops 3 + 100 ms after the CR of "ob1".
  const ByteText ending =
      "     150.000 sent 0d |.|\n"
      "     253.000 read 33 after 53.000 gone\n"
      "     253.000 purge\n"
      "     253.000 timeout 2000\n"
      "     253.000 send-failed 6f |o|\n";
  // Keeps the subtraction below from wrapping when the trace is too short. The read began at 200
  // ms, after the pause of the CR, hence the wait of 53 ms up to 253.
  ASSERT_GE(lines.size(), ending.size());
  EXPECT_EQ(lines.substr(lines.size() - ending.size()), ending);
}

TEST(SessionTraceFile, EveryLineIsInTheFileAsSoonAsItIsWritten) {
  // The random suffix keeps runs that share the temporary directory apart.
  const fs::path directory =
      fs::temp_directory_path() / ("kelvor-trace-" + std::to_string(std::random_device{}()));
  fs::create_directories(directory);
  const fs::path path = directory / "trace.txt";
  const auto fileText = [&path] {
    std::ifstream in(path, std::ios::binary);
    return ByteText(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };

  ByteText reason;
  std::unique_ptr<SessionTrace> trace = SessionTrace::createFile(path.string(), reason);
  ASSERT_NE(trace, nullptr) << reason;
  // The line feed in the path must come out as '.', or it would split the event into two lines.
  trace->portOpening("/dev/ttyUSB0\n");
  trace->runEnded(1);

  const ByteText text = fileText();  // the trace is still open
  EXPECT_EQ(text.compare(0, HEADER_LINES.size(), HEADER_LINES), 0) << text;
  EXPECT_NE(text.find(" open /dev/ttyUSB0.\n"), ByteText::npos) << text;
  EXPECT_NE(text.find(" exit 1\n"), ByteText::npos) << text;

  // The parent directory does not exist, so the open fails and must give null with a reason.
  EXPECT_EQ(SessionTrace::createFile((directory / "missing" / "trace.txt").string(), reason),
            nullptr);
  EXPECT_FALSE(reason.empty());
  // Lets go of the file before its directory is removed, as Windows can refuse to delete an open
  // file.
  trace.reset();
  fs::remove_all(directory);
}

}  // namespace
}  // namespace kelvor
