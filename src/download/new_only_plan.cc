#include "download/new_only_plan.h"

#include <algorithm>

#include "instrument/ring.h"

namespace kelvor {
namespace {

// The datasets the memory holds by the inventory: `first` to `last`, each in
// slot ringSlot(N); none when `last` < `first`.
struct DatasetRange {
  int first = 1;
  int last = 0;
  bool holds(int dataset) const { return dataset >= first && dataset <= last; }
};

DatasetRange memoryRange(const Inventory& inventory) {
  const int count = inventory.datasetCount;
  if (!inventory.ringWrapped) return {1, std::min(count, RING_SLOTS)};
  return {std::max(1, count - RING_SLOTS + 1), count};
}

// Whether the inventory can say where each dataset lies.
bool inventoryIsUsable(const Inventory& inventory) {
  return !inventory.countGuessed &&
         (inventory.ringWrapped || inventory.datasetCount <= RING_SLOTS);
}

// The unit's fingerprint, when it has one that fits its own slot.
const ArchivedRecord* fingerprintOf(const KnownUnit& unit) {
  const std::optional<ArchivedRecord>& newest = unit.newestGood;
  if (!newest || newest->dataset < 1 || ringSlot(newest->dataset) != newest->slot) return nullptr;
  return &*newest;
}

NewOnlyPlan wholeMemory(const Inventory& inventory, NewOnlyChoice::Reason reason) {
  NewOnlyPlan plan;
  plan.slots = slotsInWalkOrder(planWalk(inventory.datasetCount, inventory.ringWrapped));
  plan.choice.reason = reason;
  plan.choice.datasetCount = inventory.datasetCount;
  return plan;
}

NewOnlyPlan missingDatasets(const KnownUnit& unit, std::size_t index, const Inventory& inventory) {
  const int newest = fingerprintOf(unit)->dataset;
  const DatasetRange range = memoryRange(inventory);
  NewOnlyPlan plan;
  plan.unit = index;
  NewOnlyChoice& choice = plan.choice;
  choice.reason = NewOnlyChoice::Reason::Matched;
  choice.unitName = unit.name;
  choice.datasetCount = inventory.datasetCount;
  choice.unitNewest = newest;
  for (int dataset = range.first; dataset <= range.last; ++dataset) {
    if (std::binary_search(unit.heldDatasets.begin(), unit.heldDatasets.end(), dataset)) continue;
    plan.slots.push_back(ringSlot(dataset));
    ++(dataset > newest ? choice.newDatasets : choice.earlierMissing);
  }
  return plan;
}

// Why the instrument is not `unit`, whose fingerprint `newest` is.
NewOnlyChoice::Reason mismatchReason(const ArchivedRecord& newest, const Inventory& inventory) {
  using Reason = NewOnlyChoice::Reason;
  if (!inventory.ringWrapped && newest.dataset > RING_SLOTS) return Reason::NoLongerWrapped;
  if (newest.dataset > inventory.datasetCount) return Reason::CountSmaller;
  return Reason::Mismatch;
}

}  // namespace

std::vector<FingerprintCheck> fingerprintChecks(const std::vector<KnownUnit>& candidates,
                                                const Inventory& inventory) {
  std::vector<FingerprintCheck> checks;
  if (!inventoryIsUsable(inventory)) return checks;
  const DatasetRange range = memoryRange(inventory);
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    const ArchivedRecord* newest = fingerprintOf(candidates[index]);
    if (newest != nullptr && range.holds(newest->dataset)) {
      checks.push_back({index, newest->slot, newest->bytes});
    }
  }
  return checks;
}

NewOnlyPlan planNewOnly(const std::vector<KnownUnit>& candidates, const Inventory& inventory,
                        std::optional<std::size_t> matched,
                        const std::vector<std::size_t>& unreadableChecks) {
  using Reason = NewOnlyChoice::Reason;
  if (inventory.countGuessed) return wholeMemory(inventory, Reason::CountGuessed);
  if (!inventoryIsUsable(inventory)) return wholeMemory(inventory, Reason::BeyondTheRing);
  if (matched) return missingDatasets(candidates[*matched], *matched, inventory);

  // More than a ring written since the newest dataset of a unit: nothing in
  // the memory can be checked, and the most recently downloaded such unit is
  // taken to be the one on the line.
  const DatasetRange range = memoryRange(inventory);
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    const ArchivedRecord* newest = fingerprintOf(candidates[index]);
    if (newest == nullptr || !inventory.ringWrapped || newest->dataset >= range.first) continue;
    NewOnlyPlan plan = wholeMemory(inventory, Reason::Overwritten);
    plan.unit = index;
    plan.choice.unitName = candidates[index].name;
    plan.choice.unitNewest = newest->dataset;
    // Those the archive holds (passed over, after the newest good one) are
    // not lost.
    const std::vector<int>& held = candidates[index].heldDatasets;
    const auto heldSince = std::lower_bound(held.begin(), held.end(), range.first) -
                           std::upper_bound(held.begin(), held.end(), newest->dataset);
    plan.choice.overwritten = range.first - newest->dataset - 1 - static_cast<int>(heldSince);
    return plan;
  }

  NewOnlyPlan plan = wholeMemory(inventory, Reason::NoUnit);
  // The unit told of: the first whose check could not be read, since that
  // check decided nothing; else the first tried.
  std::optional<std::size_t> told;
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    if (fingerprintOf(candidates[index]) == nullptr) continue;
    const bool unreadable = std::find(unreadableChecks.begin(), unreadableChecks.end(), index) !=
                            unreadableChecks.end();
    if (!told || (unreadable && plan.choice.reason != Reason::CheckUnreadable)) {
      told = index;
      plan.choice.reason = unreadable ? Reason::CheckUnreadable
                                      : mismatchReason(*fingerprintOf(candidates[index]), inventory);
    }
  }
  if (!told) return plan;
  NewOnlyChoice& choice = plan.choice;
  const ArchivedRecord* newest = fingerprintOf(candidates[*told]);
  choice.unitName = candidates[*told].name;
  choice.unitNewest = newest->dataset;
  choice.checkedSlot = newest->slot;
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    if (index != *told && fingerprintOf(candidates[index]) != nullptr) ++choice.otherUnitsTried;
  }
  return plan;
}

}  // namespace kelvor
