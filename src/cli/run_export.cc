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
#include "cli/output_names.h"
#include "cli/unit_corrections.h"
#include "cli/unit_listing.h"
#include "common/exit_status.h"
#include "common/file.h"
#include "common/native_path.h"
#include "common/print_message.h"
#include "common/time_zone.h"
#include "common/utc_time.h"
#include "common/version.h"
#include "instrument/models.h"
#include "output/csv_file.h"
#include "output/curve_points.h"
#include "output/curves_plot.h"
#include "output/curves_table.h"
#include "output/data_file.h"
#include "output/data_file_reader.h"
#include "output/dataset_kinds.h"
#include "output/html_report.h"
#include "output/quality.h"
#include "output/svg_plot.h"
#include "archive/archive_format.h"
#include "archive/archive_index.h"
#include "archive/archive_keeper.h"
#include "archive/corrections_file.h"
#include "analysis/field_sheet.h"

namespace kelvor {
namespace {

// The last part of `path`, the name a legend shows for a data file.
ByteText fileNameOf(const ByteText& path) {
#if defined(_WIN32)
  const std::size_t separator = path.find_last_of("\\/");
#else
  const std::size_t separator = path.find_last_of('/');
#endif
  return separator == ByteText::npos ? path : path.substr(separator + 1);
}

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
  files.reserve(inputs.size() + options.sheets.size() + 6);
  for (const ExportInput& input : inputs) {
    files.push_back({isArchive(input) ? "one of the archives to read"
                                      : "one of the data files to read",
                     input.path});
  }
  for (const ByteText& sheet : options.sheets) files.push_back({"a field sheet to read", sheet});
  const std::size_t firstOutput = files.size();
  files.push_back({"the CSV file", filePath(options.csv)});
  files.push_back({"the SVG file", options.svg});
  files.push_back({KORA_FILE, filePath(options.kora)});
  files.push_back({"the light curves' table", filePath(options.curves)});
  files.push_back({"the light curves' plot", options.curvesSvg});
  files.push_back({"the report", options.html});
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

// --rename-unit, --join-unit, --move-fill: appends the correction to the
// archive folder's corrections file when it makes sense there.
int correctUnits(const ExportOptions& options, const EnvironmentLookup& environment) {
  ByteText problem;
  const std::optional<ByteText> folder = archiveFolder(options, environment, problem);
  if (!folder) {
    tell("no archive folder to correct: " + problem + "; give --archive-dir DIR");
    return EXIT_USAGE;
  }
  const ArchiveFolderUnits units = readArchiveFolder(*folder);
  for (const ArchiveNote& note : units.notes) tell(note.path + ": " + note.problem);
  if (units.map.units.empty()) {
    tell("no archive in " + *folder + " to correct; give the folder with --archive-dir DIR");
    return EXIT_USAGE;
  }
  const ByteText folderOption = options.archiveDir.empty()
                                    ? ByteText()
                                    : " --archive-dir " + options.archiveDir;
  const CorrectionPlan plan =
      planCorrection(units, options.correction, systemWallClock(), folderOption);
  if (!plan.refusal.empty()) {
    tell(plan.refusal);
    return EXIT_USAGE;
  }
  if (!appendCorrection(*folder, plan.line, plan.newUnit, problem)) {
    tell(problem + "; nothing was corrected");
    return EXIT_STOPPED;
  }
  tell(plan.done);
  return EXIT_DONE;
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
    applyFolderCorrections(inputs, notes);
    for (const ArchiveNote& note : notes) tell(note.path + ": " + note.problem);
    if (std::none_of(inputs.begin(), inputs.end(), isArchive)) {
      for (const ExportInput& input : inputs) tell(input.path + ": " + input.problem);
      tell("no FILE given, and no archive in " + *folder);
      return std::nullopt;
    }
  } else {
    for (const ByteText& file : options.files) inputs.push_back(inspectFile(file));
    std::vector<ArchiveNote> notes;
    applyFolderCorrections(inputs, notes);
    for (const ArchiveNote& note : notes) tell(note.path + ": " + note.problem);
  }
  ByteText error;
  inputs = inputsOfUnits(inputs, options.units, error);
  if (!error.empty()) {
    tell(error);
    return std::nullopt;
  }
  for (const ByteText& warning : tellApartSameNamedUnits(inputs)) tell(warning);
  return inputs;
}

// Why `inputs` do not serve `options` (--list and --kora read archives only,
// --kora those of one unit: the datasets of several would be mixed in one
// file, the same numbers over again); empty when they do.
ByteText unservedBecause(const ExportOptions& options, const std::vector<ExportInput>& inputs) {
  const bool list = options.mode == ExportOptions::Mode::List;
  if (!list && !options.kora) return ByteText();
  std::vector<ByteText> models;
  std::vector<ByteText> units;
  const auto addOnce = [](std::vector<ByteText>& names, const ByteText& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const ExportInput& input : inputs) {
    if (input.kind == ExportInput::Kind::DataFile) {
      return (list ? "--list lists archives: " : "--kora writes archived datasets only: ") +
             input.path + " is a data file";
    }
    if (!isArchive(input)) continue;
    addOnce(models, input.header.modelName);
    // Units chosen by --unit are those written, whichever files hold them.
    if (options.units.empty()) addOnce(units, input.unit);
  }
  for (const ByteText& unit : options.units) addOnce(units, unit);
  if (list || units.size() < 2) return ByteText();
  const auto joined = [](const std::vector<ByteText>& names, bool escaped) {
    ByteText text;
    for (std::size_t i = 0; i < names.size(); ++i) {
      text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") +
              (escaped ? archiveEscapedText(names[i]) : names[i]);
    }
    return text;
  };
  if (models.size() > 1) {
    return "--kora writes the datasets of one unit, and the units are of " +
           joined(models, true) + ": choose one with --unit NAME";
  }
  // Units told apart by identity share a name that --unit cannot choose by.
  const bool identified = std::any_of(units.begin(), units.end(), [](const ByteText& unit) {
    return unit.find('~') != ByteText::npos;
  });
  return "--kora writes the datasets of one unit, and these are of units " + joined(units, false) +
         (identified ? ": give the archive of one alone" : ": choose one with --unit NAME");
}

// Where the compiled time zones lie: $TZDIR, else where POSIX systems keep
// them (Windows has no such folder: there TZDIR must name one).
ByteText zoneinfoFolder(const EnvironmentLookup& environment) {
  const std::optional<ByteText> folder = environment("TZDIR");
  return folder && !folder->empty() ? *folder : ByteText("/usr/share/zoneinfo");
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
  bool refused = false;  // an input is no file of kelvor's: nothing is written
  bool failed = false;   // a file could not be read or an output not written
  bool skipped = false;  // lines or records were passed over
  int status() const {
    if (refused) return EXIT_USAGE;
    if (failed) return EXIT_STOPPED;
    return skipped ? EXIT_LINES_SKIPPED : EXIT_DONE;
  }
};

int listUnits(const std::vector<ExportInput>& inputs, const ExportOptions& options) {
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
  writeConsole(unitListing(units) +
               fillListing(units, options.archiveDir.empty() ? ByteText()
                                                             : " --archive-dir " + options.archiveDir));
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
  if (content.dataFileLines == 0 && !content.unreadable.empty()) {
    tell(input.path +
         " is not a data file: no line of it has a data file's form (date;time;V, D, SCHS or "
         "F); give a .kora file that kelvor wrote");
    outcome.refused = true;
    return;
  }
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
        // A corrected archive may hold fills of units not chosen; a unit told
        // apart by its identity ("NAME~3f0c9a1e") was chosen by its name.
        const ByteText name = dataset.unit.substr(0, dataset.unit.find('~'));
        const bool chosen = options.units.empty() || std::find(options.units.begin(),
                                                               options.units.end(),
                                                               name) != options.units.end();
        if (chosen && inDays(options, dataset.fields)) datasets.push_back(std::move(dataset));
      },
      reading, reason);
  if (!read) {
    tell(formatMessage("can't read %s: %s", {input.path, reason}));
    outcome.failed = true;
  }
  outcome.skipped = tellPassedOver(input, reading) || outcome.skipped;
}

