/*
 * Compares the notes of unitChoiceNote word for word with the full expected text, for decisions
 * filled in by hand. Two cases contradict the named unit, one finds a cleared memory with two
 * possible owners, and two must stay silent. A change of wording in archive_messages.cc therefore
 * has to be made here as well.
 */
#include "output/archive_messages.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

// Sets only the evidence and the unit's name; each case adds the other fields its note reads.
UnitChosen chosenAs(UnitEvidence evidence, const char* unit) {
  UnitChosen chosen;
  chosen.decision.evidence = evidence;
  chosen.unitName = unit;
  return chosen;
}

TEST(ArchiveMessages, SayWhyTheRecordsGoWhereTheyGoAndHowToPutThemRight) {
  UnitChosen noneHolds = chosenAs(UnitEvidence::Contradicted, "lake");
  // The file's fill 4, the unit's third: another fill of the file was moved
  // away.
  noneHolds.decision.fill = 4;
  // Differs from `fill` on purpose: a note that printed the wrong one of the two would say 4.
  noneHolds.decision.unitFill = 3;
  // Dataset 0 is an unknown place, so the note says "slot 17" alone.
  noneHolds.decision.firstGood = ComparedRecord{17, 0};
  UnitChosen smaller = chosenAs(UnitEvidence::Contradicted, "lake");
  smaller.decision.fill = 2;
  smaller.decision.unitFill = 2;
  NewOnlyChoice check;
  check.reason = NewOnlyChoice::Reason::CountSmaller;
  check.datasetCount = 12;
  check.unitNewest = 40;
  // No first good record is set, so the reason ends after the failed check.
  smaller.decision.contradictingCheck = check;
  UnitChosen cleared = chosenAs(UnitEvidence::NoMatch, "SOLA-KORA-3");
  // Two candidates bring out the " or " between them and the placeholder UNIT in the command.
  cleared.decision.candidates = {{"SOLA-KORA-1", "3f0c9a1e"}, {"SOLA-KORA-2", "0badcafe"}};
  // The same evidence with no candidates gives an empty note.
  UnitChosen newModel = chosenAs(UnitEvidence::NoMatch, "SOLA-KORA-1");
  const struct {
    const char* name;
    UnitChosen chosen;
    ByteText note;
  } cases[] = {
      {"HeldByNone", noneHolds,
       "kelvor: these records are not those of unit lake: its archive lacks the first good "
       "record read (slot 17); no other archived unit holds it\n"
       "kelvor: they are kept apart as fill 3 of unit lake, marked doubt=unit; 'kelvor-export "
       "--move-fill lake:3=UNIT' moves them to the unit UNIT they are from; if this is lake with "
       "its memory cleared, 'kelvor-export --move-fill lake:3=lake' takes them as its own\n"},
      {"CountSmallerNoGoodRecord", smaller,
       "kelvor: these records are not those of unit lake: the instrument holds 12 datasets, "
       "fewer than its 40\n"
       "kelvor: they are kept apart as fill 2 of unit lake, marked doubt=unit; 'kelvor-export "
       "--move-fill lake:2=UNIT' moves them to the unit UNIT they are from; if this is lake with "
       "its memory cleared, 'kelvor-export --move-fill lake:2=lake' takes them as its own\n"},
      {"ClearedOfOneOfTwo", cleared,
       "kelvor: no archived unit holds this memory: it is a cleared memory of SOLA-KORA-1 "
       "(3f0c9a1e) or SOLA-KORA-2 (0badcafe), or another instrument; its records go to the new "
       "unit SOLA-KORA-3; if it is one of them, UNIT, 'kelvor-export --join-unit "
       "SOLA-KORA-3=UNIT' joins the two\n"},
      {"FirstOfItsModel", newModel, ""},
      {"Held", chosenAs(UnitEvidence::FirstRecordHeld, "SOLA-KORA-1"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder option is empty, so each command ends right after the unit name.
    EXPECT_EQ(unitChoiceNote(c.chosen, ""), c.note);
  }
}

}  // namespace
}  // namespace kelvor
