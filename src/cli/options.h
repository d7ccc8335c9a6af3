#pragma once

#include <optional>
#include <vector>

#include "analysis/light_curves.h"
#include "analysis/photosynthesis.h"
#include "common/byte_text.h"

namespace kelvor {

// What the command line asks kelvor to do.
enum class Mode {
  Download,  // download the instrument on `port`; without a port: the usage line
  Help,
  Version,
  ListPorts,  // list the serial ports of the machine
};

// An on/off switch whose default is decided when the run starts.
enum class Tristate { Auto, On, Off };

// The command line, read once.
struct Options {
  Mode mode = Mode::Download;
  ByteText port;                  // as typed: a number or, on POSIX, a device path
  ByteText dataFile;              // -o FILE; empty: kelvor_out.kora in the current directory
  std::optional<ByteText> trace;  // --trace FILE
  Tristate progress = Tristate::Auto;
  std::optional<ByteText> csv;  // --csv FILE
  std::optional<ByteText> svg;  // --svg FILE
  std::optional<ByteText> curves;  // --curves FILE, the light curves' table
  std::optional<ByteText> html;    // --html FILE, the report
  Absorptance absorptance;      // --absorptance A: the factor of rETR
  CurveRule curveRule;          // --curve-steps N, --curve-gap S
  bool curveRuleGiven = false;  // either was given
  bool newOnly = false;                // --new-only
  bool archive = true;                 // --no-archive: false
  ByteText archiveDir;                 // --archive-dir DIR; empty: the per-user data folder
  ByteText unit;                       // --unit NAME; empty: the unit the records tell
  int retries = 0;                     // --retries N
  std::vector<ByteText> ignoredWords;  // words after PORT that are no options
};

// The command line read, or why it cannot be used (status 2).
struct ParsedArgs {
  Options options;
  ByteText error;  // one line for standard error, without "kelvor: "; empty when usable
};

// The command-line words after the program's name.
std::vector<ByteText> wordsAfterProgramName(const std::vector<ByteText>& args);

// Reads the command-line words (without the program's name). Options may
// stand before or after PORT, as "--name VALUE", "--name=VALUE", "-o VALUE"
// or "-oVALUE"; "--" ends the options. Pure: prints nothing, touches nothing.
ParsedArgs parseOptions(const std::vector<ByteText>& words);

// What the tool has always answered on standard output to a command line it
// cannot use: the usage line without any word, "Port must be a number" when
// the first word is no port. Empty when the first word is a port.
ByteText classicAnswer(const std::vector<ByteText>& words);

// The text of --help.
extern const char HELP_TEXT[];

}  // namespace kelvor
