/*
 * Gathers what a walk did and tells it in one closing message. walkPlanned settles whether the
 * earlier data file stays, datasetGood tracks the count and the first and last numbers, and
 * walkEnded combines these with the walk's own totals. The flags must therefore be set before
 * walkEnded asks fileContents for its sentence.
 */
#include "output/summary.h"

#include "common/exit_status.h"
#include "common/print_message.h"
#include "instrument/ring.h"
#include "output/data_file.h"
#include "output/progress.h"

namespace kelvor {

void RunSummary::walkPlanned(const WalkStart& start) {
  fileLeftAsItWas_ = filesDue_.leftAsTheyWere(start);
  fileKeptUnlessGood_ = filesDue_.atWalk(start) && holdsEarlierLines(dataFilePath_);
}

bool RunSummary::datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) {
  // Must come before the count goes up, since a count of 0 marks the first dataset.
  if (linesWritten_ == 0) firstNumber_ = fields.number;
  lastNumber_ = fields.number;
  ++linesWritten_;
  return true;
}

ByteText RunSummary::fileContents() const {
  // Tested before the plain count of 0, or a kept file would be told as holding no dataset.
  if (fileLeftAsItWas_ || (fileKeptUnlessGood_ && linesWritten_ == 0)) {
    return formatMessage("%s is left as it was", dataFilePath_);
  }
  if (linesWritten_ == 0) return formatMessage("%s holds no dataset", dataFilePath_);
  if (linesWritten_ == 1) {
    return formatMessage("%s holds dataset %d", dataFilePath_, firstNumber_);
  }
  // Only the two ends are compared, so gaps are fine: 5, 6 and 9 give "3 datasets, 5 to 9". A
  // first of 37 and a last of 36 mean the walk went round the ring.
  if (firstNumber_ <= lastNumber_) {
    return formatMessage("%s holds %d datasets, %d to %d in the instrument's order", dataFilePath_,
                         linesWritten_, firstNumber_, lastNumber_);
  }
  // A wrapped ring is walked from its oldest slot round to its newest.
  const ByteText held = linesWritten_ == RING_SLOTS
                            ? formatMessage("the whole ring, %d datasets", linesWritten_)
                            : formatMessage("%d datasets", linesWritten_);
  return formatMessage("%s holds %s, oldest first: from slot %d round to slot %d", dataFilePath_,
                       held, firstNumber_, lastNumber_);
}

void RunSummary::walkEnded(const WalkEnd& end) {
  if (end.interrupted) {
    writeDiagnostic(end.walkStarted ? "kelvor: interrupted; " + fileContents() + "\n"
                                    : ByteText("kelvor: interrupted before the walk began\n"));
    return;
  }
  if (!end.walkStarted) return;
  // A request the line went away on, or one asked again when the run was
  // stopped, has no answer to count.
  const int unanswered = end.requested - end.good - end.skipped - end.corrupt;
  ByteText text =
      formatMessage("kelvor: %d datasets requested: %d good, %d passed over, %d corrupt",
                    end.requested, end.good, end.skipped, end.corrupt);
  // For example, 10 requested with 7 good, 1 passed over and 1 corrupt leave 1 unanswered.
  if (unanswered > 0) text += formatMessage(", %d unanswered", unanswered);
  text += formatMessage(", in %s\nkelvor: %s\n", durationText(end.elapsedMs), fileContents());
  if (!otherFiles_.empty() && !fileLeftAsItWas_ && end.status != EXIT_STOPPED) {
    ByteText written;
    for (const ByteText& file : otherFiles_) written += (written.empty() ? "" : ", ") + file;
    text += "kelvor: also written: " + written + "\n";
  }
  // The status number is spelled out in the text, so it has to change along with EXIT_INCOMPLETE.
  // Both causes may be named, or neither; the advice follows in any case.
  if (end.status == EXIT_INCOMPLETE) {
    text += "kelvor: the download is incomplete (status 3):";
    if (end.countGuessed) text += " the instrument did not tell its dataset count;";
    if (end.corrupt > 0) text += " datasets were corrupt;";
    text += " check the cable and run kelvor again before the memory is cleared\n";
  }
  writeDiagnostic(text);
}

}  // namespace kelvor
