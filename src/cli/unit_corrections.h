#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_text.h"
#include "archive/archive_format.h"
#include "archive/archive_index.h"

namespace kelvor {

// kelvor-export --rename-unit, --join-unit and --move-fill: a correction of
// the units of an archive folder, checked against the units as they are
// (their corrections so far applied).

// What to append for a correction asked for, or why not.
struct CorrectionPlan {
  ByteText refusal;  // non-empty: it makes no sense, and says what to do instead
  UnitCorrection line;                  // a moved fill named by its file and the file's number
  std::optional<ArchiveHeader> newUnit;  // the file a new unit begins with
  ByteText done;  // what it did and how to undo it, once appended
};

// `asked` (a moved fill in the unit's numbering) made at `nowUtc` in a
// folder whose units are `folder`; the commands it names end in `options`
// (" --archive-dir DIR", or empty). Pure.
CorrectionPlan planCorrection(const ArchiveFolderUnits& folder, const UnitCorrection& asked,
                              std::int64_t nowUtc, const ByteText& options);

// The command that makes `correction` (a moved fill in the unit's
// numbering), as typed: "kelvor-export --move-fill Reef-A:3=SOLA-KORA-2",
// then `options`.
ByteText correctionCommand(const UnitCorrection& correction, const ByteText& options);

}  // namespace kelvor
