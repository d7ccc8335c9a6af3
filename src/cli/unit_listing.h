#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/archive_datasets.h"
#include "cli/export_inputs.h"
#include "common/byte_text.h"

namespace kelvor {

// kelvor-export --list: one line per unit.

// What the list tells of one unit.
struct UnitSummary {
  ByteText unit;
  ByteText identity;  // its short form (unit_identity.h)
  ByteText modelName;
  ByteText versionText;  // the identification reply, every byte as it came
  std::size_t records = 0;  // good ones and those marked to be passed over
  // The instrument's clock of the first and the last good record,
  // "2021-06-23 14:05:09"; nothing when it holds none (or the model is not
  // one this build knows).
  std::optional<ByteText> firstRecord;
  std::optional<ByteText> lastRecord;
  std::optional<std::int64_t> lastDownloadUtc;  // seconds since 1970
  ByteText path;
};

// Reads the archive `input` (an ExportInput::Archive) for its summary;
// `reading` tells what else the reading found. False, with the system's
// reason, when the file could not be read.
bool summarizeUnit(const ExportInput& input, UnitSummary& summary, ArchiveReading& reading,
                   ByteText& osReason);

// The list: a heading, then a line per unit in the order given, each ending
// in LF:
//   UNIT  IDENTITY  MODEL  VERSION  RECORDS  FIRST RECORD  LAST RECORD  LAST DOWNLOAD  FILE
// The columns are aligned with two spaces between them, RECORDS to the
// right; a time that does not exist is "-". The last download is UTC
// ("2026-12-16T16:40:02Z"); the model and the version are escaped as the
// archive writes them (archiveEscapedText), so that every line is printable.
ByteText unitListing(const std::vector<UnitSummary>& units);

}  // namespace kelvor
