#include "cli/run_kelvor.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "cli/archive_folder_line.h"
#include "cli/curve_options.h"
#include "cli/options.h"
#include "cli/output_clash.h"
#include "cli/output_names.h"
#include "cli/port_advice.h"
#include "cli/port_choice.h"
#include "common/digits.h"
#include "common/exit_status.h"
#include "common/file.h"
#include "common/print_message.h"
#include "common/same_file.h"
#include "common/version.h"
#include "download/walk_observer.h"
#include "download/driver.h"
#include "output/console_report.h"
#include "output/archive_messages.h"
#include "output/csv_file.h"
#include "output/data_file.h"
#include "output/progress.h"
#include "output/run_messages.h"
#include "output/summary.h"
#include "products/download_products.h"
#include "serial/port_list.h"
#include "archive/archive_index.h"
#include "archive/archive_keeper.h"
#include "archive/data_folder.h"
#include "archive/undecided_records.h"

namespace kelvor {
namespace {

// The device path for the port text, or nothing after the run has been
// stopped with `status`.
std::optional<ByteText> resolvePort(const PortWord& port, const DriverServices& services,
                                    int& status) {
  const ByteText& portText = port.text;
  switch (port.kind) {
    case PortWord::Kind::DevicePath:
      return portText;
    case PortWord::Kind::Auto: {
      const AutoPortChoice choice = chooseAutoPort(services.listPorts());
      writeDiagnostic(choice.explanation);
      if (!choice.port) status = EXIT_USAGE;
      return choice.port ? std::optional<ByteText>(choice.port->devicePath) : std::nullopt;
    }
    case PortWord::Kind::Other: {
      printMessage("Port must be a number\r\n");
      ByteText hint = comPortHint(portText);
      if (hint.empty()) hint = deviceNameHint(portText, services.listPorts());
      if (!hint.empty()) writeDiagnostic("kelvor: " + hint + "\n");
      status = EXIT_USAGE;
      return std::nullopt;
    }
    case PortWord::Kind::Number:
      break;
  }
  std::optional<std::int32_t> number = parseDecimal32(portText);
  ByteText devicePath = number ? devicePathForPortNumber(*number) : ByteText();
  if (devicePath.empty()) {
    printMessage("Can't open port.\n");
    writeDiagnostic(formatMessage("kelvor: there is no port number %s\n", portText) +
                    LIST_PORTS_HINT);
    status = EXIT_STOPPED;
    return std::nullopt;
  }
  return devicePath;
}

// Why the CSV or SVG file, the light curves' table or the report of `options`
// would overwrite another file of the run (the data file, the trace, each
// other); nothing when each has its own.
std::optional<ByteText> sharedOutputFile(const Options& options, const ByteText& dataFilePath) {
  // From the CSV file on: the trace has its own check against the data file.
  const std::size_t firstOutput = 2;
  return outputClash({{"the data file", dataFilePath},
                      {"the trace file", options.trace},
                      {"the CSV file", options.csv},
                      {"the SVG file", options.svg},
                      {"the light curves' table", options.curves},
                      {"the report", options.html}},
                     firstOutput);
}

// The outputs of `options` besides the data file, as the summary names them.
std::vector<ByteText> summaryNames(const Options& options) {
  std::vector<ByteText> names;
  const std::pair<const char*, const std::optional<ByteText>*> outputs[] = {
      {"the CSV table ", &options.csv},
      {"the plot ", &options.svg},
      {"the light curves' table ", &options.curves},
      {"the report ", &options.html}};
  for (const auto& [name, path] : outputs) {
    if (*path) names.push_back(name + **path);
  }
  return names;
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

// A word of a command line as the user would type it: quoted when it holds
// a space or a quote.
ByteText typedWord(const ByteText& word) {
  if (!word.empty() && word.find_first_of(" \t\"'") == ByteText::npos) return word;
  return "\"" + word + "\"";
}

// " --archive-dir DIR" when the run named the archive's folder: for the
// commands the run suggests.
ByteText archiveDirOption(const Options& options) {
  if (options.archiveDir.empty()) return "";
  return " --archive-dir " + typedWord(options.archiveDir);
}

// The command that takes what a stopped run left out of the archive.
ByteText resumeCommand(const Options& options) {
  ByteText command = "kelvor --new-only " + typedWord(options.port);
  if (!options.unit.empty()) command += " --unit " + typedWord(options.unit);
  return command + archiveDirOption(options);
}

// The most recently downloaded first.
void sortByLastDownload(std::vector<KnownUnit>& units) {
  std::stable_sort(units.begin(), units.end(), [](const KnownUnit& a, const KnownUnit& b) {
    return a.lastDownloadUtc > b.lastDownloadUtc;
  });
}

// Adds to their units the records that downloads killed before they could
// tell their unit left in `folder`, and says so; whether any were added.
bool addUndecidedRecords(const ByteText& folder, const std::vector<KnownUnit>& units,
                         const DriverServices& services) {
  std::vector<ByteText> notes;
  const std::vector<AdoptedRecords> adopted =
      adoptUndecidedRecords(folder, units, services.archiveSync, notes);
  for (const ByteText& note : notes) writeDiagnostic("kelvor: note: archive " + note + "\n");
  for (const AdoptedRecords& records : adopted) {
    if (records.recordsAdded == 0) continue;
    writeDiagnostic(formatMessage(
        "kelvor: archive: %d record%s read by an interrupted download added to unit %s, %s\n", records.recordsAdded, records.recordsAdded == 1 ? "" : "s", records.unitName,
         records.unitPath));
  }
  return !adopted.empty();
}

// The unit whose file is that of the unit `name` names, when a correction
// gave that name away (renamed, or joined into another unit): a download
// naming it would add to the other unit's files.
const KnownUnit* holderOfNameGivenAway(const std::vector<KnownUnit>& units,
                                       const ByteText& folder, const ByteText& name) {
  const bool named = std::any_of(units.begin(), units.end(),
                                 [&name](const KnownUnit& unit) { return unit.name == name; });
  if (name.empty() || named) return nullptr;
  const ByteText path = pathInFolder(folder, archiveFileName(name));
  const auto holder = std::find_if(units.begin(), units.end(), [&path](const KnownUnit& unit) {
    return std::find(unit.filePaths.begin(), unit.filePaths.end(), path) != unit.filePaths.end();
  });
  return holder == units.end() ? nullptr : &*holder;
}

// Where this run keeps its records, and what the archive holds: every unit
// of the folder, the most recently downloaded first. Nothing, after a
// warning, when there is no folder for it; nothing, and `refused`, when
// --unit names a name a correction gave away.
std::optional<ArchivePlace> archivePlaceFor(const Options& options, const DriverServices& services,
                                            bool& refused) {
  ByteText folder = options.archiveDir;
  if (folder.empty()) {
    ByteText problem;
    std::optional<ByteText> found =
        defaultDataFolder(thisSystemsUserFolderRule(), services.environment, problem);
    if (!found) {
      writeDiagnostic(formatMessage(
          "kelvor: warning: this download is not archived: no data folder (%s); give one with "
          "--archive-dir DIR\n", problem));
      return std::nullopt;
    }
    folder = *found;
  }
  ArchiveIndex index = loadArchiveIndex(folder, std::nullopt);
  sortByLastDownload(index.units);
  if (addUndecidedRecords(folder, index.units, services)) {
    index = loadArchiveIndex(folder, std::nullopt);
    sortByLastDownload(index.units);
  }
  for (const ArchiveNote& note : index.notes) {
    // A folder that cannot be read cannot be written either: the archive's
    // one warning tells of it.
    if (note.path == folder) continue;
    writeDiagnostic(formatMessage("kelvor: note: archive %s: %s\n", note.path, note.problem));
  }
  if (const KnownUnit* holder = holderOfNameGivenAway(index.units, folder, options.unit)) {
    writeDiagnostic(formatMessage(
        "kelvor: there is no unit %s: its file %s holds the unit %s now (a correction gave the "
        "name away); name that unit, or choose another name, with --unit\n",
        options.unit, pathInFolder(folder, archiveFileName(options.unit)), holder->name));
    refused = true;
    return std::nullopt;
  }
  ArchivePlace place;
  place.folder = folder;
  place.units = std::move(index.units);
  place.chosenUnit = options.unit;
  place.wallClock = services.wallClock;
  place.diskSync = services.archiveSync;
  return place;
}

// The units a "--new-only" plan may find the instrument among: those of the
// archive, or only the one --unit names.
std::vector<KnownUnit> candidateUnits(const std::optional<ArchivePlace>& archive) {
  std::vector<KnownUnit> units;
  if (!archive) return units;
  for (const KnownUnit& unit : archive->units) {
    if (archive->chosenUnit.empty() || unit.name == archive->chosenUnit) units.push_back(unit);
  }
  return units;
}

// The download with its observers: data file, the CSV table and the
// products asked for, console lines, the archive and, when asked for,
// progress and summary.
// The files come before the console: a line that could not be written is not
// reported as downloaded. With "--new-only", of the datasets the unit's
// archive lacks only.
int download(const ByteText& devicePath, const PortWord& port, const Options& options,
             const ByteText& dataFilePath, const DriverServices& services, SessionTrace* trace,
             std::optional<ArchivePlace> archive) {
  int status = EXIT_DONE;
  std::unique_ptr<SerialPort> serialPort =
      openInstrumentPort(devicePath, services.openPort, status);
  if (!serialPort) return status;
  if (trace != nullptr) {
    serialPort = std::make_unique<TracingSerialPort>(std::move(serialPort), *trace);
  }
  const FilesDue filesDue =
      options.newOnly ? FilesDue::onWalkWithRequests() : FilesDue::onIdentification();
  DataFileWriter dataFile(dataFilePath, services.dataFileSync, filesDue);
  std::optional<CsvWriter> csv;
  std::optional<DownloadProducts> products;
  ConsoleReport console;
  RunMessages messages;
  PortAdvice advice(devicePath, port.kind == PortWord::Kind::Number);
  WalkObservers observers;
  observers.add(messages);
  observers.add(advice);
  observers.add(dataFile);
  const std::vector<KnownUnit> candidates = candidateUnits(archive);
  const TerminalFacts terminal = services.inspectTerminal();
  const bool showsSummary = showsProgress(options.progress, terminal);
  ArchiveMessages archiveMessages(showsSummary, resumeCommand(options), archiveDirOption(options));
  std::optional<ArchiveKeeper> keeper;
  if (archive) keeper.emplace(std::move(*archive), archiveMessages);
  // The plot, the light curves and the report name the unit the archive took.
  const auto unitOfRun = [&keeper] { return keeper ? keeper->unitName() : ByteText(); };
  if (options.csv) observers.add(csv.emplace(*options.csv, options.absorptance, filesDue, options.curveRule));
  ProductRequest request;
  request.svg = options.svg;
  request.curves = options.curves;
  request.html = options.html;
  request.absorptance = options.absorptance;
  request.curveRule = options.curveRule;
  if (asksForProducts(request)) observers.add(products.emplace(request, filesDue, unitOfRun));
  observers.add(console);
  DownloadSetup setup{services.clock, &knownModels(), nullptr, options.retries, nullptr};
  if (options.newOnly) setup.newOnlyUnits = &candidates;

  if (!showsSummary) {
    if (keeper) {
      observers.add(*keeper);
      // Ctrl-C and SIGTERM end the walk between requests, so that the
      // archive tells what the unit still lacks and how to take it.
      if (services.watchInterruption) services.watchInterruption();
      setup.interruption = services.interruption;
    }
    return downloadInstrument(*serialPort, setup, observers);
  }
  std::unique_ptr<ProgressSink> sink;
  if (terminal.stderrIsInteractive) {
    sink = std::make_unique<TerminalStatusLine>(services.terminalColumns, terminal.stdoutSharesIt);
  } else {
    sink = std::make_unique<PlainProgressLines>();
  }
  ProgressObserver progress(*sink, terminal.stderrIsInteractive);
  RunSummary summary(dataFilePath, filesDue, summaryNames(options));
  observers.add(progress);
  // Where the records went, once the status line has made way: then the
  // summary.
  if (keeper) observers.add(*keeper);
  observers.add(summary);
  if (services.watchInterruption) services.watchInterruption();
  setup.interruption = services.interruption;
  return downloadInstrument(*serialPort, setup, observers);
}

}  // namespace

int runKelvor(const std::vector<ByteText>& args, const DriverServices& services) {
  const std::vector<ByteText> words = wordsAfterProgramName(args);
  const ParsedArgs parsed = parseOptions(words);
  if (!parsed.error.empty()) {
    writeConsole(classicAnswer(words));
    writeDiagnostic("kelvor: " + parsed.error + "\n");
    return EXIT_USAGE;
  }
  const Options& options = parsed.options;
  switch (options.mode) {
    case Mode::Help:
      writeConsole(HELP_TEXT);
      printMessage("%s", archiveFolderLine(services.environment));
      return EXIT_DONE;
    case Mode::Version:
      printMessage("kelvor %s\n", kelvorVersion());
      return EXIT_DONE;
    case Mode::ListPorts:
      writeConsole(portListing(services.listPorts()));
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
    writeDiagnostic(formatMessage("kelvor: note: ignored '%s' after the port\n", word));
  }

  if (!options.csv && !options.svg && !options.curves && !options.html) {
    const ByteText unused =
        curveRuleUnused(options.curveRuleGiven, "--csv, --svg, --curves or --html");
    if (!unused.empty()) {
      writeDiagnostic("kelvor: " + unused + "\n");
      return EXIT_USAGE;
    }
  }

  int status = EXIT_DONE;
  const PortWord port = readPortWord(options.port);
  std::optional<ByteText> devicePath = resolvePort(port, services, status);
  if (!devicePath) return status;
  const ByteText dataFilePath = options.dataFile.empty() ? services.dataFilePath : options.dataFile;
  if (const std::optional<ByteText> clash = sharedOutputFile(options, dataFilePath)) {
    writeDiagnostic("kelvor: " + *clash + "\n");
    return EXIT_USAGE;
  }
  if (const std::optional<ByteText> misnamed =
          misnamedOutput({{"--csv", OutputFormat::Csv, options.csv},
                          {"--svg", OutputFormat::Svg, options.svg},
                          {"--curves", OutputFormat::Csv, options.curves},
                          {"--html", OutputFormat::Html, options.html}})) {
    writeDiagnostic("kelvor: " + *misnamed + "\n");
    return EXIT_USAGE;
  }
  // Before the trace: a run refused here leaves no file behind.
  if (const std::optional<ByteText> unwritable = unwritableOutput(
          {{"the CSV file", options.csv},
           {"the SVG file", options.svg},
           {"the light curves' table", options.curves},
           {"the report", options.html}})) {
    writeDiagnostic("kelvor: " + *unwritable + "\n");
    return EXIT_USAGE;
  }
  if (options.newOnly && !options.archive) {
    writeDiagnostic(
        "kelvor: --new-only takes from the archive what it lacks; it cannot go with "
        "--no-archive\n");
    return EXIT_USAGE;
  }
  // Before the port and the trace: a run refused here touches nothing.
  std::optional<ArchivePlace> archive;
  if (options.archive) {
    bool refused = false;
    archive = archivePlaceFor(options, services, refused);
    if (refused) return EXIT_USAGE;
  }
  if (!options.trace) {
    return download(*devicePath, port, options, dataFilePath, services, nullptr,
                    std::move(archive));
  }

  if (isSameFile(*options.trace, dataFilePath)) {
    writeDiagnostic(formatMessage(
        "kelvor: the trace file %s is the data file; give the trace another name\n", *options.trace));
    return EXIT_USAGE;
  }
  ByteText reason;
  std::unique_ptr<SessionTrace> trace = services.openTrace(*options.trace, reason);
  if (!trace) {
    printMessage("Can't create trace file %s.\r\n", *options.trace);
    writeDiagnostic(formatMessage("kelvor: %s: %s\n", *options.trace, reason));
    return EXIT_USAGE;
  }
  trace->comment(formatMessage("kelvor %s", kelvorVersion()));
  trace->portOpening(*devicePath);
  status = download(*devicePath, port, options, dataFilePath, services, trace.get(),
                    std::move(archive));
  trace->runEnded(status);
  return status;
}

}  // namespace kelvor
