/*
 * Checks trace parsing and replay together through parseTrace and TraceReplay::receive: one test
 * replays a short session in a different order than recorded, the other feeds in traces that must
 * be refused.
 */
#include "sim/trace_replay.h"

#include <gtest/gtest.h>

#include "support/fake_serial_port.h"

namespace kelvor::sim {
namespace {

using Kind = ReplyFault::Kind;
using testing::FakeSerialPort;
using testing::VirtualClock;

// Covers CRLF and LF line ends, a read before any command, and the byte 7c, which is '|' itself
// but does not end the hex list because its text starts with '7'.
TEST(TraceReplay, RepliesFollowTheirCommandInTheOrderRecorded) {
  const TraceParseResult parsed = parseTrace(
      "# kelvor session trace, format 1\n"
      "       0.000 sent 0d |.|\n"
      "      50.000 sent 76 |v|\n"  // "ver" without its CR: no command yet
      "     100.000 sent 65 |e|\n"
      "     150.000 sent 72 |r|\n"
      "     200.000 sent 0d |.|\n"
      "     300.000 read 1 after 50.000 timeout\n"
      "     300.000 sent 6f |o|\n"
      "     350.000 sent 62 |b|\n"
      "     400.000 sent 0d |.|\r\n"
      "    2450.000 read 33 after 2000.000 timeout 41 7c 20 |A| |\n"
      "    2450.000 sent 76 |v|\n"
      "    2500.000 sent 65 |e|\n"
      "    2550.000 sent 72 |r|\n"
      "    2600.000 sent 0d |.|\n"
      "    2650.000 read 1 after 0.000 complete 4d |M|\n"
      "    2700.000 read 1 after 50.000 gone\n"
      "    2750.000 exit 1\n");
  ASSERT_EQ(parsed.error, "");

  TraceReplay replay(parsed.session);
  // The first "ver" was met with silence, the second with "M" and then the
  // line lost; "ob" got three bytes within its read's wait.
  EXPECT_TRUE(replay.receive('o', 0).bytes.empty());
  EXPECT_TRUE(replay.receive('b', 0).bytes.empty());
  // The read began at 2450 - 2000 = 450 ms, 50 ms after the CR at 400 ms, so the bytes are due
  // 50'000 after this CR.
  const Response block = replay.receive('\r', 10'000);
  ASSERT_EQ(block.bytes.size(), 3u);
  EXPECT_EQ(block.bytes[2].value, ' ');
  EXPECT_EQ(block.bytes[2].atMicros, 10'000 + 50'000);

  // The two leading CRs are empty commands and must not use up a recorded "ver".
  for (const char byte : ByteText("\r\rver")) EXPECT_TRUE(replay.receive(byte, 0).bytes.empty());
  EXPECT_TRUE(replay.receive('\r', 20'000).bytes.empty());

  for (const char byte : ByteText("ver")) replay.receive(byte, 0);
  const Response second = replay.receive('\r', 30'000);
  ASSERT_EQ(second.bytes.size(), 1u);
  EXPECT_EQ(second.bytes[0].value, 'M');
  EXPECT_EQ(second.bytes[0].atMicros, 30'000 + 50'000);
  // The read that found the line gone ended at 2700 ms, 100 ms after the CR at 2600 ms.
  EXPECT_EQ(second.hangUpAtMicros, 30'000 + 100'000);

  // After the hang-up the replay stays silent.
  for (const char byte : ByteText("ver")) replay.receive(byte, 0);
  EXPECT_TRUE(replay.receive('\r', 40'000).bytes.empty());
}

TEST(TraceReplay, UnusableTracesAreRefusedWithTheLineNumber) {
  const ByteText header = "# kelvor session trace, format 1\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "line 1: not a kelvor session trace"},
      {"Model / Version: SOLA-KORA / M2.04\r\n", "line 1: not a kelvor session trace"},
      {header + "# comment\n\n  1.5 sent 0x |.|\n", "line 4: bad byte 0x"},
      {header + "  1.2345 purge\n", "line 2: bad time 1.2345"},
      {header + "  1.000 read 1 after 2.000 late\n", "line 2: unknown read outcome late"},
      {header + "  1.000 read 1 in 2.000 timeout\n", "line 2: bad read"},
      {header + "  1.000 wrote 0d |.|\n", "line 2: unknown event wrote"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTrace(c.text).error, c.error) << c.text;
}

}  // namespace
}  // namespace kelvor::sim
