#pragma once

#include <functional>
#include <optional>

#include "common/clock.h"
#include "common/fingerprint.h"
#include "common/walk_observer.h"
#include "instrument/models.h"
#include "serial/serial_port.h"

namespace kelvor {

// What a download needs besides the open port.
struct DownloadSetup {
  Clock& clock;  // the fixed pauses, and the times of the events
  // The models the identification reply may name.
  const ModelTable* models = &knownModels();
  // Set for "--new-only": gives the state remembered for the identified
  // instrument (nothing when none is). The walk then requests only the slots
  // written since, after checking the remembered newest slot, and the
  // WalkStart says why. Unset: the full download.
  std::function<std::optional<Fingerprint>(const Instrument&)> rememberedState;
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
