/*
 * Weighs what a download knows so far against the archived units and returns the unit and fill its
 * records go to, with the evidence for it. chooseUnit narrows the units to those of the
 * instrument's model and version, then tries the evidence in a fixed order, and the first branch
 * that settles returns, so the order of the branches is their precedence. Records are compared by
 * digest, through binary searches of lists that must be sorted. Nothing is kept between calls:
 * after Undecided, the same question needs more facts.
 */
#include "archive/unit_choice.h"

#include <algorithm>

#include "archive/unit_identity.h"

namespace kelvor {
namespace {

bool isOfInstrument(const KnownUnit& unit, const InstrumentIdentity& instrument) {
  return unit.modelName == instrument.modelName && unit.versionText == instrument.versionText;
}

// The digests must be in ascending order, or the binary search misses records that are there. The
// slot is hashed with the bytes, so equal bytes in another slot do not match.
bool holdsDigest(const std::vector<std::uint64_t>& digests, const ReadRecord& record) {
  return std::binary_search(digests.begin(), digests.end(),
                            recordDigest(record.slot, record.bytes));
}

// Only the present fill counts here; the digests of a fill kept apart are searched in keptApart
// alone.
bool holds(const KnownUnit& unit, const ReadRecord& record) {
  return holdsDigest(unit.heldRecordDigests, record);
}

UnitMention mentionOf(const KnownUnit& unit) { return {unit.name, unit.identityShort}; }

// Whether a "--new-only" check compared the unit's newest record with the
// memory and found it not there: the memory is none of the units checked.
bool checkFoundOtherMemory(const std::optional<NewOnlyChoice>& newOnly) {
  if (!newOnly) return false;
  using Reason = NewOnlyChoice::Reason;
  // The other reasons prove nothing against a unit, so chooseUnit goes on to the first good
  // record.
  return newOnly->reason == Reason::CountSmaller || newOnly->reason == Reason::NoLongerWrapped ||
         newOnly->reason == Reason::Mismatch;
}

UnitDecision only(UnitEvidence evidence) {
  UnitDecision decision;
  decision.evidence = evidence;
  return decision;
}

// The fill is passed apart from the unit because keptApart picks one other than the present fill.
UnitDecision decided(UnitEvidence evidence, const KnownUnit& unit, int fill) {
  UnitDecision decision;
  decision.evidence = evidence;
  decision.unitName = unit.name;
  decision.fill = fill;
  return decision;
}

UnitDecision newUnit(UnitEvidence evidence, const ByteText& name) {
  UnitDecision decision;
  decision.evidence = evidence;
  decision.unitName = name;
  decision.newUnit = true;
  return decision;
}

// The records contradict --unit `named`: a new fill of it, kept apart.
UnitDecision keptApart(const KnownUnit& named, const std::vector<const KnownUnit*>& candidates,
                       const UnitChoiceFacts& facts) {
  // The same memory contradicting the name again goes on in the fill kept
  // apart before.
  const bool sameAsKeptApart =
      facts.firstGood && holdsDigest(named.keptApartDigests, *facts.firstGood);
  UnitDecision decision = decided(UnitEvidence::Contradicted, named,
                                  sameAsKeptApart ? named.keptApartFill : named.newFill);
  // Must follow the same condition as the fill above, or the two numbers would describe different
  // fills.
  decision.unitFill = sameAsKeptApart ? named.keptApartUnitFill : named.newUnitFill;
  decision.unitInDoubt = true;
  // A name can also be contradicted by the record alone, after an unreadable check for instance;
  // that check is then not given as the reason.
  if (checkFoundOtherMemory(facts.newOnly)) {
    decision.contradictingCheck = facts.newOnly;
  }
  if (facts.firstGood) {
    decision.firstGood = ComparedRecord{facts.firstGood->slot, facts.firstGood->dataset};
    for (const KnownUnit* unit : candidates) {
      // After a failed check the named unit may still hold the record; without this test it could
      // be reported as its own match.
      if (unit != &named && holds(*unit, *facts.firstGood)) {
        decision.matching = mentionOf(*unit);
        break;
      }
    }
  }
  return decision;
}

}  // namespace

UnitDecision chooseUnit(const std::vector<KnownUnit>& units, const UnitChoiceFacts& facts) {
  std::vector<const KnownUnit*> candidates;
  const KnownUnit* named = nullptr;
  for (const KnownUnit& unit : units) {
    if (isOfInstrument(unit, facts.instrument)) candidates.push_back(&unit);
    // Searched among all the units, not just the candidates, so that a name taken by another model
    // is told from an unused one.
    if (!facts.namedUnit.empty() && unit.name == facts.namedUnit) named = &unit;
  }
  const auto candidateNamed = [&candidates](const ByteText& name) -> const KnownUnit* {
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&name](const KnownUnit* unit) { return unit->name == name; });
    return found != candidates.end() ? *found : nullptr;
  };

  using Reason = NewOnlyChoice::Reason;
  // Comes before the test for an empty memory: a matched check with nothing new to fetch has a
  // datasetTotal of 0 and still names its unit.
  if (facts.newOnly && facts.newOnly->reason == Reason::Matched) {
    if (const KnownUnit* unit = candidateNamed(facts.newOnly->unitName)) {
      return decided(UnitEvidence::NewestMatched, *unit, unit->fill);
    }
  }
  if (facts.newOnly && facts.newOnly->reason == Reason::Overwritten) {
    if (const KnownUnit* unit = candidateNamed(facts.newOnly->unitName)) {
      // More than a ring written since the unit's newest is a guess, which
      // the first good record overrules when the present fill of another
      // unit holds it: the memory is that unit's.
      if (!facts.firstGood && !facts.walkOver) return only(UnitEvidence::Undecided);
      const auto heldElsewhere = std::find_if(
          candidates.begin(), candidates.end(), [&](const KnownUnit* other) {
            // With the walk over and no good record this is false for each candidate, so the unit
            // of the check stands.
            return other != unit && facts.firstGood && holds(*other, *facts.firstGood);
          });
      if (heldElsewhere == candidates.end()) {
        return decided(UnitEvidence::NewestOverwritten, *unit, unit->fill);
      }
      if (unit == named) return keptApart(*named, candidates, facts);
      UnitDecision decision = decided(UnitEvidence::FirstRecordHeld, **heldElsewhere,
                                      (*heldElsewhere)->fill);
      decision.firstGood = ComparedRecord{facts.firstGood->slot, facts.firstGood->dataset};
      return decision;
    }
  }
  // Must precede the failed checks: a cleared memory also gives CountSmaller, and would otherwise
  // open a new unit or fill without records.
  if (facts.datasetTotal == 0) return only(UnitEvidence::EmptyMemory);
  if (!facts.namedUnit.empty() && (named == nullptr || !isOfInstrument(*named, facts.instrument))) {
    UnitDecision decision = newUnit(UnitEvidence::Named, facts.namedUnit);
    // A name held by a unit of another model is passed on as an existing unit, not a new one.
    decision.newUnit = named == nullptr;
    return decision;
  }
  if (candidates.empty()) return newUnit(UnitEvidence::NoUnitOfTheModel, "");

  if (named != nullptr) {
    // A unit without records has nothing that could contradict the name.
    if (named->heldRecordDigests.empty()) return decided(UnitEvidence::Named, *named, named->fill);
    if (checkFoundOtherMemory(facts.newOnly)) {
      // Which fill kept apart, a good record tells.
      if (named->keptApartFill > 0 && !facts.firstGood && !facts.walkOver) {
        // Deciding now would take newFill even if the memory is the one kept apart before. With
        // fills 2 kept apart and 3 new, a record found in fill 2 leads back to 2.
        return only(UnitEvidence::Undecided);
      }
      return keptApart(*named, candidates, facts);
    }
  } else if (checkFoundOtherMemory(facts.newOnly)) {
    UnitDecision decision = newUnit(UnitEvidence::NoMatch, "");
    for (const KnownUnit* unit : candidates) decision.candidates.push_back(mentionOf(*unit));
    return decision;
  }

  if (!facts.firstGood) {
    if (!facts.walkOver) return only(UnitEvidence::Undecided);
    if (facts.firstRead) {
      for (const KnownUnit* unit : candidates) {
        // With a name given only that unit is searched; another unit holding the record does not
        // change the choice.
        if ((named == nullptr || unit == named) && holds(*unit, *facts.firstRead)) {
          UnitDecision decision = decided(UnitEvidence::FirstRecordHeld, *unit, unit->fill);
          decision.firstGood = ComparedRecord{facts.firstRead->slot, facts.firstRead->dataset};
          return decision;
        }
      }
    }
    return named != nullptr ? decided(UnitEvidence::NothingToCompare, *named, named->fill)
                            : newUnit(UnitEvidence::NothingToCompare, "");
  }
  const ComparedRecord firstGood{facts.firstGood->slot, facts.firstGood->dataset};
  if (named != nullptr) {
    if (!holds(*named, *facts.firstGood)) return keptApart(*named, candidates, facts);
    UnitDecision decision = decided(UnitEvidence::FirstRecordHeld, *named, named->fill);
    decision.firstGood = firstGood;
    return decision;
  }
  // The first holder in the order of `units` wins.
  for (const KnownUnit* unit : candidates) {
    if (holds(*unit, *facts.firstGood)) {
      UnitDecision decision = decided(UnitEvidence::FirstRecordHeld, *unit, unit->fill);
      decision.firstGood = firstGood;
      return decision;
    }
  }
  UnitDecision decision = newUnit(UnitEvidence::NoMatch, "");
  decision.firstGood = firstGood;
  for (const KnownUnit* unit : candidates) decision.candidates.push_back(mentionOf(*unit));
  return decision;
}

}  // namespace kelvor
