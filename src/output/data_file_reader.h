#pragma once

#include <vector>

#include "common/byte_text.h"
#include "common/dataset.h"

namespace kelvor {

// One dataset read back from a data file written by kelvor.
struct StoredDataset {
  DatasetFields fields;  // depthText is empty: the data file carries no depth
  ByteText model;        // from the device line before it; empty when none came
  int lineNumber = 0;    // where its line starts, counting from 1
};

// A line that is not one of the data file's forms, and why.
struct UnreadableLine {
  int lineNumber = 0;
  ByteText reason;
};

struct DataFileContent {
  std::vector<StoredDataset> datasets;  // in file order
  std::vector<UnreadableLine> unreadable;
};

// Reads the whole content of a data file: the header lines (V, D naming the
// model, SCHS) and the dataset lines (F), as written by DataFile, with CR LF
// or LF line ends. A dataset line whose mark byte is a line feed (written as
// CR LF) is read as one line. Empty lines are passed over; any other line
// that does not have one of these forms is listed as unreadable and skipped,
// the reading going on at the next line. Pure, and sound on any bytes.
DataFileContent readDataFile(const ByteText& bytes);

}  // namespace kelvor
