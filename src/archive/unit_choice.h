#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "download/known_unit.h"
#include "download/unit_decision.h"
#include "download/walk_observer.h"
#include "archive/archive_format.h"
#include "archive/archive_index.h"

namespace kelvor {

// A good record read, as the choice of the unit compares it.
struct ReadRecord {
  int slot = 0;
  int dataset = 0;  // 0: unknown
  RecordBytes bytes{};
};

// What a download knows when it chooses the unit its records go to.
struct UnitChoiceFacts {
  InstrumentIdentity instrument;
  ByteText namedUnit;  // --unit NAME; empty: none
  // "--new-only": what the checks of the units' newest records found.
  std::optional<NewOnlyChoice> newOnly;
  int datasetTotal = 0;  // the requests the walk sends
  std::optional<ReadRecord> firstGood;  // the first good record read, once there is one
  // The first record read, good or marked to be passed over: what tells
  // when the walk ends without a good one.
  std::optional<ReadRecord> firstRead;
  bool walkOver = false;  // no more records come
};

// Chooses the unit, among the archived `units` of a folder (most recently
// downloaded first), that a download's records go to, and says why:
//  - a "--new-only" check that found a unit's newest archived record in its
//    slot names that unit; a ring overwritten since its newest names it
//    too, once the first good record read is in no other unit's present
//    fill (held by another, the records are that unit's; with --unit NAME,
//    kept apart as below);
//  - a memory with no dataset makes no unit;
//  - --unit NAME of no archived unit of this model and version is a new unit
//    of that name (or, of another model, the name it is, which the writer
//    refuses);
//  - with no unit of the model and version archived, a new unit;
//  - --unit NAME of an archived unit that has records: its present fill when
//    the memory is that fill's; when a check did not match (the instrument
//    holds fewer datasets, an unwrapped ring, another record in the slot) or
//    its fill lacks the first good record, the memory contradicts the name:
//    a new fill of the unit, kept apart (doubt=unit), naming the unit whose
//    present fill holds that record, if any; the fill kept apart last when
//    it holds that record (the same memory contradicting the name again);
//  - otherwise the unit whose present fill holds the first good record;
//    none holding it, or every check of the units' newest records failing,
//    makes a new unit, the memory perhaps a cleared one of the candidates;
//  - a check that could not be read or a guessed count tells nothing: the
//    first good record does;
//  - a walk over without a good record goes to the unit whose present fill
//    holds the first record read (marked to be passed over), else to the
//    unit named or a new one.
// Undecided until the first good record when that record is what tells.
// Pure.
UnitDecision chooseUnit(const std::vector<KnownUnit>& units, const UnitChoiceFacts& facts);

}  // namespace kelvor
