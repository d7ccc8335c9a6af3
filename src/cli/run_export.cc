#include "cli/run_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>
#include <optional>
#include <utility>

#include "cli/archive_datasets.h"
#include "cli/dataset_order.h"
#include "cli/export_inputs.h"
#include "cli/export_options.h"
#include "cli/options.h"
#include "cli/output_clash.h"
#include "cli/unit_listing.h"
#include "common/exit_status.h"
#include "common/file.h"
#include "common/native_path.h"
#include "common/print_message.h"
#include "common/version.h"
#include "instrument/models.h"
#include "output/csv_file.h"
#include "output/data_file.h"
#include "output/data_file_reader.h"
#include "output/svg_plot.h"
#include "state/archive_format.h"
#include "state/archive_index.h"

namespace kelvor {
namespace {

// The status when lines or records that could not be read were skipped.
constexpr int EXIT_LINES_SKIPPED = 3;

// What --kora's file is called in messages; it alone may be named NAME.kora.
const char* const KORA_FILE = "the data file";

// How many bytes of CSV rows go to the system at once.
constexpr std::size_t CSV_PIECE = std::size_t{1} << 20;

void tell(const ByteText& message) { writeDiagnostic("kelvor-export: " + message + "\n"); }

bool isArchive(const ExportInput& input) { return input.kind == ExportInput::Kind::Archive; }

// Whether `path` is named as a data file is: "NAME.kora", in any case.
bool hasDataFileSuffix(const ByteText& path) {
  const ByteText suffix = ".kora";
  if (path.size() < suffix.size()) return false;
  ByteText tail = path.substr(path.size() - suffix.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == suffix;
}

// Standard output is no file another output could overwrite.
std::optional<ByteText> filePath(const std::optional<ByteText>& output) {
  return output == ByteText("-") ? std::nullopt : output;
}

// Why an output of `options` would overwrite a file to read (one of
// `inputs`, or one named as data files are: "--csv OUT" with OUT left out
// takes the first data file) or another output; nothing when each has a
// file of its own.
std::optional<ByteText> overwrittenFile(const ExportOptions& options,
                                        const std::vector<ExportInput>& inputs) {
  std::vector<RunFile> files;
  files.reserve(inputs.size() + 3);
  for (const ExportInput& input : inputs) {
    files.push_back({isArchive(input) ? "one of the archives to read"
                                      : "one of the data files to read",
                     input.path});
  }
  const std::size_t firstOutput = files.size();
  files.push_back({"the CSV file", filePath(options.csv)});
  files.push_back({"the SVG file", options.svg});
  files.push_back({KORA_FILE, filePath(options.kora)});
  return outputClash(files, firstOutput, [](const RunFile& output) -> std::optional<ByteText> {
    if (output.name == KORA_FILE || !hasDataFileSuffix(*output.path)) return std::nullopt;
    return formatMessage("%s %s is named as a data file; give it another name",
                         {output.name, *output.path});
  });
}

// The archive folder to read without FILE arguments; nothing, with the
// reason, when the per-user data folder is unknown.
std::optional<ByteText> archiveFolder(const ExportOptions& options,
                                      const EnvironmentLookup& environment, ByteText& problem) {
  if (!options.archiveDir.empty()) return options.archiveDir;
  return defaultDataFolder(thisSystemsUserFolderRule(), environment, problem);
}

// The files to read for `options`; nothing after telling why there are none.
std::optional<std::vector<ExportInput>> chosenInputs(const ExportOptions& options,
                                                     const EnvironmentLookup& environment) {
  std::vector<ExportInput> inputs;
  if (options.files.empty()) {
    ByteText problem;
    const std::optional<ByteText> folder = archiveFolder(options, environment, problem);
    if (!folder) {
      tell("no FILE given, and no archive folder to read: " + problem);
      return std::nullopt;
    }
    std::vector<ArchiveNote> notes;
    inputs = inspectFolder(*folder, notes);
    for (const ArchiveNote& note : notes) tell(note.path + ": " + note.problem);
    if (std::none_of(inputs.begin(), inputs.end(), isArchive)) {
      for (const ExportInput& input : inputs) tell(input.path + ": " + input.problem);
      tell("no FILE given, and no archive in " + *folder);
      return std::nullopt;
    }
  } else {
    for (const ByteText& file : options.files) inputs.push_back(inspectFile(file));
  }
  ByteText error;
  inputs = inputsOfUnits(inputs, options.units, error);
  if (!error.empty()) {
    tell(error);
    return std::nullopt;
  }
  return inputs;
}

// Why `inputs` do not serve `options` (--list and --kora read archives only,
// --kora those of one model); empty when they do.
ByteText unservedBecause(const ExportOptions& options, const std::vector<ExportInput>& inputs) {
  const bool list = options.mode == ExportOptions::Mode::List;
  if (!list && !options.kora) return ByteText();
  std::vector<ByteText> models;
  for (const ExportInput& input : inputs) {
    if (input.kind == ExportInput::Kind::DataFile) {
      return (list ? "--list lists archives: " : "--kora writes archived datasets only: ") +
             input.path + " is a data file";
    }
    const ByteText& model = input.header.modelName;
    if (isArchive(input) && std::find(models.begin(), models.end(), model) == models.end()) {
      models.push_back(model);
    }
  }
  if (list || models.size() < 2) return ByteText();
  ByteText named;
  for (const ByteText& model : models) {
    named += (named.empty() ? "" : " and ") + archiveEscapedText(model);
  }
  return "--kora writes the datasets of one model, and the units are of " + named +
         ": choose with --unit NAME";
}

// Tells what reading an archive passed over; true when it did.
bool tellPassedOver(const ExportInput& input, const ArchiveReading& reading) {
  bool passedOver = false;
  if (!reading.damagedLines.empty()) {
    tell(input.path + ": " + damagedLinesProblem(reading.damagedLines));
    passedOver = true;
  }
  if (reading.undecodable > 0) {
    tell(formatMessage("%s: records skipped that are no dataset of a %s (no date of the "
                       "calendar, or another slot's number): %d",
                       {input.path, input.header.modelName,
                        static_cast<long long>(reading.undecodable)}));
    passedOver = true;
  }
  return passedOver;
}

// What reading the inputs came to.
struct Outcome {
  bool failed = false;   // a file could not be read or an output not written
  bool skipped = false;  // lines or records were passed over
  int status() const {
    if (failed) return EXIT_STOPPED;
    return skipped ? EXIT_LINES_SKIPPED : EXIT_DONE;
  }
};

int listUnits(const std::vector<ExportInput>& inputs) {
  Outcome outcome;
  std::vector<UnitSummary> units;
  for (const ExportInput& input : inputs) {
    if (!isArchive(input)) {
      tell("can't read " + input.path + ": " + input.problem);
      outcome.failed = true;
      continue;
    }
    UnitSummary summary;
    ArchiveReading reading;
    ByteText reason;
    if (!summarizeUnit(input, summary, reading, reason)) {
      tell("can't read " + input.path + ": " + reason);
      outcome.failed = true;
    }
    outcome.skipped = tellPassedOver(input, reading) || outcome.skipped;
    units.push_back(std::move(summary));
  }
  writeConsole(unitListing(units));
  return outcome.status();
}

// Whether the dataset's day is within --since and --until.
bool inDays(const ExportOptions& options, const DatasetFields& fields) {
  return (!options.since || *options.since <= fields.dateText) &&
         (!options.until || fields.dateText <= *options.until);
}

void takeDataFile(const ExportInput& input, const ExportOptions& options,
                  std::vector<StoredDataset>& datasets, Outcome& outcome) {
  ByteText reason;
  const std::optional<ByteText> bytes = readWholeFile(input.path, reason);
  if (!bytes) {
    tell(formatMessage("can't read %s: %s", {input.path, reason}));
    outcome.failed = true;
    return;
  }
  DataFileContent content = readDataFile(*bytes);
  for (const UnreadableLine& line : content.unreadable) {
    tell(formatMessage("%s:%d: line skipped: %s", {input.path, line.lineNumber, line.reason}));
    outcome.skipped = true;
  }
  for (StoredDataset& dataset : content.datasets) {
    if (inDays(options, dataset.fields)) datasets.push_back(std::move(dataset));
  }
}

void takeArchive(const ExportInput& input, const ExportOptions& options,
                 std::vector<StoredDataset>& datasets, Outcome& outcome) {
  if (!isArchive(input)) {
    tell("can't read " + input.path + ": " + input.problem);
    outcome.failed = true;
    return;
  }
  const ModelDescriptor* model = modelNamed(input.header.modelName);
  if (model == nullptr) {
    tell(input.path + ": records skipped: this kelvor does not know the model " +
         archiveEscapedText(input.header.modelName));
    outcome.skipped = true;
    return;
  }
  ArchiveReading reading;
  ByteText reason;
  const bool read = readArchiveDatasets(
      input, model,
      [&](StoredDataset&& dataset) {
        if (inDays(options, dataset.fields)) datasets.push_back(std::move(dataset));
      },
      reading, reason);
  if (!read) {
    tell(formatMessage("can't read %s: %s", {input.path, reason}));
    outcome.failed = true;
  }
  outcome.skipped = tellPassedOver(input, reading) || outcome.skipped;
}

bool writeCsv(const ByteText& path, const std::vector<StoredDataset>& datasets,
              const DatasetOrder& order, Absorptance absorptance, CsvColumns columns) {
  ByteText reason;
  std::unique_ptr<CsvFile> csv = CsvFile::create(path, reason, columns);
  bool written = csv != nullptr;
  ByteText rows;
  for (std::size_t i = 0; written && i < order.size(); ++i) {
    const StoredDataset& dataset = datasets[order[i]];
    appendCsvRow(rows, dataset.fields, dataset.model, absorptance,
                 columns == CsvColumns::DownloadAndUnit ? &dataset.unit : nullptr);
    if (rows.size() >= CSV_PIECE || i + 1 == order.size()) {
      written = csv->writeRows(rows, reason);
      rows.clear();
    }
  }
  if (csv) written = csv->close(reason) && written;
  if (!written) tell(formatMessage("can't write CSV file %s: %s", {path, reason}));
  return written;
}

bool writeSvg(const ByteText& path, const std::vector<StoredDataset>& datasets,
              const DatasetOrder& order, Absorptance absorptance) {
  std::vector<PlotSample> samples;
  for (const std::size_t index : order) {
    if (std::optional<PlotSample> sample = plotSample(datasets[index].fields, absorptance)) {
      samples.push_back(*sample);
    }
  }
  ByteText reason;
  if (writeSvgPlot(path, samples, reason)) return true;
  tell(formatMessage("can't write SVG file %s: %s", {path, reason}));
  return false;
}

// The data file a download of archived datasets of one model writes, in the
// instrument's order: what the desktop application reads.
bool writeKora(const ByteText& path, const std::vector<StoredDataset>& datasets,
               const DatasetOrder& order) {
  ByteText lines;
  if (!order.empty()) {
    const StoredDataset& first = datasets[order.front()];
    // Known: takeArchive passes over the datasets of a model this build lacks.
    lines = headerBlock(first.fields, *modelNamed(first.model));
    for (const std::size_t index : order) lines += datasetLine(datasets[index].fields);
  }
  ByteText reason;
  File file = path == "-" ? File::standardOutput() : File::open(path, "wb", reason);
  bool written = file && file.write(lines, reason);
  if (file) written = file.close(reason) && written;
  if (!written) tell(formatMessage("can't write data file %s: %s", {path, reason}));
  return written;
}

// About how many datasets the archives among `inputs` hold, by their size:
// room made at once costs less than growing a vector of a million.
std::size_t expectedDatasets(const std::vector<ExportInput>& inputs) {
  constexpr std::uintmax_t RECORD_LINE_BYTES = 128;  // a record line is about as long
  std::uintmax_t bytes = 0;
  for (const ExportInput& input : inputs) {
    std::error_code ignored;
    const std::filesystem::path place = filesystemPath(input.path, ignored);
    const std::uintmax_t size = ignored ? 0 : std::filesystem::file_size(place, ignored);
    if (isArchive(input) && !ignored) bytes += size;
  }
  return static_cast<std::size_t>(bytes / RECORD_LINE_BYTES);
}

int exportDatasets(const ExportOptions& options, const std::vector<ExportInput>& inputs) {
  Outcome outcome;
  std::vector<StoredDataset> datasets;
  datasets.reserve(expectedDatasets(inputs));
  for (const ExportInput& input : inputs) {
    if (input.kind == ExportInput::Kind::DataFile) {
      takeDataFile(input, options, datasets, outcome);
    } else {
      takeArchive(input, options, datasets, outcome);
    }
  }
  if (options.kora && !writeKora(*options.kora, datasets, instrumentOrder(datasets))) {
    outcome.failed = true;
  }
  if (!options.csv && !options.svg) return outcome.status();
  const DatasetOrder order = timeOrder(datasets);
  const CsvColumns columns = std::any_of(inputs.begin(), inputs.end(), isArchive)
                                 ? CsvColumns::DownloadAndUnit
                                 : CsvColumns::Download;
  if (options.csv && !writeCsv(*options.csv, datasets, order, options.absorptance, columns)) {
    outcome.failed = true;
  }
  if (options.svg && !writeSvg(*options.svg, datasets, order, options.absorptance)) {
    outcome.failed = true;
  }
  return outcome.status();
}

}  // namespace

int runExport(const std::vector<ByteText>& args, const EnvironmentLookup& environment) {
  const ParsedExportArgs parsed = parseExportOptions(wordsAfterProgramName(args));
  const ExportOptions& options = parsed.options;
  if (!parsed.error.empty()) {
    tell(parsed.error);
    writeDiagnostic("Try 'kelvor-export --help'.\n");
    return EXIT_USAGE;
  }
  if (options.mode == ExportOptions::Mode::Help) {
    printMessage(EXPORT_HELP_TEXT);
    return EXIT_DONE;
  }
  if (options.mode == ExportOptions::Mode::Version) {
    printMessage("kelvor-export %s\n", kelvorVersion());
    return EXIT_DONE;
  }
  const std::optional<std::vector<ExportInput>> inputs = chosenInputs(options, environment);
  if (!inputs) return EXIT_USAGE;
  ByteText refusal = unservedBecause(options, *inputs);
  if (refusal.empty()) refusal = overwrittenFile(options, *inputs).value_or(ByteText());
  if (!refusal.empty()) {
    tell(refusal);
    return EXIT_USAGE;
  }
  return options.mode == ExportOptions::Mode::List ? listUnits(*inputs)
                                                   : exportDatasets(options, *inputs);
}

}  // namespace kelvor
