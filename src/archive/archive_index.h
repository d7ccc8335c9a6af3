#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "download/known_unit.h"

namespace kelvor {

// An instrument as its identification names it: the units of an archive
// folder that can be this instrument are those of the same model and version.
struct InstrumentIdentity {
  ByteText modelName;
  ByteText versionText;
};

// A file of an archive folder that the index passed over in whole or in part.
struct ArchiveNote {
  ByteText path;
  ByteText problem;  // "not a kelvor archive", "damaged lines passed over: 7 12"
};

struct ArchiveIndex {
  std::vector<KnownUnit> units;  // in the order of their names
  std::vector<ArchiveNote> notes;
};

// What a download plans from: the units of `instrument` in `folder`, or of
// every instrument when nothing. A unit is an archive file there,
// <unit>.kelvor-archive, whose <unit> is a unit name (archive_format.h); the
// file's name names it. Of each it gives the file, the model and version and
// the identity's short form; its present fill (the highest fill number of its
// lines, 1 when there is none, passing over fills kept apart as doubt=unit)
// and the highest fill of all; the time of its latest download; the records
// and the dataset numbers its present fill holds; and that fill's newest good
// record: of the highest dataset number among those not marked to be passed
// over, of two the later line. Records of dataset 0 (place unknown) count for
// neither the numbers nor the newest.
//
// A folder that does not exist holds no units. A folder or file that cannot
// be read, a file that is no archive, and damaged lines give a note each; the
// units that can be read are given all the same. Reads each file once, in
// pieces, keeping only the figures: half a million records take a few tens of
// milliseconds.
ArchiveIndex loadArchiveIndex(const ByteText& folder,
                              const std::optional<InstrumentIdentity>& instrument);

// A unit's archive file in a folder.
struct UnitFile {
  ByteText unitName;  // the file's name without ARCHIVE_FILE_SUFFIX
  ByteText path;
};

// The files of `folder` that the index reads: the regular files named
// <unit>.kelvor-archive, in the order of their units' names. Their content is
// not looked at. A folder that does not exist holds none; one that cannot be
// read (in whole or in part) adds a note.
std::vector<UnitFile> archiveFilesIn(const ByteText& folder, std::vector<ArchiveNote>& notes);

// The problem of a file with damaged lines: "damaged lines passed over: 7 12",
// naming the first few.
ByteText damagedLinesProblem(const std::vector<std::size_t>& lineNumbers);

}  // namespace kelvor
