#pragma once

#include "download/walk_observer.h"

namespace kelvor {

// When a run makes its files (the data file, the CSV table, the plot): the one
// rule every observer that writes a file asks, so that they all agree.
class FilesDue {
 public:
  // Once the instrument has been identified: the full download.
  static FilesDue onIdentification() { return FilesDue(false); }
  // Once a walk that requests at least one slot is planned: a "--new-only" run
  // with nothing new leaves the earlier files as they were.
  static FilesDue onWalkWithRequests() { return FilesDue(true); }

  FilesDue() = default;  // onIdentification

  bool atIdentification() const { return !onlyWithRequests_; }
  // Whether the files fall due when the walk `start` is planned.
  bool atWalk(const WalkStart& start) const {
    return onlyWithRequests_ && start.datasetTotal > 0;
  }
  // Whether the walk `start` leaves the earlier files as they were.
  bool leftAsTheyWere(const WalkStart& start) const {
    return onlyWithRequests_ && start.datasetTotal == 0;
  }

 private:
  explicit FilesDue(bool onlyWithRequests) : onlyWithRequests_(onlyWithRequests) {}
  bool onlyWithRequests_ = false;
};

}  // namespace kelvor
