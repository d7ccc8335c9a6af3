#include "download/new_only_plan.h"

#include "common/print_message.h"

namespace kelvor {
namespace {

NewOnlyPlan fullWalk(std::uint16_t datasetCount, bool ringWrapped, FullWalkReason reason,
                     const ByteText& why) {
  NewOnlyPlan plan;
  plan.walk = planWalk(datasetCount, ringWrapped);
  plan.fullWalkReason = reason;
  plan.note = "kelvor: downloading every dataset: " + why + "\n";
  return plan;
}

}  // namespace

NewOnlyPlan planNewOnly(const std::optional<Fingerprint>& stored, std::uint16_t datasetCount,
                        bool ringWrapped, bool countGuessed,
                        const std::optional<ByteText>& checkReply) {
  const auto full = [&](FullWalkReason reason, const ByteText& why) {
    return fullWalk(datasetCount, ringWrapped, reason, why);
  };
  if (countGuessed) {
    return full(FullWalkReason::CountGuessed, "the dataset count could not be read");
  }
  if (!stored) {
    return full(FullWalkReason::NoState, "no earlier download of this instrument is remembered");
  }
  if (stored->newestSlot != lastSlot(planWalk(stored->datasetCount, stored->ringWrapped))) {
    return full(FullWalkReason::StateInconsistent,
                "the remembered state does not add up (its newest slot does not fit its count)");
  }
  if (datasetCount < stored->datasetCount) {
    return full(FullWalkReason::CountSmaller,
                formatMessage("the instrument holds %d datasets, %d at the last download (its "
                              "memory was cleared?)",
                              {datasetCount, stored->datasetCount}));
  }
  if (stored->ringWrapped && !ringWrapped) {
    return full(FullWalkReason::NoLongerWrapped,
                "the memory ring had wrapped at the last download and has not now (its memory "
                "was cleared?)");
  }
  if (!ringWrapped && datasetCount > RING_SLOTS) {
    return full(FullWalkReason::BeyondTheRing,
                formatMessage("a count of %d with a ring that has not wrapped", {datasetCount}));
  }
  const int newDatasets = datasetCount - stored->datasetCount;
  if (newDatasets > RING_SLOTS) {
    NewOnlyPlan plan = full(
        FullWalkReason::Overwritten,
        formatMessage("%d datasets were written since the last download, more than the %d the "
                      "ring holds: the oldest %d of them were overwritten before they could be "
                      "downloaded",
                      {newDatasets, RING_SLOTS, newDatasets - RING_SLOTS}));
    plan.overwritten = newDatasets - RING_SLOTS;
    return plan;
  }
  NewOnlyPlan plan;
  plan.walk = {newDatasets, ringSlot(stored->datasetCount + 1)};
  // With the whole ring new, the remembered slot has been written over: there
  // is nothing to check.
  if (newDatasets < RING_SLOTS) {
    if (!checkReply) {
      plan.checkSlot = stored->newestSlot;
      return plan;
    }
    if (*checkReply != stored->newestReply) {
      return full(FullWalkReason::Mismatch,
                  formatMessage("slot %d no longer holds the newest dataset of the last download "
                                "(the memory was cleared, or this is another unit of the model)",
                                {stored->newestSlot}));
    }
  }
  plan.note = newDatasets == 0
                  ? ByteText(
                        "kelvor: no new datasets since the last download; the data file is "
                        "left as it was\n")
                  : formatMessage("kelvor: %d new dataset%s since the last download\n",
                                  {newDatasets, newDatasets == 1 ? "" : "s"});
  return plan;
}

}  // namespace kelvor