// Where the datasets of one input lie in the vector that holds them all.
struct InputDatasets {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool archive = false;
  ByteText name;     // its unit's, or the data file's name
  ByteText version;  // an archive's identification reply
};

// The input of the dataset at `index`.
std::size_t inputOf(const std::vector<InputDatasets>& inputs, std::size_t index) {
  const auto after = std::upper_bound(
      inputs.begin(), inputs.end(), index,
      [](std::size_t at, const InputDatasets& input) { return at < input.begin; });
  return static_cast<std::size_t>(after - inputs.begin()) - 1;
}

// The quality flags of every dataset: its values', and its clock's judged
// in the order each input holds them as written: a data file's as its lines
// come, an archive's as the instrument wrote them.
std::vector<QualityFlags> qualityFlags(const std::vector<StoredDataset>& datasets,
                                       const std::vector<InputDatasets>& inputs) {
  std::vector<QualityFlags> flags(datasets.size());
  std::vector<ClockWatch> clocks(inputs.size());
  const auto watch = [&](std::size_t index, ClockWatch& clock) {
    const DatasetFields& fields = datasets[index].fields;
    flags[index] = valueFlags(fields);
    if (const std::optional<std::int64_t> seconds = clockSeconds(fields.dateText, fields.timeText)) {
      flags[index] |= clock.next(*seconds);
    }
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].archive) continue;
    for (std::size_t index = inputs[i].begin; index < inputs[i].end; ++index) {
      watch(index, clocks[i]);
    }
  }
  for (const std::size_t index : writtenOrder(datasets)) {
    const std::size_t input = inputOf(inputs, index);
    if (inputs[input].archive) watch(index, clocks[input]);
  }
  return flags;
}

