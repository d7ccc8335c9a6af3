// The command line's port modes: --list-ports, PORT "auto" and the hints
// that lead to the right port; outputs checked before the port is opened.
#include "cli/run_kelvor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/sample_ports.h"

#include "cli/port_choice.h"
#include "common/exit_status.h"
#include "common/print_message.h"
#include "serial/serial_port.h"
#include "support/fake_serial_port.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

using testing::ACM_DEVICE;
using testing::BUILT_IN_UART;
using testing::FTDI_ADAPTER;

// One run of kelvor with the given ports on the machine; no port opens.
struct PortModeRun {
  explicit PortModeRun(std::vector<PortDescription> machinePorts) : ports(std::move(machinePorts)) {}

  // The opener passed here records each path and then reports NotFound, so a run that gets as far
  // as opening a port ends in EXIT_STOPPED. An empty `opened` therefore proves that the run ended
  // earlier. `console` and `diagnostics` are overwritten by each call while `opened` keeps
  // growing, so use a new PortModeRun for each command line.
  int run(const std::vector<ByteText>& words) {
    testing::VirtualClock clock;
    DriverServices services{clock,
                            [this](const ByteText& path) {
                              opened.push_back(path);
                              OpenResult result;
                              result.failure = OpenResult::Failure::CannotOpen;
                              result.reason = OsReason{OsReason::Kind::NotFound, "No such file"};
                              return result;
                            },
                            "kelvor_out.kora"};
    services.listPorts = [this] { return ports; };
    // The program name goes first, as in argv, so a test passes only the words after it.
    std::vector<ByteText> args{"kelvor"};
    args.insert(args.end(), words.begin(), words.end());
    // The capture must exist before runKelvor prints, and its text is copied out before it goes
    // out of scope.
    ScopedOutputCapture capture;
    const int status = runKelvor(args, services);
    console = capture.console();
    diagnostics = capture.diagnostics();
    return status;
  }

  std::vector<PortDescription> ports;
  std::vector<ByteText> opened;
  ByteText console;
  ByteText diagnostics;
};

TEST(ListPortsTest, ListingIsTheOutputAndNoneIsNoFailure) {
  PortModeRun two({FTDI_ADAPTER, BUILT_IN_UART});
  EXPECT_EQ(two.run({"--list-ports"}), EXIT_DONE);
  // A USB port shows its vendor and product numbers after two spaces; the built-in UART has only
  // its path.
  EXPECT_EQ(two.console, "/dev/ttyUSB0  USB 0403:6001\n/dev/ttyS0\n");
  EXPECT_EQ(two.diagnostics, "");
  EXPECT_TRUE(two.opened.empty());

  PortModeRun none({});
  // The port number after the option must not cause an open.
  EXPECT_EQ(none.run({"--list-ports", "3"}), EXIT_DONE);
  EXPECT_EQ(none.console, "No serial ports found.\n");
  EXPECT_TRUE(none.opened.empty());
}

TEST(AutoPortRunTest, OpensOnlyTheOnlyUsbPort) {
  // The UART comes first in the list, so simply taking the first port would fail here.
  PortModeRun one({BUILT_IN_UART, FTDI_ADAPTER});
  EXPECT_EQ(one.run({"auto"}), EXIT_STOPPED);
  EXPECT_EQ(one.opened, std::vector<ByteText>{"/dev/ttyUSB0"});
  // rfind with position 0 can match only at the start, which makes this a prefix test; the report
  // of the failed open may follow.
  EXPECT_EQ(one.diagnostics.rfind("kelvor: auto: using /dev/ttyUSB0  USB 0403:6001\n", 0), 0U)
      << one.diagnostics;

  // The three refusals are no USB port, two candidates, and no ports at all.
  for (const std::vector<PortDescription>& ports :
       {std::vector<PortDescription>{BUILT_IN_UART}, std::vector<PortDescription>{FTDI_ADAPTER, ACM_DEVICE},
        std::vector<PortDescription>{}}) {
    PortModeRun refused(ports);
    EXPECT_EQ(refused.run({"auto"}), EXIT_USAGE);
    EXPECT_TRUE(refused.opened.empty());
    EXPECT_EQ(refused.console, "");
    // The expected text comes from chooseAutoPort itself, so this checks that its explanation is
    // printed unchanged, not how it is worded.
    EXPECT_EQ(refused.diagnostics, chooseAutoPort(ports).explanation);
  }
}

