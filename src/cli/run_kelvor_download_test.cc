#include "cli/run_kelvor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <random>

#include "common/exit_status.h"
#include "common/print_message.h"
#include "common/terminal.h"
#include "instrument/ring.h"
#include "archive/archive_format.h"
#include "archive/archive_index.h"
#include "cli/run_export.h"
#include "support/archive_samples.h"
#include "support/fake_serial_port.h"
#include "support/known_models.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using testing::FakeSerialPort;
using testing::VirtualClock;

ByteText readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteText(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool endsWith(const ByteText& text, const ByteText& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The lines of `bytes` that end in `lineEnd`, without it.
std::vector<ByteText> splitLines(const ByteText& bytes, const ByteText& lineEnd = "\r\n") {
  std::vector<ByteText> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find(lineEnd, start)) != ByteText::npos;
       start = end + lineEnd.size()) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

// A record that the walk passes over without a word.
const ByteText SKIPPED_RECORD = ByteText("\0\0%", 3);

// Runs kelvor against the instrument model on the in-memory port and keeps
// everything a test wants to look at.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = fs::temp_directory_path() /
                ("kelvor-driver-" + std::to_string(std::random_device{}()));
    fs::create_directories(directory);
    dataFile = directory / "kelvor_out.kora";
  }
  void TearDown() override { fs::remove_all(directory); }

  int run(const std::vector<ByteText>& args = {"kelvor", "3"}) {
    model = std::make_unique<sim::InstrumentModel>(config);
    port = std::make_unique<FakeSerialPort>(clock, testing::peerFor(*model));
    ScopedOutputCapture capture;
    DriverServices services{clock,
                            [this](const ByteText& path) {
                              openedPath = path;
                              OpenResult result;
                              if (openOverride) result = openOverride();
                              if (result.failure == OpenResult::Failure::None) {
                                result.port = std::make_unique<testing::BorrowedPort>(*port);
                              }
                              return result;
                            },
                            dataFile.string()};
    // The per-user state folder lies in the test's directory.
    services.environment = [this](const char* name) -> std::optional<ByteText> {
      if (ByteText(name) == "HOME") return directory.string();
      if (ByteText(name) == "LOCALAPPDATA") return (directory / "AppData" / "Local").string();
      return std::nullopt;
    };
    services.inspectTerminal = [this] { return terminal; };
    services.terminalColumns = [] { return 80; };
    services.interruption = interruption;
    // A day of the instrument's life, going on with the virtual clock.
    services.wallClock = [this] { return 1800000000 + clock.nowMicros / 1000000; };
    if (syncDataFile) {
      // On the walk's thread: the recorder reads the virtual clock.
      services.dataFileSync = {syncDataFile, false};
    }
    const int status = runKelvor(args, services);
    console = capture.console();
    diagnostics = capture.diagnostics();
    progressBytes = capture.status();
    terminalBytes = capture.terminal();
    return status;
  }

  ByteText fileBytes() const { return readWholeFile(dataFile); }
  const std::vector<ByteText>& commandsSent() const { return model->commands(); }

  // Records every sync of the data file instead of asking the disk: when
  // (virtual time), and how many lines the file held then. Fails the
  // `failingSync`-th one (counted from 1; 0: none) with "Input/output error".
  void recordSyncs(std::size_t failingSync = 0) {
    syncDataFile = [this, failingSync](std::FILE* /*file*/, ByteText& osReason) {
      syncs.push_back({clock.nowMilliseconds(), splitLines(fileBytes()).size()});
      if (syncs.size() != failingSync) return true;
      osReason = "Input/output error";
      return false;
    };
  }
  struct Sync {
    std::int64_t atMs;
    std::size_t lines;
  };

  sim::InstrumentConfig config;
  std::function<OpenResult()> openOverride;
  FileSync syncDataFile;
  std::vector<Sync> syncs;
  VirtualClock clock;
  std::unique_ptr<sim::InstrumentModel> model;
  std::unique_ptr<FakeSerialPort> port;
  ByteText openedPath;
  ByteText console;
  ByteText diagnostics;
  ByteText progressBytes;  // what the progress display wrote
  ByteText terminalBytes;  // console, diagnostics and status as one terminal shows them
  TerminalFacts terminal;  // what the run takes its standard streams for
  std::function<int()> interruption;
  fs::path directory;
  fs::path dataFile;
};

// The worked example: datasets 17 and 18 are the only good ones.
void useWorkedExample(sim::InstrumentConfig& config, bool hasDepth) {
  config.version = hasDepth ? "D2.04" : "M2.04";
  config.countReply = "18";
  for (int slot = 1; slot <= 16; ++slot) config.records[slot] = SKIPPED_RECORD;
  config.records[17] = sim::workedExampleRecord17();
  config.records[18] = sim::workedExampleRecord18(knownModel(hasDepth));
}

TEST_F(DriverTest, WorkedExampleSolaKora) {
  useWorkedExample(config, false);

  EXPECT_EQ(run(), EXIT_DONE);

  EXPECT_EQ(console,
            "Model / Version: SOLA-KORA / M2.04\r\n"
            "Total number of memory datasets: 18\r\n"
            "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 24.3\r\n"
            "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 24.8\r\n");
  EXPECT_EQ(fileBytes(),
            "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
            "2021-06-23;14:05:09.000;D;1;c0e0;Device: SOLA-KORA;\"\";\r\n"
            "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n"
            "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-\r\n"
            "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;24.8;0.84;-\r\n");
  EXPECT_EQ(diagnostics, "");
}

TEST_F(DriverTest, WorkedExampleVaskKora) {
  useWorkedExample(config, true);

  EXPECT_EQ(run(), EXIT_DONE);

  EXPECT_EQ(console,
            "Model / Version: VASK-KORA / D2.04\r\n"
            "Total number of memory datasets: 18\r\n"
            "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 19, "
            "Depth = -24.3\r\n"
            "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 20, "
            "Depth = -3.7\r\n");
  EXPECT_EQ(fileBytes(),
            "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
            "2021-06-23;14:05:09.000;D;1;c4e0;Device: VASK-KORA;\"\";\r\n"
            "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n"
            "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;19;0.84;-\r\n"
            "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;20;0.84;-\r\n");
}