// The light curves among the datasets and the place of every dataset.
struct CurvesFound {
  std::vector<LightCurve> curves;
  std::vector<DatasetPlace> places;  // by the datasets' index
};

// Finds the light curves among `datasets` in each unit's datasets in time
// order (those of data files, of no unit, first), by the options' rule.
CurvesFound findCurves(const std::vector<StoredDataset>& datasets, const DatasetOrder& order,
                       const ExportOptions& options) {
  std::vector<CurvePoint> series;
  std::vector<std::size_t> seriesDatasets;  // the index of each point's dataset
  series.reserve(order.size());
  seriesDatasets.reserve(order.size());
  for (const std::size_t index : order) {
    const StoredDataset& dataset = datasets[index];
    if (std::optional<CurvePoint> point =
            curvePoint(dataset.fields, dataset.unit, options.absorptance)) {
      series.push_back(std::move(*point));
      seriesDatasets.push_back(index);
    }
  }
  std::vector<std::size_t> byUnit(series.size());
  for (std::size_t i = 0; i < byUnit.size(); ++i) byUnit[i] = i;
  std::stable_sort(byUnit.begin(), byUnit.end(), [&series](std::size_t a, std::size_t b) {
    return series[a].unit < series[b].unit;
  });
  std::vector<CurvePoint> unitSeries;
  unitSeries.reserve(series.size());
  for (const std::size_t at : byUnit) unitSeries.push_back(std::move(series[at]));
  CurvesFound found;
  found.curves = findLightCurves(unitSeries, options.curveRule);
  found.places.reserve(datasets.size());
  for (const StoredDataset& dataset : datasets) {
    found.places.push_back(placeOutsideCurves(dataset.fields.par));
  }
  const std::vector<DatasetPlace> places = seriesPlaces(unitSeries, found.curves);
  for (std::size_t i = 0; i < places.size(); ++i) {
    found.places[seriesDatasets[byUnit[i]]] = places[i];
  }
  return found;
}

