// The archive summary's body reader on any bytes: it never reads outside
// them, and what it accepts is written back as a body that reads back to
// the same body (the reader and the writer agree).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "archive/archive_summary.h"

namespace {

// No more dataset numbers than an archive of a million lines could give.
constexpr std::uint64_t MAX_DATASETS = 1000000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  const auto* begin = reinterpret_cast<const char*>(data);
  ArchiveSummary read;
  if (!readSummaryBody(begin, begin + size, MAX_DATASETS, read)) return 0;
  const ByteText written = summaryBody(read, read.damagedLines.size());
  ArchiveSummary again;
  if (!readSummaryBody(written.data(), written.data() + written.size(), MAX_DATASETS, again) ||
      summaryBody(again, again.damagedLines.size()) != written) {
    std::abort();
  }
  return 0;
}
