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

// What the list tells of one fill of a unit, as one archive file holds it.
struct FillSummary {
  ByteText unit;
  int fill = 1;  // the unit's numbering
  std::size_t datasets = 0;  // good records
  std::optional<ByteText> firstDataset;  // the instrument's clock, as for UnitSummary
  std::optional<ByteText> lastDataset;
  std::size_t downloads = 0;
  bool unitInDoubt = false;  // its download said doubt=unit
  ByteText path;             // the archive file
  int fileFill = 1;          // the file's numbering
};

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
  std::vector<FillSummary> fills;  // the fills of the file, by unit and the unit's number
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

// The fills of the units of `summaries` (the archive files read), a block
// per unit in the order of their names:
//   Reef-A: SOLA-KORA M2.04
//     FILL  DATASETS  FIRST DATASET        LAST DATASET         DOWNLOADS
//        1       120  2021-06-22 09:30:00  2021-06-24 08:00:00          2
//           in /data/SOLA-KORA-1.kelvor-archive
//        2        40  2021-07-01 10:00:00  2021-07-02 16:20:00          1  doubt
//           in /data/SOLA-KORA-2.kelvor-archive, its fill 1
// then the corrections that look due, each as the command that makes it
// (ending in `options`, " --archive-dir DIR" or empty) and why: a fill in
// doubt moved to a new unit; a unit whose datasets all come after those of
// another of the same model and version (a cleared memory) joined into it.
ByteText fillListing(const std::vector<UnitSummary>& summaries, const ByteText& options);

}  // namespace kelvor
