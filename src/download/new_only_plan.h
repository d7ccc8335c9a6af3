#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "download/known_unit.h"
#include "download/walk_observer.h"

namespace kelvor {

// The memory inventory read before the walk.
struct Inventory {
  std::uint16_t datasetCount = 0;
  bool ringWrapped = false;
  bool countGuessed = false;  // no usable count reply: the fallback count
};

// One request that tells whether the instrument is a known unit: its newest
// archived good record must still be in its slot.
struct FingerprintCheck {
  std::size_t unit = 0;  // index into the candidates
  int slot = 0;
  ByteText expected;  // the whole record
};

// The checks of `candidates` (the archived units of the identified model and
// version, most recently downloaded first), in that order: one for each unit
// whose newest good record the inventory says is still in the memory. The
// download requests them one by one and stops at the first whose reply is
// `expected`. Pure.
std::vector<FingerprintCheck> fingerprintChecks(const std::vector<KnownUnit>& candidates,
                                                const Inventory& inventory);

// What a "--new-only" walk requests.
struct NewOnlyPlan {
  std::vector<int> slots;  // in walk order: oldest dataset first
  // The unit the datasets belong to (index into the candidates): the one
  // matched, or the one assumed when its newest was overwritten. None: a unit
  // the archive does not know, and every dataset of the memory is requested.
  std::optional<std::size_t> unit;
  NewOnlyChoice choice;
};

// Plans from the candidates, the inventory and the first check that matched
// (`matched`: the index of that candidate; none when no check matched or none
// was asked). `unreadableChecks` are the candidates whose check reply stayed
// corrupt or missing however often it was asked: no telling whether they are
// the unit on the line. With a unit
// matched: exactly the datasets of the memory that the unit's archive lacks,
// oldest first. Otherwise the whole memory, in the order of planWalk, with the
// reason. Pure.
NewOnlyPlan planNewOnly(const std::vector<KnownUnit>& candidates, const Inventory& inventory,
                        std::optional<std::size_t> matched,
                        const std::vector<std::size_t>& unreadableChecks = {});

}  // namespace kelvor
