#include "download/driver.h"

#include <memory>
#include <optional>

#include "common/exit_status.h"
#include "common/print_message.h"
#include "download/dataset_record.h"
#include "download/digits.h"
#include "download/slot_order.h"
#include "output/data_file.h"
#include "serial/device_queries.h"
#include "serial/instrument_commands.h"

#ifndef KELVOR_VERSION
#define KELVOR_VERSION "0.0.0"
#endif

namespace kelvor {
namespace {

constexpr int IDENTIFY_ATTEMPTS = 6;
constexpr int IDENTIFY_PAUSE_MILLISECONDS = 500;
constexpr std::size_t VERSION_LENGTH = 5;
constexpr int COUNT_ATTEMPTS = 3;
constexpr int COUNT_PAUSE_MILLISECONDS = 300;
const ByteText FALLBACK_COUNT_TEXT = "100";
// "--trace FILE" before the port: record the session in FILE.
const ByteText TRACE_OPTION = "--trace";

const char* const HELP_TEXT =
    "Usage: kelvor [--trace FILE] PORT\n"
    "       kelvor --help | --version\n"
    "\n"
    "Downloads every dataset stored in a SOLA-KORA or VASK-KORA instrument on the\n"
    "serial port PORT into the file kelvor_out.kora in the current directory (the\n"
    "semicolon-separated data file of the maker's desktop application), and prints\n"
    "one line per dataset. A full memory of 4000 datasets takes about 22 minutes.\n"
    "\n"
    "PORT is the number of the COM port:\n"
    "  Windows:      3 opens COM3 (any number, COM10 and above included)\n"
    "  Linux, macOS: 1 opens /dev/ttyS0, 2 /dev/ttyS1, ... (the numbering of Wine\n"
    "                and Cygwin); a text with a '/' is a device path opened as it\n"
    "                is, e.g. /dev/ttyUSB0, /dev/serial/by-id/..., /dev/cu.usbserial-1\n"
    "\n"
    "Options:\n"
    "  --trace FILE  also log every byte sent and received, with its time, to FILE\n"
    "                (a text file to send to whoever helps you; see kelvor(1))\n"
    "  --help        show this text and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the download finished (datasets reported as corrupt were passed over)\n"
    "  1  the run stopped: port, instrument, data file or connection failure\n"
    "  2  no PORT given, PORT is not a number, or the trace FILE cannot be created\n";

// Stops the run with one of the tool's console messages.
int stop(const char* message) {
  printMessage(message);
  return EXIT_STOPPED;
}

void explainOpenFailure(const ByteText& devicePath, const OsReason& reason) {
  ByteText diagnostic = formatMessage("kelvor: %s: %s\n", {devicePath, reason.text});
  switch (reason.kind) {
    case OsReason::Kind::PermissionDenied:
#ifdef __linux__
      diagnostic += "hint: your user is probably not in the 'dialout' group: "
                    "sudo usermod -aG dialout $USER, then log in again\n";
#else
      diagnostic += "hint: your user may not open this device; check its permissions\n";
#endif
      break;
    case OsReason::Kind::Busy:
      diagnostic += "hint: another program holds the port; close it and try again\n";
      break;
    case OsReason::Kind::NotFound:
      diagnostic += "hint: no such port here; 'kelvor --help' explains the port naming\n";
      break;
    case OsReason::Kind::None:
    case OsReason::Kind::Other:
      break;
  }
  writeDiagnostic(diagnostic);
}

// The device path for the port text, or nothing after the run has been
// stopped with `status`.
std::optional<ByteText> resolvePort(const ByteText& portText, int& status) {
  if (isDevicePathText(portText)) return portText;
  if (portText.empty() || !isAllDigits(portText)) {
    printMessage("Port must be a number\r\n");
    status = EXIT_USAGE;
    return std::nullopt;
  }
  std::optional<std::int32_t> number = parseDecimal32(portText);
  ByteText devicePath = number ? devicePathForPortNumber(*number) : ByteText();
  if (devicePath.empty()) {
    status = stop("Can't open port.\n");
    writeDiagnostic(formatMessage("kelvor: there is no port number %s\n", {portText}));
    return std::nullopt;
  }
  return devicePath;
}

// Opens the port, printing the same messages as the Windows serial layer.
std::unique_ptr<SerialPort> openPort(const ByteText& devicePath, const DriverServices& services,
                                     int& status) {
  OpenResult opened = services.openPort(devicePath);
  if (opened.failure == OpenResult::Failure::CannotOpen) {
    status = stop("Can't open port.\n");
    explainOpenFailure(devicePath, opened.reason);
    return nullptr;
  }
  if (opened.settingsUnreadable) printMessage("Error comm state\n");
  if (opened.failure == OpenResult::Failure::CannotConfigure) {
    status = stop("Error set comm state\n");
    explainOpenFailure(devicePath, opened.reason);
    return nullptr;
  }
  if (opened.timeoutsRejected) printMessage("Error setting timeouts\n");
  return std::move(opened.port);
}

int connectionLost() { return stop("Connection to device lost.\r\n"); }

// The walk over the instrument's memory, after identification.
class Download {
 public:
  Download(SerialPort& port, bool hasDepth, const DriverServices& services)
      : port_(port), hasDepth_(hasDepth), services_(services) {}

