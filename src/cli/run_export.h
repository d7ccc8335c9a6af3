#pragma once

#include <vector>

#include "common/byte_text.h"
#include "output/data_file_reader.h"

namespace kelvor {

// The datasets of several data files in time order (the instrument's clock),
// each exact duplicate (the same dataset from overlapping downloads: every
// field and the model equal) kept once. Datasets of the same moment follow
// their dataset numbers.
std::vector<StoredDataset> mergedInTimeOrder(std::vector<StoredDataset> datasets);

// kelvor-export: reads the data files, merges them and writes the CSV table
// and/or the SVG plot. `args` holds the command-line words, the program's
// name first. Messages go to standard error. Returns the exit status: 0; 1
// when a file could not be read or an output not written (after everything
// else was done); 2 for an unusable command line; 3 when unreadable lines
// were skipped.
int runExport(const std::vector<ByteText>& args);

}  // namespace kelvor
