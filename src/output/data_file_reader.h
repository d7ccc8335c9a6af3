#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_text.h"
#include "instrument/dataset.h"

namespace kelvor {

// One dataset read back from a file kelvor wrote: a data file or an archive.
struct StoredDataset {
  DatasetFields fields;  // from a data file, depthText is empty: it carries no depth
  ByteText model;        // from the device line before it; empty when none came
  int lineNumber = 0;    // in a data file, where its line starts, counting from 1
  // From an archive: its unit, and where the record stood in the instrument's
  // memory (archive_format.h). Empty and 0 for a data file.
  ByteText unit;
  int fill = 0;
  int place = 0;  // the dataset number within the fill; 0: unknown
  std::int64_t readUtc = 0;
  // From an archive: the record's slot and raw bytes as one digest
  // (archive/unit_identity.h's recordDigest); 0 for a data file.
  std::uint64_t recordDigest = 0;
};

// A line that is not one of the data file's forms, and why.
struct UnreadableLine {
  int lineNumber = 0;
  ByteText reason;
};

struct DataFileContent {
  std::vector<StoredDataset> datasets;  // in file order
  std::vector<UnreadableLine> unreadable;
  int dataFileLines = 0;  // lines read as one of the data file's forms
};

// Reads the whole content of a data file: the header lines (V, D naming the
// model, SCHS) and the dataset lines (F), as written by DataFile, with CR LF
// or LF line ends. A dataset line whose mark byte is a line feed (written as
// CR LF) is read as one line. Empty lines are passed over; any other line
// that does not have one of these forms is listed as unreadable and skipped,
// the reading going on at the next line. Pure, and sound on any bytes.
DataFileContent readDataFile(const ByteText& bytes);

}  // namespace kelvor