  int run() {
    ByteText reason;
    dataFile_ = DataFile::create(services_.dataFilePath, reason);
    if (!dataFile_) {
      printMessage("Can't create data file %s.\r\n", services_.dataFilePath);
      writeDiagnostic(formatMessage("kelvor: %s: %s\n", {services_.dataFilePath, reason}));
      return EXIT_STOPPED;
    }
    std::optional<std::uint16_t> datasetCount = askDatasetCount();
    if (!datasetCount) return connectionLost();

    Reply ringStatus = queryBlock(port_, RING_STATUS_COMMAND, RECORD_LENGTH);
    if (ringStatus.deviceGone) return connectionLost();
    if (ringStatus.bytes.size() != RECORD_LENGTH) return stop("Data transfer error.\r\n");

    const WalkPlan plan = planWalk(*datasetCount, ringHasWrapped(ringStatus.bytes));
    printMessage("Total number of memory datasets: %d\r\n", plan.datasetTotal);
    for (int slot : slotsInWalkOrder(plan)) {
      int status = fetchDataset(slot);
      if (status != EXIT_DONE) return status;
    }
    if (!dataFile_->close(reason)) return dataFileFailed(reason);
    return EXIT_DONE;
  }

 private:
  // The dataset count, or nothing when the line was lost.
  std::optional<std::uint16_t> askDatasetCount() {
    ByteText countText;
    for (int attempt = 0; attempt < COUNT_ATTEMPTS; ++attempt) {
      services_.clock.sleep(COUNT_PAUSE_MILLISECONDS);
      Reply reply = queryLine(port_, COUNT_COMMAND);
      if (reply.deviceGone) return std::nullopt;
      countText = std::move(reply.bytes);
      if (!countText.empty() && isAllDigits(countText)) return parseDigits16(countText);
    }
    printMessage("Communication error, please try again. <%s>\r\n", FALLBACK_COUNT_TEXT);
    return parseDigits16(FALLBACK_COUNT_TEXT);
  }

  int fetchDataset(int slot) {
    Reply reply = queryBlock(port_, datasetRequest(slot), RECORD_LENGTH);
    if (reply.deviceGone) return connectionLost();
    DecodeResult decoded = decodeDataset(reply.bytes, slot, hasDepth_);
    switch (decoded.outcome) {
      case DecodeOutcome::Skipped:
        break;
      case DecodeOutcome::Corrupt:
        printMessage("Corrupt dataset at %d, skipping.\r\n", slot);
        break;
      case DecodeOutcome::Good: {
        ByteText reason;
        if (!dataFile_->writeDataset(decoded.fields, hasDepth_, reason)) {
          return dataFileFailed(reason);
        }
        reportDataset(decoded.fields, hasDepth_);
        break;
      }
    }
    return EXIT_DONE;
  }

  int dataFileFailed(const ByteText& reason) {
    printMessage("Can't write data file %s.\r\n", services_.dataFilePath);
    writeDiagnostic(formatMessage("kelvor: %s: %s\n", {services_.dataFilePath, reason}));
    return EXIT_STOPPED;
  }

  SerialPort& port_;
  const bool hasDepth_;
  const DriverServices& services_;
  std::unique_ptr<DataFile> dataFile_;
};

// Opens the port, identifies the instrument and downloads it; with a trace,
// every exchange on the port is recorded in it.
int runSession(const ByteText& devicePath, const DriverServices& services, SessionTrace* trace) {
  int status = EXIT_DONE;
  std::unique_ptr<SerialPort> port = openPort(devicePath, services, status);
  if (!port) return status;
  if (trace != nullptr) port = std::make_unique<TracingSerialPort>(std::move(port), *trace);

  ByteText versionText;
  for (int attempt = 0; attempt < IDENTIFY_ATTEMPTS && versionText.empty(); ++attempt) {
    services.clock.sleep(IDENTIFY_PAUSE_MILLISECONDS);
    Reply reply = queryLine(*port, IDENTIFY_COMMAND);
    if (reply.deviceGone) return connectionLost();
    if (reply.bytes.size() == VERSION_LENGTH && (reply.bytes[0] == 'M' || reply.bytes[0] == 'D')) {
      versionText = std::move(reply.bytes);
    }
  }
  if (versionText.empty()) return stop("Can't connect to device.\r\n");

  const bool hasDepth = versionText[0] == 'D';
  printMessage("Model / Version: %s / %s\r\n", hasDepth ? "VASK-KORA" : "SOLA-KORA", versionText);
  return Download(*port, hasDepth, services).run();
}

}  // namespace

int runKelvor(const std::vector<ByteText>& args, const DriverServices& services) {
  const bool traced = args.size() > 1 && args[1] == TRACE_OPTION;
  const std::size_t portIndex = traced ? 3 : 1;
  if (args.size() <= portIndex) {
    printMessage("kelvor.exe <COM-NR>\r\n");
    return EXIT_USAGE;
  }
  const ByteText& portText = args[portIndex];
  if (portText == "--help" || portText == "-h") {
    printMessage(HELP_TEXT);
    return EXIT_DONE;
  }
  if (portText == "--version") {
    printMessage("kelvor %s\n", KELVOR_VERSION);
    return EXIT_DONE;
  }

  int status = EXIT_DONE;
  std::optional<ByteText> devicePath = resolvePort(portText, status);
  if (!devicePath) return status;
  if (!traced) return runSession(*devicePath, services, nullptr);

  const ByteText& tracePath = args[2];
  ByteText reason;
  std::unique_ptr<SessionTrace> trace = services.openTrace(tracePath, reason);
  if (!trace) {
    printMessage("Can't create trace file %s.\r\n", tracePath);
    writeDiagnostic(formatMessage("kelvor: %s: %s\n", {tracePath, reason}));
    return EXIT_USAGE;
  }
  trace->comment(formatMessage("kelvor %s", {KELVOR_VERSION}));
  trace->portOpening(*devicePath);
  status = runSession(*devicePath, services, trace.get());
  trace->runEnded(status);
  return status;
}

}  // namespace kelvor
