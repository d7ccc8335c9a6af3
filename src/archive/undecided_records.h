#pragma once

#include <vector>

#include "common/byte_text.h"
#include "common/file_sync.h"
#include "download/known_unit.h"

namespace kelvor {

// Removes the undecided file at `path` (archive_format.h) once its records
// are in their unit; false when it could not be removed (the next download
// then adds them again, each record once).
bool removeUndecidedFile(const ByteText& path);

// The records a download left in an undecided file, now in their unit.
struct AdoptedRecords {
  ByteText unitName;
  ByteText unitPath;
  int recordsAdded = 0;  // those the unit did not hold yet
};

// Adds the records of each undecided file of `folder` that no running kelvor
// holds (a download killed before it could tell their unit) to the unit
// chooseUnit (unit_choice.h) names for them among `units`, the walk over,
// and removes the file. A file that cannot be read or added is left as it
// is, with a note.
std::vector<AdoptedRecords> adoptUndecidedRecords(const ByteText& folder,
                                                  const std::vector<KnownUnit>& units,
                                                  const DiskSync& diskSync,
                                                  std::vector<ByteText>& notes);

}  // namespace kelvor