// The utc and time_flag fields of a dataset whose clock keeps `zone`: the
// moment in UTC when the local time stands for one; else empty, and why.
ByteText zoneFields(const DatasetFields& fields, const TimeZone& zone) {
  const std::optional<std::int64_t> local = clockSeconds(fields.dateText, fields.timeText);
  if (!local) return ",,";
  const TimeZone::LocalTime resolved = zone.resolve(*local);
  switch (resolved.kind) {
    case TimeZone::LocalTime::Kind::Unique:
      return "," + utcTimeText(resolved.utcSeconds) + ",";
    case TimeZone::LocalTime::Kind::Ambiguous:
      return ",,ambiguous";
    case TimeZone::LocalTime::Kind::Nonexistent:
      return ",,nonexistent";
  }
  return ",,";
}

// The fields of `values`, each with a comma before it, quoted as needed.
ByteText commaJoined(const std::vector<ByteText>& values) {
  ByteText text;
  for (const ByteText& value : values) text += "," + csvField(value);
  return text;
}

// The field sheets read, and what they give each dataset.
struct SheetFields {
  std::vector<FieldSheet> sheets;
  std::vector<ByteText> columns;             // none: no sheet, or one without carried columns
  std::vector<std::vector<ByteText>> values;  // by the datasets' index
};

// Reads the sheets of --sheet; nothing after telling what is wrong.
std::optional<std::vector<FieldSheet>> readFieldSheets(const std::vector<ByteText>& paths) {
  std::vector<FieldSheet> sheets;
  for (const ByteText& path : paths) {
    ByteText reason;
    const std::optional<ByteText> text = readWholeFile(path, reason);
    if (!text) {
      tell(formatMessage("can't read the field sheet %s: %s", {path, reason}));
      return std::nullopt;
    }
    ParsedFieldSheet parsed = parseFieldSheet(*text, path);
    if (!parsed.error.empty()) {
      tell(parsed.error + "; correct the field sheet and run again");
      return std::nullopt;
    }
    sheets.push_back(std::move(parsed.sheet));
  }
  return sheets;
}

// Gives every dataset the values of the sheet row that claims it, telling
// on standard error of rows that clash or claim nothing.
void matchSheets(SheetFields& sheet, const std::vector<StoredDataset>& datasets,
                 const std::vector<InputDatasets>& inputs) {
  std::vector<SheetDataset> described;
  described.reserve(datasets.size());
  for (std::size_t i = 0; i < datasets.size(); ++i) {
    const DatasetFields& fields = datasets[i].fields;
    described.push_back({inputs[inputOf(inputs, i)].name, fields.number,
                         clockSeconds(fields.dateText, fields.timeText)});
  }
  const SheetMatch match = matchFieldSheets(sheet.sheets, described);
  for (const ByteText& warning : match.warnings) tell(warning);
  sheet.columns = sheetColumns(sheet.sheets);
  sheet.values.reserve(datasets.size());
  for (const std::optional<SheetRowRef>& row : match.rows) {
    sheet.values.push_back(sheetValues(sheet.sheets, sheet.columns, row));
  }
}

