/*
 * Checks the line and block queries against a simulated port with a virtual clock, so that waits
 * can be compared to the microsecond. A test first queues the instrument's bytes with their
 * arrival times, then runs a query to its end, and last compares the reply, what the port recorded
 * and the time reached. The bytes are queued beforehand because a query returns only when its
 * exchange is over.
 */
#include "serial/device_queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "instrument/commands.h"
#include "support/fake_serial_port.h"

namespace kelvor {
namespace {

using testing::FakeSerialPort;
using testing::VirtualClock;

constexpr std::int64_t MS = 1000;  // virtual time is kept in microseconds

// Bytes that reach the port at `atMillis`, all at once.
std::vector<sim::TimedByte> arriving(const ByteText& bytes, std::int64_t atMillis) {
  std::vector<sim::TimedByte> timed;
  for (char byte : bytes) timed.push_back({atMillis * MS, byte});
  return timed;
}

// Answers no byte sent, so a query receives just what the test injected.
sim::Response silentPeer(char, std::int64_t) { return {}; }

class QueryTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  FakeSerialPort port{clock, silentPeer};
};

// Both times count from the first read, not from the start of the query; the test adds the 150 ms
// of sending.
struct LineCase {
  const char* name;
  ByteText incoming;
  std::int64_t arrivesAfterReadsBeginMillis;  // negative: already queued
  ByteText expectedReply;
  int expectedReads;
  std::int64_t expectedEndAfterReadsBeginMillis;
};

// "me\r" takes 150 ms to send; the reads begin then.
constexpr std::int64_t LINE_READS_BEGIN_MILLIS = 150;

// Arrival at -10 means 140 ms into the exchange: after the purge at 0, before the first read at
// 150. "ABCDE\r" fills six of the 11 reads and the other five wait 50 ms each, hence 250. With the
// first byte 120 ms late, two reads run out empty and nine are left, so the tenth letter is lost.
// The texts with a zero byte give their length, as a plain literal would end at the zero.
const LineCase LINE_CASES[] = {
    {"FiveLettersCrLfQueued", "ABCDE\r\n", -10, "ABCDE", 7, 0},
    {"LfAlone", "\n", -10, "", 1, 0},
    {"CrLf", "\r\n", -10, "", 2, 0},
    {"CrAndLfInsideRemoved", "A\rB\n", -10, "AB", 4, 0},
    {"ZeroBytesKept", ByteText("1\0" "2\n", 4), -10, ByteText("1\0" "2", 3), 4, 0},
    {"NoLfCostsFiveEmptyReads", "ABCDE\r", -10, "ABCDE", 11, 250},
    {"FifteenBytesCutToEleven", "0123456789\rABCD", -10, "0123456789", 11, 0},
    {"Silence", "", 0, "", 11, 550},
    {"FirstByte120msLateCostsTwoReads", "ABCDEFGHIJ\r\n", 120, "ABCDEFGHI", 11, 120},
    {"BytesAfterLfNotRead", "OK\r\nXYZ", -10, "OK", 4, 0},
};

class LineQueryTest : public QueryTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineQueryTest, CollectsAndShapesTheReply) {
  const LineCase& c = GetParam();
  port.inject(arriving(c.incoming, LINE_READS_BEGIN_MILLIS + c.arrivesAfterReadsBeginMillis));

  Reply reply = queryLine(port, COUNT_COMMAND);

  EXPECT_EQ(reply.bytes, c.expectedReply);
  EXPECT_FALSE(reply.deviceGone);
  EXPECT_EQ(static_cast<int>(port.reads().size()), c.expectedReads);
  for (const auto& read : port.reads()) {
    EXPECT_EQ(read.requested, 1);
    EXPECT_EQ(read.timeoutMilliseconds, 50);
  }
  EXPECT_EQ(clock.nowMicros, (LINE_READS_BEGIN_MILLIS + c.expectedEndAfterReadsBeginMillis) * MS);
}

INSTANTIATE_TEST_SUITE_P(Replies, LineQueryTest, ::testing::ValuesIn(LINE_CASES),
                         [](const auto& testCase) { return testCase.param.name; });

TEST_F(QueryTest, SendsEachCommandByteWithFiftyMillisecondsAfterIt) {
  queryLine(port, IDENTIFY_COMMAND);

  ASSERT_EQ(port.sentText(), "\r\rver\r");
  for (std::size_t i = 0; i < port.sent().size(); ++i) {
    EXPECT_EQ(port.sent()[i].atMicros, static_cast<std::int64_t>(i) * 50 * MS);
  }
  // The pause follows the last byte too: reads begin 300 ms in, and a silent
  // instrument is given up 550 ms later.
  EXPECT_EQ(port.reads().front().startMicros, 300 * MS);
  EXPECT_EQ(clock.nowMicros, 850 * MS);
}

