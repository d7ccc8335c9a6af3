/*
 * Turns the words of the command line into ExportOptions or a single error text.
 * parseExportOptions builds a table of rules whose actions write into the options, lets
 * readOptionWords run it over the words, and then has combinationError judge the options together.
 * The setters return an empty text for success and otherwise the message, leaving their target
 * untouched. Values are checked one by one while reading; whether they fit each other is looked at
 * only after all words have read well, so the order of the words does not matter to that check.
 */
#include "cli/export_options.h"

#include <algorithm>

#include "cli/curve_options.h"
#include "common/digits.h"
#include "common/option_table.h"
#include "common/print_message.h"
#include "common/utc_time.h"
#include "archive/archive_format.h"

namespace kelvor {

// The header's extern declaration must be seen before this definition: a const array at namespace
// scope would otherwise be local to this source. The defaults are spelled out in the text (0.84, 5
// and 60) and have to be changed along with the values in the code.
const char EXPORT_HELP_TEXT[] =
    "Usage: kelvor-export [OPTION]... [FILE]...\n"
    "       kelvor-export --list [--unit NAME]... [--archive-dir DIR | FILE...]\n"
    "       kelvor-export --help | --version\n"
    "\n"
    "Reads data files written by kelvor (kelvor_out.kora) and unit archives\n"
    "(NAME.kelvor-archive), merges their datasets in time order without duplicates\n"
    "and writes a CSV table, plots, light curves fitted, or a data file. Without\n"
    "FILE it reads every archive of the archive folder (the per-user data folder).\n"
    "\n"
    "Options:\n"
    "  --csv OUT          the datasets as CSV ('-': standard output), with Y(II),\n"
    "                     rETR, flags, kind (dark, light, curve step) and unit\n"
    "  --svg OUT          a plot of Y(II) over time and rETR against PAR\n"
    "  --kora OUT         the archived datasets as a data file ('-': standard\n"
    "                     output); one model only\n"
    "  --curves OUT, --curves-svg OUT  light curves fitted (3 models): table, plot\n"
    "  --html OUT         a report to open in a browser: charts to zoom, flags\n"
    "  --daily OUT        per unit, sample, day: Fv/Fm, midday yield, rETR, NPQ\n"
    "  --time-zone ZONE   the clock's zone (UTC, -03:30, Europe/Berlin): UTC columns\n"
    "  --curve-steps N, --curve-gap S  a light curve: N steps, S s apart (5, 60)\n"
    "  --absorptance A    the absorptance in rETR, in (0, 1]; default 0.84\n"
    "  --unit NAME        read only the archive of unit NAME (repeatable)\n"
    "  --since, --until DATE  leave out days before, after DATE (YYYY-MM-DD)\n"
    "  --sheet FILE       a field sheet: its columns join --csv, --curves, --daily\n"
    "  --archive-dir DIR  read the archives in DIR, not in the per-user data folder\n"
    "  --list             print the units, their fills and corrections due; exit\n"
    "  --rename-unit OLD=NEW, --join-unit FROM=INTO, --move-fill UNIT:FILL=TARGET\n"
    "                     correct the units of the archive folder and exit\n"
    "  --help, --version  show this text, or the version, and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every line of every FILE was read and every OUT written\n"
    "  1  a FILE could not be read or an OUT could not be written\n"
    "  2  the command line is unusable, an OUT cannot be created or would overwrite\n"
    "     a FILE or another OUT, a FILE is no data file, or there is no archive or\n"
    "     unit to read (nothing is written)\n"
    "  3  unreadable lines or records were skipped (each named on standard error)\n"
    "\n"
    "The details, every column and flag: man kelvor-export.\n";

namespace {

// kelvor-export takes an empty value for a missing one.
ByteText setFile(const char* option, const ByteText& value, std::optional<ByteText>& target) {
  // An empty text gets here from a word such as `--csv=`. Given twice, an option keeps the later
  // value. The time zone passes through here as well, so its text is stored without a look at
  // whether such a zone exists.
  if (value.empty()) return optionNeedsValue(option);
  target = value;
  return ByteText();
}

// A day of the calendar written YYYY-MM-DD ("2021-06-23"; no February 30).
bool isCalendarDate(const ByteText& text) {
  const std::optional<ClockFields> day = readClockFields(text, "");
  // Well-formed fields are not enough: 2023-02-29 has the right shape but is no day of the
  // calendar. Testing `day` first keeps an unread text from being dereferenced.
  return day && day->onCalendar();
}

// Storing only dates of the fixed form YYYY-MM-DD is what lets combinationError compare two of
// them as plain text.
ByteText setDate(const char* option, const ByteText& value, std::optional<ByteText>& target) {
  if (value.empty()) return optionNeedsValue(option);
  if (!isCalendarDate(value)) {
    return "option '" + ByteText(option) + "' needs a date YYYY-MM-DD: '" + value + "'";
  }
  target = value;
  return ByteText();
}

ByteText addUnit(const ByteText& value, std::vector<ByteText>& units) {
  if (value.empty()) return optionNeedsValue("--unit");
  if (!isUnitName(value)) {
    return "option '--unit' needs the name of a unit (letters, digits, '.', '_' and '-'): '" +
           value + "'";
  }
  // Repeats are dropped and the first mention sets the order: B, A, B gives B, A.
  if (std::find(units.begin(), units.end(), value) == units.end()) units.push_back(value);
  return ByteText();
}

// The words of a correction: "OLD=NEW", "FROM=INTO", "UNIT:FILL=TARGET".
ByteText setCorrection(UnitCorrection::Kind kind, const ByteText& value, ExportOptions& o) {
  const char* const option = kind == UnitCorrection::Kind::Rename ? "--rename-unit"
                             : kind == UnitCorrection::Kind::Join ? "--join-unit"
                                                                  : "--move-fill";
  const char* const form = kind == UnitCorrection::Kind::Rename ? "OLD=NEW"
                           : kind == UnitCorrection::Kind::Join ? "FROM=INTO"
                                                                : "UNIT:FILL=TARGET";
  // The mode becomes Correct only at the end of a successful call, so finding it here means that
  // an earlier word already gave a correction.
  if (o.mode == ExportOptions::Mode::Correct) {
    return "one correction at a time: give --rename-unit, --join-unit or --move-fill once";
  }
  const std::size_t equals = value.find('=');
  // Splits at the first '='. Without one, the whole value lands in `unit` and `target` stays
  // empty; the check below refuses that.
  ByteText unit = value.substr(0, equals);
  const ByteText target = equals == ByteText::npos ? ByteText() : value.substr(equals + 1);
  // These starting values let a renaming or a joining, which name no fill, pass the common check
  // below.
  std::int32_t fill = 1;
  bool fillRead = true;
  if (kind == UnitCorrection::Kind::MoveFill) {
    // For "A:3=B" `unit` is "A:3" at this point; the colon at 1 gives the digits "3", so the fill
    // is 3, the unit "A" and the target "B". Without a colon the digits are empty and the number
    // counts as unread.
    const std::size_t colon = unit.find(':');
    const ByteText digits = colon == ByteText::npos ? ByteText() : unit.substr(colon + 1);
    // Testing for digits first keeps out signs and blanks, whatever parseDecimal32 itself would
    // accept.
    const std::optional<std::int32_t> number =
        !digits.empty() && isAllDigits(digits) ? parseDecimal32(digits) : std::nullopt;
    fillRead = number && *number >= 1 && *number <= ARCHIVE_NUMBER_MAX;
    // The fallback only keeps `fill` defined: an unread number has already cleared `fillRead`, and
    // the value is refused below.
    fill = number.value_or(1);
    unit = unit.substr(0, colon);
  }
  // A single message covers every way the value can be malformed, because it shows the whole form
  // expected. Only a moved fill adds the hint about its number.
  if (equals == ByteText::npos || !fillRead || !isUnitName(unit) || !isUnitName(target)) {
    return formatMessage("%s %s: give %s, unit names of letters, digits, '.', '_' and '-'%s", option, value, form,
                          kind == UnitCorrection::Kind::MoveFill
                              ? ByteText(" and the fill's number as kelvor-export --list shows it")
                              : ByteText());
  }
  // Nothing in `o` changes before this point, so a refused correction leaves the options as they
  // were. The 0 stands for the time, which is not set here.
  o.mode = ExportOptions::Mode::Correct;
  o.correction = UnitCorrection{kind, 0, unit, fill, target};
  return ByteText();
}

// kelvor-export's options, applied to `o`. --help and --version end the
// reading: whatever follows them is not looked at.
std::vector<OptionRule> exportOptionRules(ExportOptions& o) {
  using Mode = ExportOptions::Mode;
  // The actions keep references to `o`, so it has to outlive the rules. The curve options are
  // built elsewhere and get both the rule to fill and the flag that combinationError later reads.
  std::vector<OptionRule> rules = curveRuleOptions(o.curveRule, o.curveRuleGiven);
  // A rule holds the long name, a short letter or 0 for none, whether a value is taken, and the
  // action that stores it.
  std::vector<OptionRule> others = {
      {"help", 'h', false,
       [&o](const ByteText&) {
         // Replaces a mode set by an earlier word, so `--list --help` asks for the help.
         o.mode = Mode::Help;
         return ByteText();
       },
       /*endsReading=*/true},
      {"version", 0, false,
       [&o](const ByteText&) {
         o.mode = Mode::Version;
         return ByteText();
       },
       /*endsReading=*/true},
      {"list", 0, false,
       [&o](const ByteText&) {
         o.mode = Mode::List;
         return ByteText();
       }},
      {"rename-unit", 0, true,
       [&o](const ByteText& v) { return setCorrection(UnitCorrection::Kind::Rename, v, o); }},
      {"join-unit", 0, true,
       [&o](const ByteText& v) { return setCorrection(UnitCorrection::Kind::Join, v, o); }},
      {"move-fill", 0, true,
       [&o](const ByteText& v) { return setCorrection(UnitCorrection::Kind::MoveFill, v, o); }},
      {"csv", 0, true, [&o](const ByteText& v) { return setFile("--csv", v, o.csv); }},
      {"svg", 0, true, [&o](const ByteText& v) { return setFile("--svg", v, o.svg); }},
      {"kora", 0, true, [&o](const ByteText& v) { return setFile("--kora", v, o.kora); }},
      {"curves", 0, true, [&o](const ByteText& v) { return setFile("--curves", v, o.curves); }},
      {"curves-svg", 0, true,
       [&o](const ByteText& v) { return setFile("--curves-svg", v, o.curvesSvg); }},
      {"html", 0, true, [&o](const ByteText& v) { return setFile("--html", v, o.html); }},
      {"daily", 0, true, [&o](const ByteText& v) { return setFile("--daily", v, o.daily); }},
      {"absorptance", 0, true,
       [&o](const ByteText& v) {
         // The value is stored only once it has parsed; a refused one such as 1.2 leaves the
         // default in place.
         if (v.empty()) return optionNeedsValue("--absorptance");
         const std::optional<Absorptance> absorptance = parseAbsorptance(v);
         if (!absorptance) return absorptanceError(v);
         o.absorptance = *absorptance;
         return ByteText();
       }},
      {"unit", 0, true, [&o](const ByteText& v) { return addUnit(v, o.units); }},
      {"since", 0, true, [&o](const ByteText& v) { return setDate("--since", v, o.since); }},
      {"until", 0, true, [&o](const ByteText& v) { return setDate("--until", v, o.until); }},
      {"time-zone", 0, true,
       [&o](const ByteText& v) { return setFile("--time-zone", v, o.timeZone); }},
      {"sheet", 0, true,
       [&o](const ByteText& v) {
         if (v.empty()) return optionNeedsValue("--sheet");
         // Sheets add up when the option is repeated, where most other options replace their
         // value.
         o.sheets.push_back(v);
         return ByteText();
       }},
      {"archive-dir", 0, true,
       [&o](const ByteText& v) {
         // An empty `archiveDir` means the per-user data folder, so taking an empty value would
         // quietly read a different folder from the one the user tried to name.
         if (v.empty()) return optionNeedsValue("--archive-dir");
         o.archiveDir = v;
         return ByteText();
       }},
  };
  rules.insert(rules.end(), others.begin(), others.end());
  return rules;
}

// Why options that each read well do not go together; empty when they do.
ByteText combinationError(const ExportOptions& options) {
  // Stands before the branches on the mode because it holds for exports, lists and corrections
  // alike.
  if (!options.archiveDir.empty() && !options.files.empty()) {
    return "--archive-dir names the folder to read instead of FILEs: give one or the other";
  }
  if (options.mode == ExportOptions::Mode::Correct) {
    if (!options.files.empty()) {
      return "a correction is made in an archive folder: give --archive-dir DIR (or none, for "
             "the per-user data folder), not FILEs";
    }
    if (options.csv || options.svg || options.kora || options.curves || options.curvesSvg ||
        options.html || options.since || options.until || options.timeZone ||
        !options.sheets.empty() || !options.units.empty() || options.curveRuleGiven) {
      return "a correction writes nothing else: leave out every option but --archive-dir, "
             "then export in a second command";
    }
    return ByteText();
  }
  // Returns before the demand for an output, which a list does not have. --unit, --archive-dir and
  // FILEs stay allowed, as they choose what is listed.
  if (options.mode == ExportOptions::Mode::List) {
    if (options.csv || options.svg || options.kora || options.since || options.until ||
        options.timeZone) {
      return "--list writes nothing else: leave out --csv, --svg, --kora, --since, --until and "
             "--time-zone";
    }
    if (options.curves || options.curvesSvg) {
      return "--list writes nothing else: leave out --curves and --curves-svg";
    }
    if (options.html || options.daily || !options.sheets.empty()) {
      return "--list writes nothing else: leave out --html, --daily and --sheet";
    }
    return ByteText();
  }
  if (!options.csv && !options.svg && !options.kora && !options.curves && !options.curvesSvg &&
      !options.html && !options.daily) {
    return "nothing to write: give one or more of --csv, --svg, --kora, "
           "--curves, --curves-svg, --html and --daily OUT";
  }
  // As the check above has already asked for some output, getting in here means that --kora is the
  // only one. A data file holds datasets and no curves, so a curve option would have no effect.
  if (!options.curves && !options.curvesSvg && !options.csv && !options.svg && !options.html &&
      !options.daily) {
    ByteText unused = curveRuleUnused(options.curveRuleGiven,
                                      "--csv, --svg, --curves, --curves-svg, --html or --daily");
    if (!unused.empty()) return unused;
  }
  // Refuses a zone that no chosen output would show, rather than ignoring it.
  if (options.timeZone && !options.csv && !options.html) {
    return "--time-zone gives the CSV table its utc and time_flag columns, the report its UTC: "
           "give --csv OUT or --html OUT";
  }
  if (!options.sheets.empty() && !options.csv && !options.curves && !options.daily &&
      !options.html) {
    return "--sheet gives the CSV table, the light curves' table, the daily summaries and the "
           "report their columns: give --csv, --curves, --daily or --html OUT";
  }
  // The two arrays run in parallel, so an entry needs the same place in both, and the count below
  // has to follow them. --svg, --curves-svg and --html are absent because '-' does not mean
  // standard output for them.
  const std::optional<ByteText>* const standardOutputs[] = {&options.csv, &options.kora,
                                                            &options.curves, &options.daily};
  const char* const names[] = {"--csv", "--kora", "--curves", "--daily"};
  constexpr std::size_t STANDARD_OUTPUTS = 4;
  for (std::size_t i = 0; i < STANDARD_OUTPUTS; ++i) {
    // Starting at i + 1 looks at each pair once and never at an output with itself. The message
    // follows the order of the array, not of the command line: `--daily - --curves -` is reported
    // as --curves and --daily.
    for (std::size_t j = i + 1; j < STANDARD_OUTPUTS; ++j) {
      // An option that was not given compares unequal to "-", so it needs no test of its own.
      if (*standardOutputs[i] == ByteText("-") && *standardOutputs[j] == ByteText("-")) {
        return formatMessage("%s - and %s - would both write to standard output", names[i],
                             names[j]);
      }
    }
  }
  // Text order is date order here, since both dates have the same fixed width with the year first.
  // The comparison is strict, so the same day for both is accepted and selects that one day.
  if (options.since && options.until && *options.until < *options.since) {
    return "--since " + *options.since + " is after --until " + *options.until;
  }
  return ByteText();
}

}  // namespace

ParsedExportArgs parseExportOptions(const std::vector<ByteText>& words) {
  ParsedExportArgs parsed;
  // The rules and the action for files write through this reference into `parsed`, which is
  // declared before the table and so outlives it.
  ExportOptions& options = parsed.options;
  const OptionTable table{"kelvor-export", OptionWords::NamedWhole, exportOptionRules(options),
                          [&options](const ByteText& word) { options.files.push_back(word); }};
  parsed.error = readOptionWords(words, table);
  // Help and version skip the check because they name no output: `--help` alone would otherwise be
  // refused with "nothing to write". After an error the options come back as far as they were
  // read.
  if (parsed.error.empty() &&
      options.mode != ExportOptions::Mode::Help && options.mode != ExportOptions::Mode::Version) {
    parsed.error = combinationError(options);
  }
  return parsed;
}

}  // namespace kelvor
