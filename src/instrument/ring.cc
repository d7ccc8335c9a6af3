/*
 * Works out which slots a download requests, in what order, and which dataset each slot holds,
 * with ringSlot folding any running number into 1..4000.
 */
#include "instrument/ring.h"

#include <algorithm>

#include "instrument/record.h"

namespace kelvor {

bool ringHasWrapped(const ByteText& ringStatusReply) {
  using namespace record_offset;
  return ringStatusReply[DAY] != 0 || ringStatusReply[MONTH] != 0 || ringStatusReply[YEAR] != 0;
}

WalkPlan planWalk(std::uint16_t datasetCount, bool ringWrapped) {
  if (!ringWrapped) return {std::min<int>(datasetCount, RING_SLOTS), 1};
  // Count 150 starts at slot 151; counts 0 and 4000 leave remainder 0 and start at slot 1.
  return {RING_SLOTS, datasetCount % RING_SLOTS + 1};
}

int ringSlot(int number) { return (number - 1) % RING_SLOTS + 1; }

int lastSlot(const WalkPlan& plan) {
  return plan.datasetTotal == 0 ? 0 : ringSlot(plan.firstNumber + plan.datasetTotal - 1);
}

std::vector<int> slotsInWalkOrder(const WalkPlan& plan) {
  std::vector<int> slots;
  slots.reserve(static_cast<std::size_t>(plan.datasetTotal));
  int next = plan.firstNumber;
  for (int sent = 0; sent < plan.datasetTotal; ++sent) {
    slots.push_back(next);
    next = ringSlot(next + 1);
  }
  return slots;
}

int datasetInSlot(int slot, std::uint16_t datasetCount, bool ringWrapped) {
  if (!ringWrapped) return slot <= datasetCount ? slot : 0;
  if (datasetCount == 0) return 0;
  // Adding RING_SLOTS keeps the remainder from going negative: for slot 101 and count 4100 it is
  // (100 - 101 + 4000) % 4000 = 3999, which gives dataset 101.
  const int stepsBack = (ringSlot(datasetCount) - slot + RING_SLOTS) % RING_SLOTS;
  const int dataset = datasetCount - stepsBack;
  return dataset >= 1 ? dataset : 0;
}

}  // namespace kelvor
