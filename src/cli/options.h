#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// What the command line asks kelvor to do.
enum class Mode {
  Download,  // download the instrument on `port`
  Usage,     // no port given: the usage line
  Help,
  Version,
};

// The command line, read once. Later options join this value.
struct Options {
  Mode mode = Mode::Download;
  ByteText port;                  // as typed: a number or, on POSIX, a device path
  std::optional<ByteText> trace;  // --trace FILE
};

// Reads the command-line words (without the program's name). Pure: prints
// nothing and touches nothing.
Options parseOptions(const std::vector<ByteText>& words);

// The text of --help.
extern const char HELP_TEXT[];

}  // namespace kelvor