TEST_F(DriverTest, CommandSequenceAndPausesOfAShortRun) {
  config.countReply = "2";

  EXPECT_EQ(run(), EXIT_DONE);

  EXPECT_EQ(commandsSent(), (std::vector<ByteText>{"ver", "me", "ob4000", "ob1", "ob2"}));
  // One 500 ms pause before the identification, 300 ms before the count;
  // none before the ring status or between requests.
  ByteText sent = port->sentText();
  EXPECT_EQ(sent, "\r\rver\rme\rob4000\r\nob1\rob2\r");
  EXPECT_EQ(port->sent()[0].atMicros, 500'000);
  const std::int64_t countStart = port->purges()[1];
  std::int64_t identifyEnd = 0;
  for (const auto& read : port->reads()) {
    if (read.endMicros <= countStart) identifyEnd = read.endMicros;
  }
  EXPECT_EQ(countStart, identifyEnd + 300'000);
  EXPECT_EQ(port->sent()[6].atMicros, countStart);
  EXPECT_EQ(port->sent()[9].atMicros, port->purges()[2]);
  EXPECT_EQ(port->sent()[17].atMicros, port->purges()[3]);
}

TEST_F(DriverTest, IdentificationAcceptedAtTheSixthAttempt) {
  config.identifyFailures = 5;
  config.countReply = "0";

  EXPECT_EQ(run(), EXIT_DONE);

  EXPECT_EQ(std::count(commandsSent().begin(), commandsSent().end(), "ver"), 6);
  EXPECT_EQ(console,
            "Model / Version: SOLA-KORA / M2.04\r\nTotal number of memory datasets: 0\r\n");
  EXPECT_EQ(fileBytes(), "") << "created, empty, no header";
}

TEST_F(DriverTest, RejectedIdentificationRepliesAreRetriedSilently) {
  for (const ByteText& version : {ByteText("M2.0"), ByteText("M2.045"), ByteText("m2.04"),
                                  ByteText("X2.04"), ByteText("")}) {
    config.version = version;
    EXPECT_EQ(run(), EXIT_STOPPED) << version;
    EXPECT_EQ(console, "Can't connect to device.\r\n") << version;
    EXPECT_EQ(commandsSent(), std::vector<ByteText>(6, "ver")) << version;
  }
}

TEST_F(DriverTest, SilentInstrumentIsGivenUpAfterSixAttemptsAndLeavesTheOldFile) {
  { std::ofstream(dataFile, std::ios::binary) << "earlier run\r\n"; }
  config.identifyFault.kind = sim::ReplyFault::Kind::Silent;

  EXPECT_EQ(run(), EXIT_STOPPED);

  EXPECT_EQ(console, "Can't connect to device.\r\n");
  // Six attempts of 500 ms pause + 300 ms sending + 550 ms of empty reads.
  EXPECT_EQ(clock.nowMicros, 6 * (500 + 300 + 550) * 1000);
  EXPECT_EQ(fileBytes(), "earlier run\r\n");
  EXPECT_FALSE(fs::exists(dataFile.string() + ".bak"));
}

TEST_F(DriverTest, CountFallsBackTo100AfterThreeUnusableReplies) {
  config.countFailures = 3;

  EXPECT_EQ(run(), EXIT_INCOMPLETE);

  EXPECT_NE(console.find("Communication error, please try again. <100>\r\n"
                         "Total number of memory datasets: 100\r\n"),
            ByteText::npos);
  EXPECT_EQ(std::count(commandsSent().begin(), commandsSent().end(), "me"), 3);
  EXPECT_EQ(model->requestedSlots(), slotsInWalkOrder({100, 1}));
}

TEST_F(DriverTest, ShortRingStatusStopsWithAnEmptyDataFileAndTheEarlierOneKept) {
  { std::ofstream(dataFile, std::ios::binary) << "earlier run\r\n"; }
  config.ringStatusFault = {sim::ReplyFault::Kind::Truncate, 32, 0};

  EXPECT_EQ(run(), EXIT_STOPPED);

  EXPECT_EQ(console, "Model / Version: SOLA-KORA / M2.04\r\nData transfer error.\r\n");
  EXPECT_EQ(fileBytes(), "");
  EXPECT_EQ(readWholeFile(dataFile.string() + ".bak"), "earlier run\r\n");
  EXPECT_EQ(diagnostics,
            "kelvor: kept the earlier data file as " + dataFile.string() + ".bak\n");
  EXPECT_TRUE(model->requestedSlots().empty());
}

TEST_F(DriverTest, WrappedFullRingIsWalkedOnceInRingOrderWithMixedOutcomes) {
  config.wrapped = true;
  config.countReply = "150";
  config.records[151] = SKIPPED_RECORD;
  config.slotFaults[152] = {sim::ReplyFault::Kind::Corrupt, 0, 0};
  config.slotFaults[7] = {sim::ReplyFault::Kind::Silent, 0, 0};
  config.slotFaults[8] = {sim::ReplyFault::Kind::WrongNumber, 0, 0};

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(), EXIT_INCOMPLETE);
  const auto realTime = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(model->requestedSlots(), slotsInWalkOrder({4000, 151}));
  EXPECT_NE(console.find("Total number of memory datasets: 4000\r\n"), ByteText::npos);
  EXPECT_NE(console.find("Corrupt dataset at 152, skipping.\r\n"), ByteText::npos);
  EXPECT_NE(console.find("Corrupt dataset at 7, skipping.\r\n"), ByteText::npos);
  EXPECT_NE(console.find("Corrupt dataset at 8, skipping.\r\n"), ByteText::npos);
  EXPECT_EQ(console.find("Dataset 151:"), ByteText::npos);
  // The first good dataset is 153: the header carries its date and time, and
  // 3996 dataset lines follow.
  const std::vector<ByteText> lines = splitLines(fileBytes());
  ASSERT_EQ(lines.size(), 3U + 3996U);
  EXPECT_EQ(lines[3].substr(23, 7), ";F;153;");
  EXPECT_EQ(lines[0].substr(0, 23), lines[3].substr(0, 23));
  EXPECT_EQ(lines[4].substr(23, 7), ";F;154;");
  std::cout << "[ info ] 4000-slot walk on the virtual clock took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(realTime).count()
            << " ms of real time (" << clock.nowMicros / 60'000'000 << " virtual minutes)\n";
}

TEST_F(DriverTest, CountsBeyondTheRingRequestNoSlotTwice) {
  config.countReply = "5000";
  config.records[4000] = ByteText(33, '\0');  // slot 4000 never written: not wrapped
  // Slot 4000's empty record is requested too, and is corrupt.
  EXPECT_EQ(run(), EXIT_INCOMPLETE);
  EXPECT_NE(console.find("Total number of memory datasets: 4000\r\n"), ByteText::npos);
  EXPECT_EQ(model->requestedSlots(), slotsInWalkOrder({4000, 1}));
}

TEST_F(DriverTest, InstrumentHangingUpMidWalkStopsPromptlyAndKeepsTheLines) {
  config.countReply = "40";
  config.hangUpAfterRequests = 5;

  EXPECT_EQ(run(), EXIT_STOPPED);

  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(endsWith(console, "Connection to device lost.\r\n")) << console;
  EXPECT_NE(console.find("Dataset 5:"), ByteText::npos);
  EXPECT_EQ(splitLines(fileBytes()).size(), 3U + 5U);
}

TEST_F(DriverTest, CommandLineErrors) {
  const struct {
    std::vector<ByteText> args;
    const char* console;
    int status;
  } cases[] = {
      {{"kelvor"}, "kelvor.exe <COM-NR>\r\n", EXIT_USAGE},
      {{"kelvor", ""}, "Port must be a number\r\n", EXIT_USAGE},
      {{"kelvor", "+7"}, "Port must be a number\r\n", EXIT_USAGE},
      {{"kelvor", "-7"}, "Port must be a number\r\n", EXIT_USAGE},
      {{"kelvor", "7a"}, "Port must be a number\r\n", EXIT_USAGE},
      {{"kelvor", "7 "}, "Port must be a number\r\n", EXIT_USAGE},
      {{"kelvor", "2147483648"}, "Can't open port.\n", EXIT_STOPPED},
      {{"kelvor", "99999999999999999999"}, "Can't open port.\n", EXIT_STOPPED},
  };
  for (const auto& c : cases) {
    openedPath.clear();
    EXPECT_EQ(run(c.args), c.status) << c.args.size();
    EXPECT_EQ(console, c.console);
    EXPECT_EQ(openedPath, "") << "no port is opened";
    EXPECT_FALSE(fs::exists(dataFile));
  }
}

// A CSV or SVG file must not overwrite another file of the run: refused
// before the port is opened.
TEST_F(DriverTest, CsvAndSvgFilesOfTheirOwn) {
  const ByteText data = dataFile.string();
  const ByteText other = (directory / "same.out").string();
  const struct {
    std::vector<ByteText> args;
    ByteText diagnostics;
  } cases[] = {
      {{"kelvor", "3", "--csv", data},
       "kelvor: the CSV file " + data + " is the data file; give it another name\n"},
      {{"kelvor", "--svg", data, "3"},
       "kelvor: the SVG file " + data + " is the data file; give it another name\n"},
      {{"kelvor", "--trace", other, "3", "--csv", other},
       "kelvor: the CSV file " + other + " is the trace file; give it another name\n"},
      {{"kelvor", "--csv", other, "3", "--svg", other},
       "kelvor: the SVG file " + other + " is the CSV file; give it another name\n"},
  };
  for (const auto& c : cases) {
    openedPath.clear();
    EXPECT_EQ(run(c.args), EXIT_USAGE);
    EXPECT_EQ(diagnostics, c.diagnostics);
    EXPECT_EQ(console, "");
    EXPECT_EQ(openedPath, "") << "no port is opened";
  }
}

TEST_F(DriverTest, PortNumberWithLeadingZerosOpensTheSamePortAndFurtherArgumentsAreIgnored) {
  config.countReply = "0";
  EXPECT_EQ(run({"kelvor", "007", "ignored"}), EXIT_DONE);
  EXPECT_EQ(openedPath, devicePathForPortNumber(7));
}

TEST_F(DriverTest, OpenFailuresPrintTheirMessageAndTheReasonOnStandardError) {
  const struct {
    OpenResult::Failure failure;
    OsReason::Kind kind;
    const char* console;
    const char* hint;
  } cases[] = {
      {OpenResult::Failure::CannotOpen, OsReason::Kind::Busy, "Can't open port.\n",
       "another program holds the port"},
      {OpenResult::Failure::CannotOpen, OsReason::Kind::NotFound, "Can't open port.\n",
       "no such port"},
      {OpenResult::Failure::CannotOpen, OsReason::Kind::PermissionDenied, "Can't open port.\n",
       "hint:"},
      {OpenResult::Failure::CannotConfigure, OsReason::Kind::Other, "Error set comm state\n", ""},
  };
  for (const auto& c : cases) {
    openOverride = [&c] {
      OpenResult result;
      result.failure = c.failure;
      result.reason = {c.kind, "the reason"};
      return result;
    };
    EXPECT_EQ(run(), EXIT_STOPPED);
    EXPECT_EQ(console, c.console);
    EXPECT_NE(diagnostics.find("the reason"), ByteText::npos);
    EXPECT_NE(diagnostics.find(c.hint), ByteText::npos) << diagnostics;
  }
}

TEST_F(DriverTest, ReportedPortProblemsLetTheRunGoOn) {
  config.countReply = "0";
  openOverride = [] {
    OpenResult result;
    result.settingsUnreadable = true;
    result.timeoutsRejected = true;
    return result;
  };
  EXPECT_EQ(run(), EXIT_DONE);
  EXPECT_EQ(console.rfind("Error comm state\nError setting timeouts\nModel / Version: ", 0), 0U);
}

TEST_F(DriverTest, UncreatableDataFileStopsBeforeAnyFurtherCommand) {
  fs::create_directory(dataFile);  // a directory of that name cannot be opened

  EXPECT_EQ(run(), EXIT_STOPPED);

  EXPECT_EQ(console, "Model / Version: SOLA-KORA / M2.04\r\nCan't create data file " +
                         dataFile.string() + ".\r\n");
  EXPECT_FALSE(diagnostics.empty());
  EXPECT_EQ(commandsSent(), std::vector<ByteText>{"ver"});
}

TEST_F(DriverTest, FailingWriteStopsAtOnce) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  dataFile = "/dev/full";

  EXPECT_EQ(run(), EXIT_STOPPED);

  EXPECT_EQ(model->requestedSlots(), std::vector<int>{1});
  EXPECT_TRUE(endsWith(console, "Can't write data file /dev/full.\r\n")) << console;
  EXPECT_EQ(console.find("Dataset 1:"), ByteText::npos) << "no report for an unwritten line";
}

