#include "cli/run_kelvor.h"

#include <optional>

#include "cli/options.h"
#include "common/exit_status.h"
#include "common/print_message.h"
#include "common/walk_observer.h"
#include "download/digits.h"
#include "download/driver.h"
#include "output/console_report.h"
#include "output/data_file.h"

#ifndef KELVOR_VERSION
#define KELVOR_VERSION "0.0.0"
#endif

namespace kelvor {
namespace {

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
    printMessage("Can't open port.\n");
    writeDiagnostic(formatMessage("kelvor: there is no port number %s\n", {portText}));
    status = EXIT_STOPPED;
    return std::nullopt;
  }
  return devicePath;
}

// The download with its data file and console lines.
int download(const ByteText& devicePath, const DriverServices& services, SessionTrace* trace) {
  DataFileWriter dataFile(services.dataFilePath);
  ConsoleReport console;
  WalkObservers observers;
  observers.add(dataFile);
  observers.add(console);
  return downloadInstrument(devicePath, DownloadSetup{services.clock, services.openPort, trace},
                            observers);
}

}  // namespace

int runKelvor(const std::vector<ByteText>& args, const DriverServices& services) {
  const Options options =
      parseOptions(std::vector<ByteText>(args.begin() + (args.empty() ? 0 : 1), args.end()));
  switch (options.mode) {
    case Mode::Usage:
      printMessage("kelvor.exe <COM-NR>\r\n");
      return EXIT_USAGE;
    case Mode::Help:
      printMessage(HELP_TEXT);
      return EXIT_DONE;
    case Mode::Version:
      printMessage("kelvor %s\n", KELVOR_VERSION);
      return EXIT_DONE;
    case Mode::Download:
      break;
  }

  int status = EXIT_DONE;
  std::optional<ByteText> devicePath = resolvePort(options.port, status);
  if (!devicePath) return status;
  if (!options.trace) return download(*devicePath, services, nullptr);

  ByteText reason;
  std::unique_ptr<SessionTrace> trace = services.openTrace(*options.trace, reason);
  if (!trace) {
    printMessage("Can't create trace file %s.\r\n", *options.trace);
    writeDiagnostic(formatMessage("kelvor: %s: %s\n", {*options.trace, reason}));
    return EXIT_USAGE;
  }
  trace->comment(formatMessage("kelvor %s", {KELVOR_VERSION}));
  trace->portOpening(*devicePath);
  status = download(*devicePath, services, trace.get());
  trace->runEnded(status);
  return status;
}

}  // namespace kelvor
