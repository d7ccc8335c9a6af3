#include "cli/options.h"

#include <iterator>

#include "cli/option_table.h"
#include "cli/port_choice.h"
#include "common/print_message.h"
#include "state/archive_format.h"
#include "common/digits.h"

namespace kelvor {

const char HELP_TEXT[] =
    "Usage: kelvor [OPTION]... PORT\n"
    "       kelvor --list-ports\n"
    "       kelvor --help | --version\n"
    "\n"
    "Downloads every dataset stored in a SOLA-KORA or VASK-KORA instrument on the\n"
    "serial port PORT into the file kelvor_out.kora in the current directory (the\n"
    "semicolon-separated data file of the maker's desktop application), and prints\n"
    "one line per dataset. A full memory of 4000 datasets takes about 22 minutes.\n"
    "\n"
    "PORT is the number of the COM port:\n"
    "  Windows:      3 opens COM3 (any number, COM10 and above included)\n"
    "  Linux, macOS: 1 opens /dev/ttyS0, 2 /dev/ttyS1, ... (the numbering of Wine\n"
    "                and Cygwin); a text with a '/' is a device path opened as it\n"
    "                is, e.g. /dev/ttyUSB0, /dev/serial/by-id/..., /dev/cu.usbserial-1\n"
    "  auto:         the only serial port on a USB device (an adapter or the\n"
    "                instrument's cable); with none or several, kelvor lists them\n"
    "                and stops\n"
    "\n"
    "Which port: kelvor --list-ports prints every serial port of this machine, one\n"
    "per line, with what is known about it (USB vendor:product IDs, maker, product,\n"
    "serial number, on Linux the stable /dev/serial/by-id/ name), e.g.\n"
    "  /dev/ttyUSB0  USB 0403:6001, FTDI FT232R USB UART, serial number A600XYZ, ...\n"
    "  5  COM5, USB 067b:2303, Prolific USB-to-Serial Comm Port (COM5)\n"
    "The first column is what to give as PORT. Plug the adapter in and out and\n"
    "see which line comes and goes.\n"
    "\n"
    "Options (before or after PORT; --output=FILE works too; -- ends the options):\n"
    "  -o, --output FILE  write the data file to FILE instead of kelvor_out.kora\n"
    "  --progress         always show progress and a summary on standard error\n"
    "                     (plain lines when it is no terminal)\n"
    "  --no-progress      never show them (default: only on a terminal)\n"
    "  --trace FILE       also log every byte sent and received, with its time, to\n"
    "                     FILE (a text file to send to whoever helps you; kelvor(1))\n"
    "  --csv FILE         also write the good datasets as a CSV table to FILE, with\n"
    "                     the yield Y(II) and the relative electron transport rate\n"
    "  --svg FILE         also write a plot of Y(II) over time and rETR against PAR\n"
    "                     to FILE at the end of the run\n"
    "  --curves FILE      also fit the light curves, writing a table to FILE\n"
    "  --absorptance A    the absorptance in rETR, a number in (0, 1]; default 0.84\n"
    "  --list-ports       list the serial ports to standard output and exit\n"
    "                     (status 0, also when there is none); opens no port\n"
    "  --new-only         download only the datasets the archive of this unit lacks\n"
    "                     (new ones, and those a cut run or a corrupt slot left\n"
    "                     out); with nothing new the data file is left as it was\n"
    "  --retries N        ask again for a corrupt or missing dataset, up to N more\n"
    "                     times (default 0; 2 suits the field)\n"
    "  --unit NAME        the name of this instrument unit in the archive\n"
    "  --archive-dir DIR  keep the archive in DIR, not in the per-user data folder:\n"
    "                     $XDG_DATA_HOME/kelvor or ~/.local/share/kelvor,\n"
    "                     ~/Library/Application Support/kelvor (macOS),\n"
    "                     %LOCALAPPDATA%\\kelvor (Windows)\n"
    "  --no-archive       keep no record of this run in the archive\n"
    "  -h, --help         show this text and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the download is complete (datasets the instrument marks are passed over)\n"
    "  1  the run stopped: port, instrument, data, CSV or SVG file, or connection\n"
    "     failure\n"
    "  2  the command line is unusable: no PORT, PORT not a number, an unknown\n"
    "     option, the trace FILE cannot be created or is the data file, a CSV\n"
    "     or SVG file is another file of the run, --new-only with --no-archive,\n"
    "     or PORT auto found no USB serial port or several\n"
    "  3  the walk ended but the download is incomplete: the dataset count had to\n"
    "     be guessed or a dataset was corrupt; every good dataset is in the file\n";

namespace {

// More retries than this only make a dead line take longer to give up.
constexpr int MAX_RETRIES = 9;

ByteText setMode(Options& options, Mode mode) {
  // --help wins over --version, whatever their order.
  if (options.mode != Mode::Help) options.mode = mode;
  return ByteText();
}

ByteText nonEmpty(const char* option, const ByteText& value, ByteText& target) {
  if (value.empty()) return ByteText("option '") + option + "' needs a file name";
  target = value;
  return ByteText();
}

ByteText optionalFile(const char* option, const ByteText& value, std::optional<ByteText>& target) {
  ByteText path;
  ByteText error = nonEmpty(option, value, path);
  if (error.empty()) target = path;
  return error;
}

// A file beside the console lines: standard output is theirs.
ByteText extraOutputFile(const char* option, const ByteText& value,
                         std::optional<ByteText>& target) {
  if (value == "-") {
    return ByteText("option '") + option +
           "' needs a file name: standard output carries the console lines";
  }
  return optionalFile(option, value, target);
}

// kelvor's options, applied to `o`.
std::vector<OptionRule> optionRules(Options& o) {
  return {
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
      {"absorptance", 0, true,
       [&o](const ByteText& v) {
         const std::optional<Absorptance> absorptance = parseAbsorptance(v);
         if (!absorptance) return absorptanceError(v);
         o.absorptance = *absorptance;
         return ByteText();
       }},
      {"progress", 0, false,
       [&o](const ByteText&) {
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
         if (!isUnitName(v)) {
           return "option '--unit' needs a name of 1 to 64 letters, digits, '.', '_' or '-', "
                  "not starting with '.' or '-': " + v;
         }
         o.unit = v;
         return ByteText();
       }},
      {"retries", 0, true,
       [&o](const ByteText& v) {
         const std::optional<std::int32_t> retries =
             !v.empty() && isAllDigits(v) && v.size() <= 2 ? parseDecimal32(v) : std::nullopt;
         if (!retries || *retries > MAX_RETRIES) {
           return formatMessage("option '--retries' needs a whole number from 0 to %d: %s",
                                {MAX_RETRIES, v});
         }
         o.retries = *retries;
         return ByteText();
       }},
  };
}

}  // namespace

std::vector<ByteText> wordsAfterProgramName(const std::vector<ByteText>& args) {
  if (args.empty()) return {};
  return std::vector<ByteText>(std::next(args.begin()), args.end());
}

ParsedArgs parseOptions(const std::vector<ByteText>& words) {
  ParsedArgs parsed;
  Options& options = parsed.options;
  bool portSeen = false;
  const OptionTable table{"kelvor", OptionWords::ShortValuesJoined, optionRules(options),
                          [&options, &portSeen](const ByteText& word) {
                            if (portSeen) {
                              options.ignoredWords.push_back(word);
                            } else {
                              options.port = word;
                              portSeen = true;
                            }
                          }};
  parsed.error = readOptionWords(words, table);
  return parsed;
}

ByteText classicAnswer(const std::vector<ByteText>& words) {
  if (words.empty()) return "kelvor.exe <COM-NR>\r\n";
  const PortWord::Kind first = readPortWord(words.front()).kind;
  if (first == PortWord::Kind::DevicePath || first == PortWord::Kind::Number) return ByteText();
  return "Port must be a number\r\n";
}

}  // namespace kelvor