TEST(PortHintTest, ComNamesAndFailedPortsPointTheWay) {
  PortModeRun com({FTDI_ADAPTER});
  EXPECT_EQ(com.run({"COM3"}), EXIT_USAGE);
  EXPECT_EQ(com.console, "Port must be a number\r\n");
  EXPECT_EQ(com.diagnostics, "kelvor: use 3 for COM3\n");

  // A word that is neither a COM name nor a listed device gets no hint.
  PortModeRun word({FTDI_ADAPTER});
  EXPECT_EQ(word.run({"usb"}), EXIT_USAGE);
  EXPECT_EQ(word.diagnostics, "");

  PortModeRun deviceName({FTDI_ADAPTER});
  // The name matches a listed port once "/dev/" is put before it, so the hint can give the full
  // path.
  EXPECT_EQ(deviceName.run({"ttyUSB0"}), EXIT_USAGE);
  EXPECT_EQ(deviceName.console, "Port must be a number\r\n");
  EXPECT_EQ(deviceName.diagnostics, "kelvor: use /dev/ttyUSB0 for ttyUSB0\n");
  EXPECT_TRUE(deviceName.opened.empty());

  PortModeRun missing({FTDI_ADAPTER});
  // 219 is a valid number, so the run passes the argument check and fails only at the open:
  // EXIT_STOPPED, not EXIT_USAGE.
  EXPECT_EQ(missing.run({"219"}), EXIT_STOPPED);
  EXPECT_EQ(missing.console, "Can't open port.\n");
  EXPECT_NE(missing.diagnostics.find("'kelvor --list-ports'"), ByteText::npos)
      << missing.diagnostics;
}

class OutputCheckTest : public testing::ScratchDirectoryTest {};

// A CSV or SVG file that cannot be created stops the run before the port is
// opened, so before any command goes out.
TEST_F(OutputCheckTest, UnwritableOutputStopsTheRunBeforeThePortOpens) {
  // A directory of that name exists, so creating a file there fails even though the parent is
  // present; the "missing/" cases fail because the parent is absent.
  std::filesystem::create_directory(path("taken"));
  const struct {
    const char* option;
    ByteText file;
    const char* name;
  } cases[] = {
      {"--csv", path("missing/out.csv"), "the CSV file"},
      {"--svg", path("missing/out.svg"), "the SVG file"},
      {"--csv", path("taken"), "the CSV file"},
      {"--svg", path("taken"), "the SVG file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    PortModeRun run({FTDI_ADAPTER});
    EXPECT_EQ(run.run({"3", "-o", path("out.kora"), c.option, c.file}), EXIT_USAGE);
    EXPECT_TRUE(run.opened.empty());
    EXPECT_EQ(run.console, "");
    // Only the start is compared, because the reason after the colon comes from the system.
    EXPECT_EQ(run.diagnostics.rfind(
                  formatMessage("kelvor: %s %s cannot be created: ", c.name, c.file), 0),
              0u)
        << run.diagnostics;
  }
}

// An output named in another format's extension stops the run before the
// port is opened or any file is written, the port "auto" included.
TEST_F(OutputCheckTest, AnOutputNamedForAnotherFormatStopsTheRunBeforeThePortOpens) {
  // The suggested name keeps the stem and changes the extension: plot.png becomes plot.svg.
  const struct {
    const char* option;
    const char* file;
    const char* rightName;
  } cases[] = {
      {"--svg", "plot.png", "plot.svg"},
      {"--csv", "table.svg", "table.csv"},
      {"--curves", "curves.kora", "curves.csv"},
      {"--html", "report.csv", "report.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    PortModeRun run({FTDI_ADAPTER});
    // The -o and first --csv names are good, so only the last option can cause the refusal. In the
    // table.svg case --csv is given twice, and the second name is the one at fault.
    EXPECT_EQ(run.run({"auto", "-o", path("out.kora"), "--csv", path("ok.csv"), c.option,
                       path(c.file)}),
              EXIT_USAGE);
    EXPECT_TRUE(run.opened.empty());
    EXPECT_EQ(run.console, "");
    EXPECT_NE(run.diagnostics.find(formatMessage("but %s writes", c.option)), ByteText::npos)
        << run.diagnostics;
    EXPECT_NE(run.diagnostics.find(formatMessage("name the file %s", path(c.rightName))),
              ByteText::npos)
        << run.diagnostics;
    // Not even the well-named ok.csv and out.kora may have been created. The cases share one
    // directory, so a leftover would fail the later ones too.
    EXPECT_TRUE(std::filesystem::is_empty(directory_));
  }
}

// The check leaves nothing behind when the run fails after it; an earlier
// file keeps its bytes.
TEST_F(OutputCheckTest, CheckLeavesNoFileBehind) {
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // run starts.
  std::ofstream(path("earlier.svg")) << "<svg/>";
  PortModeRun run({FTDI_ADAPTER});
  EXPECT_EQ(run.run({"3", "-o", path("out.kora"), "--csv", path("out.csv"), "--svg",
                     path("earlier.svg")}),
            EXIT_STOPPED);
  // The recorded open shows that the outputs had already passed their check, so the two file
  // checks below cover the state after it.
  EXPECT_EQ(run.opened, std::vector<ByteText>{devicePathForPortNumber(3)});
  EXPECT_FALSE(std::filesystem::exists(path("out.csv")));
  EXPECT_EQ(contentOf(path("earlier.svg")), "<svg/>");
}

}  // namespace
}  // namespace kelvor