bool writeCsv(const ByteText& path, const std::vector<StoredDataset>& datasets,
              const std::vector<QualityFlags>& quality, const DatasetOrder& order,
              const std::vector<DatasetPlace>& places, Absorptance absorptance,
              CsvColumns columns, const std::optional<TimeZone>& zone,
              const SheetFields& sheet) {
  if (!keepEarlierOutput(path, "the CSV file", "kelvor-export")) return false;
  ByteText reason;
  std::unique_ptr<CsvFile> csv = CsvFile::create(
      path, reason, columns, (zone ? ",utc,time_flag" : "") + commaJoined(sheet.columns));
  bool written = csv != nullptr;
  ByteText rows;
  for (std::size_t i = 0; written && i < order.size(); ++i) {
    const StoredDataset& dataset = datasets[order[i]];
    appendCsvRow(rows, dataset.fields, dataset.model, absorptance, quality[order[i]],
                 places[order[i]], columns == CsvColumns::DownloadAndUnit ? &dataset.unit : nullptr,
                 (zone ? zoneFields(dataset.fields, *zone) : ByteText()) +
                     (sheet.columns.empty() ? ByteText() : commaJoined(sheet.values[order[i]])));
    if (rows.size() >= CSV_PIECE || i + 1 == order.size()) {
      written = csv->writeRows(rows, reason);
      rows.clear();
    }
  }
  if (csv) written = csv->close(reason) && written;
  if (!written) tell(formatMessage("can't write CSV file %s: %s", {path, reason}));
  return written;
}

// What the plot's title and legend name: the units and data files read
// (inputs of the same name are one), and the models of `plotted`.
PlotCaption plotCaption(const std::vector<StoredDataset>& datasets,
                        const std::vector<InputDatasets>& inputs,
                        const std::vector<std::size_t>& plotted) {
  PlotCaption caption;
  for (const std::size_t index : plotted) {
    const ByteText& model = datasets[index].model;
    if (!model.empty() &&
        std::find(caption.models.begin(), caption.models.end(), model) == caption.models.end()) {
      caption.models.push_back(model);
    }
  }
  long long units = 0;
  long long files = 0;
  for (const InputDatasets& input : inputs) {
    if (std::find(caption.series.begin(), caption.series.end(), input.name) !=
        caption.series.end()) {
      continue;
    }
    caption.series.push_back(input.name);
    ++(input.archive ? units : files);
  }
  const auto counted = [](long long count, const char* noun) {
    return formatMessage(count == 1 ? "%d %s" : "%d %ss", {count, noun});
  };
  if (units + files == 1) {
    caption.subject = (units == 1 ? "unit " : "") + caption.series.front();
  } else if (files == 0) {
    caption.subject = counted(units, "unit");
  } else if (units == 0) {
    caption.subject = counted(files, "data file");
  } else {
    caption.subject = counted(units, "unit") + " and " + counted(files, "data file");
  }
  return caption;
}

bool writeSvg(const ByteText& path, const std::vector<StoredDataset>& datasets,
              const std::vector<InputDatasets>& inputs, const DatasetOrder& order,
              const std::vector<DatasetPlace>& places, Absorptance absorptance) {
  std::vector<PlotSample> samples;
  std::vector<std::size_t> plotted;
  for (const std::size_t index : order) {
    if (std::optional<PlotSample> sample = plotSample(datasets[index].fields, absorptance)) {
      sample->kind = places[index].kind;
      sample->curve = places[index].curve;
      samples.push_back(*sample);
      plotted.push_back(index);
    }
  }
  const PlotCaption caption = plotCaption(datasets, inputs, plotted);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const ByteText& name = inputs[inputOf(inputs, plotted[i])].name;
    samples[i].series = static_cast<std::size_t>(
        std::find(caption.series.begin(), caption.series.end(), name) - caption.series.begin());
  }
  if (!keepEarlierOutput(path, "the SVG file", "kelvor-export")) return false;
  ByteText reason;
  if (writeSvgPlot(path, samples, caption, reason)) return true;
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

// The light curves found, fitted; saying so on standard error when there are none.
std::vector<FittedCurve> fittedLightCurves(const std::vector<LightCurve>& curves,
                                           const ExportOptions& options) {
  if (curves.empty()) {
    tell(noLightCurveText(options.curveRule, "see --curve-steps and --curve-gap"));
  }
  return fittedCurves(curves);
}

