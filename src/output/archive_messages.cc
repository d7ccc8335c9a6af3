/*
 * Words what a download tells about the archive and sends it to standard error. unitChoiceNote
 * picks its text by the evidence behind the choice of unit and puts it together from the helpers
 * that name a record, a unit and the reason for a contradiction. The listener methods turn the
 * events of a run into these lines. The suggested commands take `folderOption` as it is, so it
 * must be empty or begin with a space.
 */
#include "output/archive_messages.h"

#include "common/print_message.h"

namespace kelvor {
namespace {

// "dataset 12, slot 12", or "slot 12" when its place is unknown.
ByteText recordPlace(const ComparedRecord& record) {
  if (record.dataset == 0) return formatMessage("slot %d", record.slot);
  return formatMessage("dataset %d, slot %d", record.dataset, record.slot);
}

ByteText mention(const UnitMention& unit) {
  return formatMessage("%s (%s)", unit.name, unit.identityShort);
}

// Why the records are not those of the unit named.
ByteText contradiction(const UnitDecision& decision) {
  // The sentence grows in steps: a failed check if there is one, then the first good record, then
  // the unit that holds it. Each step must leave words that the closing "is in ..." can follow.
  ByteText why;
  if (const auto& check = decision.contradictingCheck) {
    using Reason = NewOnlyChoice::Reason;
    switch (check->reason) {
      case Reason::CountSmaller:
        why = formatMessage("the instrument holds %d datasets, fewer than its %d", check->datasetCount, check->unitNewest);
        break;
      case Reason::NoLongerWrapped:
        why = "its memory ring had wrapped and this one has not";
        break;
      // Covers every Reason without a case of its own, so a new one gets this text until it is
      // given one.
      default:
        why = formatMessage("slot %d does not hold its newest archived dataset (%d)", check->checkedSlot, check->unitNewest);
        break;
    }
    // With no good record read there is nothing to look up in other units, so the check stands
    // alone.
    if (!decision.firstGood) return why;
    why += "; the first good record read (" + recordPlace(*decision.firstGood) + ")";
  } else if (decision.firstGood) {
    why = "its archive lacks the first good record read (" + recordPlace(*decision.firstGood) + ")";
    if (!decision.matching) return why + "; no other archived unit holds it";
    // Links to the ending below: "... read (slot 17), which is in the archive of unit ...".
    why += ", which";
  }
  if (decision.matching) return why + " is in the archive of unit " + mention(*decision.matching);
  return why + " is in no archived unit";
}

}  // namespace

ByteText unitChoiceNote(const UnitChosen& chosen, const ByteText& folderOption) {
  const UnitDecision& decision = chosen.decision;
  if (decision.evidence == UnitEvidence::Contradicted) {
    // UNIT is a placeholder for the user to replace when no archived unit holds the record.
    const ByteText target = decision.matching ? decision.matching->name : ByteText("UNIT");
    // The command counts fills within the unit, so it takes `unitFill` and not the file's own
    // `fill`.
    const ByteText move = formatMessage("kelvor-export --move-fill %s:%d=%s%s", chosen.unitName, decision.unitFill, target, folderOption);
    ByteText whereTo = "unit " + target;
    if (!decision.matching) {
      // Held by no other unit: the named unit's own memory, cleared, is as
      // likely as an instrument never downloaded here.
      whereTo = formatMessage("the unit UNIT they are from; if this is %s with its memory "
                              "cleared, 'kelvor-export --move-fill %s:%d=%s%s' takes them as its own",
                              chosen.unitName, chosen.unitName, decision.unitFill, chosen.unitName,
                              folderOption);
    }
    return formatMessage("kelvor: these records are not those of unit %s: %s\n", chosen.unitName, contradiction(decision)) +
           formatMessage("kelvor: they are kept apart as fill %d of unit %s, marked doubt=unit; "
                         "'%s' moves them to %s\n", decision.unitFill, chosen.unitName, move, whereTo);
  }
  if (decision.evidence == UnitEvidence::NoMatch && !decision.candidates.empty()) {
    ByteText units;
    for (std::size_t i = 0; i < decision.candidates.size(); ++i) {
      // Three candidates read "A, B or C"; two read "A or B".
      if (i > 0) units += i + 1 == decision.candidates.size() ? " or " : ", ";
      units += mention(decision.candidates[i]);
    }
    // A single candidate can be named in the command; with several, the user has to put the right
    // one in for UNIT.
    const bool one = decision.candidates.size() == 1;
    const ByteText oldUnit = one ? decision.candidates.front().name : ByteText("UNIT");
    return formatMessage(
        "kelvor: no archived unit holds this memory: it is a cleared memory of %s, or another "
        "instrument; its records go to the new unit %s; if it is %s, 'kelvor-export --join-unit "
        "%s=%s%s' joins the two\n", units, chosen.unitName, one ? oldUnit : ByteText("one of them, UNIT"), chosen.unitName,
         oldUnit, folderOption);
  }
  // Reached also by NoMatch without candidates: a new unit with nothing to confuse it with needs
  // no note.
  return "";
}

void ArchiveMessages::unitChosen(const UnitChosen& chosen) {
  writeDiagnostic(unitChoiceNote(chosen, folderOption_));
}

void ArchiveMessages::notArchived(const ByteText& why) {
  writeDiagnostic("kelvor: warning: this download is not archived: " + why + "\n");
}

void ArchiveMessages::archiveEnded(const ArchiveEnd& end) {
  // The line on where records went depends on the summary, but the one on what is lacking does
  // not, so a run may print either, both or neither.
  if (tellsWhere_ && !end.unitName.empty()) {
    writeDiagnostic(formatMessage("kelvor: archive: %d record%s added to unit %s, %s\n", end.recordsAdded, end.recordsAdded == 1 ? "" : "s",
                                   end.unitName, end.path));
  }
  if (!end.tellsLacking) return;
  // Without a value the number is unknown, and the sentence does without one; "it" is used only
  // for exactly one dataset.
  const std::optional<int>& lacking = end.lacking;
  const ByteText what =
      lacking ? formatMessage("%d dataset%s of the memory", *lacking, *lacking == 1 ? "" : "s")
              : ByteText("datasets of the memory");
  writeDiagnostic(formatMessage("kelvor: the archive of unit %s still lacks %s; '%s' takes %s\n", end.unitName, what, resumeCommand_,
                                 lacking && *lacking == 1 ? "it" : "them"));
}

}  // namespace kelvor
