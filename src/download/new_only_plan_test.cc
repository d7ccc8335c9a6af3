/*
 * Checks planNewOnly, which decides whether a download may request just the slots written since
 * the last one or has to walk the whole memory. Each case builds the remembered state with
 * remembered(), from the same planWalk and lastSlot the expectations rest on, then hands the
 * planner the present count and wrap flag. Planning can take two calls: the first may name a slot
 * to check, the second gets the reply read from that slot. The first test goes through chosen
 * cases, the second covers states that allow no comparison, and the last compares the planned
 * slots with the tail of the full walk.
 */
#include "download/new_only_plan.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

// The state a download of `count` datasets leaves: its newest slot and a
// reply that names it.
Fingerprint remembered(std::uint16_t count, bool wrapped) {
  // The slot 0 and the empty reply are placeholders, filled in by the next statements.
  Fingerprint state{"SOLA-KORA", "M2.04", count, wrapped, 0, ByteText()};
  // Taking the slot from the walk itself covers the wrap: 4150 datasets in a wrapped ring end at
  // slot 150, 40 in an unwrapped one at slot 40.
  state.newestSlot = lastSlot(planWalk(count, wrapped));
  state.newestReply = ByteText(33, '\x11');
  // The low byte of the slot makes replies differ from slot to slot: 150 for slot 150, 160 for
  // slot 4000.
  state.newestReply[1] = static_cast<char>(state.newestSlot % 256);
  return state;
}

// What the first call is expected to ask for and, if it names a slot, which reply the second call
// is given: the remembered bytes, altered bytes or none.
enum class Check { NotAsked, Matches, Differs, Silent };

// One row: the inputs of planNewOnly and the plan expected from them. An empty `stored` stands for
// a first run, and the first slot in `walk` counts only when its total is above zero.
struct PlanCase {
  const char* name;
  std::optional<Fingerprint> stored;
  std::uint16_t count;
  bool wrapped;
  Check check;
  WalkPlan walk;
  FullWalkReason reason;
  int overwritten;
  const char* note;  // a part of the line for standard error
};

// The rows around a full ring show the limits. From 3998 to 4003 the five new slots are 3999,
// 4000, 1, 2 and 3. From 40 to 4040 all 4000 slots are new, slot 40 included, so there is nothing
// left to check. From 40 to 4100 there are 4060 new datasets, 60 more than fit, and the walk
// starts at slot 101.
TEST(PlanNewOnly, NewSlotsOrTheFullWalkWithItsReason) {
  using R = FullWalkReason;
  // clang-format off
  const PlanCase cases[] = {
      {"FirstRun", std::nullopt, 40, false, Check::NotAsked, {40, 1}, R::NoState, 0,
       "downloading every dataset: no earlier download"},
      {"FiveMore", remembered(40, false), 45, false, Check::Matches, {5, 41}, R::None, 0,
       "kelvor: 5 new datasets since the last download\n"},
      {"OneMore", remembered(40, false), 41, false, Check::Matches, {1, 41}, R::None, 0,
       "kelvor: 1 new dataset since the last download\n"},
      {"NothingNew", remembered(40, false), 40, false, Check::Matches, {0, 41}, R::None, 0,
       "no new datasets since the last download; the data file is left as it was"},
      {"NothingNewWrapped", remembered(4150, true), 4150, true, Check::Matches, {0, 151},
       R::None, 0, "no new datasets"},
      {"CrossingSlot4000ToSlot1", remembered(3998, false), 4003, true, Check::Matches,
       {5, 3999}, R::None, 0, "5 new datasets"},
      {"WrappedBothTimes", remembered(4150, true), 4160, true, Check::Matches, {10, 151},
       R::None, 0, "10 new datasets"},
      {"NewestWasSlot4000", remembered(4000, true), 4002, true, Check::Matches, {2, 1}, R::None,
       0, "2 new datasets"},
      {"WrappedSinceWithinTheRing", remembered(40, false), 45, true, Check::Matches, {5, 41},
       R::None, 0, "5 new datasets"},
      {"ExactlyTheWholeRingNew", remembered(40, false), 4040, true, Check::NotAsked, {4000, 41},
       R::None, 0, "4000 new datasets"},
      {"MoreThanTheRingSince", remembered(40, false), 4100, true, Check::NotAsked, {4000, 101},
       R::Overwritten, 60,
       "4060 datasets were written since the last download, more than the 4000 the ring "
       "holds: the oldest 60 of them were overwritten"},
      {"CountSmaller", remembered(40, false), 12, false, Check::NotAsked, {12, 1},
       R::CountSmaller, 0, "holds 12 datasets, 40 at the last download"},
      {"NoLongerWrapped", remembered(4150, true), 4150, false, Check::NotAsked, {4000, 1},
       R::NoLongerWrapped, 0, "has not now"},
      {"CountBeyondTheRingNotWrapped", remembered(3990, false), 5000, false, Check::NotAsked,
       {4000, 1}, R::BeyondTheRing, 0, "a count of 5000"},
      {"Mismatch", remembered(40, false), 45, false, Check::Differs, {45, 1}, R::Mismatch, 0,
       "slot 40 no longer holds the newest dataset of the last download"},
      {"MismatchWrapped", remembered(4150, true), 4160, true, Check::Differs, {4000, 161},
       R::Mismatch, 0, "slot 150"},
      {"CheckedSlotSilent", remembered(40, false), 45, false, Check::Silent, {45, 1},
       R::Mismatch, 0, "another unit"},
  };
  // clang-format on
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No reply is passed yet, so a plan that depends on the remembered record has to come back
    // with checkSlot set.
    NewOnlyPlan plan = planNewOnly(c.stored, c.count, c.wrapped, false, std::nullopt);
    if (c.check == Check::NotAsked) {
      EXPECT_FALSE(plan.checkSlot);
    } else {
      // Fatal on failure, because the next line dereferences checkSlot.
      ASSERT_TRUE(plan.checkSlot);
      EXPECT_EQ(*plan.checkSlot, c.stored->newestSlot);
      ByteText reply = c.stored->newestReply;
      // Changes one byte outside the slot number, so the mismatch comes from the rest of the
      // record.
      if (c.check == Check::Differs) reply[20] = 'x';
      if (c.check == Check::Silent) reply.clear();
      plan = planNewOnly(c.stored, c.count, c.wrapped, false, reply);
      // With a reply in hand, even an empty one, the plan has to be final and not ask again.
      EXPECT_FALSE(plan.checkSlot);
    }
    EXPECT_EQ(plan.walk.datasetTotal, c.walk.datasetTotal);
    // An empty walk has no first slot worth comparing.
    if (c.walk.datasetTotal > 0) {
      EXPECT_EQ(plan.walk.firstNumber, c.walk.firstNumber);
    }
    EXPECT_EQ(plan.fullWalkReason, c.reason);
    EXPECT_EQ(plan.overwritten, c.overwritten);
    EXPECT_NE(plan.note.find(c.note), ByteText::npos) << plan.note;
    EXPECT_EQ(plan.note.back(), '\n');
  }
}