// The report of the datasets in time order: the units (and data files) as
// the plot names them, each once.
bool writeReport(const ByteText& path, const std::vector<StoredDataset>& datasets,
                 const std::vector<InputDatasets>& inputs,
                 const std::vector<QualityFlags>& quality, const DatasetOrder& order,
                 std::vector<FittedCurve> curves, Absorptance absorptance) {
  ReportContent content;
  content.subject = plotCaption(datasets, inputs, order).subject;
  content.absorptance = absorptance;
  content.curves = std::move(curves);
  std::vector<std::size_t> unitOfInput;
  for (const InputDatasets& input : inputs) {
    const auto same = std::find_if(content.units.begin(), content.units.end(),
                                   [&](const ReportUnit& unit) { return unit.name == input.name; });
    unitOfInput.push_back(static_cast<std::size_t>(same - content.units.begin()));
    if (same == content.units.end()) content.units.push_back({input.name, input.version});
  }
  content.datasets.reserve(order.size());
  for (const std::size_t index : order) {
    const StoredDataset& dataset = datasets[index];
    content.datasets.push_back(
        {dataset.fields, dataset.model, unitOfInput[inputOf(inputs, index)], quality[index]});
  }
  if (!keepEarlierOutput(path, "the report", "kelvor-export")) return false;
  ByteText reason;
  if (writeHtmlReport(path, content, reason)) return true;
  tell(formatMessage("can't write the report %s: %s", {path, reason}));
  return false;
}

