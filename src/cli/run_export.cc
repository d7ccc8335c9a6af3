#include "cli/run_export.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <tuple>
#include <utility>

#include "cli/export_options.h"
#include "cli/options.h"
#include "cli/output_clash.h"
#include "common/exit_status.h"
#include "common/file.h"
#include "common/print_message.h"
#include "common/version.h"
#include "output/csv_file.h"
#include "output/svg_plot.h"

namespace kelvor {
namespace {

// The status when lines that could not be read were skipped.
constexpr int EXIT_LINES_SKIPPED = 3;

auto orderKey(const StoredDataset& dataset) {
  const DatasetFields& fields = dataset.fields;
  return std::tie(fields.dateText, fields.timeText, fields.number, dataset.model, fields.mark,
                  fields.f, fields.fmPrime, fields.par, fields.temperatureText);
}

void tell(const ByteText& message) { writeDiagnostic("kelvor-export: " + message + "\n"); }

bool writeCsv(const ByteText& path, const std::vector<StoredDataset>& datasets,
              Absorptance absorptance) {
  ByteText rows;
  for (const StoredDataset& dataset : datasets) {
    rows += csvRow(dataset.fields, dataset.model, absorptance);
  }
  ByteText reason;
  std::unique_ptr<CsvFile> csv = CsvFile::create(path, reason);
  bool written = csv != nullptr && csv->writeRows(rows, reason);
  if (csv) written = csv->close(reason) && written;
  if (!written) tell(formatMessage("can't write CSV file %s: %s", {path, reason}));
  return written;
}

bool writeSvg(const ByteText& path, const std::vector<StoredDataset>& datasets,
              Absorptance absorptance) {
  std::vector<PlotSample> samples;
  for (const StoredDataset& dataset : datasets) {
    if (std::optional<PlotSample> sample = plotSample(dataset.fields, absorptance)) {
      samples.push_back(*sample);
    }
  }
  ByteText reason;
  if (writeSvgPlot(path, samples, reason)) return true;
  tell(formatMessage("can't write SVG file %s: %s", {path, reason}));
  return false;
}

// Whether `path` is named as a data file is: "NAME.kora", in any case.
bool hasDataFileSuffix(const ByteText& path) {
  const ByteText suffix = ".kora";
  if (path.size() < suffix.size()) return false;
  ByteText tail = path.substr(path.size() - suffix.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == suffix;
}

// Why an output of `options` would overwrite a data file (one to read, or
// one named as data files are: "--csv OUT" with OUT left out takes the first
// data file) or the other output; nothing when each has a file of its own.
std::optional<ByteText> overwrittenFile(const ExportOptions& options) {
  std::vector<RunFile> files;
  for (const ByteText& file : options.files) {
    files.push_back({"one of the data files to read", file});
  }
  const std::size_t firstOutput = files.size();
  files.push_back({"the CSV file", options.csv == ByteText("-") ? std::nullopt : options.csv});
  files.push_back({"the SVG file", options.svg});
  return outputClash(files, firstOutput, [](const RunFile& output) -> std::optional<ByteText> {
    if (!hasDataFileSuffix(*output.path)) return std::nullopt;
    return formatMessage("%s %s is named as a data file; give it another name",
                         {output.name, *output.path});
  });
}

}  // namespace

std::vector<StoredDataset> mergedInTimeOrder(std::vector<StoredDataset> datasets) {
  // Sorted by index: the datasets themselves move once, into their place.
  std::vector<std::size_t> order(datasets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&datasets](std::size_t a, std::size_t b) {
    return orderKey(datasets[a]) < orderKey(datasets[b]);
  });
  std::vector<StoredDataset> merged;
  merged.reserve(datasets.size());
  for (const std::size_t index : order) {
    if (!merged.empty() && orderKey(merged.back()) == orderKey(datasets[index])) continue;
    merged.push_back(std::move(datasets[index]));
  }
  return merged;
}

int runExport(const std::vector<ByteText>& args) {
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
  if (const std::optional<ByteText> clash = overwrittenFile(options)) {
    tell(*clash);
    return EXIT_USAGE;
  }

  bool failed = false;
  bool skipped = false;
  std::vector<StoredDataset> datasets;
  for (const ByteText& file : options.files) {
    ByteText reason;
    const std::optional<ByteText> bytes = readWholeFile(file, reason);
    if (!bytes) {
      tell(formatMessage("can't read %s: %s", {file, reason}));
      failed = true;
      continue;
    }
    DataFileContent content = readDataFile(*bytes);
    for (const UnreadableLine& line : content.unreadable) {
      tell(formatMessage("%s:%d: line skipped: %s", {file, line.lineNumber, line.reason}));
      skipped = true;
    }
    std::move(content.datasets.begin(), content.datasets.end(), std::back_inserter(datasets));
  }
  datasets = mergedInTimeOrder(std::move(datasets));

  if (options.csv && !writeCsv(*options.csv, datasets, options.absorptance)) failed = true;
  if (options.svg && !writeSvg(*options.svg, datasets, options.absorptance)) failed = true;
  if (failed) return EXIT_STOPPED;
  return skipped ? EXIT_LINES_SKIPPED : EXIT_DONE;
}

}  // namespace kelvor
