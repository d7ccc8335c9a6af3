/*
 * Passes each event of a download to the registered observers, one after another in the order they
 * were added. Where an observer can answer false, the round ends there and the caller gets the
 * false, so later observers do not hear of that event; with no observers the answer is true. The
 * observers are held by plain pointer and have to outlive this object.
 */
#include "download/walk_observer.h"

namespace kelvor {

bool WalkObservers::identified(const Instrument& instrument, std::int64_t atMs) {
  for (WalkObserver* observer : observers_) {
    if (!observer->identified(instrument, atMs)) return false;
  }
  return true;
}

void WalkObservers::lineTrouble(const LineTrouble& trouble) {
  for (WalkObserver* observer : observers_) observer->lineTrouble(trouble);
}

bool WalkObservers::readyToWalk(const WalkStart& start) {
  for (WalkObserver* observer : observers_) {
    if (!observer->readyToWalk(start)) return false;
  }
  return true;
}

void WalkObservers::walkPlanned(const WalkStart& start) {
  for (WalkObserver* observer : observers_) observer->walkPlanned(start);
}

void WalkObservers::recordRead(const RecordRead& record) {
  for (WalkObserver* observer : observers_) observer->recordRead(record);
}

void WalkObservers::replyRejected(const RejectedReply& reply) {
  for (WalkObserver* observer : observers_) observer->replyRejected(reply);
}

bool WalkObservers::datasetGood(const DatasetFields& fields, std::int64_t atMs) {
  for (WalkObserver* observer : observers_) {
    if (!observer->datasetGood(fields, atMs)) return false;
  }
  return true;
}

void WalkObservers::passedOver(int slot, PassOver why, std::int64_t atMs) {
  for (WalkObserver* observer : observers_) observer->passedOver(slot, why, atMs);
}

bool WalkObservers::finish() {
  bool finished = true;
  // The call stands left of && so that an earlier false cannot short-circuit it away.
  for (WalkObserver* observer : observers_) finished = observer->finish() && finished;
  return finished;
}

void WalkObservers::walkEnded(const WalkEnd& end) {
  for (WalkObserver* observer : observers_) observer->walkEnded(end);
}

}  // namespace kelvor
