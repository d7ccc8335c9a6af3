#pragma once

#include <cstddef>
#include <vector>

#include "output/data_file_reader.h"

namespace kelvor {

// The orders in which the products write the datasets read, as the
// places of the datasets in the vector that holds them: a million datasets
// are put in order without moving one.
using DatasetOrder = std::vector<std::size_t>;

// Time order (the instrument's clock), each exact duplicate once: the first
// given of them. Archived datasets are duplicates only within one unit, and
// only when their records have the same slot and the same raw bytes (the
// same record from overlapping downloads, or from two computers that number
// the unit's fills apart: fills of one unit that share a record are one
// fill). Datasets of data files, which keep no raw bytes, are duplicates
// when every field and the model are equal. Never by time alone: two units'
// datasets of the same moment are both kept. Datasets of the same moment
// follow their dataset numbers, then their units. A dataset of a data file
// (no unit) and one of an archive are never duplicates.
DatasetOrder timeOrder(const std::vector<StoredDataset>& datasets);

// Archived datasets in the order the instrument wrote them, unit by unit in
// the order of their names: by fill, within a fill by place (dataset
// number); those of unknown place (a download that guessed the count) after
// those of their fill with a known one, by slot, then by the time they were
// read. Exact duplicates (as above) once, at the first place in this order.
DatasetOrder instrumentOrder(const std::vector<StoredDataset>& datasets);

// The same order with every duplicate in it: how each unit's clock went.
DatasetOrder writtenOrder(const std::vector<StoredDataset>& datasets);

}  // namespace kelvor
