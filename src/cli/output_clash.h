#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// A file of a run: what messages call it ("the CSV file") and its path;
// no path when the run has no such file.
struct RunFile {
  const char* name;
  std::optional<ByteText> path;
};

// Tells why an output would not do; nothing when it may be written.
using OutputRefusal = std::function<std::optional<ByteText>(const RunFile& output)>;

// Why an output of a run would overwrite another of its files. The outputs
// are `files` from `firstOutput` on; each in turn is put to `refusal` (when
// given) and then compared with every file listed before it (isSameFile). The
// first finding is told: the refusal's text, or "NAME PATH is OTHER NAME;
// give it another name". Nothing when every output has a file of its own.
std::optional<ByteText> outputClash(const std::vector<RunFile>& files, std::size_t firstOutput,
                                    const OutputRefusal& refusal = nullptr);

// Why one of `outputs` cannot be written (its folder missing or not
// writable, a folder in its place): "the CSV file PATH cannot be created:
// REASON; ...what to do". Nothing when each can, or has no path. Checked by
// trying, before the run sends or reads anything, and leaving no trace: an
// existing file is opened to append and keeps its bytes; a file the try made
// is removed again, so that a run that fails later leaves none behind.
std::optional<ByteText> unwritableOutput(const std::vector<RunFile>& outputs);

}  // namespace kelvor
