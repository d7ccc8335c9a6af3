/*
 * Checks that a recorded trace can stand in for the instrument it was recorded from. Each case
 * runs kelvor three times: against the model without a trace, against an equal model with one, and
 * against a replay of that trace. The first run is the yardstick for the other two, so the test
 * also shows that tracing itself changes neither the output nor the timing. Every run gets its own
 * clock, port and directory, and shares nothing with the others but the case's configuration or
 * the parsed session.
 */
#include "sim/trace_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "common/print_message.h"
#include "cli/run_kelvor.h"
#include "support/fake_serial_port.h"
#include "support/known_models.h"

namespace kelvor::sim {
namespace {

namespace fs = std::filesystem;
using Kind = ReplyFault::Kind;
using testing::BorrowedPort;
using testing::FakeSerialPort;
using testing::LinePeer;
using testing::VirtualClock;

// What one run of kelvor on the in-memory port left behind.
struct Download {
  // Stays -1 until the driver has returned.
  int status = -1;
  ByteText console;
  ByteText dataFile;
  std::vector<FakeSerialPort::SentByte> sent;
  std::string trace;  // with --trace only
};

// Runs kelvor against the peer that `makePeer` gives, on a fresh virtual clock.
Download downloadOnce(const std::function<LinePeer(VirtualClock&)>& makePeer, bool traced) {
  // The random number keeps the runs apart: each starts without a data file or an archive left by
  // another.
  const fs::path directory =
      fs::temp_directory_path() / ("kelvor-replay-" + std::to_string(std::random_device{}()));
  fs::create_directories(directory);
  const fs::path dataFile = directory / "kelvor_out.kora";

  // The clock comes first because the port, the peer and the trace all refer to it; it has to
  // outlive them.
  VirtualClock clock;
  FakeSerialPort port(clock, makePeer(clock));
  Download result;
  {
    // The inner block ends the capture and drops the driver's services before the data file is
    // read back.
    ScopedOutputCapture capture;
    DriverServices services{clock,
                            [&port](const ByteText&) {
                              OpenResult opened;
                              opened.port = std::make_unique<BorrowedPort>(port);
                              return opened;
                            },
                            dataFile.string(),
                            [&](const ByteText&, ByteText&) {
                              // The trace goes to a string and the path is ignored, so the "t"
                              // given on the command line creates no file here.
                              return std::make_unique<SessionTrace>(
                                  [&result](const ByteText& line) { result.trace += line; },
                                  [&clock] { return clock.nowMicros; });
                            }};
    // The archive lies in the test's directory, whichever the system.
    services.environment = [&directory](const char* name) -> std::optional<ByteText> {
      // Every other variable counts as unset, which keeps the settings of the machine running the
      // test out of the run.
      const ByteText variable(name);
      if (variable == "HOME" || variable == "LOCALAPPDATA") return directory.string();
      return std::nullopt;
    };
    const std::vector<ByteText> args = traced ? std::vector<ByteText>{"kelvor", "--trace", "t", "1"}
                                              : std::vector<ByteText>{"kelvor", "1"};
    result.status = kelvor::runKelvor(args, services);
    result.console = capture.console();
  }
  {
    // Closed before the directory goes: Windows cannot delete an open file.
    std::ifstream in(dataFile, std::ios::binary);
    // If the run created no data file, the stream yields nothing and the text stays empty, so such
    // runs can be compared like the others.
    result.dataFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Copied out, since the port ends with this function.
  result.sent = port.sent();
  fs::remove_all(directory);
  return result;
}

// Records a session with the instrument model, replays its trace, and
// expects the replayed run to be the same down to the time of every byte.
TEST(TraceReplay, ReplayedSessionsRunAsTheRecordedOnes) {
  // The base several cases build on: a count reply of 18, with records in slots 17 and 18. Faults
  // are added on top of it.
  const auto workedExample = [](InstrumentConfig& config) {
    config.countReply = "18";
    config.records[17] = workedExampleRecord17();
    config.records[18] = workedExampleRecord18(knownModel(false));
  };
  const struct {
    const char* name;
    std::function<void(InstrumentConfig&)> configure;
  } cases[] = {
      {"worked example with a corrupt slot",
       [&](InstrumentConfig& config) {
         workedExample(config);
         config.slotFaults[5] = {Kind::Corrupt, 0, 0};
       }},
      {"retries, silence, delay, split, short and long replies",
       [&](InstrumentConfig& config) {
         workedExample(config);
         config.identifyFailures = 2;
         config.countFailures = 1;
         config.slotFaults[2] = {Kind::Silent, 0, 0};
         config.slotFaults[3] = {Kind::Delay, 0, 1500};
         config.slotFaults[4] = {Kind::Split, 10, 2500};  // the rest comes after the purge
         config.slotFaults[6] = {Kind::Truncate, 20, 0};
         config.slotFaults[7] = {Kind::Extend, 5, 0};
         config.slotFaults[8] = {Kind::SkipMark, 0, 0};
       }},
      {"hang-up in the walk",
       [](InstrumentConfig& config) {
         config.countReply = "9";
         config.hangUpAfterRequests = 4;
       }},
      {"no instrument", [](InstrumentConfig& config) { config.identifyFailures = 6; }},
      {"short ring status",
       [](InstrumentConfig& config) {
         config.version = "D1.10";
         config.ringStatusFault = {Kind::Truncate, 32, 0};
       }},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that the faults of one do not leak into the next. `modelPeer`
    // refers to it, and it therefore has to live until the last run of the case.
    InstrumentConfig config;
    c.configure(config);
    const auto modelPeer = [&config](VirtualClock&) {
      // Each call builds a new model, so the plain and the recorded run both start from the same
      // state, with their failure counts unspent. The shared pointer lets the lambda, whose own
      // captures are constant, change the model, and lets copies of the peer work on one and the
      // same state.
      return [model = std::make_shared<InstrumentModel>(config)](char byte, std::int64_t at) {
        return model->receive(byte, at);
      };
    };
    const Download plain = downloadOnce(modelPeer, false);
    const Download recorded = downloadOnce(modelPeer, true);

    const TraceParseResult parsed = parseTrace(recorded.trace);
    // Stops here on a parse error: a replay of a broken session would only bury the cause under
    // later mismatches.
    ASSERT_EQ(parsed.error, "") << c.name;
    const Download replayed = downloadOnce(
        [&parsed](VirtualClock&) {
          return [replay = std::make_shared<TraceReplay>(parsed.session)](
                     char byte, std::int64_t at) { return replay->receive(byte, at); };
        },
        false);

    for (const Download* run : {&recorded, &replayed}) {
      EXPECT_EQ(run->status, plain.status) << c.name;
      EXPECT_EQ(run->console, plain.console) << c.name;
      EXPECT_EQ(run->dataFile, plain.dataFile) << c.name;
      // An assertion and not an expectation, because the loop below indexes both lists by the
      // length of the plain one.
      ASSERT_EQ(run->sent.size(), plain.sent.size()) << c.name;
      for (std::size_t index = 0; index < plain.sent.size(); ++index) {
        EXPECT_EQ(run->sent[index].atMicros, plain.sent[index].atMicros) << c.name << index;
        EXPECT_EQ(run->sent[index].value, plain.sent[index].value) << c.name << index;
      }
    }
  }
}

}  // namespace
}  // namespace kelvor::sim
