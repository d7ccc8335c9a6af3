/*
 * Checks the slot arithmetic of the ring against orders written out in full. The walk tests run
 * planWalk and slotsInWalkOrder together, so a wrong start, length or wrap shows up as a different
 * list of slots. The rest checks the way back from slot to dataset and the sign that the ring has
 * wrapped.
 */
#include "instrument/ring.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kelvor {
namespace {

// Both ends are included, so range(1, 12) has 12 slots.
std::vector<int> range(int first, int last) {
  std::vector<int> slots(static_cast<std::size_t>(last - first + 1));
  std::iota(slots.begin(), slots.end(), first);
  return slots;
}

// `a` is taken by value and extended, so the caller's list is left alone.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct OrderCase {
  const char* name;
  std::uint16_t count;
  bool wrapped;
  std::vector<int> expected;
};

TEST(SlotOrder, WalksTheRingOnceInOrder) {
  const OrderCase cases[] = {
      {"NotWrapped", 12, false, range(1, 12)},
      {"NotWrappedEmpty", 0, false, {}},
      {"NotWrappedFull", 4000, false, range(1, 4000)},
      {"WrappedFromTheSlotAfterTheNewest", 150, true, concat(range(151, 4000), range(1, 150))},
      {"WrappedCountZero", 0, true, range(1, 4000)},
      {"WrappedCount4000", 4000, true, range(1, 4000)},
      {"WrappedCount3999", 3999, true, concat({4000}, range(1, 3999))},
      // Counts beyond the ring: no slot twice, no slot above 4000.
      {"NotWrapped5000", 5000, false, range(1, 4000)},
      {"Wrapped8000", 8000, true, range(1, 4000)},
      {"Wrapped8150", 8150, true, concat(range(151, 4000), range(1, 150))},
      {"WrappedLargest", 65535, true, concat(range(1536, 4000), range(1, 1535))},
  };
  for (const OrderCase& c : cases) {
    const WalkPlan plan = planWalk(c.count, c.wrapped);
    // The total is compared separately, which tells a wrong plan from a wrong expansion of it. For
    // count 65535 the remainder is 1535, so the walk starts at slot 1536 and still makes 4000
    // requests.
    EXPECT_EQ(plan.datasetTotal, static_cast<int>(c.expected.size())) << c.name;
    EXPECT_EQ(slotsInWalkOrder(plan), c.expected) << c.name;
  }
}

TEST(SlotOrder, RingSlotWrapsPastTheLastSlot) {
  EXPECT_EQ(ringSlot(1), 1);
  EXPECT_EQ(ringSlot(4000), 4000);
  EXPECT_EQ(ringSlot(4001), 1);
}

TEST(SlotOrder, DatasetInSlotCountsBackFromTheNewest) {
  // With count 4100 the newest dataset lies in slot 100; slot 4000 is 100 steps back and holds
  // 4000, while slot 101 is 3999 steps back and holds 101. With count 45 slot 46 would come out
  // below 1, hence 0.
  const struct {
    int slot;
    std::uint16_t count;
    bool wrapped;
    int dataset;
  } cases[] = {
      {5, 12, false, 5},      {12, 12, false, 12},   {13, 12, false, 0},
      {4000, 4100, true, 4000}, {100, 4100, true, 4100}, {101, 4100, true, 101},
      {1, 4001, true, 4001},  {2, 4001, true, 2},    {40, 45, true, 40},
      {46, 45, true, 0},      {1, 0, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(datasetInSlot(c.slot, c.count, c.wrapped), c.dataset)
        << "slot " << c.slot << ", count " << c.count << (c.wrapped ? " wrapped" : "");
    // Whatever the inventory, dataset N lies in slot ringSlot(N).
    if (c.dataset > 0) {
      EXPECT_EQ(ringSlot(c.dataset), c.slot);
    }
  }
}

TEST(SlotOrder, RingHasWrappedWhenAnyDateByteOfSlot4000IsSet) {
  // Every byte outside the date is set, so reading a wrong offset would report a wrapped ring.
  ByteText reply(33, '\xff');
  reply[6] = reply[7] = reply[8] = '\0';
  EXPECT_FALSE(ringHasWrapped(reply)) << "other bytes do not count";
  for (int dateByte : {6, 7, 8}) {
    // A fresh copy each time: one date byte alone must be enough.
    ByteText set = reply;
    set[static_cast<std::size_t>(dateByte)] = '\x01';
    EXPECT_TRUE(ringHasWrapped(set)) << dateByte;
  }
}

}  // namespace
}  // namespace kelvor
