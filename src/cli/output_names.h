#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// What an output option writes.
enum class OutputFormat { Csv, Svg, Html, Kora };

// An output of a run as its option names it: "--svg", SVG, the path given
// (none when the option is not given).
struct NamedOutput {
  const char* option;
  OutputFormat format;
  std::optional<ByteText> path;
};

// Why one of `outputs` is refused: its name ends (in any case) in the
// extension of another of the formats written here, or of a common image,
// document or spreadsheet format, which it would not hold. Told as "--svg
// plot.png: the name ends in .png, but --svg writes SVG: name the file
// plot.svg, or convert it afterwards". Any other extension, or none, is
// accepted. Nothing when each name will do.
std::optional<ByteText> misnamedOutput(const std::vector<NamedOutput>& outputs);

}  // namespace kelvor
