#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// The instrument keeps its datasets in a ring of slots numbered 1..4000;
// after slot 4000 it writes slot 1 again.
constexpr int RING_SLOTS = 4000;

// Whether the ring-status reply (the record of slot 4000, RECORD_LENGTH
// bytes) shows a slot that has been written: its date bytes are not all zero.
bool ringHasWrapped(const ByteText& ringStatusReply);

// Which slots the walk requests: `datasetTotal` requests from `firstNumber`
// on, in ring order.
struct WalkPlan {
  int datasetTotal = 0;
  int firstNumber = 1;
};

// Not wrapped: slots 1..count. Wrapped: the whole ring, oldest first, from the
// slot after the newest one. Counts above RING_SLOTS never request a slot
// twice or a slot that does not exist.
WalkPlan planWalk(std::uint16_t datasetCount, bool ringWrapped);

// The slot `number` counts to around the ring: 4001 is slot 1 again.
// `number` is at least 1.
int ringSlot(int number);

// The slot the plan requests last, the newest it holds; 0 for an empty plan.
int lastSlot(const WalkPlan& plan);

// Every slot of the plan in the order the walk requests them.
std::vector<int> slotsInWalkOrder(const WalkPlan& plan);

// The number of the dataset that `slot` holds by the inventory (count and
// wrapped): its place in the memory's fill, the N-th dataset written since the
// memory was cleared, so that dataset N lies in slot ringSlot(N). 0 where the
// inventory cannot tell: a slot not yet written, or one older than the count
// reaches back.
int datasetInSlot(int slot, std::uint16_t datasetCount, bool ringWrapped);

}  // namespace kelvor
