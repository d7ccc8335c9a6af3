#include "cli/export_options.h"

#include "cli/option_table.h"

namespace kelvor {

const char EXPORT_HELP_TEXT[] =
    "Usage: kelvor-export [--csv OUT] [--svg OUT] [--absorptance A] FILE...\n"
    "       kelvor-export --help | --version\n"
    "\n"
    "Reads data files written by kelvor (kelvor_out.kora), merges their datasets in\n"
    "time order, drops exact duplicates (the same dataset from overlapping\n"
    "downloads) and writes them as a CSV table, an SVG plot, or both.\n"
    "\n"
    "Options:\n"
    "  --csv OUT        write the datasets as CSV to OUT ('-': standard output)\n"
    "  --svg OUT        write a plot of Y(II) over time and rETR against PAR to OUT\n"
    "  --absorptance A  the absorptance in rETR, a number in (0, 1]; default 0.84\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every line of every FILE was read and the output written\n"
    "  1  a FILE could not be read or an OUT could not be written\n"
    "  2  the command line was unusable, or an OUT would overwrite a FILE, a file\n"
    "     named NAME.kora or the other OUT (nothing is read or written)\n"
    "  3  unreadable lines were skipped (each named on standard error)\n";

namespace {

// kelvor-export takes an empty value for a missing one.
ByteText setFile(const char* option, const ByteText& value, std::optional<ByteText>& target) {
  if (value.empty()) return optionNeedsValue(option);
  target = value;
  return ByteText();
}

// kelvor-export's options, applied to `o`. --help and --version end the
// reading: whatever follows them is not looked at.
std::vector<OptionRule> exportOptionRules(ExportOptions& o) {
  using Mode = ExportOptions::Mode;
  return {
      {"help", 'h', false,
       [&o](const ByteText&) {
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
      {"csv", 0, true, [&o](const ByteText& v) { return setFile("--csv", v, o.csv); }},
      {"svg", 0, true, [&o](const ByteText& v) { return setFile("--svg", v, o.svg); }},
      {"absorptance", 0, true,
       [&o](const ByteText& v) {
         if (v.empty()) return optionNeedsValue("--absorptance");
         const std::optional<Absorptance> absorptance = parseAbsorptance(v);
         if (!absorptance) return absorptanceError(v);
         o.absorptance = *absorptance;
         return ByteText();
       }},
  };
}

}  // namespace

ParsedExportArgs parseExportOptions(const std::vector<ByteText>& words) {
  ParsedExportArgs parsed;
  ExportOptions& options = parsed.options;
  const OptionTable table{"kelvor-export", OptionWords::NamedWhole, exportOptionRules(options),
                          [&options](const ByteText& word) { options.files.push_back(word); }};
  parsed.error = readOptionWords(words, table);
  if (!parsed.error.empty() || options.mode != ExportOptions::Mode::Export) return parsed;
  if (options.files.empty()) {
    parsed.error = "no FILE given";
  } else if (!options.csv && !options.svg) {
    parsed.error = "nothing to write: give --csv OUT, --svg OUT or both";
  }
  return parsed;
}

}  // namespace kelvor
