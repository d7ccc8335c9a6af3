#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "download/walk_observer.h"

namespace kelvor {

// Why a download's records go to the unit they go to.
enum class UnitEvidence {
  Undecided,       // no good record read yet that could tell among the archived units
  NewestMatched,   // "--new-only": the unit's newest archived record is still in its slot
  NewestOverwritten,  // "--new-only": more than a ring written since the unit's newest
  FirstRecordHeld,    // the unit's present fill holds the first good record read
  Named,              // --unit NAME, a new unit of that name or one with nothing to compare
  Contradicted,       // --unit NAME, but the memory is not its present fill: kept apart
  NoMatch,            // units of the model and version are archived, none is this memory
  NoUnitOfTheModel,   // no unit of the model and version is archived
  NothingToCompare,   // the walk read no good record to tell the unit by
  EmptyMemory,        // the memory holds no dataset: no unit is made
};

// An archived unit as a message names it.
struct UnitMention {
  ByteText name;
  ByteText identityShort;  // "3f0c9a1e"
};

// What was compared with what when the evidence was taken.
struct ComparedRecord {
  int slot = 0;
  int dataset = 0;  // 0: unknown
};

// The unit a download's records go to, and why.
struct UnitDecision {
  UnitEvidence evidence = UnitEvidence::Undecided;
  // The unit: an archived one, or the name of a new one; empty for a new
  // unit named after the model (SOLA-KORA-1, -2, ...).
  ByteText unitName;
  bool newUnit = false;
  int fill = 1;  // as the unit's file numbers it
  // Contradicted: the number of that fill as the unit numbers its fills
  // (kelvor-export --list and --move-fill): a correction that moved another
  // of the file's fills away makes it differ from `fill`.
  int unitFill = 1;
  // Contradicted: the records are kept apart in a fill of their own.
  bool unitInDoubt = false;
  // Contradicted by a "--new-only" check of the named unit's newest archived
  // record: what it found.
  std::optional<NewOnlyChoice> contradictingCheck;
  // FirstRecordHeld, Contradicted, NoMatch: the first good record read.
  std::optional<ComparedRecord> firstGood;
  // Contradicted: the archived unit whose present fill holds the first good
  // record, when one does.
  std::optional<UnitMention> matching;
  // NoMatch: the units of the model and version this memory may be a
  // cleared memory of.
  std::vector<UnitMention> candidates;
};

// The archive's side of a run, for whoever tells the user: the unit chosen,
// a warning, and where the records went.
struct UnitChosen {
  UnitDecision decision;
  ByteText unitName;  // as opened: a new unit's number filled in
  ByteText path;
};

struct ArchiveEnd {
  ByteText unitName;  // empty: nothing was archived
  ByteText path;
  int recordsAdded = 0;
  // The walk ended before it had every dataset of the memory: how many the
  // unit's archive still lacks (nothing: no telling, the count was guessed);
  // not set when it lacks none or the walk ended well.
  bool tellsLacking = false;
  std::optional<int> lacking;
};

// Receives what the archive of a download has to tell; the defaults do
// nothing.
class ArchiveListener {
 public:
  virtual ~ArchiveListener() = default;
  // Once, when the unit is opened and the evidence is complete: a
  // contradicted --unit names the unit the memory matches once a good record
  // has told (or the walk ended without one).
  virtual void unitChosen(const UnitChosen& /*chosen*/) {}
  // The download is not archived, or no further: why, in words.
  virtual void notArchived(const ByteText& /*why*/) {}
  virtual void archiveEnded(const ArchiveEnd& /*end*/) {}
};

}  // namespace kelvor