TEST_F(QueryTest, PurgesWhatWaitsBeforeSending) {
  // This line ends in LF: if it outlived the purge, it would end the collection and be taken for
  // the reply.
  port.inject(arriving("STALE\n", 0));
  port.inject(arriving("M2.04\r\n", 400));  // after the purge: the real reply

  Reply reply = queryLine(port, IDENTIFY_COMMAND);

  ASSERT_EQ(port.purges().size(), 1U);
  EXPECT_EQ(port.purges().front(), 0);
  EXPECT_EQ(reply.bytes, "M2.04");
}

TEST_F(QueryTest, BytesLeftBehindALineAreDiscardedByTheNextQuery) {
  port.inject(arriving("0123456789\rABCD", 100));
  // Eleven reads take the ten digits and the CR and leave "ABCD" queued; without the next query's
  // purge its reply would read "ABCD12".
  queryLine(port, COUNT_COMMAND);
  port.inject(arriving("12\r\n", 400));

  Reply next = queryLine(port, COUNT_COMMAND);

  EXPECT_EQ(next.bytes, "12");
}

// A record full of bytes a text path would mangle: zero, CR, LF, XON, XOFF.
ByteText awkwardBytes(int count) {
  const char pattern[] = {'\0', '\r', '\n', '\x11', '\x13', '\xff', '%', 'A'};
  ByteText bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(pattern[i % 8]);
  return bytes;
}

// "ob17\r" takes 250 ms to send.
constexpr std::int64_t BLOCK_READS_BEGIN_MILLIS = 250;

TEST_F(QueryTest, BlockQueryGivesACompleteBlockUnchangedWithoutWaitingOut) {
  port.inject(arriving(awkwardBytes(33), BLOCK_READS_BEGIN_MILLIS + 35));

  Reply reply = queryBlock(port, datasetRequest(17), 33);

  EXPECT_EQ(port.sentText(), "ob17\r");
  EXPECT_EQ(reply.bytes, awkwardBytes(33));
  ASSERT_EQ(port.reads().size(), 1U);
  EXPECT_EQ(port.reads().front().timeoutMilliseconds, 2000);
  // The read returns once the 33rd byte is in, 285 ms after the start, not at its time-out.
  EXPECT_EQ(clock.nowMicros, (BLOCK_READS_BEGIN_MILLIS + 35) * MS);
}

TEST_F(QueryTest, BlockQueryWaitsTwoSecondsForAShortOrMissingBlock) {
  for (int arriving_count : {20, 0}) {
    // A new clock and port for each length, so that both rounds start at time 0 with nothing
    // queued.
    VirtualClock localClock;
    FakeSerialPort localPort{localClock, silentPeer};
    localPort.inject(arriving(awkwardBytes(arriving_count), BLOCK_READS_BEGIN_MILLIS + 10));

    Reply reply = queryBlock(localPort, datasetRequest(17), 33);

    EXPECT_EQ(reply.bytes, awkwardBytes(arriving_count));
    EXPECT_EQ(localClock.nowMicros, (BLOCK_READS_BEGIN_MILLIS + 2000) * MS);
  }
}

TEST_F(QueryTest, BlockQueryTakesTheFirst33AndTheNextQueryDropsTheRest) {
  port.inject(arriving(awkwardBytes(40), BLOCK_READS_BEGIN_MILLIS));
  Reply first = queryBlock(port, datasetRequest(17), 33);
  EXPECT_EQ(first.bytes, awkwardBytes(33));

  // Seven of the 40 bytes still wait here; without the purge they would begin this reply.
  Reply second = queryBlock(port, datasetRequest(18), 33);
  EXPECT_EQ(second.bytes, "");
}

TEST_F(QueryTest, RingStatusCommandGoesOutAsItsEightBytes) {
  queryBlock(port, RING_STATUS_COMMAND, 33);
  EXPECT_EQ(port.sentText(), "ob4000\r\n");
  EXPECT_EQ(port.reads().front().startMicros, 400 * MS);
}

TEST_F(QueryTest, ALostLineIsReportedNotTakenForSilence) {
  // The line drops 10 ms after a byte is sent, within the 50 ms pause that follows it, so the
  // second byte finds it gone.
  FakeSerialPort hangingUp{clock, [](char, std::int64_t at) {
                             sim::Response response;
                             response.hangUpAtMicros = at + 10 * MS;
                             return response;
                           }};
  Reply reply = queryBlock(hangingUp, datasetRequest(5), 33);
  EXPECT_TRUE(reply.deviceGone);
  // Sending stopped at the first byte after the loss; no 2000 ms wait.
  EXPECT_EQ(hangingUp.sentText(), "o");
  EXPECT_LT(clock.nowMicros, 2000 * MS);
}

}  // namespace
}  // namespace kelvor
