#pragma once

#include <functional>
#include <vector>

#include "common/clock.h"
#include "download/known_unit.h"
#include "download/walk_observer.h"
#include "instrument/models.h"
#include "serial/serial_port.h"

namespace kelvor {

// What a download needs besides the open port.
struct DownloadSetup {
  MonotonicClock& clock;  // the fixed pauses, and the times of the events
  // The models the identification reply may name.
  const ModelTable* models = &knownModels();
  // Set for "--new-only": the archived units, most recently downloaded first.
  // The walk then requests only the datasets of the memory that the
  // instrument's unit (found among those of its model and version by its
  // newest archived record) lacks, and the WalkStart says why. Null: the
  // full download.
  const std::vector<KnownUnit>* newOnlyUnits = nullptr;
  // How many more times a slot whose reply was corrupt or missing is asked
  // for before it counts as corrupt.
  int retries = 0;
  // Asked before every request: the number of the signal that asks the run
  // to stop (Ctrl-C: 2, termination: 15), or 0. The run then ends with
  // status 128 + that number after its observers have finished.
  std::function<int()> interruption;
};

// Identifies the instrument on the open `port`, reads its memory inventory
// and walks its datasets in ring order, reporting every step to `observers`.
// Prints nothing: the observers tell what happened. Returns the exit status.
int downloadInstrument(SerialPort& port, const DownloadSetup& setup, WalkObservers& observers);

}  // namespace kelvor
