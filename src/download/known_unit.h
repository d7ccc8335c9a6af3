#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// One record kept in a unit's archive, as a plan compares it with the
// instrument's memory.
struct ArchivedRecord {
  int dataset = 0;  // its place in the fill: the N-th dataset written since the memory was cleared
  int slot = 0;     // 1..4000
  ByteText bytes;   // the whole record as the instrument sent it
};

// What the archive holds of one instrument unit: what a "--new-only" plan
// needs to tell whether the instrument on the line is this unit, and which of
// its datasets are still missing.
struct KnownUnit {
  ByteText name;  // "SOLA-KORA-1", or the name a user gave with --unit
  ByteText modelName;
  ByteText versionText;
  ByteText identityShort;  // its identity's short form, "3f0c9a1e" (unit_identity.h)
  // The unit's present fill of the memory (a new one after a clearing), as
  // `path` numbers it: the highest of the unit's fills there, passing over
  // fills kept apart because their records contradicted the unit named
  // (doubt=unit).
  int fill = 1;
  // The archive file the present fill is written to; a unit that a
  // correction named anew, or that holds another file's fills, keeps them in
  // files named otherwise.
  ByteText path;
  // Where a new fill of the unit begins (the memory was cleared, or its
  // records contradicted the unit named): the unit's own file, and the
  // number the fill takes there, after every fill of the file.
  ByteText newFillPath;
  int newFill = 1;
  // Every archive file whose fills are the unit's (its own, those of units
  // joined into it): no other unit may write to them.
  std::vector<ByteText> filePaths;
  // The number such a fill takes among the unit's fills, after every one it
  // has in any file (as kelvor-export --list numbers them).
  int newUnitFill = 1;
  // When the unit was last downloaded, in seconds since 1970 (UTC): the most
  // recently used unit is tried first.
  std::int64_t lastDownloadUtc = 0;
  // The dataset numbers of the present fill whose records the archive holds
  // (good or marked to be passed over), ascending, each once.
  std::vector<int> heldDatasets;
  // The records of the present fill (good or marked to be passed over), each
  // as its digest (unit_identity.h's recordDigest), ascending, each once:
  // whether the fill holds a record read, without reading the file again.
  std::vector<std::uint64_t> heldRecordDigests;
  // The latest fill kept apart (doubt=unit) in `newFillPath`, 0 for none,
  // and the digests of its records, as above: a run whose records contradict
  // the unit again adds to that fill rather than begin another.
  int keptApartFill = 0;
  int keptApartUnitFill = 0;  // the unit's number of that fill
  std::vector<std::uint64_t> keptApartDigests;
  // The newest good record of the present fill: the fingerprint a plan checks
  // against the instrument. Never a record marked to be passed over.
  std::optional<ArchivedRecord> newestGood;
};

}  // namespace kelvor
