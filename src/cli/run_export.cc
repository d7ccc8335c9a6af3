/*
 * Carries out a kelvor-export run from arguments to exit status. Help, version and unit
 * corrections end early; otherwise time zone, field sheets and inputs are resolved first, then the
 * outputs are checked, and only then are datasets read. An export gathers all datasets in one
 * vector, with each source holding its range in it, and passes the set to writeProducts in a
 * single request. Problems are told where they are found, while an Outcome collects them and
 * settles the status at the end.
 */
#include "cli/run_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>
#include <optional>
#include <utility>

#include "cli/archive_datasets.h"
#include "cli/archive_folder_line.h"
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
#include "common/version.h"
#include "instrument/models.h"
#include "output/data_file_reader.h"
#include "products/product_set.h"
#include "archive/archive_format.h"
#include "archive/archive_index.h"
#include "archive/archive_keeper.h"
#include "archive/corrections_file.h"
#include "archive/data_folder.h"
#include "analysis/field_sheet.h"

namespace kelvor {
namespace {

// The status when lines or records that could not be read were skipped.
constexpr int EXIT_LINES_SKIPPED = 3;

// What --kora's file is called in messages; it alone may be named NAME.kora.
const char* const KORA_FILE = "the data file";

// Adds the program's name and the line end, so messages are passed without a newline of their own.
void tell(const ByteText& message) { writeDiagnostic("kelvor-export: " + message + "\n"); }

bool isArchive(const ExportInput& input) { return input.kind == ExportInput::Kind::Archive; }

// Whether `path` is named as a data file is: "NAME.kora", in any case.
bool hasDataFileSuffix(const ByteText& path) {
  const ByteText suffix = ".kora";
  // Keeps the subtraction below from wrapping around for short paths. A path that is just ".kora"
  // has exactly the suffix's length and counts as a data file.
  if (path.size() < suffix.size()) return false;
  ByteText tail = path.substr(path.size() - suffix.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == suffix;
}

// Standard output is no file another output could overwrite.
std::optional<ByteText> filePath(const std::optional<ByteText>& output) {
  // An option that was not given compares unequal to "-" and is handed back as it is, still
  // without a value. Without a path, the output is passed over by the checks.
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
  // What was pushed so far is only read, so two equal inputs are no clash. Outputs must be added
  // after this point, or they would not be checked.
  const std::size_t firstOutput = files.size();
  files.push_back({"the CSV file", filePath(options.csv)});
  files.push_back({"the SVG file", options.svg});
  files.push_back({KORA_FILE, filePath(options.kora)});
  files.push_back({"the light curves' table", filePath(options.curves)});
  files.push_back({"the light curves' plot", options.curvesSvg});
  files.push_back({"the report", options.html});
  files.push_back({"the daily summaries", filePath(options.daily)});
  return outputClash(files, firstOutput, [](const RunFile& output) -> std::optional<ByteText> {
    // The names are compared as pointers, not as text, so the data file's entry has to be made
    // with KORA_FILE itself; a separate literal with the same words might not match. The path can
    // be read without a check because outputClash skips entries that have none.
    if (output.name == KORA_FILE || !hasDataFileSuffix(*output.path)) return std::nullopt;
    return formatMessage("%s %s is named as a data file; give it another name", output.name, *output.path);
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
  // Empty when the default folder is in use; otherwise it starts with a space so that it can
  // follow other words of a command directly.
  const ByteText folderOption = options.archiveDir.empty()
                                    ? ByteText()
                                    : " --archive-dir " + options.archiveDir;
  const CorrectionPlan plan =
      planCorrection(units, options.correction, systemWallClock(), folderOption);
  // Nothing has been written up to here: a correction that does not fit the folder's units is
  // refused as a usage error, while a failed append below counts as a stopped run.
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
    // A folder must yield at least one archive. Only when it does not are the problems of the
    // other inputs told here, as they explain the empty result; otherwise they are told when the
    // inputs are read. Files named by the user are not held to this and go on even when none is an
    // archive.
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
  // Failure shows in the error text alone; the returned list is not looked at for it.
  if (!error.empty()) {
    tell(error);
    return std::nullopt;
  }
  // Comes after the choice by --unit, so that it sees only the units that are left and gives no
  // warning about others.
  for (const ByteText& warning : tellApartSameNamedUnits(inputs)) tell(warning);
  return inputs;
}

// Why `inputs` do not serve `options` (--list and --kora read archives only,
// --kora those of one unit: the datasets of several would be mixed in one
// file, the same numbers over again); empty when they do.
ByteText unservedBecause(const ExportOptions& options, const std::vector<ExportInput>& inputs) {
  const bool list = options.mode == ExportOptions::Mode::List;
  // The other outputs can hold several units and data files as well, so only these two requests go
  // on to the checks below.
  if (!list && !options.kora) return ByteText();
  std::vector<ByteText> models;
  std::vector<ByteText> units;
  // Keeps the order in which names were first seen, which is also the order the message lists them
  // in. Repeats are dropped, so two archives of one unit count as one.
  const auto addOnce = [](std::vector<ByteText>& names, const ByteText& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const ExportInput& input : inputs) {
    if (input.kind == ExportInput::Kind::DataFile) {
      return (list ? "--list lists archives: " : "--kora writes archived datasets only: ") +
             input.path + " is a data file";
    }
    // An input that is neither a data file nor an archive is no reason to refuse here; its own
    // problem is told when it is read.
    if (!isArchive(input)) continue;
    addOnce(models, input.header.modelName);
    // Units chosen by --unit are those written, whichever files hold them.
    if (options.units.empty()) addOnce(units, input.unit);
  }
  // With --unit the count rests on the names asked for, so giving the same name twice is still one
  // unit.
  for (const ByteText& unit : options.units) addOnce(units, unit);
  // A listing may cover many units; it needed the loop only to find data files.
  if (list || units.size() < 2) return ByteText();
  const auto joined = [](const std::vector<ByteText>& names, bool escaped) {
    ByteText text;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Puts " and " before the last name and commas between the others: two names give "A and B",
      // three give "A, B and C".
      text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") +
              (escaped ? archiveEscapedText(names[i]) : names[i]);
    }
    return text;
  };
  // Checked before the units are listed, because different models are the plainer reason and the
  // message can then name them.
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
  // A TZDIR that is set but empty counts as not set.
  return folder && !folder->empty() ? *folder : ByteText("/usr/share/zoneinfo");
}

// Tells what reading an archive passed over; true when it did.
bool tellPassedOver(const ExportInput& input, const ArchiveReading& reading) {
  // Both kinds of loss are checked without an early return, since one archive can have damaged
  // lines and undecodable records at once.
  bool passedOver = false;
  if (!reading.damagedLines.empty()) {
    tell(input.path + ": " + damagedLinesProblem(reading.damagedLines));
    passedOver = true;
  }
  if (reading.undecodable > 0) {
    tell(formatMessage("%s: records skipped that are no dataset of a %s (no date of the "
                       "calendar, or another slot's number): %d", input.path, input.header.modelName,
                        static_cast<long long>(reading.undecodable)));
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
    // The gravest finding wins: an archive that cannot be read together with skipped lines gives
    // EXIT_STOPPED, and EXIT_LINES_SKIPPED is returned only when nothing was refused or failed.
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
    // The call stands first on purpose. With outcome.skipped in front, || would stop there once an
    // earlier archive had set it, and the losses of later archives would go untold.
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
  // Both ends are included, and a bound that was not given leaves its side open.
  return (!options.since || *options.since <= fields.dateText) &&
         (!options.until || fields.dateText <= *options.until);
}

void takeDataFile(const ExportInput& input, const ExportOptions& options,
                  std::vector<StoredDataset>& datasets, Outcome& outcome) {
  ByteText reason;
  const std::optional<ByteText> bytes = readWholeFile(input.path, reason);
  if (!bytes) {
    tell(formatMessage("can't read %s: %s", input.path, reason));
    outcome.failed = true;
    return;
  }
  DataFileContent content = readDataFile(*bytes);
  // Refused only if there are lines and none has the form. An empty file has no unreadable line
  // either, so it passes here and merely adds no dataset.
  if (content.dataFileLines == 0 && !content.unreadable.empty()) {
    tell(input.path +
         " is not a data file: no line of it has a data file's form (date;time;V, D, SCHS or "
         "F); give a .kora file that kelvor wrote");
    outcome.refused = true;
    return;
  }
  // Single bad lines do not stop the reading: each is told with its number, and the datasets of
  // the good lines are still taken.
  for (const UnreadableLine& line : content.unreadable) {
    tell(formatMessage("%s:%d: line skipped: %s", input.path, line.lineNumber, line.reason));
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
  // A record cannot be decoded without its model, so the whole archive is passed over as skipped
  // and not as failed. If no other input gives a dataset, the export still ends as a usage error.
  if (model == nullptr) {
    tell(input.path + ": records skipped: this kelvor does not know the model " +
         archiveEscapedText(input.header.modelName));
    outcome.skipped = true;
    return;
  }
  ArchiveReading reading;
  ByteText reason;
  // Datasets are filtered as they are handed over, so those not wanted never take room in the
  // shared vector. If the reading fails later on, the ones already taken stay and are exported,
  // with the failure shown in the status.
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
    tell(formatMessage("can't read %s: %s", input.path, reason));
    outcome.failed = true;
  }
  outcome.skipped = tellPassedOver(input, reading) || outcome.skipped;
}

// Reads the sheets of --sheet; nothing after telling what is wrong.
std::optional<std::vector<FieldSheet>> readFieldSheets(const std::vector<ByteText>& paths) {
  // One sheet that cannot be read or parsed ends the run, so an export is not made with part of
  // the sheets asked for.
  std::vector<FieldSheet> sheets;
  for (const ByteText& path : paths) {
    ByteText reason;
    const std::optional<ByteText> text = readWholeFile(path, reason);
    if (!text) {
      tell(formatMessage("can't read the field sheet %s: %s", path, reason));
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

// About how many datasets the archives among `inputs` hold, by their size:
// room made at once costs less than growing a vector of a million.
std::size_t expectedDatasets(const std::vector<ExportInput>& inputs) {
  constexpr std::uintmax_t RECORD_LINE_BYTES = 128;  // a record line is about as long
  std::uintmax_t bytes = 0;
  for (const ExportInput& input : inputs) {
    std::error_code ignored;
    const std::filesystem::path place = filesystemPath(input.path, ignored);
    const std::uintmax_t size = ignored ? 0 : std::filesystem::file_size(place, ignored);
    // On failure file_size returns the largest value its type can hold, so the error must be
    // checked before adding or the sum would wrap around. An archive that cannot be measured
    // counts as nothing; 1,280,000 bytes give room for 10,000 datasets. The figure only sizes the
    // reservation, so a wrong one costs time or memory but does not change the result.
    if (isArchive(input) && !ignored) bytes += size;
  }
  return static_cast<std::size_t>(bytes / RECORD_LINE_BYTES);
}

int exportDatasets(const ExportOptions& options, const std::vector<ExportInput>& inputs,
                   const std::optional<TimeZone>& zone, std::vector<FieldSheet> sheets,
                   std::map<ByteText, TimeZone> sheetZones) {
  Outcome outcome;
  ProductSet set;
  set.datasets.reserve(expectedDatasets(inputs));
  for (const ExportInput& input : inputs) {
    // Each source covers the half-open range from `begin` to `end`. If the first input adds 40
    // datasets, the second none and the third 10, the sources are 0 to 40 and 40 to 50, and the
    // second has none. The vector must therefore not be sorted or thinned out once sources are
    // recorded.
    const std::size_t begin = set.datasets.size();
    if (input.kind == ExportInput::Kind::DataFile) {
      takeDataFile(input, options, set.datasets, outcome);
    } else {
      takeArchive(input, options, set.datasets, outcome);
    }
    if (set.datasets.size() == begin) continue;
    DatasetSource source;
    source.kind = isArchive(input) ? DatasetSource::Kind::Archive : DatasetSource::Kind::DataFile;
    source.name = isArchive(input) ? input.unit : folderAndName(input.path).second;
    source.version = isArchive(input) ? input.header.versionText : ByteText();
    source.begin = begin;
    source.end = set.datasets.size();
    set.sources.push_back(std::move(source));
  }
  // Tested after the loop and not inside it, so that the problems of all inputs are told in one
  // run before it is given up.
  if (outcome.refused) return outcome.status();
  if (set.datasets.empty() && !outcome.failed) {
    // A table with its header only, or a plot of no dataset, would pass for
    // an export. (A file that could not be read has been told already.)
    const bool selects = options.since || options.until || !options.units.empty();
    tell(selects ? "no dataset is left by --since, --until and --unit: nothing written; widen "
                   "the selection"
                 : "no dataset in what was read: nothing written");
    return EXIT_USAGE;
  }
  ProductRequest request;
  request.program = "kelvor-export";
  request.csv = options.csv;
  // One archive among the inputs is enough for the unit column. The inputs decide and not the
  // datasets left, so narrowing --since or --until does not change the table's columns.
  request.csvColumns = std::any_of(inputs.begin(), inputs.end(), isArchive)
                           ? CsvColumns::DownloadAndUnit
                           : CsvColumns::Download;
  request.svg = options.svg;
  request.kora = options.kora;
  request.curves = options.curves;
  request.curvesSvg = options.curvesSvg;
  request.html = options.html;
  request.daily = options.daily;
  request.absorptance = options.absorptance;
  request.curveRule = options.curveRule;
  request.curveRuleHint = "see --curve-steps and --curve-gap";
  request.zone = zone;
  if (options.timeZone) request.zoneName = *options.timeZone;
  request.sheets = std::move(sheets);
  request.sheetZones = std::move(sheetZones);
  // The datasets were read in any case, so a failed output only raises the status; losses noted
  // earlier give way to it.
  if (!writeProducts(set, request)) outcome.failed = true;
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
    writeConsole(EXPORT_HELP_TEXT);
    printMessage("%s", archiveFolderLine(environment));
    return EXIT_DONE;
  }
  if (options.mode == ExportOptions::Mode::Version) {
    printMessage("kelvor-export %s\n", kelvorVersion());
    return EXIT_DONE;
  }
  // Leaves before time zone, sheets and inputs are looked at, since a correction uses none of
  // them.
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
  // Sheets and their zones are settled before the inputs are inspected, so a mistake in a small
  // text file shows up early.
  std::optional<std::vector<FieldSheet>> sheets = readFieldSheets(options.sheets);
  if (!sheets) return EXIT_USAGE;
  std::optional<std::map<ByteText, TimeZone>> sheetZones =
      readSheetZones(*sheets, zoneinfoFolder(environment), "kelvor-export");
  if (!sheetZones) return EXIT_USAGE;
  const std::optional<std::vector<ExportInput>> inputs = chosenInputs(options, environment);
  if (!inputs) return EXIT_USAGE;
  ByteText refusal = unservedBecause(options, *inputs);
  // The checks run as a chain in which each is made only if those before it found nothing, so one
  // reason is told per run.
  if (refusal.empty()) refusal = overwrittenFile(options, *inputs).value_or(ByteText());
  if (refusal.empty()) {
    // The outputs here are the same seven as in overwrittenFile and in the next list. An output
    // option added to one of them but not the others would escape the missing checks.
    refusal = misnamedOutput({{"--csv", OutputFormat::Csv, filePath(options.csv)},
                              {"--svg", OutputFormat::Svg, options.svg},
                              {"--kora", OutputFormat::Kora, filePath(options.kora)},
                              {"--curves", OutputFormat::Csv, filePath(options.curves)},
                              {"--curves-svg", OutputFormat::Svg, options.curvesSvg},
                              {"--html", OutputFormat::Html, options.html},
                              {"--daily", OutputFormat::Csv, filePath(options.daily)}})
                  .value_or(ByteText());
  }
  // Comes last because it is the one check that touches the disk: it may create and remove files,
  // which should not happen for a run refused on other grounds. A listing goes to the console and
  // writes no output file, so it is not tried.
  if (refusal.empty() && options.mode != ExportOptions::Mode::List) {
    refusal = unwritableOutput({{"the CSV file", filePath(options.csv)},
                                {"the SVG file", options.svg},
                                {KORA_FILE, filePath(options.kora)},
                                {"the light curves' table", filePath(options.curves)},
                                {"the light curves' plot", options.curvesSvg},
                                {"the report", options.html},
                                {"the daily summaries", filePath(options.daily)}})
                  .value_or(ByteText());
  }
  if (!refusal.empty()) {
    tell(refusal);
    return EXIT_USAGE;
  }
  // The sheets and zones are given away to the export, which is their last use; a listing ignores
  // them.
  return options.mode == ExportOptions::Mode::List ? listUnits(*inputs, options)
                                                   : exportDatasets(options, *inputs, zone,
                                                                    std::move(*sheets),
                                                                    std::move(*sheetZones));
}

}  // namespace kelvor
