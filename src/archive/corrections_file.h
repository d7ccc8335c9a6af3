#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "archive/archive_format.h"
#include "archive/archive_index.h"

namespace kelvor {

// The corrections file of an archive folder (archive_format.h).

// The corrections of `folder`, in the order of its corrections file; none
// when there is no such file. A file that cannot be read, is no corrections
// file, or has damaged lines gives a note.
std::vector<UnitCorrection> readCorrectionsFile(const ByteText& folder,
                                                std::vector<ArchiveNote>& notes);

// Appends `correction` to the corrections file of `folder`, created with its
// first line when there is none, under the file's lock, and puts it on the
// disk. With `newUnit`, first creates that unit's archive file, holding its
// first line only (it must not exist). False, with `problem` in words, when
// something could not be written; nothing is appended then.
bool appendCorrection(const ByteText& folder, const UnitCorrection& correction,
                      const std::optional<ArchiveHeader>& newUnit, ByteText& problem);

}  // namespace kelvor
