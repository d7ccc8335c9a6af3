#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "common/byte_text.h"
#include "archive/archive_format.h"
#include "archive/archive_index.h"

namespace kelvor {

// The files kelvor-export reads, told apart by their content before anything
// is read: a file whose first line begins "kelvor-archive " is an archive
// (archive_format.h); any other is taken for a data file.

struct ExportInput {
  enum class Kind {
    DataFile,       // also a file that cannot be opened: reading it tells why
    Archive,        // `header` is its sound first line
    UnusableArchive,  // meant as an archive, but `problem` says why none can be read
  };
  Kind kind = Kind::DataFile;
  ByteText path;
  // Archive: the unit's name: the file's own in the archive folder, the one
  // its first line gives for a FILE argument.
  ByteText unit;
  ArchiveHeader header;
  ByteText problem;  // UnusableArchive: "its first line is damaged"
  // Archive: the fills that the corrections of its folder give another unit
  // or another number, by the file's fill number: the unit and the unit's
  // number. Every other fill is the fill of `unit` of the same number.
  std::map<int, std::pair<ByteText, int>> fillUnits;
  // Archive: the fills whose download said doubt=unit that a correction has
  // moved since: no longer in doubt.
  std::set<int> doubtSettled;
  // Archive of a folder with corrections: the identity of `unit` as they
  // make it, from the fills it holds in any file; 0 when the file's own
  // records tell it.
  std::uint64_t unitIdentity = 0;

  // The unit of fill `fill` of the archive.
  const ByteText& unitOfFill(int fill) const {
    const auto found = fillUnits.find(fill);
    return found == fillUnits.end() ? unit : found->second.first;
  }
  // Whether any fill of the archive is the unit `name`'s.
  bool holdsUnit(const ByteText& name) const;
};

// A FILE argument, judged by its first line.
ExportInput inspectFile(const ByteText& path);

// The archives of `folder` (archiveFilesIn), each judged by its first line: a
// file named as an archive that is none is unusable. A folder that cannot be
// read adds a note.
std::vector<ExportInput> inspectFolder(const ByteText& folder, std::vector<ArchiveNote>& notes);

// The folder a file of `path` is in ("." for a bare name).
ByteText folderOfPath(const ByteText& path);

// Applies the corrections of the archive folders of `inputs`
// (archive_format.h): each archive's `unit` becomes the name of the unit its
// file is now, and its `fillUnits` tell the fills of other units. Notes
// say what of the corrections could not be read or applied.
void applyFolderCorrections(std::vector<ExportInput>& inputs, std::vector<ArchiveNote>& notes);

// The inputs that `units` leaves: every data file, and the archives holding
// fills of the units named (of every unit when none is; an unusable one has a unit only
// when the folder's file names it). Empty `error` unless a unit
// named is not among them: "no unit NAME here; the units: A, B".
std::vector<ExportInput> inputsOfUnits(const std::vector<ExportInput>& inputs,
                                       const std::vector<ByteText>& units, ByteText& error);

}  // namespace kelvor
