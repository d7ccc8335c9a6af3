/*
 * Runs chooseUnit over one fixed folder of units with varied facts and compares the decisions
 * field by field. Records are filled with a single letter that stands for their instrument, and
 * the helpers turn them into the sorted digest lists that chooseUnit searches. The expected fills
 * follow from the numbers the helpers assign, so a change to the letters, slots or fills of
 * folderUnits changes what the cases must expect.
 */
#include "archive/unit_choice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/unit_identity.h"

namespace kelvor {
namespace {

using Reason = NewOnlyChoice::Reason;

// A record of slot `slot` with a byte of its instrument, so that two
// instruments' records differ.
ReadRecord recordOf(int slot, char instrumentByte) {
  ReadRecord record;
  record.slot = slot;
  // Any slot from 1 up gives a known dataset number, as 0 means unknown. The digest leaves the
  // dataset out, so it has no part in the matching.
  record.dataset = slot;
  // Two records of one instrument have the same bytes and differ in their digests only through the
  // slot.
  record.bytes.fill(instrumentByte);
  return record;
}

// A unit of the model and version whose present fill `fill` holds slots 1
// to `slots` of the instrument `instrumentByte`.
KnownUnit unitOf(const char* name, char instrumentByte, int slots, int fill = 1,
                 const char* model = "SOLA-KORA") {
  KnownUnit unit;
  unit.name = name;
  unit.modelName = model;
  unit.versionText = "M2.04";
  unit.identityShort = ByteText(8, instrumentByte);
  unit.fill = fill;
  // Leaves a number free between the two fills: SOLA-KORA-1 with fill 2 gets 4 as its new fill,
  // which is what its contradicted cases expect.
  unit.newFill = fill + 2;  // after a fill kept apart
  // With `slots` 0 nothing is added, which makes "lake" a unit without records.
  for (int slot = 1; slot <= slots; ++slot) {
    const ReadRecord record = recordOf(slot, instrumentByte);
    unit.heldRecordDigests.push_back(recordDigest(record.slot, record.bytes));
  }
  // Digests made in slot order are not in numeric order, and chooseUnit finds them by binary
  // search.
  std::sort(unit.heldRecordDigests.begin(), unit.heldRecordDigests.end());
  return unit;
}

// A unit of instrument 'r' whose fill 2 was kept apart, holding slots 1 to
// 5 of instrument 'c'.
KnownUnit unitWithAFillKeptApart() {
  // unitOf gives fill 1 and new fill 3, so with 2 kept apart the fill number alone tells which of
  // the three was chosen.
  KnownUnit unit = unitOf("river", 'r', 10);
  unit.keptApartFill = 2;
  for (int slot = 1; slot <= 5; ++slot) {
    const ReadRecord record = recordOf(slot, 'c');
    unit.keptApartDigests.push_back(recordDigest(record.slot, record.bytes));
  }
  // This list is searched by binary search too, so it needs the same order.
  std::sort(unit.keptApartDigests.begin(), unit.keptApartDigests.end());
  return unit;
}

// The folder of every case: two units of the model and version taking
// turns, one whose archive holds no record yet, one with a fill kept apart,
// one of another model.
const std::vector<KnownUnit>& folderUnits() {
  // The letters differ from unit to unit, so a record is in one present fill at most. Letter 'c'
  // is found only in the fill kept apart of "river", and 'x' nowhere. The order matters as well,
  // since candidates are listed in it.
  static const std::vector<KnownUnit> units = {
      unitOf("SOLA-KORA-2", 'b', 30), unitOf("SOLA-KORA-1", 'a', 40, 2),
      unitOf("lake", 'e', 0),         unitWithAFillKeptApart(),
      unitOf("VASK-KORA-1", 'v', 10, 1, "VASK-KORA"),
  };
  return units;
}

// chooseUnit itself looks only at the reason and the unit's name; the slot numbers are carried
// along into the decision. Slot 40 is the last one SOLA-KORA-1 holds.
std::optional<NewOnlyChoice> check(Reason reason, const char* unit = "SOLA-KORA-1") {
  NewOnlyChoice choice;
  choice.reason = reason;
  choice.unitName = unit;
  choice.checkedSlot = 40;
  choice.unitNewest = 40;
  return choice;
}

TEST(UnitChoice, EvidenceDecidesTheUnitAndTheFill) {
  const auto none = std::nullopt;
  const struct {
    const char* name;
    // Empty when no --unit is given.
    const char* namedUnit;
    std::optional<NewOnlyChoice> newOnly;
    // Only zero or not zero makes a difference to the choice; the sizes just fit the story of each
    // case.
    int datasetTotal;
    // For example, recordOf(3, 'b') is held by SOLA-KORA-2, whose present fill has slots 1 to 30
    // of 'b'. With SOLA-KORA-1 named, the same record contradicts the name and opens fill 4.
    std::optional<ReadRecord> firstGood;
    bool walkOver;
    UnitEvidence evidence;
    const char* unit;  // "": a new unit named after the model
    // False for the named unit of another model: its name is already in the folder, though the
    // evidence is Named as for a new one.
    bool newUnit;
    // Where a new unit is expected this is 1, the value a decision has when no fill was set.
    int fill;
    // True in just the rows whose evidence is Contradicted.
    bool inDoubt;
    // Stays empty when the check alone contradicts the name, as there is no record yet to look for
    // in the other units.
    const char* matching;  // "": none
  } cases[] = {
      {"CheckMatched", "", check(Reason::Matched, "SOLA-KORA-2"), 5, none, false,
       UnitEvidence::NewestMatched, "SOLA-KORA-2", false, 1, false, ""},
      {"CheckMatchedNothingNew", "", check(Reason::Matched), 0, none, false,
       UnitEvidence::NewestMatched, "SOLA-KORA-1", false, 2, false, ""},
      {"RingOverwrittenSince", "", check(Reason::Overwritten), 4000, recordOf(41, 'a'), false,
       UnitEvidence::NewestOverwritten, "SOLA-KORA-1", false, 2, false, ""},
      {"RingOverwrittenWaitsForTheFirstGoodRecord", "", check(Reason::Overwritten), 4000, none,
       false, UnitEvidence::Undecided, "", false, 1, false, ""},
      {"RingOverwrittenWalkOverWithoutGoodRecord", "", check(Reason::Overwritten), 4000, none,
       true, UnitEvidence::NewestOverwritten, "SOLA-KORA-1", false, 2, false, ""},
      {"RingOverwrittenButAnotherUnitHoldsTheRecord", "", check(Reason::Overwritten), 4000,
       recordOf(3, 'b'), false, UnitEvidence::FirstRecordHeld, "SOLA-KORA-2", false, 1, false,
       ""},
      {"NamedRingOverwrittenButAnotherUnitHoldsTheRecord", "SOLA-KORA-1",
       check(Reason::Overwritten), 4000, recordOf(3, 'b'), false, UnitEvidence::Contradicted,
       "SOLA-KORA-1", false, 4, true, "SOLA-KORA-2"},
      {"EmptyMemoryFullWalk", "", none, 0, none, false, UnitEvidence::EmptyMemory, "", false, 1,
       false, ""},
      {"EmptyMemoryNewOnly", "", check(Reason::CountSmaller), 0, none, false,
       UnitEvidence::EmptyMemory, "", false, 1, false, ""},
      {"NamedNewUnit", "pond", none, 12, none, false, UnitEvidence::Named, "pond", true, 1, false,
       ""},
      {"NamedUnitOfAnotherModel", "VASK-KORA-1", none, 12, none, false, UnitEvidence::Named,
       "VASK-KORA-1", false, 1, false, ""},
      {"NamedUnitWithoutRecords", "lake", none, 12, none, false, UnitEvidence::Named, "lake", false,
       1, false, ""},
      {"WaitsForTheFirstGoodRecord", "", none, 12, none, false, UnitEvidence::Undecided, "", false,
       1, false, ""},
      {"FirstGoodRecordHeld", "", none, 12, recordOf(3, 'b'), false,
       UnitEvidence::FirstRecordHeld, "SOLA-KORA-2", false, 1, false, ""},
      {"FirstGoodRecordHeldByNone", "", none, 12, recordOf(3, 'x'), false, UnitEvidence::NoMatch,
       "", true, 1, false, ""},
      {"UnreadableCheckIsNoNewUnit", "", check(Reason::CheckUnreadable), 45, recordOf(1, 'a'),
       false, UnitEvidence::FirstRecordHeld, "SOLA-KORA-1", false, 2, false, ""},
      {"UnreadableCheckWaits", "", check(Reason::CheckUnreadable), 45, none, false,
       UnitEvidence::Undecided, "", false, 1, false, ""},
      {"GuessedCountIsNoNewUnit", "", check(Reason::CountGuessed), 100, recordOf(2, 'b'), false,
       UnitEvidence::FirstRecordHeld, "SOLA-KORA-2", false, 1, false, ""},
      {"EveryCheckFailedNewUnitAtOnce", "", check(Reason::Mismatch), 45, none, false,
       UnitEvidence::NoMatch, "", true, 1, false, ""},
      {"WalkOverWithoutGoodRecord", "", none, 12, none, true, UnitEvidence::NothingToCompare, "",
       true, 1, false, ""},
      {"NamedWalkOverWithoutGoodRecord", "SOLA-KORA-1", none, 12, none, true,
       UnitEvidence::NothingToCompare, "SOLA-KORA-1", false, 2, false, ""},
      {"NamedAndHeld", "SOLA-KORA-1", none, 12, recordOf(5, 'a'), false,
       UnitEvidence::FirstRecordHeld, "SOLA-KORA-1", false, 2, false, ""},
      {"NamedUnreadableCheckAndHeld", "SOLA-KORA-1", check(Reason::CheckUnreadable), 45,
       recordOf(5, 'a'), false, UnitEvidence::FirstRecordHeld, "SOLA-KORA-1", false, 2, false,
       ""},
      {"NamedContradictedByTheCheck", "SOLA-KORA-1", check(Reason::Mismatch), 45, none, false,
       UnitEvidence::Contradicted, "SOLA-KORA-1", false, 4, true, ""},
      {"NamedContradictedByTheCheckMatchesAnother", "SOLA-KORA-1", check(Reason::Mismatch), 45,
       recordOf(1, 'b'), false, UnitEvidence::Contradicted, "SOLA-KORA-1", false, 4, true,
       "SOLA-KORA-2"},
      {"NamedContradictedByASmallerCount", "SOLA-KORA-1", check(Reason::CountSmaller), 12, none,
       false, UnitEvidence::Contradicted, "SOLA-KORA-1", false, 4, true, ""},
      {"NamedContradictedByContent", "SOLA-KORA-1", none, 30, recordOf(7, 'b'), false,
       UnitEvidence::Contradicted, "SOLA-KORA-1", false, 4, true, "SOLA-KORA-2"},
      {"NamedContradictedByContentOfNoUnit", "SOLA-KORA-1", none, 30, recordOf(7, 'x'), false,
       UnitEvidence::Contradicted, "SOLA-KORA-1", false, 4, true, ""},
      {"ContradictedAgainGoesOnInTheFillKeptApart", "river", none, 30, recordOf(2, 'c'), false,
       UnitEvidence::Contradicted, "river", false, 2, true, ""},
      {"ContradictedByAnotherMemoryKeptApartAnew", "river", none, 30, recordOf(2, 'x'), false,
       UnitEvidence::Contradicted, "river", false, 3, true, ""},
      {"CheckFailedWaitsToTellTheFillKeptApart", "river", check(Reason::Mismatch, "river"), 30,
       none, false, UnitEvidence::Undecided, "", false, 1, false, ""},
      {"CheckFailedAgainGoesOnInTheFillKeptApart", "river", check(Reason::Mismatch, "river"), 30,
       recordOf(1, 'c'), false, UnitEvidence::Contradicted, "river", false, 2, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnitChoiceFacts facts;
    // Equals the model and version unitOf gives by default, so four of the five units are
    // candidates and VASK-KORA-1 is not.
    facts.instrument = {"SOLA-KORA", "M2.04"};
    facts.namedUnit = c.namedUnit;
    facts.newOnly = c.newOnly;
    facts.datasetTotal = c.datasetTotal;
    facts.firstGood = c.firstGood;
    // firstRead stays unset in this test, so a walk over without a good record has nothing to
    // search for and ends in NothingToCompare, unless an overwritten ring already named the unit.
    facts.walkOver = c.walkOver;

    const UnitDecision decision = chooseUnit(folderUnits(), facts);

    EXPECT_EQ(decision.evidence, c.evidence);
    // These two kinds of decision carry the evidence alone; the remaining columns of their rows
    // only fill the table.
    if (c.evidence == UnitEvidence::Undecided || c.evidence == UnitEvidence::EmptyMemory) continue;
    EXPECT_EQ(decision.unitName, c.unit);
    EXPECT_EQ(decision.newUnit, c.newUnit);
    EXPECT_EQ(decision.fill, c.fill);
    EXPECT_EQ(decision.unitInDoubt, c.inDoubt);
    // A missing match is read as an empty name, so that "" in the table stands for none.
    EXPECT_EQ(decision.matching ? decision.matching->name : ByteText(), c.matching);
  }
}

// A walk that read no good record goes by the first record it read (marked
// to be passed over): never a new unit when an archived one holds it.
TEST(UnitChoice, AWalkWithoutAGoodRecordGoesByTheFirstRecordRead) {
  const struct {
    const char* name;
    const char* namedUnit;
    // Slot 4 of 'a' lies in the present fill of SOLA-KORA-1, hence fill 2 in the first case. A
    // record held by no unit and no record at all must give the same answer.
    std::optional<ReadRecord> firstRead;
    UnitEvidence evidence;
    const char* unit;
    int fill;
  } cases[] = {
      {"HeldByAUnit", "", recordOf(4, 'a'), UnitEvidence::FirstRecordHeld, "SOLA-KORA-1", 2},
      {"HeldByNone", "", recordOf(4, 'x'), UnitEvidence::NothingToCompare, "", 1},
      {"OnlyBadReplies", "", std::nullopt, UnitEvidence::NothingToCompare, "", 1},
      {"HeldByTheUnitNamed", "SOLA-KORA-2", recordOf(4, 'b'), UnitEvidence::FirstRecordHeld,
       "SOLA-KORA-2", 1},
      {"NamedAndHeldByAnother", "SOLA-KORA-2", recordOf(4, 'a'), UnitEvidence::NothingToCompare,
       "SOLA-KORA-2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnitChoiceFacts facts;
    facts.instrument = {"SOLA-KORA", "M2.04"};
    facts.namedUnit = c.namedUnit;
    // Must not be zero, or the decision would be EmptyMemory before any record is looked at.
    facts.datasetTotal = 12;
    // The first record read is consulted only once the walk is over and firstGood is still unset.
    facts.walkOver = true;
    facts.firstRead = c.firstRead;
    const UnitDecision decision = chooseUnit(folderUnits(), facts);
    EXPECT_EQ(decision.evidence, c.evidence);
    EXPECT_EQ(decision.unitName, c.unit);
    EXPECT_EQ(decision.fill, c.fill);
    // A record marked to be passed over can confirm a named unit but not contradict it: in
    // NamedAndHeldByAnother the records still go to the present fill of SOLA-KORA-2.
    EXPECT_FALSE(decision.unitInDoubt);
  }
}

// A memory no unit holds names every unit of its model and version it may
// be a cleared memory of, with their identities; a contradicted name says
// what was compared.
TEST(UnitChoice, EvidenceNamesWhatWasCompared) {
  // The same facts serve both halves; the second replaces the name, the check and the record.
  UnitChoiceFacts facts;
  facts.instrument = {"SOLA-KORA", "M2.04"};
  facts.datasetTotal = 12;
  facts.firstGood = recordOf(3, 'x');
  const UnitDecision cleared = chooseUnit(folderUnits(), facts);
  // Stops the test here on a wrong size, as the elements are indexed below. The unit without
  // records counts among the four, because only model and version make a candidate.
  ASSERT_EQ(cleared.candidates.size(), 4u);
  EXPECT_EQ(cleared.candidates[0].name, "SOLA-KORA-2");
  // unitOf makes the short identity of eight copies of the instrument's letter.
  EXPECT_EQ(cleared.candidates[0].identityShort, "bbbbbbbb");
  EXPECT_EQ(cleared.candidates[3].name, "river");
  ASSERT_TRUE(cleared.firstGood);
  EXPECT_EQ(cleared.firstGood->slot, 3);

  facts.namedUnit = "SOLA-KORA-1";
  // The mismatch alone contradicts the name, and SOLA-KORA-1 has no fill kept apart to wait for.
  // The record below then only serves to find the unit that matches.
  facts.newOnly = check(Reason::Mismatch);
  facts.firstGood = recordOf(2, 'b');
  const UnitDecision contradicted = chooseUnit(folderUnits(), facts);
  ASSERT_TRUE(contradicted.contradictingCheck);
  // The whole check is copied into the decision, so this is the slot that check() set.
  EXPECT_EQ(contradicted.contradictingCheck->checkedSlot, 40);
  ASSERT_TRUE(contradicted.matching);
  EXPECT_EQ(contradicted.matching->identityShort, "bbbbbbbb");
  // A contradicted name reports the one unit that matches instead of a list of candidates.
  EXPECT_TRUE(contradicted.candidates.empty());
}

}  // namespace
}  // namespace kelvor