// One request costs at most this much with the instrument answering: six
// paced command bytes ("ob4000\r") and the reply's tail.
constexpr std::int64_t LONGEST_ANSWERED_REQUEST_MS = 6 * 50 + 50;

TEST_F(DriverTest, LinesReachTheDiskWithinASecondAndAtMostOncePerSecond) {
  config.countReply = "40";
  recordSyncs();

  EXPECT_EQ(run(), EXIT_DONE);

  // The first line at once; then one sync per second at the first request
  // that ends a second after the previous sync; the rest at the end.
  ASSERT_GE(syncs.size(), 5U);
  EXPECT_EQ(syncs.front().lines, 3U + 1U);
  for (std::size_t i = 1; i < syncs.size(); ++i) {
    SCOPED_TRACE(i);
    const std::int64_t sincePrevious = syncs[i].atMs - syncs[i - 1].atMs;
    if (i + 1 < syncs.size()) {
      EXPECT_GE(sincePrevious, 1000);
    }
    EXPECT_LE(sincePrevious, 1000 + LONGEST_ANSWERED_REQUEST_MS);
    EXPECT_GT(syncs[i].lines, syncs[i - 1].lines);
  }
  EXPECT_EQ(syncs.back().lines, 3U + 40U);
  EXPECT_EQ(syncs.back().atMs, clock.nowMilliseconds());
}

// Passed-over slots write no line, yet the line before them reaches the disk
// a second after the previous sync, not at the end of the walk.
TEST_F(DriverTest, ALineReachesTheDiskWhileTheSlotsAfterItAreSkippedOrSilent) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "skipped");
    config = {};
    config.countReply = "12";
    for (int slot = 3; slot <= 12; ++slot) {
      if (silent) {
        config.slotFaults[slot] = {sim::ReplyFault::Kind::Silent, 0, 0};
      } else {
        config.records[slot] = SKIPPED_RECORD;
      }
    }
    syncs.clear();
    recordSyncs();

    EXPECT_NE(run(), EXIT_STOPPED);

    ASSERT_EQ(syncs.size(), 2U) << "nothing left to sync at the end";
    EXPECT_EQ(syncs[0].lines, 3U + 1U);
    EXPECT_EQ(syncs[1].lines, 3U + 2U);
    EXPECT_GE(syncs[1].atMs - syncs[0].atMs, 1000);
    EXPECT_LT(syncs[1].atMs, clock.nowMilliseconds() - 1000);
  }
}

// A line that may not be on the disk is a line lost: the run stops at the
// next dataset (or at the end) with the message of a failed write, and does
// not ask the disk again.
TEST_F(DriverTest, AFailedSyncStopsTheRunLikeAFailedWrite) {
  const struct {
    const char* where;
    const char* countReply;
    int lastGoodSlot;  // the slots after it are skipped
    std::size_t failingSync;
    const char* lastDatasetReported;
    std::size_t slotsRequested;
  } cases[] = {
      {"after the first line", "5", 5, 1, "Dataset 1:", 2},
      {"at a skipped slot", "12", 2, 2, "Dataset 2:", 12},
      {"at the end of the run", "3", 3, 2, "Dataset 3:", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    config = {};
    config.countReply = c.countReply;
    for (int slot = c.lastGoodSlot + 1; slot <= 12; ++slot) config.records[slot] = SKIPPED_RECORD;
    syncs.clear();
    recordSyncs(c.failingSync);

    EXPECT_EQ(run(), EXIT_STOPPED);

    EXPECT_EQ(syncs.size(), c.failingSync);
    EXPECT_EQ(model->requestedSlots().size(), c.slotsRequested);
    EXPECT_TRUE(endsWith(console, "Can't write data file " + dataFile.string() + ".\r\n"))
        << console;
    EXPECT_EQ(console.find("Can't write"), console.rfind("Can't write")) << "told once";
    EXPECT_NE(diagnostics.find("Input/output error"), ByteText::npos) << diagnostics;
    const std::size_t lastReport = console.rfind("Dataset ");
    ASSERT_NE(lastReport, ByteText::npos) << console;
    EXPECT_EQ(console.compare(lastReport, std::strlen(c.lastDatasetReported),
                              c.lastDatasetReported),
              0)
        << console;
  }
}

TEST_F(DriverTest, HelpAndVersionExitZeroWithoutOpeningAPort) {
  for (const char* option : {"--help", "-h", "--version"}) {
    EXPECT_EQ(run({"kelvor", option}), EXIT_DONE);
    EXPECT_EQ(openedPath, "");
    EXPECT_NE(console.find("kelvor"), ByteText::npos);
  }
  run({"kelvor", "--help"});
  EXPECT_NE(console.find("Exit status"), ByteText::npos);
}

// --new-only: the archive of each run lies in the test's directory.
class NewOnlyTest : public DriverTest {
 protected:
  std::vector<ByteText> newOnly() const {
    return {"kelvor", "3", "--new-only", "--archive-dir", archiveDir().string()};
  }
  std::vector<ByteText> full() const {
    return {"kelvor", "3", "--archive-dir", archiveDir().string()};
  }
  fs::path archiveDir() const { return directory / "archive"; }
  // Standard error without the line that tells of the earlier data file kept.
  ByteText notes() const {
    ByteText text = diagnostics;
    const std::size_t kept = text.find("kelvor: kept the earlier data file as ");
    if (kept != ByteText::npos) text.erase(kept, text.find('\n', kept) + 1 - kept);
    return text;
  }
  fs::path archiveOf(const char* unit) const {
    return archiveDir() / (ByteText(unit) + ".kelvor-archive");
  }
  // kelvor-export with `words` on the archive folder: its status, and what
  // it wrote to standard output and standard error.
  std::pair<int, ByteText> exportRun(std::vector<ByteText> words) const {
    words.insert(words.begin(), "kelvor-export");
    words.insert(words.end(), {"--archive-dir", archiveDir().string()});
    ScopedOutputCapture capture;
    const int status = runExport(words);
    return std::make_pair(status, capture.console() + capture.diagnostics());
  }
  // The short form of the identity of an archived unit.
  ByteText identityOf(const char* unit) const {
    for (const KnownUnit& known : loadArchiveIndex(archiveDir().string(), std::nullopt).units) {
      if (known.name == unit) return known.identityShort;
    }
    return "";
  }
  // The archive folder without --archive-dir, in the environment run() gives.
  fs::path perUserDataFolder() const {
#if defined(_WIN32)
    return directory / "AppData" / "Local" / "kelvor";
#elif defined(__APPLE__)
    return directory / "Library" / "Application Support" / "kelvor";
#else
    return directory / ".local" / "share" / "kelvor";
#endif
  }
  // Archives a full download of `count` datasets of the instrument `config`
  // describes, as a run would have.
  void archiveEarlierDownload(std::uint16_t count, bool wrapped) {
    const sim::InstrumentConfig now = config;
    config.countReply = std::to_string(count);
    config.wrapped = wrapped;
    ASSERT_EQ(run(full()), EXIT_DONE) << diagnostics;
    config = now;
  }
  void writeDataFile(const ByteText& bytes) const {
    std::ofstream(dataFile, std::ios::binary) << bytes;
  }
  static std::vector<int> range(int first, int last) {
    std::vector<int> slots(static_cast<std::size_t>(last - first + 1));
    std::iota(slots.begin(), slots.end(), first);
    return slots;
  }
};

TEST_F(NewOnlyTest, FirstRunTakesEverythingThenOnlyTheFiveNewOnes) {
  config.countReply = "40";
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  const ByteText fullConsole = console;
  const ByteText fullFile = fileBytes();
  EXPECT_EQ(notes(),
            "kelvor: downloading every dataset: no earlier download of this model and version is "
            "in the archive\n");
  EXPECT_EQ(run(), EXIT_DONE);
  EXPECT_EQ(console, fullConsole) << "the first run is a full download";
  EXPECT_EQ(fileBytes(), fullFile);

  config.countReply = "45";
  const std::int64_t startMicros = clock.nowMicros;
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  const std::int64_t newOnlyMicros = clock.nowMicros - startMicros;
  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{40, 41, 42, 43, 44, 45}))
      << "the unit's newest archived slot, then the new ones";
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-1: 5 new datasets since the last download\n");
  const std::vector<ByteText> consoleLines = splitLines(console);
  ASSERT_EQ(consoleLines.size(), 7U) << console;
  EXPECT_EQ(consoleLines[1], "Total number of memory datasets: 5");
  EXPECT_EQ(consoleLines[2].rfind("Dataset 41: ", 0), 0U);
  EXPECT_EQ(consoleLines[6].rfind("Dataset 45: ", 0), 0U);
  const std::vector<ByteText> fileLines = splitLines(fileBytes());
  ASSERT_EQ(fileLines.size(), 3U + 5U);
  EXPECT_NE(fileLines[3].find(";F;41;"), ByteText::npos);
  EXPECT_NE(fileLines[7].find(";F;45;"), ByteText::npos);

  // The same five datasets by a full walk cost the 40 older ones too.
  const std::int64_t fullStart = clock.nowMicros;
  EXPECT_EQ(run(), EXIT_DONE);
  EXPECT_LT(newOnlyMicros * 3, clock.nowMicros - fullStart);
}