bool writeCurves(const ExportOptions& options, const std::vector<FittedCurve>& curves,
                 const std::vector<DatasetPlace>& places, const SheetFields& sheet) {
  bool written = true;
  ByteText reason;
  // A curve takes the sheet's values of its first step.
  std::vector<std::vector<ByteText>> curveValues(sheet.columns.empty() ? 0 : curves.size());
  for (std::size_t i = 0; i < places.size() && !curveValues.empty(); ++i) {
    const DatasetPlace& place = places[i];
    if (place.kind == DatasetKind::Curve && place.step == 1 && place.curve >= 1 &&
        place.curve <= curveValues.size()) {
      curveValues[place.curve - 1] = sheet.values[i];
    }
  }
  if (options.curves) {
    if (!keepEarlierOutput(*options.curves, "the light curves' table", "kelvor-export")) {
      written = false;
    } else if (!writeCurvesTable(*options.curves, curves, reason, sheet.columns, curveValues)) {
      tell(formatMessage("can't write the light curves' table %s: %s",
                         {*options.curves, reason}));
      written = false;
    }
  }
  if (options.curvesSvg) {
    if (!keepEarlierOutput(*options.curvesSvg, "the light curves' plot", "kelvor-export")) {
      written = false;
    } else if (!writeCurvesPlot(*options.curvesSvg, curves, reason)) {
      tell(formatMessage("can't write the light curves' plot %s: %s",
                         {*options.curvesSvg, reason}));
      written = false;
    }
  }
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

int exportDatasets(const ExportOptions& options, const std::vector<ExportInput>& inputs,
                   const std::optional<TimeZone>& zone, SheetFields sheet) {
  Outcome outcome;
  std::vector<StoredDataset> datasets;
  datasets.reserve(expectedDatasets(inputs));
  std::vector<InputDatasets> taken;
  for (const ExportInput& input : inputs) {
    const std::size_t begin = datasets.size();
    if (input.kind == ExportInput::Kind::DataFile) {
      takeDataFile(input, options, datasets, outcome);
    } else {
      takeArchive(input, options, datasets, outcome);
    }
    if (datasets.size() == begin) continue;
    taken.push_back({begin, datasets.size(), isArchive(input),
                     isArchive(input) ? input.unit : fileNameOf(input.path),
                     isArchive(input) ? input.header.versionText : ByteText()});
  }
  if (outcome.refused) return outcome.status();
  if (datasets.empty() && !outcome.failed) {
    // A table with its header only, or a plot of no dataset, would pass for
    // an export. (A file that could not be read has been told already.)
    const bool selects = options.since || options.until || !options.units.empty();
    tell(selects ? "no dataset is left by --since, --until and --unit: nothing written; widen "
                   "the selection"
                 : "no dataset in what was read: nothing written");
    return EXIT_USAGE;
  }
  if (options.kora && !writeKora(*options.kora, datasets, instrumentOrder(datasets))) {
    outcome.failed = true;
  }
  if (!options.csv && !options.svg && !options.curves && !options.curvesSvg && !options.html) {
    return outcome.status();
  }
  const DatasetOrder order = timeOrder(datasets);
  const CsvColumns columns = std::any_of(inputs.begin(), inputs.end(), isArchive)
                                 ? CsvColumns::DownloadAndUnit
                                 : CsvColumns::Download;
  const std::vector<QualityFlags> quality =
      options.csv || options.html ? qualityFlags(datasets, taken) : std::vector<QualityFlags>();
  const CurvesFound found = findCurves(datasets, order, options);
  if (!sheet.sheets.empty()) matchSheets(sheet, datasets, taken);
  if (options.csv && !writeCsv(*options.csv, datasets, quality, order, found.places,
                               options.absorptance, columns, zone, sheet)) {
    outcome.failed = true;
  }
  if (options.svg &&
      !writeSvg(*options.svg, datasets, taken, order, found.places, options.absorptance)) {
    outcome.failed = true;
  }
  const std::vector<FittedCurve> curves = options.curves || options.curvesSvg || options.html
                                              ? fittedLightCurves(found.curves, options)
                                              : std::vector<FittedCurve>();
  if ((options.curves || options.curvesSvg) &&
      !writeCurves(options, curves, found.places, sheet)) {
    outcome.failed = true;
  }
  if (options.html && !writeReport(*options.html, datasets, taken, quality, order, curves,
                                   options.absorptance)) {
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
  if (options.mode == ExportOptions::Mode::Correct) return correctUnits(options, environment);
  std::optional<TimeZone> zone;
  if (options.timeZone) {
    ByteText problem;
    zone = timeZoneNamed(*options.timeZone, zoneinfoFolder(environment), problem);
    if (!zone) {
      tell("--time-zone " + *options.timeZone + ": " + problem);
      return EXIT_USAGE;
    }
  }
  SheetFields sheet;
  if (std::optional<std::vector<FieldSheet>> sheets = readFieldSheets(options.sheets)) {
    sheet.sheets = std::move(*sheets);
  } else {
    return EXIT_USAGE;
  }
  const std::optional<std::vector<ExportInput>> inputs = chosenInputs(options, environment);
  if (!inputs) return EXIT_USAGE;
  ByteText refusal = unservedBecause(options, *inputs);
  if (refusal.empty()) refusal = overwrittenFile(options, *inputs).value_or(ByteText());
  if (refusal.empty()) {
    refusal = misnamedOutput({{"--csv", OutputFormat::Csv, filePath(options.csv)},
                              {"--svg", OutputFormat::Svg, options.svg},
                              {"--kora", OutputFormat::Kora, filePath(options.kora)},
                              {"--curves", OutputFormat::Csv, filePath(options.curves)},
                              {"--curves-svg", OutputFormat::Svg, options.curvesSvg},
                              {"--html", OutputFormat::Html, options.html}})
                  .value_or(ByteText());
  }
  if (refusal.empty() && options.mode != ExportOptions::Mode::List) {
    refusal = unwritableOutput({{"the CSV file", filePath(options.csv)},
                                {"the SVG file", options.svg},
                                {KORA_FILE, filePath(options.kora)},
                                {"the light curves' table", filePath(options.curves)},
                                {"the light curves' plot", options.curvesSvg},
                                {"the report", options.html}})
                  .value_or(ByteText());
  }
  if (!refusal.empty()) {
    tell(refusal);
    return EXIT_USAGE;
  }
  return options.mode == ExportOptions::Mode::List ? listUnits(*inputs, options)
                                                   : exportDatasets(options, *inputs, zone,
                                                                    std::move(sheet));
}

}  // namespace kelvor
