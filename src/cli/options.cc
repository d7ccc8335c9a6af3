/*
 * Turns the words of the command line into an Options value or a one-line error. parseOptions
 * builds a table of rules whose handlers write straight into that Options value, and hands it to
 * readOptionWords. A handler returns an empty text when it accepts its value and the error message
 * otherwise. Words that are no options go to a handler of their own, which keeps the first as the
 * port and collects the rest. classicAnswer judges the same words separately and shares no state
 * with the parsing.
 */
#include "cli/options.h"

#include <iterator>

#include "cli/curve_options.h"
#include "cli/port_choice.h"
#include "common/option_table.h"
#include "common/print_message.h"
#include "archive/archive_format.h"
#include "common/digits.h"

namespace kelvor {

// The limits and defaults told here are plain text, not built from the constants: a new
// MAX_RETRIES, for one, also needs the "(0-9)" of --retries changed by hand.
const char HELP_TEXT[] =
    "Usage: kelvor [OPTION]... PORT\n"
    "       kelvor --list-ports | --help | --version\n"
    "\n"
    "Downloads every dataset stored in a SOLA-KORA or VASK-KORA on the serial port\n"
    "PORT into kelvor_out.kora (the data file of the maker's desktop application)\n"
    "and the per-unit archive, printing one line per dataset. A full memory of 4000\n"
    "datasets takes about 22 minutes.\n"
    "\n"
    "PORT: a COM port number (3 opens COM3; on Linux and macOS 1 opens /dev/ttyS0),\n"
    "      a device path (/dev/ttyUSB0), or auto: the only USB serial port.\n"
    "\n"
    "Options (before or after PORT; --output=FILE works too; -- ends them):\n"
    "  -o, --output FILE  write the data file to FILE, not kelvor_out.kora\n"
    "  --progress         show progress and a summary even when not on a terminal\n"
    "  --no-progress      never show them (default: only on a terminal)\n"
    "  --trace FILE       log every byte sent and received, with its time, to FILE\n"
    "  --csv FILE         also write the datasets as CSV, with Y(II) and rETR\n"
    "  --svg FILE         also write a plot of Y(II) over time and rETR against PAR\n"
    "  --curves FILE      also fit the light curves, writing a table to FILE\n"
    "  --html FILE        also write a report (charts, curves, flags) for a browser\n"
    "  --curve-steps N, --curve-gap S  a light curve: N steps, S s apart (5, 60)\n"
    "  --absorptance A    the absorptance in rETR, in (0, 1]; default 0.84\n"
    "  --new-only         download only what this unit's archive lacks\n"
    "  --retries N        ask again for a corrupt dataset up to N times (0-9)\n"
    "  --unit NAME        the name of this instrument unit in the archive\n"
    "  --archive-dir DIR  keep the archive in DIR, not in the per-user data folder\n"
    "  --no-archive       keep no record of this run in the archive\n"
    "  --list-ports       list the serial ports (the first column is PORT) and exit\n"
    "  -h, --help, --version  show this text, or the version, and exit\n"
    "\n"
    "Exit status:\n"
    "  0    the download is complete\n"
    "  1    the run stopped: port, instrument, file or connection failure\n"
    "  2    the command line or an output file is unusable; nothing was sent\n"
    "  3    the download is incomplete; every good dataset is in the file\n"
    "  130  interrupted by Ctrl-C; the data file holds what was read\n"
    "  143  ended by SIGTERM or by closing the console window; likewise\n"
    "\n"
    "Every detail, file and message explained: man kelvor (README.txt on Windows).\n";

namespace {

// More retries than this only make a dead line take longer to give up.
constexpr int MAX_RETRIES = 9;

// A mode cannot be refused, so the answer is an empty text. Between modes other than Help the last
// one applied stays: "--version --list-ports" ends as ListPorts.
ByteText setMode(Options& options, Mode mode) {
  // --help wins over --version, whatever their order.
  if (options.mode != Mode::Help) options.mode = mode;
  return ByteText();
}

// Leaves `target` as it was when the value is refused. `option` goes into the message as given, so
// callers pass it with its dashes.
ByteText nonEmpty(const char* option, const ByteText& value, ByteText& target) {
  // The first literal is wrapped in ByteText because two plain C strings cannot be joined with +.
  if (value.empty()) return ByteText("option '") + option + "' needs a file name";
  target = value;
  return ByteText();
}

// Reads into a local path first, so that `target` gets a value only once the check has passed; a
// refused empty value never leaves an optional that holds "".
ByteText optionalFile(const char* option, const ByteText& value, std::optional<ByteText>& target) {
  ByteText path;
  ByteText error = nonEmpty(option, value, path);
  if (error.empty()) target = path;
  return error;
}

// A file beside the console lines: standard output is theirs.
ByteText extraOutputFile(const char* option, const ByteText& value,
                         std::optional<ByteText>& target) {
  // Just the exact word "-" is refused; "./-" goes on as an ordinary file name.
  if (value == "-") {
    return ByteText("option '") + option +
           "' needs a file name: standard output carries the console lines";
  }
  return optionalFile(option, value, target);
}

// kelvor's options, applied to `o`.
std::vector<OptionRule> optionRules(Options& o) {
  // The curve options bring their own rules, which get the two fields they report to; the rules
  // below are appended to them.
  std::vector<OptionRule> rules = curveRuleOptions(o.curveRule, o.curveRuleGiven);
  // Each row holds the long name, the short letter or 0 for none, whether a value is taken, and
  // the handler. The handlers capture `o` by reference, so the Options object must outlive the
  // returned rules.
  std::vector<OptionRule> others = {
      {"help", 'h', false, [&o](const ByteText&) { return setMode(o, Mode::Help); }},
      {"version", 0, false, [&o](const ByteText&) { return setMode(o, Mode::Version); }},
      {"list-ports", 0, false, [&o](const ByteText&) { return setMode(o, Mode::ListPorts); }},
      {"output", 'o', true,
       [&o](const ByteText& v) { return nonEmpty("--output", v, o.dataFile); }},
      {"trace", 0, true, [&o](const ByteText& v) { return optionalFile("--trace", v, o.trace); }},
      {"csv", 0, true, [&o](const ByteText& v) { return extraOutputFile("--csv", v, o.csv); }},
      {"svg", 0, true, [&o](const ByteText& v) { return extraOutputFile("--svg", v, o.svg); }},
      {"curves", 0, true,
       [&o](const ByteText& v) { return extraOutputFile("--curves", v, o.curves); }},
      {"html", 0, true, [&o](const ByteText& v) { return extraOutputFile("--html", v, o.html); }},
      {"absorptance", 0, true,
       [&o](const ByteText& v) {
         // The field is assigned only after parsing has succeeded, so a refused value such as
         // "1.5" leaves the earlier absorptance in place.
         const std::optional<Absorptance> absorptance = parseAbsorptance(v);
         if (!absorptance) return absorptanceError(v);
         o.absorptance = *absorptance;
         return ByteText();
       }},
      {"progress", 0, false,
       [&o](const ByteText&) {
         // Shares its field with --no-progress, so the later of the two on the command line wins;
         // without either it stays Auto.
         o.progress = Tristate::On;
         return ByteText();
       }},
      {"no-progress", 0, false,
       [&o](const ByteText&) {
         o.progress = Tristate::Off;
         return ByteText();
       }},
      {"new-only", 0, false,
       [&o](const ByteText&) {
         o.newOnly = true;
         return ByteText();
       }},
      {"archive-dir", 0, true,
       [&o](const ByteText& v) {
         // An empty archiveDir stands for the per-user data folder, so an empty value let through
         // here would silently select that default.
         if (v.empty()) return ByteText("option '--archive-dir' needs a folder name");
         o.archiveDir = v;
         return ByteText();
       }},
      {"no-archive", 0, false,
       [&o](const ByteText&) {
         o.archive = false;
         return ByteText();
       }},
      {"unit", 0, true,
       [&o](const ByteText& v) {
         // An empty `unit` means that none was given, so the name must have at least one character
         // to be told apart from that.
         if (!isUnitName(v)) {
           return "option '--unit' needs a name of 1 to 64 letters, digits, '.', '_' or '-', "
                  "not starting with '.' or '-': " + v;
         }
         o.unit = v;
         return ByteText();
       }},
      {"retries", 0, true,
       [&o](const ByteText& v) {
         // Digits and length are checked before parsing, which keeps the number at 99 or less, far
         // from any overflow. "07" gives 7, while "007" is refused for its length and "-1" for its
         // sign.
         const std::optional<std::int32_t> retries =
             !v.empty() && isAllDigits(v) && v.size() <= 2 ? parseDecimal32(v) : std::nullopt;
         // Two-digit values from 10 to 99 parse well and are turned down here. The test for a
         // missing value must come first, since the second half reads the number.
         if (!retries || *retries > MAX_RETRIES) {
           return formatMessage("option '--retries' needs a whole number from 0 to %d: %s",
                                MAX_RETRIES, v);
         }
         o.retries = *retries;
         return ByteText();
       }},
  };
  rules.insert(rules.end(), others.begin(), others.end());
  return rules;
}

}  // namespace

std::vector<ByteText> wordsAfterProgramName(const std::vector<ByteText>& args) {
  // With no elements, std::next would step past the end, which is undefined; an argument list may
  // lack even the program's name.
  if (args.empty()) return {};
  return std::vector<ByteText>(std::next(args.begin()), args.end());
}

// When `error` is set, `options` may already hold values from words read before the bad one, so
// look at `error` first.
ParsedArgs parseOptions(const std::vector<ByteText>& words) {
  ParsedArgs parsed;
  Options& options = parsed.options;
  bool portSeen = false;
  // The rules and the word handler refer to `parsed` and `portSeen`, both local, so the table must
  // not be kept beyond this call.
  const OptionTable table{"kelvor", OptionWords::ShortValuesJoined, optionRules(options),
                          [&options, &portSeen](const ByteText& word) {
                            // A flag rather than a test for an empty `port`: an empty first word
                            // would otherwise let a second word take its place.
                            if (portSeen) {
                              // Surplus words are no error here; they are kept in the order typed,
                              // for the caller to deal with.
                              options.ignoredWords.push_back(word);
                            } else {
                              options.port = word;
                              portSeen = true;
                            }
                          }};
  parsed.error = readOptionWords(words, table);
  return parsed;
}

// Judges the first word alone and does not skip options: "--trace t.txt" gets the port message,
// while "3 --verbose" gets an empty answer although parseOptions refuses it.
ByteText classicAnswer(const std::vector<ByteText>& words) {
  // Must come before front(), which is undefined on an empty vector.
  if (words.empty()) return "kelvor.exe <COM-NR>\r\n";
  const PortWord::Kind first = readPortWord(words.front()).kind;
  if (first == PortWord::Kind::DevicePath || first == PortWord::Kind::Number) return ByteText();
  return "Port must be a number\r\n";
}

}  // namespace kelvor