TEST_F(NewOnlyTest, EveryDownloadIsArchivedInThePerUserFolderByDefault) {
  config.countReply = "12";
  config.records[3] = ByteText(33, '\0');
  config.records[3][1] = 3;
  config.records[3][2] = '%';
  EXPECT_EQ(run(), EXIT_DONE);
  EXPECT_EQ(diagnostics, "") << "the archive says nothing in a run without a summary";
  const ByteText archive = readWholeFile(perUserDataFolder() / "SOLA-KORA-1.kelvor-archive");
  EXPECT_EQ(archive.rfind("kelvor-archive 1 unit=SOLA-KORA-1 model=SOLA-KORA version=M2.04 ", 0),
            0u)
      << archive;
  EXPECT_EQ(std::count(archive.begin(), archive.end(), '\n'), 1 + 1 + 12)
      << "the header, the download and every record, the one passed over too";

  EXPECT_EQ(run({"kelvor", "3", "--progress"}), EXIT_DONE);
  EXPECT_NE(diagnostics.find("kelvor: archive: 0 records added to unit SOLA-KORA-1, " +
                             (perUserDataFolder() / "SOLA-KORA-1.kelvor-archive").string()),
            ByteText::npos)
      << diagnostics;

  // The summary names every file the run wrote.
  const ByteText table = (directory / "june.csv").string();
  const ByteText plot = (directory / "june.svg").string();
  const ByteText curves = (directory / "curves.csv").string();
  const ByteText report = (directory / "june.html").string();
  EXPECT_EQ(run({"kelvor", "3", "--progress", "--csv", table, "--svg", plot, "--curves", curves,
                 "--html", report}),
            EXIT_DONE);
  EXPECT_NE(diagnostics.find("\nkelvor: " + dataFile.string() + " holds "), ByteText::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find("\nkelvor: also written: the CSV table " + table + ", the plot " +
                             plot + ", the light curves' table " + curves + ", the report " +
                             report + "\n"),
            ByteText::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find("kelvor: no light curve found ("), ByteText::npos) << diagnostics;
  for (const ByteText& written : {table, plot, curves, report}) {
    EXPECT_TRUE(fs::exists(written)) << written;
  }
  // A second run keeps each as ".bak", as it keeps the data file.
  const ByteText firstTable = readWholeFile(fs::path(table));
  EXPECT_EQ(run({"kelvor", "3", "--csv", table, "--svg", plot, "--curves", curves, "--html",
                 report}),
            EXIT_DONE);
  EXPECT_EQ(readWholeFile(fs::path(table + ".bak")), firstTable);
  for (const ByteText& written : {table, plot, curves, report}) {
    EXPECT_TRUE(fs::exists(written + ".bak")) << written;
  }
  EXPECT_NE(diagnostics.find("kelvor: kept the earlier CSV file as " + table + ".bak\n"),
            ByteText::npos)
      << diagnostics;

  EXPECT_EQ(run({"kelvor", "3", "--no-archive", "--archive-dir", archiveDir().string()}),
            EXIT_DONE);
  EXPECT_FALSE(fs::exists(archiveDir()));
  EXPECT_EQ(run({"kelvor", "3", "--new-only", "--no-archive"}), EXIT_USAGE);
  EXPECT_TRUE(model->requestedSlots().empty() && openedPath.empty() == false);
}

TEST_F(NewOnlyTest, TheCurveOptionsShapeTheLightCurvesOfTheDownload) {
  config.countReply = "12";
  const ByteText curves = (directory / "curves.csv").string();
  EXPECT_EQ(run({"kelvor", "3", "--curves", curves, "--curve-gap", "30", "--curve-steps=4"}),
            EXIT_DONE);
  EXPECT_NE(diagnostics.find("kelvor: no light curve found (at least 4 datasets of one unit, PAR "
                             "rising from each to the next, at most 30 s apart)\n"),
            ByteText::npos)
      << diagnostics;
  EXPECT_TRUE(fs::exists(curves));

  // Without an output to shape nothing is sent.
  EXPECT_EQ(run({"kelvor", "3", "--curve-gap", "30"}), EXIT_USAGE);
  EXPECT_EQ(diagnostics,
            "kelvor: --curve-steps and --curve-gap shape the light curves: give --csv, --svg, "
            "--curves or --html\n");
  EXPECT_TRUE(model->requestedSlots().empty());
}

TEST_F(NewOnlyTest, TheNewSlotsRunAroundTheRingFrom4000To1) {
  config.wrapped = true;
  archiveEarlierDownload(3998, false);
  config.countReply = "4003";

  EXPECT_EQ(run(newOnly()), EXIT_DONE);

  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{3998, 3999, 4000, 1, 2, 3}));
  EXPECT_NE(console.find("Total number of memory datasets: 5\r\nDataset 3999: "), ByteText::npos);
  EXPECT_NE(console.find("Dataset 3: "), ByteText::npos);
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-1: 5 new datasets since the last download\n");
}

TEST_F(NewOnlyTest, EveryFallbackWalksEverythingAndSaysWhy) {
  std::vector<int> checkThenAll{40};
  for (int slot = 1; slot <= 45; ++slot) checkThenAll.push_back(slot);
  const struct {
    const char* name;
    const char* countReply;
    bool wrapped;
    int seed;
    std::vector<int> requested;
    int total;
    const char* note;
    sim::ReplyFault checkFault;
    bool newUnit;  // a cleared memory of SOLA-KORA-1, or another instrument
  } cases[] = {
      {"MoreThanTheRingSince", "4100", true, 0, slotsInWalkOrder({4000, 101}), 4000,
       "kelvor: unit SOLA-KORA-1: downloading every dataset: 4060 datasets were written since "
       "the last download, more than the 4000 the ring holds: the oldest 60 of them were "
       "overwritten before they could be downloaded\n",
       {},
       false},
      {"CountSmaller", "12", false, 0, range(1, 12), 12,
       "kelvor: downloading every dataset: the instrument holds 12 datasets, fewer than the 40 "
       "of unit SOLA-KORA-1 (its memory was cleared, or this is another unit)\n",
       {},
       true},
      {"AnotherUnitOfTheModel", "45", false, 2, checkThenAll, 45,
       "kelvor: downloading every dataset: slot 40 does not hold the newest dataset of unit "
       "SOLA-KORA-1 (its memory was cleared, or this is another unit)\n",
       {},
       true},
      {"CheckCutByTheTimeOut", "45", false, 0, checkThenAll, 45,
       "kelvor: downloading every dataset: the reply from slot 40, which tells whether this is "
       "unit SOLA-KORA-1, could not be read (check the cable); each record goes to the unit "
       "whose archive holds it\n",
       {sim::ReplyFault::Kind::Truncate, 20, 0},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(archiveDir());
    config.seed = 0;
    archiveEarlierDownload(40, false);
    config.countReply = c.countReply;
    config.wrapped = c.wrapped;
    config.seed = c.seed;
    config.slotFaults.clear();
    if (c.checkFault.kind != sim::ReplyFault::Kind::None) config.slotFaults[40] = c.checkFault;
    config.slotFaultReplies = 1;

    EXPECT_EQ(run(newOnly()), EXIT_DONE);

    EXPECT_EQ(model->requestedSlots(), c.requested);
    const ByteText clearedNote =
        "kelvor: no archived unit holds this memory: it is a cleared memory of SOLA-KORA-1 (" +
        identityOf("SOLA-KORA-1") +
        "), or another instrument; its records go to the new unit SOLA-KORA-2; if it is "
        "SOLA-KORA-1, 'kelvor-export --join-unit SOLA-KORA-2=SOLA-KORA-1 --archive-dir " +
        archiveDir().string() + "' joins the two\n";
    EXPECT_EQ(notes(), c.note + (c.newUnit ? clearedNote : ByteText()));
    EXPECT_EQ(fs::exists(archiveOf("SOLA-KORA-2")), c.newUnit);
    EXPECT_NE(console.find(formatMessage("Total number of memory datasets: %d\r\n", c.total)),
              ByteText::npos);
  }
}

// --retries asks a corrupt check again; a check that stays unreadable leads
// to a full walk whose records go to the unit they are from, not a new one.
TEST_F(NewOnlyTest, RetriesAskTheCheckAgainAndAnUnreadableCheckMakesNoSecondUnit) {
  archiveEarlierDownload(40, false);
  std::vector<ByteText> args = newOnly();
  args.insert(args.end(), {"--retries", "2"});
  config.countReply = "45";
  config.slotFaults[40] = {sim::ReplyFault::Kind::Corrupt, 0, 0};
  config.slotFaultReplies = 1;
  EXPECT_EQ(run(args), EXIT_DONE);
  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{40, 40, 41, 42, 43, 44, 45}));
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-1: 5 new datasets since the last download\n");

  // The newest archived, 45, is checked now.
  config.countReply = "47";
  config.slotFaults.clear();
  config.slotFaults[45] = {sim::ReplyFault::Kind::Corrupt, 0, 0};
  config.slotFaultReplies = std::numeric_limits<int>::max();
  EXPECT_EQ(run(args), EXIT_INCOMPLETE) << "slot 45 stays corrupt in the walk too";
  EXPECT_EQ(std::count(model->requestedSlots().begin(), model->requestedSlots().end(), 45), 6);
  EXPECT_NE(notes().find("the reply from slot 45, which tells whether this is unit SOLA-KORA-1, "
                         "could not be read (check the cable)"),
            ByteText::npos)
      << notes();
  EXPECT_EQ(notes().find("another unit"), ByteText::npos) << notes();
  EXPECT_FALSE(fs::exists(archiveOf("SOLA-KORA-2")));
  const ArchiveContent unit = readArchive(readWholeFile(archiveOf("SOLA-KORA-1")));
  ASSERT_TRUE(unit.header);
  EXPECT_EQ(unit.records.size(), 47u) << "46 and 47 added to the 45 held";
  EXPECT_EQ(unit.badReplies.size(), 3u) << "the three corrupt replies of slot 45 in the walk";
}

