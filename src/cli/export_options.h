#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "output/photosynthesis.h"

namespace kelvor {

// What kelvor-export's command line asks for.
struct ExportOptions {
  enum class Mode { Export, Help, Version };
  Mode mode = Mode::Export;
  std::vector<ByteText> files;  // the data files to read, in the order given
  std::optional<ByteText> csv;  // --csv OUT; "-" is standard output
  std::optional<ByteText> svg;  // --svg OUT
  Absorptance absorptance;      // --absorptance A
};

struct ParsedExportArgs {
  ExportOptions options;
  ByteText error;  // non-empty: the command line is unusable, status 2
};

// Reads kelvor-export's words (without the program's name): options before,
// between or after the files, "--opt value" or "--opt=value", "--" ends the
// options. Pure: prints nothing and touches nothing.
ParsedExportArgs parseExportOptions(const std::vector<ByteText>& words);

// The text of --help.
extern const char EXPORT_HELP_TEXT[];

}  // namespace kelvor
