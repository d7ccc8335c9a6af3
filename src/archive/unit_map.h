#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "common/byte_text.h"
#include "archive/archive_format.h"

namespace kelvor {

// WHICH UNIT EACH FILL IS
//
// Without corrections every fill of an archive file is a fill of the file's
// unit, under its own number. The corrections of the folder
// (archive_format.h) change that: a unit may be called otherwise, hold the
// fills of several files, or lose a fill to another. A unit's fills are
// numbered 1, 2, ... in the order they became its: those it had before a
// join or a move first, then those it gained, each group by the time of its
// first download. A fill written after the corrections follows them all, so
// that a new fill never changes the numbers the earlier ones have.

// One fill of an archive file, as its lines tell it.
struct FillFacts {
  int fill = 1;  // the file's numbering
  std::int64_t firstSeenUtc = 0;  // its first download (or line), seconds since 1970
  std::int64_t lastSeenUtc = 0;
  bool unitInDoubt = false;  // a download of it says doubt=unit
};

// One archive file of a folder.
struct ArchiveFileFacts {
  ByteText unitName;  // the unit the file itself names: its name without ARCHIVE_FILE_SUFFIX
  ArchiveHeader header;
  std::vector<FillFacts> fills;  // ascending
};

// A fill of a corrected unit.
struct UnitPart {
  std::size_t file = 0;  // the index of its file
  int fill = 1;          // the file's numbering
  int unitFill = 1;      // the unit's numbering
  bool unitInDoubt = false;  // marked doubt=unit, and not moved since
};

struct CorrectedUnit {
  ByteText name;
  std::size_t ownFile = 0;        // the file named after it first: where its new fills go
  std::vector<UnitPart> parts;    // by unitFill
};

struct UnitMap {
  std::vector<CorrectedUnit> units;  // in the order of their names
  // By file: the unit its fills are (those moved apart aside), the fills it
  // gets later too.
  std::vector<std::size_t> unitOfFile;
  // A correction that did not apply, in words.
  std::vector<ByteText> notes;

  // The unit (its index in `units`) and the unit's number of fill `fill` of
  // file `file`; nothing for a fill the files did not show.
  std::optional<std::pair<std::size_t, int>> ownerOf(std::size_t file, int fill) const;
  // The unit named `name`, or nothing.
  std::optional<std::size_t> unitNamed(const ByteText& name) const;

  std::map<std::pair<std::size_t, int>, std::pair<std::size_t, int>> owners;
};

// The units of `files` after `corrections`, applied in their order. Pure.
UnitMap correctedUnits(const std::vector<ArchiveFileFacts>& files,
                       const std::vector<UnitCorrection>& corrections);

}  // namespace kelvor
