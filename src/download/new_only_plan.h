#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_text.h"
#include "common/fingerprint.h"
#include "instrument/ring.h"

namespace kelvor {

// Why a "--new-only" run walks the whole memory after all.
enum class FullWalkReason {
  None,               // the walk requests only the new slots
  NoState,            // no earlier download of this model and version remembered
  CountGuessed,       // the count reply was unusable: no telling what is new
  StateInconsistent,  // the remembered newest slot does not fit its own count
  CountSmaller,       // fewer datasets than last time: memory cleared
  NoLongerWrapped,    // the ring had wrapped, now it has not: memory cleared
  BeyondTheRing,      // a count above 4000 while the ring has not wrapped
  Overwritten,        // more than 4000 written since: the oldest of them are gone
  Mismatch,           // another reply in the remembered newest slot
};

// What a "--new-only" run does after the memory inventory.
struct NewOnlyPlan {
  // Request this slot first and plan again with its reply: the remembered
  // newest slot, whose reply must match the fingerprint. Unset: `walk` holds.
  std::optional<int> checkSlot;
  WalkPlan walk;
  FullWalkReason fullWalkReason = FullWalkReason::None;
  int overwritten = 0;  // Overwritten: new datasets lost before this download
  ByteText note;        // the line for standard error, "kelvor: ..." and LF
};

// Plans a "--new-only" walk from the remembered state (if any), the memory
// inventory just read and, once asked for by `checkSlot`, the reply of that
// slot. The new datasets are those the count grew by, oldest first around the
// ring; whenever that is uncertain the plan is the full walk of planWalk,
// with its reason. Pure.
NewOnlyPlan planNewOnly(const std::optional<Fingerprint>& stored, std::uint16_t datasetCount,
                        bool ringWrapped, bool countGuessed,
                        const std::optional<ByteText>& checkReply);

}  // namespace kelvor