// A slot that never comes good: --new-only keeps a data file that holds
// datasets instead of emptying it, and no slot "needed a second request".
TEST_F(NewOnlyTest, NothingGoodToAddKeepsTheDataFileAndCountsNoRetryThatFailed) {
  archiveEarlierDownload(6, false);
  const ByteText earlier = fileBytes();
  ASSERT_FALSE(earlier.empty());
  std::vector<ByteText> args = newOnly();
  args.insert(args.end(), {"--retries", "2", "--progress"});
  config.countReply = "7";
  config.slotFaults[7] = {sim::ReplyFault::Kind::Corrupt, 0, 0};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(run(args), EXIT_INCOMPLETE);
    EXPECT_EQ(fileBytes(), earlier);
    EXPECT_FALSE(fs::exists(dataFile.string() + ".bak"));
    EXPECT_NE(diagnostics.find("no good dataset to add: " + dataFile.string() +
                               " is left as it was\n"),
              ByteText::npos)
        << diagnostics;
    EXPECT_EQ(diagnostics.find("needed a second request"), ByteText::npos) << diagnostics;
  }

  // One corrupt reply, then good: that slot needed a second request.
  config.slotFaultReplies = 1;
  EXPECT_EQ(run(args), EXIT_DONE);
  EXPECT_NE(diagnostics.find("kelvor: 1 slot needed a second request\n"), ByteText::npos)
      << diagnostics;
  EXPECT_EQ(readWholeFile(dataFile.string() + ".bak"), earlier);
}

// A walk that ends before it has every dataset says how many the archive
// still lacks and which command takes them, with a summary or without.
TEST_F(NewOnlyTest, AStoppedWalkSaysWhatTheArchiveLacksAndHowToTakeIt) {
  config.countReply = "12";
  config.slotFaults[5] = {sim::ReplyFault::Kind::HangUp, 10, 0};
  std::vector<ByteText> args = full();
  args.insert(args.end(), {"--progress", "--unit", "lake"});
  EXPECT_EQ(run(args), EXIT_STOPPED);
  EXPECT_NE(diagnostics.find("kelvor: the archive of unit lake still lacks 8 datasets of the "
                             "memory; 'kelvor --new-only 3 --unit lake --archive-dir " +
                             archiveDir().string() + "' takes them\n"),
            ByteText::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find("kelvor: 5 datasets requested: 4 good, 0 passed over, 0 corrupt, "
                             "1 unanswered, in "),
            ByteText::npos)
      << diagnostics;

  config.slotFaults.clear();
  config.slotFaults[7] = {sim::ReplyFault::Kind::Corrupt, 0, 0};
  EXPECT_EQ(run(newOnly()), EXIT_INCOMPLETE);
  EXPECT_NE(diagnostics.find("kelvor: the archive of unit lake still lacks 1 dataset of the "
                             "memory; 'kelvor --new-only 3 --archive-dir " +
                             archiveDir().string() + "' takes it\n"),
            ByteText::npos)
      << diagnostics;
  config.slotFaults.clear();
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{12, 7}));
  EXPECT_EQ(diagnostics.find("still lacks"), ByteText::npos) << diagnostics;
}

// A unit file its creator left empty or of NUL bytes (a power cut) is no
// unit: its name is taken by the next new unit, with no note; a memory with
// no dataset makes no unit.
TEST_F(NewOnlyTest, AnUnusedUnitFileIsTakenAndAnEmptyMemoryMakesNoUnit) {
  fs::create_directories(archiveDir());
  const ByteText unused(64, '\0');
  std::ofstream(archiveOf("SOLA-KORA-1"), std::ios::binary) << unused;
  config.countReply = "0";
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  EXPECT_EQ(readWholeFile(archiveOf("SOLA-KORA-1")), unused);
  EXPECT_EQ(notes().find("note: archive"), ByteText::npos) << notes();
  EXPECT_EQ(run(full()), EXIT_DONE);
  EXPECT_EQ(readWholeFile(archiveOf("SOLA-KORA-1")), unused) << "nor does a full download";

  config.countReply = "3";
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  EXPECT_EQ(notes().find("note: archive"), ByteText::npos) << notes();
  EXPECT_FALSE(fs::exists(archiveOf("SOLA-KORA-2")));
  const ArchiveContent unit = readArchive(readWholeFile(archiveOf("SOLA-KORA-1")));
  ASSERT_TRUE(unit.header) << unit.notAnArchive;
  EXPECT_EQ(unit.records.size(), 3u);
}

// --unit names a unit whose newest record the instrument does not hold, and
// whose first record another unit's archive holds: the records are kept
// apart as a fill of the unit named, marked doubt=unit, which the next run
// does not take for the unit's present fill.
TEST_F(NewOnlyTest, RecordsContradictingTheUnitNamedAreKeptApart) {
  archiveEarlierDownload(40, false);
  config.seed = 7;
  archiveEarlierDownload(30, false);
  ASSERT_TRUE(fs::exists(archiveOf("SOLA-KORA-2")));
  const ByteText otherIdentity = identityOf("SOLA-KORA-2");

  config.countReply = "45";
  std::vector<ByteText> args = newOnly();
  args.insert(args.end(), {"--unit", "SOLA-KORA-1"});
  EXPECT_EQ(run(args), EXIT_DONE);
  EXPECT_EQ(notes(),
            "kelvor: downloading every dataset: slot 40 does not hold the newest dataset of unit "
            "SOLA-KORA-1 (its memory was cleared, or this is another unit)\n"
            "kelvor: these records are not those of unit SOLA-KORA-1: slot 40 does not hold its "
            "newest archived dataset (40); the first good record read (dataset 1, slot 1) is in "
            "the archive of unit SOLA-KORA-2 (" +
                otherIdentity +
                ")\n"
                "kelvor: they are kept apart as fill 2 of unit SOLA-KORA-1, marked doubt=unit; "
                "'kelvor-export --move-fill SOLA-KORA-1:2=SOLA-KORA-2 --archive-dir " +
                archiveDir().string() + "' moves them to unit SOLA-KORA-2\n");
  const ArchiveContent named = readArchive(readWholeFile(archiveOf("SOLA-KORA-1")));
  ASSERT_EQ(named.downloads.size(), 2u);
  EXPECT_EQ(named.downloads[1].fill, 2);
  EXPECT_TRUE(named.downloads[1].unitInDoubt);
  EXPECT_EQ(named.records.size(), 40u + 45u);
  EXPECT_EQ(identityOf("SOLA-KORA-1").size(), 8u);

  // The same memory named so again goes on in the fill kept apart.
  config.countReply = "47";
  EXPECT_EQ(run(args), EXIT_DONE);
  EXPECT_NE(notes().find("kept apart as fill 2 of unit SOLA-KORA-1"), ByteText::npos) << notes();
  const ArchiveContent again = readArchive(readWholeFile(archiveOf("SOLA-KORA-1")));
  ASSERT_EQ(again.downloads.size(), 3u);
  EXPECT_EQ(again.downloads[2].fill, 2);
  EXPECT_TRUE(again.downloads[2].unitInDoubt);
  EXPECT_EQ(again.records.size(), 40u + 47u) << "46 and 47 added";

  // The instrument of SOLA-KORA-1 again: its present fill is the one before.
  config.seed = 0;
  config.countReply = "50";
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-1: 10 new datasets since the last download\n");
  EXPECT_EQ(model->requestedSlots().back(), 50);
  EXPECT_EQ(model->requestedSlots().size(), 11u) << "its newest, then the ten new ones";
}

