#include "cli/export_options.h"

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

ParsedExportArgs parseExportOptions(const std::vector<ByteText>& words) {
  ParsedExportArgs parsed;
  ExportOptions& options = parsed.options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size() && parsed.error.empty(); ++i) {
    const ByteText& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      options.files.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      options.mode = ExportOptions::Mode::Help;
      return parsed;
    }
    if (word == "--version") {
      options.mode = ExportOptions::Mode::Version;
      return parsed;
    }
    const std::size_t equals = word.find('=');
    const ByteText name = word.substr(0, equals);
    if (name != "--csv" && name != "--svg" && name != "--absorptance") {
      parsed.error = "unknown option '" + name + "'; 'kelvor-export --help' lists the options";
      break;
    }
    std::optional<ByteText> value;
    if (equals != ByteText::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < words.size()) {
      value = words[++i];
    }
    if (!value || value->empty()) {
      parsed.error = "option '" + name + "' needs a value";
    } else if (name == "--csv") {
      options.csv = value;
    } else if (name == "--svg") {
      options.svg = value;
    } else if (const std::optional<Absorptance> absorptance = parseAbsorptance(*value)) {
      options.absorptance = *absorptance;
    } else {
      parsed.error = absorptanceError(*value);
    }
  }
  if (!parsed.error.empty()) return parsed;
  if (options.files.empty()) {
    parsed.error = "no FILE given";
  } else if (!options.csv && !options.svg) {
    parsed.error = "nothing to write: give --csv OUT, --svg OUT or both";
  }
  return parsed;
}

}  // namespace kelvor
