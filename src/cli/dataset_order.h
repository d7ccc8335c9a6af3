#pragma once

#include <vector>

#include "output/data_file_reader.h"

namespace kelvor {

// The orders in which kelvor-export writes the datasets it has read.

// The datasets in time order (the instrument's clock), each exact duplicate
// (the same dataset from overlapping downloads, or kept in two fills of a
// unit's archive: every field, the model and the unit equal) kept once: the
// first given of them. Datasets of the same moment follow their dataset
// numbers, then their units. A dataset of a data file (no unit) and one of
// an archive are never duplicates.
std::vector<StoredDataset> mergedInTimeOrder(std::vector<StoredDataset> datasets);

// Archived datasets in the order the instrument wrote them, unit by unit in
// the order of their names: by fill, within a fill by place (dataset
// number); those of unknown place (a download that guessed the count) after
// those of their fill with a known one, by slot, then by the time they were
// read. Exact duplicates are kept once, at the first place in this order.
std::vector<StoredDataset> inInstrumentOrder(std::vector<StoredDataset> datasets);

}  // namespace kelvor
