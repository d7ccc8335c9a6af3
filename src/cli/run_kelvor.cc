#include "cli/run_kelvor.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "cli/options.h"
#include "common/exit_status.h"
#include "common/print_message.h"
#include "common/walk_observer.h"
#include "download/digits.h"
#include "download/driver.h"
#include "output/console_report.h"
#include "output/data_file.h"
#include "output/progress.h"
#include "output/summary.h"
#include "state/state_folder.h"
#include "state/state_store.h"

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

// Whether two paths name the same file, existing or not.
bool isSameFile(const ByteText& first, const ByteText& second) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::equivalent(first, second, error)) return true;
  // Not both there yet: compare where they would be.
  const auto resolved = [](const ByteText& path) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(path, ignored);
    fs::path canonical = fs::weakly_canonical(absolute, ignored);
    return canonical.empty() ? absolute.lexically_normal() : canonical;
  };
  return resolved(first) == resolved(second);
}

// Whether the run shows its progress and summary.
bool showsProgress(Tristate option, const TerminalFacts& terminal) {
  switch (option) {
    case Tristate::On:
      return true;
    case Tristate::Off:
      return false;
    case Tristate::Auto:
      break;
  }
  return terminal.stderrIsInteractive;
}

// The state files of "--new-only"; nothing, after a warning, when there is
// no folder for them.
std::optional<StateStore> stateStoreFor(const Options& options, const DriverServices& services) {
  if (!options.stateDir.empty()) return StateStore(options.stateDir);
  ByteText problem;
  std::optional<ByteText> folder =
      defaultStateFolder(thisSystemsStateFolderRule(), services.environment, problem);
  if (folder) return StateStore(*folder);
  writeDiagnostic(formatMessage(
      "kelvor: warning: no state folder for --new-only (%s); give one with --state-dir DIR\n",
      {problem}));
  return std::nullopt;
}

// The download with its observers: data file, console lines and, when asked
// for, progress and summary. With "--new-only", of the new datasets only,
// remembering the newest in `stateStore` (when there is one).
int download(const ByteText& devicePath, const Options& options, const ByteText& dataFilePath,
             const DriverServices& services, SessionTrace* trace,
             const std::optional<StateStore>& stateStore) {
  const DataFileCreation creation =
      options.newOnly ? DataFileCreation::OnWalkWithRequests : DataFileCreation::OnIdentification;
  DataFileWriter dataFile(dataFilePath, services.dataFileSync, creation);
  ConsoleReport console;
  WalkObservers observers;
  observers.add(dataFile);
  observers.add(console);
  DownloadSetup setup{services.clock, services.openPort, trace, nullptr, nullptr};
  std::optional<StateSaver> stateSaver;
  if (options.newOnly) {
    setup.rememberedState = [&stateStore](const Instrument& instrument) {
      return stateStore ? stateStore->load(instrument.modelName, instrument.versionText)
                        : std::nullopt;
    };
  }
  if (stateStore) observers.add(stateSaver.emplace(*stateStore));

  const TerminalFacts terminal = services.inspectTerminal();
  if (!showsProgress(options.progress, terminal)) {
    return downloadInstrument(devicePath, setup, observers);
  }
  std::unique_ptr<ProgressSink> sink;
  if (terminal.stderrIsInteractive) {
    sink = std::make_unique<TerminalStatusLine>(terminal.columns, terminal.stdoutSharesIt);
  } else {
    sink = std::make_unique<PlainProgressLines>();
  }
  ProgressObserver progress(*sink, terminal.stderrIsInteractive);
  RunSummary summary(dataFilePath, creation);
  observers.add(progress);
  observers.add(summary);
  if (services.watchInterruption) services.watchInterruption();
  setup.interruption = services.interruption;
  return downloadInstrument(devicePath, setup, observers);
}

}  // namespace

int runKelvor(const std::vector<ByteText>& args, const DriverServices& services) {
  const std::vector<ByteText> words(args.begin() + (args.empty() ? 0 : 1), args.end());
  const ParsedArgs parsed = parseOptions(words);
  if (!parsed.error.empty()) {
    writeConsole(classicAnswer(words));
    writeDiagnostic("kelvor: " + parsed.error + "\n");
    return EXIT_USAGE;
  }
  const Options& options = parsed.options;
  switch (options.mode) {
    case Mode::Help:
      printMessage(HELP_TEXT);
      return EXIT_DONE;
    case Mode::Version:
      printMessage("kelvor %s\n", KELVOR_VERSION);
      return EXIT_DONE;
    case Mode::Download:
      break;
  }
  if (options.port.empty()) {
    writeConsole(classicAnswer(words));
    writeDiagnostic("kelvor: no PORT given; 'kelvor --help' shows how to name it\n");
    return EXIT_USAGE;
  }
  for (const ByteText& word : options.ignoredWords) {
    writeDiagnostic(formatMessage("kelvor: note: ignored '%s' after the port\n", {word}));
  }

  int status = EXIT_DONE;
  std::optional<ByteText> devicePath = resolvePort(options.port, status);
  if (!devicePath) return status;
  const ByteText dataFilePath = options.dataFile.empty() ? services.dataFilePath : options.dataFile;
  if (!options.newOnly && !options.stateDir.empty()) {
    writeDiagnostic("kelvor: note: --state-dir has no use without --new-only\n");
  }
  const std::optional<StateStore> stateStore =
      options.newOnly ? stateStoreFor(options, services) : std::nullopt;
  if (!options.trace) {
    return download(*devicePath, options, dataFilePath, services, nullptr, stateStore);
  }

  if (isSameFile(*options.trace, dataFilePath)) {
    writeDiagnostic(formatMessage(
        "kelvor: the trace file %s is the data file; give the trace another name\n",
        {*options.trace}));
    return EXIT_USAGE;
  }
  ByteText reason;
  std::unique_ptr<SessionTrace> trace = services.openTrace(*options.trace, reason);
  if (!trace) {
    printMessage("Can't create trace file %s.\r\n", *options.trace);
    writeDiagnostic(formatMessage("kelvor: %s: %s\n", {*options.trace, reason}));
    return EXIT_USAGE;
  }
  trace->comment(formatMessage("kelvor %s", {KELVOR_VERSION}));
  trace->portOpening(*devicePath);
  status = download(*devicePath, options, dataFilePath, services, trace.get(), stateStore);
  trace->runEnded(status);
  return status;
}

}  // namespace kelvor
