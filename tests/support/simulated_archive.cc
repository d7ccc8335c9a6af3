// Writes the archive of a full download of a simulated unit's memory, as
// kelvor would keep it, without the 22 minutes of the serial line: the
// fixture of the tests that check a study over weeks of datasets.
// Usage: kelvor-test-archive DIR [KELVOR-SIM OPTION]...
// Prints the unit's name. Exit status 0 when written, 1 when not, 2 for an
// unusable command line.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "instrument/models.h"
#include "sim/instrument_model.h"
#include "sim/sim_options.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: kelvor-test-archive DIR [KELVOR-SIM OPTION]...\n", stderr);
    return 2;
  }
  const std::vector<std::string> simArgs(argv + 2, argv + argc);
  const kelvor::sim::SimOptionsResult parsed = kelvor::sim::parseSimOptions(simArgs);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kelvor-test-archive: %s\n", parsed.error.c_str());
    return 2;
  }
  const kelvor::sim::InstrumentModel instrument(parsed.options.instrument);
  const int held = kelvor::sim::heldDatasets(parsed.options.instrument);
  kelvor::ArchiveDownload download;
  download.startedUtc = 1767225600;  // 2026-01-01, a fixed time: the same bytes every run
  download.datasetCount = static_cast<std::uint16_t>(held);
  download.ringWrapped = parsed.options.instrument.wrapped;
  kelvor::ArchiveError error;
  const std::string& version = parsed.options.instrument.version;
  const kelvor::ModelDescriptor* model = kelvor::modelIdentifiedBy(version);
  if (model == nullptr) {
    std::fprintf(stderr, "kelvor-test-archive: no known model answers %s\n", version.c_str());
    return 2;
  }
  auto writer =
      kelvor::ArchiveWriter::createUnit(argv[1], {model->name, version}, download, error);
  bool written = writer != nullptr;
  for (int slot = 1; written && slot <= held; ++slot) {
    const kelvor::ByteText record = instrument.storedRecord(slot);
    written = writer->addRecord({slot, slot, record, true, 0}, download.startedUtc);
  }
  if (writer) written = writer->finish() && written;
  if (!written) {
    std::fprintf(stderr, "kelvor-test-archive: can't write the archive in %s\n", argv[1]);
    return 1;
  }
  std::printf("%s\n", writer->unitName().c_str());
  return 0;
}