// More than a ring written since the newest record of the unit named is no
// evidence for it when another unit's present fill holds the first good
// record read: the records are that unit's, and kept apart.
TEST_F(NewOnlyTest, AUnitNamedWhoseNewestWasOverwrittenIsContradictedByAnotherUnitsRecord) {
  // SOLA-KORA-1 holds the oldest record of the memory: dataset 101, slot 101.
  config.countReply = "4100";
  config.wrapped = true;
  const ByteText oldest = sim::InstrumentModel(config).storedRecord(101);
  fs::create_directories(archiveDir());
  std::ofstream(archiveOf("SOLA-KORA-1"), std::ios::binary)
      << archiveHeaderLine({"SOLA-KORA-1", "SOLA-KORA", config.version, 1800000000})
      << archiveDownloadLine({1800000000, 1, 4100, true})
      << archiveRecordLine({1800000000, 1, 101, 101, testing::recordBytesOf(oldest)});
  config.seed = 7;
  archiveEarlierDownload(30, false);
  config.seed = 0;
  std::vector<ByteText> args = newOnly();
  args.insert(args.end(), {"--unit", "SOLA-KORA-2"});
  EXPECT_EQ(run(args), EXIT_DONE);
  EXPECT_NE(notes().find("kelvor: these records are not those of unit SOLA-KORA-2: its archive "
                         "lacks the first good record read (dataset 101, slot 101), which is in "
                         "the archive of unit SOLA-KORA-1"),
            ByteText::npos)
      << notes();
  const ArchiveContent named = readArchive(readWholeFile(archiveOf("SOLA-KORA-2")));
  ASSERT_FALSE(named.downloads.empty());
  EXPECT_TRUE(named.downloads.back().unitInDoubt);
}

// A fill kept apart is named as the unit numbers its fills, which is what
// --move-fill takes: after an earlier fill of the file was moved away, the
// file's third fill is the unit's second.
TEST_F(NewOnlyTest, AFillKeptApartAfterAMoveIsNamedAsTheUnitNumbersIt) {
  archiveEarlierDownload(40, false);
  config.seed = 7;
  archiveEarlierDownload(30, false);
  const auto moveFill = [this](const ByteText& move) {
    ScopedOutputCapture capture;
    return runExport({"kelvor-export", "--move-fill", move, "--archive-dir",
                      archiveDir().string()});
  };
  std::vector<ByteText> args = full();
  args.insert(args.end(), {"--unit", "SOLA-KORA-1"});
  config.countReply = "35";
  EXPECT_EQ(run(args), EXIT_DONE);
  ASSERT_NE(notes().find("--move-fill SOLA-KORA-1:2=SOLA-KORA-2 "), ByteText::npos) << notes();
  ASSERT_EQ(moveFill("SOLA-KORA-1:2=SOLA-KORA-2"), EXIT_DONE);

  config.seed = 11;  // a third instrument
  config.countReply = "20";
  EXPECT_EQ(run(args), EXIT_DONE);
  EXPECT_NE(notes().find("kept apart as fill 2 of unit SOLA-KORA-1, marked doubt=unit; "
                         "'kelvor-export --move-fill SOLA-KORA-1:2=UNIT --archive-dir "),
            ByteText::npos)
      << notes();
  const ArchiveContent named = readArchive(readWholeFile(archiveOf("SOLA-KORA-1")));
  ASSERT_FALSE(named.downloads.empty());
  EXPECT_EQ(named.downloads.back().fill, 3);
  EXPECT_EQ(moveFill("SOLA-KORA-1:2=Third"), EXIT_DONE);
}

// A full download of a memory that no archived unit holds (a cleared one)
// goes to a new unit, and standard error says once which units it may be a
// cleared memory of, and how to join them.
TEST_F(NewOnlyTest, AClearedMemoryIsANewUnitNamingThoseItMayBe) {
  archiveEarlierDownload(40, false);
  config.seed = 9;
  config.countReply = "10";
  EXPECT_EQ(run(full()), EXIT_DONE);
  EXPECT_EQ(notes(),
            "kelvor: no archived unit holds this memory: it is a cleared memory of SOLA-KORA-1 (" +
                identityOf("SOLA-KORA-1") +
                "), or another instrument; its records go to the new unit SOLA-KORA-2; if it is "
                "SOLA-KORA-1, 'kelvor-export --join-unit SOLA-KORA-2=SOLA-KORA-1 --archive-dir " +
                archiveDir().string() + "' joins the two\n");
  EXPECT_EQ(readArchive(readWholeFile(archiveOf("SOLA-KORA-2"))).records.size(), 10u);

  // The same memory again goes to the unit that holds its records, silently.
  EXPECT_EQ(run(full()), EXIT_DONE);
  EXPECT_EQ(notes(), "");
  EXPECT_FALSE(fs::exists(archiveOf("SOLA-KORA-3")));
}

// A cleared memory made a new unit; once joined to the unit it is a memory
// of, "--new-only" takes only its new datasets into the joined unit's present
// fill, in the file that holds it, and the export has every record once.
// A renamed unit's name writes to its file; a new unit takes neither a name a
// correction gave nor the file of a unit renamed away.
TEST_F(NewOnlyTest, AJoinedClearedMemoryGoesOnInTheUnitItWasJoinedTo) {
  archiveEarlierDownload(40, false);
  config.seed = 9;
  archiveEarlierDownload(10, false);
  ASSERT_TRUE(fs::exists(archiveOf("SOLA-KORA-2")));
  ASSERT_EQ(exportRun({"--join-unit", "SOLA-KORA-2=SOLA-KORA-1"}).first, EXIT_DONE);

  config.countReply = "15";
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-1: 5 new datasets since the last download\n");
  EXPECT_EQ(model->requestedSlots(), range(10, 15));
  EXPECT_EQ(readArchive(readWholeFile(archiveOf("SOLA-KORA-2"))).records.size(), 15u)
      << "the present fill goes on in the joined file";
  EXPECT_EQ(readArchive(readWholeFile(archiveOf("SOLA-KORA-1"))).records.size(), 40u);
  const std::vector<KnownUnit> units = loadArchiveIndex(archiveDir().string(), std::nullopt).units;
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].name, "SOLA-KORA-1");
  EXPECT_EQ(units[0].heldDatasets, range(1, 15));
  const fs::path csv = directory / "all.csv";
  ASSERT_EQ(exportRun({"--csv", csv.string()}).first, EXIT_DONE);
  EXPECT_EQ(splitLines(readWholeFile(csv)).size(), 1u + 40u + 15u) << "every record once";

  // Renamed, the unit's name goes on in its files; a new unit takes no
  // name a correction gave.
  ASSERT_EQ(exportRun({"--rename-unit", "SOLA-KORA-1=SOLA-KORA-3"}).first, EXIT_DONE);
  config.countReply = "17";
  std::vector<ByteText> named = newOnly();
  named.insert(named.end(), {"--unit", "SOLA-KORA-3"});
  EXPECT_EQ(run(named), EXIT_DONE);
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-3: 2 new datasets since the last download\n");
  EXPECT_EQ(readArchive(readWholeFile(archiveOf("SOLA-KORA-2"))).records.size(), 17u);
  EXPECT_FALSE(fs::exists(archiveOf("SOLA-KORA-3")));
  config.seed = 11;
  config.countReply = "3";
  EXPECT_EQ(run(full()), EXIT_DONE);
  EXPECT_TRUE(fs::exists(archiveOf("SOLA-KORA-4"))) << notes();
  EXPECT_FALSE(fs::exists(archiveOf("SOLA-KORA-3")));
  // Nor the file of the unit renamed away.
  config.seed = 12;
  std::vector<ByteText> renamedAway = full();
  renamedAway.insert(renamedAway.end(), {"--unit", "SOLA-KORA-1"});
  EXPECT_EQ(run(renamedAway), EXIT_USAGE);
  EXPECT_EQ(notes(), "kelvor: there is no unit SOLA-KORA-1: its file " +
                         archiveOf("SOLA-KORA-1").string() +
                         " holds the unit SOLA-KORA-3 now (a correction gave the name away); "
                         "name that unit, or choose another name, with --unit\n");
  EXPECT_EQ(readArchive(readWholeFile(archiveOf("SOLA-KORA-1"))).records.size(), 40u);
}

