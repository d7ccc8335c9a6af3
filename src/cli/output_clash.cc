/*
 * Vets the output paths of a run before anything is written to them. One check sets each output
 * against the files listed before it, so list order decides which of two clashing files is blamed;
 * the other opens each path for real and undoes what the try created. Both stop at the first
 * finding.
 */
#include "cli/output_clash.h"

#include <filesystem>
#include <system_error>

#include "common/file.h"
#include "common/native_path.h"
#include "common/print_message.h"
#include "common/same_file.h"

namespace kelvor {

std::optional<ByteText> outputClash(const std::vector<RunFile>& files, std::size_t firstOutput,
                                    const OutputRefusal& refusal) {
  for (std::size_t i = firstOutput; i < files.size(); ++i) {
    const RunFile& output = files[i];
    if (!output.path) continue;
    if (refusal) {
      if (std::optional<ByteText> refused = refusal(output)) return refused;
    }
    for (std::size_t j = 0; j < i; ++j) {
      const RunFile& other = files[j];
      if (other.path && isSameFile(*output.path, *other.path)) {
        return formatMessage("%s %s is %s; give it another name", output.name, *output.path,
                             other.name);
      }
    }
  }
  return std::nullopt;
}

std::optional<ByteText> unwritableOutput(const std::vector<RunFile>& outputs) {
  for (const RunFile& output : outputs) {
    if (!output.path) continue;
    const ByteText& path = *output.path;
    std::error_code ignored;
    const std::filesystem::path place = filesystemPath(path, ignored);
    // Asked before the open, which would create the file: the answer picks append over truncation,
    // and later tells whether the file is the try's own to remove.
    const bool existed = !ignored && std::filesystem::exists(place, ignored);
    ByteText reason;
    File file = File::open(path, existed ? "ab" : "wb", reason);
    if (!file) {
      return formatMessage(
          "%s %s cannot be created: %s; name a file in a folder that exists and that you may "
          "write to",
          output.name, path, reason);
    }
    file.close(reason);
    if (!existed) std::filesystem::remove(place, ignored);
  }
  return std::nullopt;
}

}  // namespace kelvor
