/*
 * Turns the events of a walk into console lines and keeps no state between them. What the
 * instrument says or suffers goes through printMessage with CR LF endings, while remarks of the
 * program itself go through writeDiagnostic, start with "kelvor:" and end in a bare LF. The reason
 * for a "--new-only" walk is worded by newOnlyNote, which only builds text, and readyToWalk sends
 * it out ahead of the dataset total.
 */
#include "output/run_messages.h"

#include "common/print_message.h"
#include "instrument/models.h"
#include "instrument/ring.h"

namespace kelvor {

bool RunMessages::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  printMessage("Model / Version: %s / %s\r\n", instrument.model->name, instrument.versionText);
  return true;
}

// There is no default case, so a kind added to the enum prints nothing until it gets a case here.
void RunMessages::lineTrouble(const LineTrouble& trouble) {
  switch (trouble.kind) {
    case LineTrouble::Kind::NoAnswer:
      printMessage("Can't connect to device.\r\n");
      return;
    case LineTrouble::Kind::CountUnreadable:
      printMessage("Communication error, please try again. <%d>\r\n", trouble.fallbackCount);
      return;
    case LineTrouble::Kind::RingStatusShort:
      printMessage("Data transfer error.\r\n");
      return;
    case LineTrouble::Kind::ConnectionLost:
      printMessage("Connection to device lost.\r\n");
      return;
  }
}

// Matched and Overwritten return whole lines of their own. Every other reason only sets `why` and
// leaves the switch, to share the ending below, so a new reason without a case would give a line
// that ends after the colon.
ByteText newOnlyNote(const NewOnlyChoice& choice) {
  using Reason = NewOnlyChoice::Reason;
  const ByteText unit = "unit " + choice.unitName;
  ByteText why;
  switch (choice.reason) {
    case Reason::Matched: {
      // Both counts must be 0 for the file to be told as left alone. With 0 new and 2 earlier
      // missing the note goes on: "0 new datasets since the last download, and 2 earlier ones the
      // archive lacks".
      if (choice.newDatasets + choice.earlierMissing == 0) {
        return formatMessage(
            "kelvor: %s: no new datasets since the last download; the data file is left as it "
            "was\n",
            unit);
      }
      ByteText note = formatMessage("kelvor: %s: %d new dataset%s since the last download", unit,
                                    choice.newDatasets, choice.newDatasets == 1 ? "" : "s");
      if (choice.earlierMissing > 0) {
        note += formatMessage(", and %d earlier one%s the archive lacks", choice.earlierMissing,
                              choice.earlierMissing == 1 ? "" : "s");
      }
      return note + "\n";
    }
    case Reason::Overwritten: {
      // Both numbers come from one running count: a datasetCount of 9000 and a unitNewest of 4500
      // give 4500 written since.
      const int writtenSince = choice.datasetCount - choice.unitNewest;
      if (choice.overwritten == 0) {
        return formatMessage(
            "kelvor: %s: downloading every dataset: the %d datasets written since the last "
            "download fill the whole ring; none was lost\n",
            unit, writtenSince);
      }
      const ByteText lost =
          choice.overwritten == 1
              ? ByteText("the oldest of them was overwritten before it could be downloaded")
              : formatMessage(
                    "the oldest %d of them were overwritten before they could be downloaded",
                    choice.overwritten);
      return formatMessage(
          "kelvor: %s: downloading every dataset: %d datasets were written since the last "
          "download, more than the %d the ring holds: %s\n",
          unit, writtenSince, RING_SLOTS, lost);
    }
    case Reason::CountGuessed:
      why = "the dataset count could not be read";
      break;
    case Reason::NoUnit:
      why = "no earlier download of this model and version is in the archive";
      break;
    case Reason::BeyondTheRing:
      why = formatMessage("a count of %d with a ring that has not wrapped", choice.datasetCount);
      break;
    case Reason::CountSmaller:
      why = formatMessage(
          "the instrument holds %d datasets, fewer than the %d of %s (its memory "
          "was cleared, or this is another unit)",
          choice.datasetCount, choice.unitNewest, unit);
      break;
    case Reason::NoLongerWrapped:
      why = formatMessage(
          "the memory ring of %s had wrapped and this one has not (its memory was "
          "cleared, or this is another unit)",
          unit);
      break;
    case Reason::Mismatch:
      why = formatMessage(
          "slot %d does not hold the newest dataset of %s (its memory was "
          "cleared, or this is another unit)",
          choice.checkedSlot, unit);
      break;
    // Unlike a mismatch, this settles nothing about which unit it is, so the text blames the cable
    // and not a cleared memory.
    case Reason::CheckUnreadable:
      why = formatMessage(
          "the reply from slot %d, which tells whether this is %s, could not be "
          "read (check the cable); each record goes to the unit whose archive "
          "holds it",
          choice.checkedSlot, unit);
      break;
  }
  // Continues whichever reason was set above, hence the leading semicolon; 1 gets a wording of its
  // own and 0 adds nothing.
  if (choice.otherUnitsTried > 0) {
    why += choice.otherUnitsTried == 1
               ? ByteText("; nor is it the other unit of this model and version")
               : formatMessage("; nor is it any of the %d other units of this model and version",
                               choice.otherUnitsTried);
  }
  return "kelvor: downloading every dataset: " + why + "\n";
}

bool RunMessages::readyToWalk(const WalkStart& start) {
  // Tested before it is dereferenced, as only a "--new-only" walk carries a choice.
  if (start.newOnly) writeDiagnostic(newOnlyNote(*start.newOnly));
  printMessage("Total number of memory datasets: %d\r\n", start.datasetTotal);
  return true;
}

void RunMessages::walkEnded(const WalkEnd& end) {
  if (end.retried > 0) {
    writeDiagnostic(formatMessage("kelvor: %d slot%s needed a second request\n", end.retried,
                                  end.retried == 1 ? "" : "s"));
  }
}

// Other reasons for passing a slot over print nothing here.
void RunMessages::passedOver(int slot, PassOver why, std::int64_t /*atMs*/) {
  if (why == PassOver::Corrupt) printMessage("Corrupt dataset at %d, skipping.\r\n", slot);
}

}  // namespace kelvor