// A memory cleared by its user and downloaded with its unit named is kept
// apart, as nothing proves it is that unit's; taking the fill as the unit's
// own makes the next "--new-only" go on in it, fetching only what is new.
TEST_F(NewOnlyTest, AClearedMemoryKeptApartCanBeTakenAsTheNamedUnitsOwn) {
  archiveEarlierDownload(40, false);
  config.seed = 9;
  config.clockReset = sim::ClockReset{0, std::int64_t{30} * 86400};  // measured a month later
  config.countReply = "10";
  std::vector<ByteText> named = newOnly();
  named.insert(named.end(), {"--unit", "SOLA-KORA-1"});
  EXPECT_EQ(run(named), EXIT_DONE);
  const ByteText accept = "kelvor-export --move-fill SOLA-KORA-1:2=SOLA-KORA-1 --archive-dir " +
                          archiveDir().string();
  EXPECT_NE(notes().find("if this is SOLA-KORA-1 with its memory cleared, '" + accept +
                         "' takes them as its own\n"),
            ByteText::npos)
      << notes();

  EXPECT_NE(exportRun({"--list"}).second.find(
                "  kelvor-export --move-fill SOLA-KORA-1:2=SOLA-KORA-1 --archive-dir " +
                archiveDir().string() +
                "\n      or SOLA-KORA-1's own, its memory cleared after its last dataset?\n"),
            ByteText::npos);
  const std::pair<int, ByteText> taken = exportRun({"--move-fill", "SOLA-KORA-1:2=SOLA-KORA-1"});
  ASSERT_EQ(taken.first, EXIT_DONE) << taken.second;
  EXPECT_NE(taken.second.find("fill 2 of SOLA-KORA-1 is fill 2 of SOLA-KORA-1, no longer kept "
                              "apart"),
            ByteText::npos)
      << taken.second;
  EXPECT_EQ(exportRun({"--move-fill", "SOLA-KORA-1:2=SOLA-KORA-1"}).first, EXIT_USAGE)
      << "taken already";

  config.countReply = "14";
  EXPECT_EQ(run(named), EXIT_DONE);
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-1: 4 new datasets since the last download\n");
  EXPECT_EQ(model->requestedSlots(), range(10, 14));
  EXPECT_FALSE(fs::exists(archiveOf("SOLA-KORA-2")));
}

// The name of a unit joined into another is no unit's: a download naming it
// is refused before the port is opened, rather than add to the files that
// are the other unit's now.
TEST_F(NewOnlyTest, TheNameOfAUnitJoinedIntoAnotherIsRefused) {
  archiveEarlierDownload(40, false);
  config.seed = 9;
  archiveEarlierDownload(10, false);
  ASSERT_EQ(exportRun({"--join-unit", "SOLA-KORA-1=SOLA-KORA-2"}).first, EXIT_DONE);
  const ByteText before = readWholeFile(archiveOf("SOLA-KORA-1"));

  config.seed = 13;
  std::vector<ByteText> named = full();
  named.insert(named.end(), {"--unit", "SOLA-KORA-1"});
  EXPECT_EQ(run(named), EXIT_USAGE);
  EXPECT_NE(notes().find(archiveOf("SOLA-KORA-1").string() + " holds the unit SOLA-KORA-2 now"),
            ByteText::npos)
      << notes();
  EXPECT_TRUE(model->requestedSlots().empty()) << "nothing asked of the instrument";
  EXPECT_EQ(readWholeFile(archiveOf("SOLA-KORA-1")), before);
}

// A full download whose first slots are passed over keeps them at once in
// an undecided file; the first good record tells the unit, which takes them,
// and the file goes.
TEST_F(NewOnlyTest, RecordsBeforeTheUnitIsToldGoToItAndTheUndecidedFileGoes) {
  for (int slot = 1; slot <= 2; ++slot) {
    config.records[slot] = ByteText(33, '\0');
    config.records[slot][1] = static_cast<char>(slot);
    config.records[slot][2] = '%';
  }
  archiveEarlierDownload(12, false);
  config.countReply = "14";
  EXPECT_EQ(run(full()), EXIT_DONE);
  EXPECT_EQ(notes(), "");
  EXPECT_FALSE(fs::exists(archiveDir() / ".undecided-1.kelvor-archive"));
  EXPECT_FALSE(fs::exists(archiveOf("SOLA-KORA-2")));
  const ArchiveContent unit = readArchive(readWholeFile(archiveOf("SOLA-KORA-1")));
  EXPECT_EQ(unit.records.size(), 14u) << "12, then 13 and 14";
}

TEST_F(NewOnlyTest, TwoUnitsOfAModelTakingTurnsCostTheirNewDatasetsAndTheChecks) {
  const auto unitRun = [this](int seed, const char* count) {
    config.seed = seed;
    config.countReply = count;
    EXPECT_EQ(run(newOnly()), EXIT_DONE) << diagnostics;
  };
  unitRun(0, "40");
  unitRun(7, "30");
  EXPECT_TRUE(fs::exists(archiveOf("SOLA-KORA-2"))) << notes();

  unitRun(0, "50");
  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{30, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                                                       49, 50}))
      << "the other unit's newest, then its own, then its ten new datasets";
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-1: 10 new datasets since the last download\n");

  unitRun(7, "40");
  EXPECT_EQ(model->requestedSlots(),
            (std::vector<int>{30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}))
      << "the other unit's newest (50) lies beyond a memory of 40: no request tells that";
  EXPECT_EQ(notes(), "kelvor: unit SOLA-KORA-2: 10 new datasets since the last download\n");
}

TEST_F(NewOnlyTest, NothingNewLeavesTheDataFileAsItWas) {
  config.countReply = "40";
  archiveEarlierDownload(40, false);
  writeDataFile("not yet imported\r\n");

  EXPECT_EQ(run(newOnly()), EXIT_DONE);

  EXPECT_EQ(console,
            "Model / Version: SOLA-KORA / M2.04\r\nTotal number of memory datasets: 0\r\n");
  EXPECT_EQ(notes(),
            "kelvor: unit SOLA-KORA-1: no new datasets since the last download; the data file is "
            "left as it was\n");
  EXPECT_EQ(fileBytes(), "not yet imported\r\n");
  EXPECT_EQ(model->requestedSlots(), std::vector<int>{40});

  std::vector<ByteText> withSummary = newOnly();
  withSummary.push_back("--progress");
  EXPECT_EQ(run(withSummary), EXIT_DONE);
  EXPECT_NE(diagnostics.find("kelvor: " + dataFile.string() + " is left as it was\n"),
            ByteText::npos)
      << diagnostics;
  EXPECT_EQ(fileBytes(), "not yet imported\r\n");

  fs::remove(dataFile);
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  EXPECT_FALSE(fs::exists(dataFile)) << "no empty file appears either";

  // Nor is an earlier CSV table emptied, or an earlier plot redrawn empty.
  const fs::path table = directory / "table.csv";
  const fs::path plot = directory / "plot.svg";
  std::ofstream(table, std::ios::binary) << "earlier rows\r\n";
  std::ofstream(plot, std::ios::binary) << "earlier plot\n";
  std::vector<ByteText> withCsvAndSvg = newOnly();
  withCsvAndSvg.insert(withCsvAndSvg.end(), {"--csv", table.string(), "--svg", plot.string()});
  EXPECT_EQ(run(withCsvAndSvg), EXIT_DONE);
  EXPECT_EQ(readWholeFile(table), "earlier rows\r\n");
  EXPECT_EQ(readWholeFile(plot), "earlier plot\n");
}

// What an interrupted run, a lost line or a corrupt slot left out is taken
// by the next run, and nothing more.
TEST_F(NewOnlyTest, TheNextRunTakesWhatACutOrIncompleteRunLeftOut) {
  config.countReply = "40";
  archiveEarlierDownload(40, false);
  config.countReply = "45";

  config.hangUpAfterRequests = 3;  // the check of slot 40, then 41 and 42
  EXPECT_EQ(run(newOnly()), EXIT_STOPPED);
  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{40, 41, 42}));

  config.hangUpAfterRequests.reset();
  config.slotFaults[44] = {sim::ReplyFault::Kind::Corrupt, 0, 0};
  EXPECT_EQ(run(newOnly()), EXIT_INCOMPLETE);
  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{42, 43, 44, 45}))
      << "the newest archived is 42 now; 43 to 45 are new";

  config.slotFaults.clear();
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{45, 44}));
  EXPECT_EQ(notes(),
            "kelvor: unit SOLA-KORA-1: 0 new datasets since the last download, and 1 earlier one "
            "the archive lacks\n");
}

TEST_F(NewOnlyTest, RetriesTakeASlotThatCameBadOnce) {
  config.countReply = "6";
  config.slotFaults[4] = {sim::ReplyFault::Kind::Silent, 0, 0};
  terminal = {true, false};
  config.slotFaultReplies = 1;  // the second request of slot 4 is answered

  EXPECT_EQ(run({"kelvor", "3", "--retries", "2"}), EXIT_DONE);

  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{1, 2, 3, 4, 4, 5, 6}));
  EXPECT_EQ(console.find("Corrupt"), ByteText::npos) << console;
  EXPECT_NE(console.find("Dataset 4: "), ByteText::npos);
  EXPECT_NE(diagnostics.find("kelvor: 1 slot needed a second request\n"), ByteText::npos)
      << diagnostics;
}

