#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "cli/export_inputs.h"
#include "common/byte_text.h"
#include "instrument/models.h"
#include "output/data_file_reader.h"

namespace kelvor {

// What the download lines of one fill of an archive file say.
struct FillReading {
  std::size_t downloads = 0;
  bool unitInDoubt = false;  // a download of it says doubt=unit
};

// What reading an archive found besides its datasets.
struct ArchiveReading {
  std::size_t records = 0;  // record lines: good ones and those marked to be passed over
  // Records neither marked nor readable as a dataset of the unit's model (a
  // date no calendar has, another slot's number): skipped.
  std::size_t undecodable = 0;
  std::vector<std::size_t> damagedLines;  // the first line is 1
  std::optional<std::int64_t> lastDownloadUtc;  // seconds since 1970
  std::uint64_t identity = 0;  // the unit's (unit_identity.h), of the records read
  std::map<int, FillReading> fills;  // by the file's fill number
};

// Reads the archive `input` (an ExportInput::Archive) from its first line to
// its end, in pieces, and hands each good record to `take` as a dataset of
// its unit in the order of the file: decoded as `model` keeps its readings
// (the depth too), its number the record's slot, its place in the memory
// from the record's line. Records marked to be passed over are no datasets.
// Null `model` (one this build does not know): the records are counted and
// none is decoded. False, with the
// system's reason, when the file could not be read; what was read before
// went to `take`.
bool readArchiveDatasets(const ExportInput& input, const ModelDescriptor* model,
                         const std::function<void(StoredDataset&&)>& take, ArchiveReading& reading,
                         ByteText& osReason);

// Archives of one unit name from different instruments (the first unit of
// every archive folder is "SOLA-KORA-1") are told apart: each such input's
// unit becomes "NAME~IDENTITY" (its identity's short form), and a warning
// per name names its files. Archives of a name and one identity (one
// instrument downloaded on two computers) stay one unit, as do all inputs
// when no name is shared, and archives of one folder, whose corrections made
// them one unit: only archives whose name another shares are read.
std::vector<ByteText> tellApartSameNamedUnits(std::vector<ExportInput>& inputs);

}  // namespace kelvor
