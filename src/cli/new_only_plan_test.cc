// The plan of a "--new-only" run, and the note that tells the user of it.
#include "download/new_only_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "instrument/ring.h"
#include "output/run_messages.h"

namespace kelvor {
namespace {

using Reason = NewOnlyChoice::Reason;

// The record archived for dataset `dataset` of a unit: the slot number in
// bytes 0-1 and a byte of the unit, so that two units differ.
ArchivedRecord recordOf(int dataset, char unitByte = 'a') {
  ByteText bytes(33, unitByte);
  const int slot = ringSlot(dataset);
  bytes[0] = static_cast<char>(slot / 256);
  bytes[1] = static_cast<char>(slot % 256);
  return {dataset, slot, bytes};
}

// A unit whose archive holds datasets `first` to `newest`, the last of them
// good, except those in `holes`.
KnownUnit unitHolding(const char* name, int first, int newest, std::vector<int> holes = {},
                      char unitByte = 'a') {
  KnownUnit unit;
  unit.name = name;
  unit.modelName = "SOLA-KORA";
  unit.versionText = "M2.04";
  for (int dataset = first; dataset <= newest; ++dataset) {
    if (std::find(holes.begin(), holes.end(), dataset) == holes.end()) {
      unit.heldDatasets.push_back(dataset);
    }
  }
  unit.newestGood = recordOf(newest, unitByte);
  return unit;
}

std::vector<int> slotsOfDatasets(int first, int last) {
  std::vector<int> slots;
  for (int dataset = first; dataset <= last; ++dataset) slots.push_back(ringSlot(dataset));
  return slots;
}

// The plan after the checks, with the first check whose reply was `reply`'s.
NewOnlyPlan planWithReplies(const std::vector<KnownUnit>& units, const Inventory& inventory,
                            const std::function<ByteText(const FingerprintCheck&)>& reply) {
  std::optional<std::size_t> matched;
  for (const FingerprintCheck& check : fingerprintChecks(units, inventory)) {
    if (reply(check) == check.expected) {
      matched = check.unit;
      break;
    }
  }
  return planNewOnly(units, inventory, matched);
}

NewOnlyPlan planWhenEveryCheckMatches(const std::vector<KnownUnit>& units,
                                      const Inventory& inventory) {
  return planWithReplies(units, inventory, [](const FingerprintCheck& c) { return c.expected; });
}

TEST(PlanNewOnly, RequestsExactlyWhatTheMatchedUnitLacks) {
  const struct {
    const char* name;
    KnownUnit unit;
    Inventory inventory;
    std::vector<int> slots;
    int newDatasets;
    int earlierMissing;
    const char* note;
  } cases[] = {
      {"FiveMore", unitHolding("U", 1, 40), {45, false, false}, slotsOfDatasets(41, 45), 5, 0,
       "kelvor: unit U: 5 new datasets since the last download\n"},
      {"OneMore", unitHolding("U", 1, 40), {41, false, false}, {41}, 1, 0,
       "kelvor: unit U: 1 new dataset since the last download\n"},
      {"NothingNew", unitHolding("U", 1, 40), {40, false, false}, {}, 0, 0,
       "kelvor: unit U: no new datasets since the last download; the data file is left as it "
       "was\n"},
      {"HolesOfACorruptSlotAndACutRun", unitHolding("U", 1, 40, {7, 30, 31}), {42, false, false},
       {7, 30, 31, 41, 42}, 2, 3,
       "kelvor: unit U: 2 new datasets since the last download, and 3 earlier ones the archive "
       "lacks\n"},
      {"CrossingSlot4000ToSlot1", unitHolding("U", 1, 3998), {4003, true, false},
       slotsOfDatasets(3999, 4003), 5, 0, "5 new datasets"},
      {"WrappedBothTimes", unitHolding("U", 1, 4150), {4160, true, false},
       slotsOfDatasets(4151, 4160), 10, 0, "10 new datasets"},
      {"OnlyTheHeldPartOfTheRingCounts", unitHolding("U", 100, 4150), {4160, true, false},
       slotsOfDatasets(4151, 4160), 10, 0, "10 new datasets"},
      {"AllButTheNewestOfARing", unitHolding("U", 1, 40), {4039, true, false},
       slotsOfDatasets(41, 4039), 3999, 0, "3999 new datasets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NewOnlyPlan plan = planWhenEveryCheckMatches({c.unit}, c.inventory);
    ASSERT_EQ(plan.choice.reason, Reason::Matched);
    EXPECT_EQ(plan.unit, std::optional<std::size_t>(0));
    EXPECT_EQ(plan.slots, c.slots);
    EXPECT_EQ(plan.choice.newDatasets, c.newDatasets);
    EXPECT_EQ(plan.choice.earlierMissing, c.earlierMissing);
    const ByteText note = newOnlyNote(plan.choice);
    EXPECT_NE(note.find(c.note), ByteText::npos) << note;
  }
}

TEST(PlanNewOnly, WithoutAMatchEverythingIsRequestedAndTheNoteSaysWhy) {
  const struct {
    const char* name;
    std::vector<KnownUnit> units;
    Inventory inventory;
    bool replyMatches;
    Reason reason;
    const char* note;
  } cases[] = {
      {"FirstRun", {}, {40, false, false}, true, Reason::NoUnit,
       "kelvor: downloading every dataset: no earlier download of this model and version is in "
       "the archive\n"},
      {"CountGuessed", {unitHolding("U", 1, 40)}, {100, false, true}, true, Reason::CountGuessed,
       "the dataset count could not be read"},
      {"CountSmaller", {unitHolding("U", 1, 40)}, {12, false, false}, true, Reason::CountSmaller,
       "the instrument holds 12 datasets, fewer than the 40 of unit U (its memory was cleared, "
       "or this is another unit)"},
      {"NoLongerWrapped", {unitHolding("U", 1, 4150)}, {3000, false, false}, true,
       Reason::NoLongerWrapped, "the memory ring of unit U had wrapped and this one has not"},
      {"BeyondTheRing", {unitHolding("U", 1, 3990)}, {5000, false, false}, true,
       Reason::BeyondTheRing, "a count of 5000 with a ring that has not wrapped"},
      {"Mismatch", {unitHolding("U", 1, 40)}, {45, false, false}, false, Reason::Mismatch,
       "slot 40 does not hold the newest dataset of unit U"},
      {"NoneOfTwoUnits", {unitHolding("U", 1, 40), unitHolding("V", 1, 30, {}, 'b')},
       {45, false, false}, false, Reason::Mismatch,
       "slot 40 does not hold the newest dataset of unit U (its memory was cleared, or this is "
       "another unit); nor is it the other unit of this model and version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NewOnlyPlan plan = planWithReplies(c.units, c.inventory, [&](const FingerprintCheck& k) {
      return c.replyMatches ? k.expected : ByteText("x");
    });
    EXPECT_EQ(plan.choice.reason, c.reason);
    EXPECT_FALSE(plan.unit);
    EXPECT_EQ(plan.slots, slotsInWalkOrder(planWalk(c.inventory.datasetCount,
                                                    c.inventory.ringWrapped)));
    const ByteText note = newOnlyNote(plan.choice);
    EXPECT_NE(note.find(c.note), ByteText::npos) << note;
    EXPECT_EQ(note.rfind("kelvor: downloading every dataset: ", 0), 0u) << note;
  }
}

// A unit holding datasets 1 to 5: at which count its newest is overwritten,
// and how many of those written since are lost.
TEST(PlanNewOnly, MoreThanARingSinceIsTheSameUnitWithTheLossCounted) {
  const struct {
    Inventory inventory;
    Reason reason;
    int overwritten;
    const char* note;
  } cases[] = {
      {{4000, false, false}, Reason::Matched, 0, "3995 new datasets since the last download"},
      {{4001, true, false}, Reason::Matched, 0, "3996 new datasets since the last download"},
      {{4004, true, false}, Reason::Matched, 0, "3999 new datasets since the last download"},
      {{4005, true, false}, Reason::Overwritten, 0,
       "the 4000 datasets written since the last download fill the whole ring; none was lost"},
      {{4006, true, false}, Reason::Overwritten, 1,
       "4001 datasets were written since the last download, more than the 4000 the ring holds: "
       "the oldest of them was overwritten before it could be downloaded"},
      {{60000, true, false}, Reason::Overwritten, 55995,
       "59995 datasets were written since the last download, more than the 4000 the ring "
       "holds: the oldest 55995 of them were overwritten before they could be downloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inventory.datasetCount);
    const NewOnlyPlan plan = planWhenEveryCheckMatches({unitHolding("U", 1, 5)}, c.inventory);
    EXPECT_EQ(plan.choice.reason, c.reason);
    EXPECT_EQ(plan.unit, std::optional<std::size_t>(0));
    EXPECT_EQ(plan.choice.overwritten, c.overwritten);
    const int first = std::max(6, c.inventory.datasetCount - RING_SLOTS + 1);
    EXPECT_EQ(plan.slots, slotsOfDatasets(first, c.inventory.datasetCount));
    const ByteText note = newOnlyNote(plan.choice);
    EXPECT_NE(note.find(c.note), ByteText::npos) << note;
  }
}

// A check whose reply stayed unreadable decides nothing: the note says so,
// not that the memory was cleared, even when another unit's check failed
// first.
TEST(PlanNewOnly, AnUnreadableCheckIsToldAsSuch) {
  const std::vector<KnownUnit> units = {unitHolding("V", 1, 30, {}, 'b'),
                                        unitHolding("U", 1, 40)};
  const NewOnlyPlan plan = planNewOnly(units, {45, false, false}, std::nullopt, {1});
  EXPECT_EQ(plan.choice.reason, Reason::CheckUnreadable);
  EXPECT_FALSE(plan.unit);
  EXPECT_EQ(plan.slots, slotsOfDatasets(1, 45));
  EXPECT_EQ(newOnlyNote(plan.choice),
            "kelvor: downloading every dataset: the reply from slot 40, which tells whether this "
            "is unit U, could not be read (check the cable); each record goes to the unit whose "
            "archive holds it; nor is it the other unit of this model and version\n");
}

// Records passed over after the unit's newest good one were archived: they
// are not counted as lost.
TEST(PlanNewOnly, ArchivedRecordsAfterTheNewestGoodOneAreNotCountedLost) {
  KnownUnit unit = unitHolding("U", 1, 42);
  unit.newestGood = recordOf(40);
  const NewOnlyPlan plan = planWhenEveryCheckMatches({unit}, {4100, true, false});
  EXPECT_EQ(plan.choice.reason, Reason::Overwritten);
  EXPECT_EQ(plan.choice.overwritten, 58) << "41 to 100, but 41 and 42";
}

// Two units of a model take turns: each run checks the most recent one first
// and stops at the first that matches.
TEST(PlanNewOnly, UnitsAreCheckedMostRecentFirstUntilOneMatches) {
  const std::vector<KnownUnit> units = {unitHolding("recent", 1, 50, {}, 'a'),
                                        unitHolding("older", 1, 30, {}, 'b')};
  const Inventory inventory{35, false, false};
  const std::vector<FingerprintCheck> checks = fingerprintChecks(units, inventory);
  ASSERT_EQ(checks.size(), 1u) << "the recent unit's newest (50) is not in a memory of 35";
  EXPECT_EQ(checks[0].unit, 1u);

  const Inventory both{60, false, false};
  std::vector<int> asked;
  const NewOnlyPlan plan = planWithReplies(units, both, [&](const FingerprintCheck& check) {
    asked.push_back(check.slot);
    return check.unit == 1 ? check.expected : ByteText("other");
  });
  EXPECT_EQ(asked, (std::vector<int>{50, 30}));
  EXPECT_EQ(plan.unit, std::optional<std::size_t>(1));
  EXPECT_EQ(plan.slots, slotsOfDatasets(31, 60));
}

// A unit whose newest archived record is marked to be passed over has only
// its good ones to be checked by: a refilled memory with the same marked
// bytes in that slot is not taken for the old one.
TEST(PlanNewOnly, OnlyGoodRecordsAreFingerprints) {
  KnownUnit unit = unitHolding("U", 1, 4);
  unit.heldDatasets.push_back(5);  // the marked record in slot 5
  const std::vector<FingerprintCheck> checks = fingerprintChecks({unit}, {7, false, false});
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].slot, 4);
  KnownUnit onlyMarked = unit;
  onlyMarked.newestGood.reset();
  EXPECT_TRUE(fingerprintChecks({onlyMarked}, {7, false, false}).empty());
}

}  // namespace
}  // namespace kelvor