TEST_F(NewOnlyTest, AnUncreatableDataFileStopsBeforeTheFirstNewSlot) {
  config.countReply = "40";
  archiveEarlierDownload(38, false);
  fs::remove(dataFile);
  fs::create_directory(dataFile);

  EXPECT_EQ(run(newOnly()), EXIT_STOPPED);

  EXPECT_EQ(model->requestedSlots(), std::vector<int>{38}) << "the check, no walk";
  EXPECT_TRUE(endsWith(console, "Total number of memory datasets: 2\r\nCan't create data file " +
                                    dataFile.string() + ".\r\n"))
      << console;
}

TEST_F(NewOnlyTest, AnUnwritableArchiveFolderIsOneWarningAndTheDownloadGoesOn) {
  config.countReply = "12";
  { std::ofstream(directory / "in-the-way") << "a file\n"; }
  const ByteText blockedDir = (directory / "in-the-way" / "archive").string();

  EXPECT_EQ(run({"kelvor", "3", "--new-only", "--archive-dir", blockedDir}), EXIT_DONE);

  EXPECT_EQ(splitLines(fileBytes()).size(), 3U + 12U);
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 2) << diagnostics;
  EXPECT_NE(diagnostics.find("kelvor: warning: this download is not archived: "), ByteText::npos)
      << diagnostics;
}

TEST_F(NewOnlyTest, ATornLastLineIsPassedOverAndItsRecordTakenAgain) {
  config.countReply = "12";
  archiveEarlierDownload(12, false);
  const fs::path archive = archiveOf("SOLA-KORA-1");
  fs::resize_file(archive, fs::file_size(archive) - 10);

  EXPECT_EQ(run(newOnly()), EXIT_DONE);

  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{11, 12}))
      << "the newest whole record is 11; 12 is taken again";
  EXPECT_NE(notes().find("damaged lines passed over"), ByteText::npos) << notes();
  EXPECT_EQ(run(newOnly()), EXIT_DONE);
  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{12}));
}

// The time left that a progress line shows, in seconds.
long long shownSecondsLeft(const ByteText& line) {
  const std::size_t about = line.find("about ");
  const std::size_t colon = line.find(':', about);
  return std::stoll(line.substr(about + 6, colon - about - 6)) * 60 +
         std::stoll(line.substr(colon + 1, 2));
}

// Standard output is the same whether progress is off, drawn in place on the
// terminal it shares, or written as plain lines into a file.
TEST_F(DriverTest, ProgressLeavesStandardOutputByteIdentical) {
  config.countReply = "30";
  config.slotFaults[4] = {sim::ReplyFault::Kind::Silent, 0, 0};
  ASSERT_EQ(run({"kelvor", "3"}), EXIT_INCOMPLETE);
  const ByteText withoutProgress = console;
  ASSERT_EQ(progressBytes, "");

  terminal = {true, true};
  ASSERT_EQ(run({"kelvor", "3"}), EXIT_INCOMPLETE);
  EXPECT_EQ(console, withoutProgress);
  EXPECT_NE(progressBytes.find("\rkelvor: 30/30 datasets (100 %)"), ByteText::npos);
  // On the shared terminal every console line stands on a cleared line: the
  // status line is wiped before it and drawn again after it.
  const ByteText shown = terminalBytes;
  const std::size_t dataset2 = shown.find("Dataset 2:");
  ASSERT_NE(dataset2, ByteText::npos);
  EXPECT_EQ(shown.rfind('\r', dataset2), dataset2 - 1) << "cleared right before the line";
  EXPECT_EQ(shown.compare(shown.find("\r\n", dataset2) + 2, 8, "\rkelvor:"), 0)
      << "drawn again right after it";

  terminal = {};
  ASSERT_EQ(run({"kelvor", "--progress", "3"}), EXIT_INCOMPLETE);
  EXPECT_EQ(console, withoutProgress);
  EXPECT_EQ(progressBytes.find('\r'), ByteText::npos) << "plain lines into a file";

  terminal = {true, true};
  fs::remove(dataFile);  // no earlier data file to keep and tell of
  ASSERT_EQ(run({"kelvor", "--no-progress", "3"}), EXIT_INCOMPLETE);
  EXPECT_EQ(console, withoutProgress);
  EXPECT_EQ(progressBytes, "");
  EXPECT_EQ(diagnostics,
            "kelvor: the archive of unit SOLA-KORA-1 still lacks 1 dataset of the memory; "
            "'kelvor --new-only 3' takes it\n")
      << "no progress, no summary: only the way to what the walk left out";
}

// A whole wrapped ring with a silent slot early on: plain progress lines come
// every 5 %, and the time left they show, once a tenth of the walk is done,
// is within 2 % of the time the walk then really takes.
TEST_F(DriverTest, PlainProgressLinesForAWholeWrappedRing) {
  config.wrapped = true;
  config.countReply = "150";
  config.slotFaults[160] = {sim::ReplyFault::Kind::Silent, 0, 0};

  ASSERT_EQ(run({"kelvor", "--progress", "3"}), EXIT_INCOMPLETE);

  EXPECT_EQ(progressBytes.find('\r'), ByteText::npos);
  const std::vector<ByteText> lines = splitLines(progressBytes, "\n");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().rfind("kelvor: 0/4000 datasets (0 %), 0:00 elapsed", 0), 0U);
  EXPECT_EQ(lines.back().rfind("kelvor: 4000/4000 datasets (100 %), ", 0), 0U) << lines.back();
  // A line at every 5 %, and between them one at least every 30 s.
  int fivePercentLines = 0;
  ByteText tenPercent;
  std::int64_t lastShownSecond = 0;
  for (const ByteText& line : lines) {
    const int done = std::stoi(line.substr(8));
    if (done % 200 == 0) ++fivePercentLines;
    if (done == 400) tenPercent = line;
    const std::size_t elapsed = line.find("), ") + 3;
    const std::int64_t second = std::stoll(line.substr(elapsed, line.find(':', elapsed) - elapsed)) *
                                    60 +
                                std::stoll(line.substr(line.find(':', elapsed) + 1, 2));
    EXPECT_LE(second - lastShownSecond, 31) << line;
    lastShownSecond = second;
  }
  EXPECT_EQ(fivePercentLines, 21);
  ASSERT_FALSE(tenPercent.empty());
  // The walk's real time from the 400th reply to its end, on the virtual
  // clock: the 3600 remaining requests are all prompt.
  const auto& reads = port->reads();
  const std::int64_t end = reads.back().endMicros;
  std::int64_t afterFourHundred = 0;
  int blocks = 0;
  for (const auto& read : reads) {
    if (read.requested == 33 && ++blocks == 1 + 400) afterFourHundred = read.endMicros;
  }
  const double actualLeft = static_cast<double>(end - afterFourHundred) / 1e6;
  EXPECT_NEAR(static_cast<double>(shownSecondsLeft(tenPercent)), actualLeft, actualLeft * 0.02);
}

TEST_F(DriverTest, SummaryTellsWhatTheDataFileHolds) {
  config.countReply = "6";
  config.records[3] = SKIPPED_RECORD;
  config.slotFaults[5] = {sim::ReplyFault::Kind::Corrupt, 0, 0};
  terminal = {true, false};

  EXPECT_EQ(run(), EXIT_INCOMPLETE);

  EXPECT_NE(diagnostics.find("kelvor: 6 datasets requested: 4 good, 1 passed over, 1 corrupt, in "),
            ByteText::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find("kelvor: " + dataFile.string() +
                             " holds 4 datasets, 1 to 6 in the instrument's order\n"),
            ByteText::npos)
      << diagnostics;
  EXPECT_NE(diagnostics.find("(status 3)"), ByteText::npos);
}

TEST_F(DriverTest, SummaryOfAWrappedRingNamesItsOldestAndNewestSlot) {
  config.wrapped = true;
  config.countReply = "4012";
  terminal = {true, false};
  EXPECT_EQ(run(), EXIT_DONE);
  EXPECT_NE(diagnostics.find("kelvor: " + dataFile.string() +
                             " holds the whole ring, 4000 datasets, oldest first: from slot 13 "
                             "round to slot 12\n"),
            ByteText::npos)
      << diagnostics;
}

TEST_F(DriverTest, InterruptionEndsTheWalkAndSaysWhatTheFileHolds) {
  config.countReply = "20";
  terminal = {true, false};
  int asked = 0;
  // Ctrl-C while the fifth request is under way: noticed before the sixth.
  const int identificationAndCountChecks = 3;
  interruption = [&asked] { return ++asked > identificationAndCountChecks + 5 ? 2 : 0; };

  EXPECT_EQ(run(), 130);

  EXPECT_EQ(model->requestedSlots(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(splitLines(fileBytes()).size(), 3U + 5U);
  EXPECT_TRUE(endsWith(diagnostics, "kelvor: interrupted; " + dataFile.string() +
                                        " holds 5 datasets, 1 to 5 in the instrument's order\n"))
      << diagnostics;
}

}  // namespace
}  // namespace kelvor