TEST(PlanNewOnly, AGuessedCountOrAStateAtOddsWithItselfWalksEverything) {
  EXPECT_EQ(planNewOnly(remembered(40, false), 100, false, true, std::nullopt).fullWalkReason,
            FullWalkReason::CountGuessed);
  Fingerprint odd = remembered(40, false);
  // A count of 40 in an unwrapped ring puts the newest dataset in slot 40, so slot 7 contradicts
  // the state's own count.
  odd.newestSlot = 7;
  const NewOnlyPlan plan = planNewOnly(odd, 45, false, false, std::nullopt);
  EXPECT_EQ(plan.fullWalkReason, FullWalkReason::StateInconsistent);
  EXPECT_EQ(plan.walk.datasetTotal, 45);
}

// Whatever the counts, the new slots are the newest ones of the full walk, in
// the same order: nothing the instrument holds since the last download is
// left out, and nothing older is requested.
TEST(PlanNewOnly, TheNewSlotsAreTheEndOfTheFullWalk) {
  const struct {
    std::uint16_t before;
    bool wrappedBefore;
  } states[] = {{1, false},   {40, false},  {3999, false}, {4000, false},
                {4000, true}, {4001, true}, {7999, true},  {12000, true}};
  for (const auto& state : states) {
    // Stops at 3999: one more dataset would overwrite the remembered slot and leave nothing to
    // check.
    for (int added : {0, 1, 2, 17, 1000, 3999}) {
      const int after = state.before + added;
      const bool wrapped = state.wrappedBefore || after > RING_SLOTS;
      const Fingerprint stored = remembered(state.before, state.wrappedBefore);
      const auto count = static_cast<std::uint16_t>(after);
      const NewOnlyPlan plan = planNewOnly(stored, count, wrapped, false, stored.newestReply);
      ASSERT_EQ(plan.fullWalkReason, FullWalkReason::None) << state.before << "+" << added;
      const std::vector<int> full = slotsInWalkOrder(planWalk(count, wrapped));
      const std::vector<int> fresh = slotsInWalkOrder(plan.walk);
      // Keeps the iterator arithmetic below from stepping in front of the beginning of `full`.
      ASSERT_LE(fresh.size(), full.size());
      // For 3999+17 the full walk runs from slot 17 to 4000 and on to 16, and its last 17 entries
      // are 4000 and then 1 to 16.
      EXPECT_EQ(fresh, std::vector<int>(full.end() - static_cast<long>(fresh.size()), full.end()))
          << state.before << "+" << added;
      // Needed beside the tail comparison, which an empty or too short plan would also pass.
      EXPECT_EQ(static_cast<int>(fresh.size()), added);
    }
  }
}

}  // namespace
}  // namespace kelvor
