#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "download/known_unit.h"
#include "archive/unit_identity.h"
#include "archive/unit_map.h"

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
// file's name names it, unless the folder's corrections (unit_map.h) name it
// otherwise, give it the fills of other files or move fills away. Of each it
// gives the model and version, and the identity's short form (of the
// records of its earliest fill); its present fill: in each file, the highest
// fill number of the unit's fills there, among them the one downloaded last
// (1 in its own file when it has none), never a fill marked doubt=unit; the
// file of that fill; where a new fill begins (its own file, after every fill
// there); the latest fill kept apart as doubt=unit in its own file; the time
// of its latest download; the records and the dataset numbers its present
// fill holds; and that fill's newest good record: of the highest dataset
// number among those not marked to be passed over, of two the later line.
// Records of dataset 0 (place unknown) count for neither the numbers nor the
// newest.
//
// A folder that does not exist holds no units. A folder or file that cannot
// be read, a file that is no archive, and damaged lines give a note each; the
// units that can be read are given all the same. Reads each file once, in
// pieces, keeping only the figures, and with its summary file
// (archive_summary.h) only the lines added since: half a million records
// take a tenth of a second the first time, a few milliseconds after.
ArchiveIndex loadArchiveIndex(const ByteText& folder,
                              const std::optional<InstrumentIdentity>& instrument);

// A unit's archive file in a folder.
struct UnitFile {
  ByteText unitName;  // the file's name without ARCHIVE_FILE_SUFFIX
  ByteText path;
};

// What a plan needs of one fill of an archive file.
struct FillFigures {
  std::vector<int> heldDatasets;  // ascending, each once
  std::vector<std::uint64_t> heldRecordDigests;  // recordDigest's, ascending, each once
  IdentityRecords identityRecords;
  std::optional<ArchivedRecord> newestGood;
  std::int64_t lastDownloadUtc = 0;
};

// An archive file of a folder as the index read it.
struct IndexedFile {
  UnitFile file;
  ArchiveFileFacts facts;
  std::map<int, FillFigures> fills;  // by the file's fill number
};

// The archives of a folder, read, and its corrections applied.
struct ArchiveFolderUnits {
  std::vector<IndexedFile> files;  // the map's file indexes are into these
  std::vector<UnitCorrection> corrections;  // as the map applied them
  UnitMap map;
  std::vector<ArchiveNote> notes;
};

// Reads every archive file of `folder` once, and its corrections file.
ArchiveFolderUnits readArchiveFolder(const ByteText& folder);

// The identity of `unit` of `folder` (unit_identity.h): of the records of
// its earliest fill with a good record, fills in doubt aside, in whichever
// file the corrections put it.
std::uint64_t correctedUnitIdentity(const ArchiveFolderUnits& folder, const CorrectedUnit& unit);

// The files of `folder` that the index reads: the regular files named
// <unit>.kelvor-archive, in the order of their units' names. Their content is
// not looked at. A folder that does not exist holds none; one that cannot be
// read (in whole or in part) adds a note.
std::vector<UnitFile> archiveFilesIn(const ByteText& folder, std::vector<ArchiveNote>& notes);

// The problem of a file with damaged lines: "damaged lines passed over: 7 12",
// naming the first few.
ByteText damagedLinesProblem(const std::vector<std::size_t>& lineNumbers);

}  // namespace kelvor
