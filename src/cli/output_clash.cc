#include "cli/output_clash.h"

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
        return formatMessage("%s %s is %s; give it another name",
                             {output.name, *output.path, other.name});
      }
    }
  }
  return std::nullopt;
}

}  // namespace kelvor
