#pragma once

#include <functional>
#include <optional>

#include "common/byte_text.h"
#include "common/clock.h"
#include "common/fingerprint.h"
#include "common/walk_observer.h"
#include "serial/serial_port.h"
#include "serial/session_trace.h"

namespace kelvor {

// What a download needs besides the instrument.
struct DownloadSetup {
  Clock& clock;  // the fixed pauses, and the times of the events
  const std::function<OpenResult(const ByteText& devicePath)>& openPort;
  SessionTrace* trace = nullptr;  // records every exchange when set
  // Set for "--new-only": gives the state remembered for the identified
  // instrument (nothing when none is). The walk then requests only the slots
  // written since, after checking the remembered newest slot, or says on
  // standard error why it walks them all. Unset: the full download.
  std::function<std::optional<Fingerprint>(const Instrument&)> rememberedState;
  // Asked before every request: the number of the signal that asks the run
  // to stop (Ctrl-C: 2, termination: 15), or 0. The run then ends with
  // status 128 + that number after its observers have finished.
  std::function<int()> interruption;
};

// Opens the port at `devicePath`, identifies the instrument, reads its memory
// inventory and walks its datasets in ring order, printing the instrument
// messages and reporting every step to `observers` (the data file and the
// console lines among them). Returns the exit status.
int downloadInstrument(const ByteText& devicePath, const DownloadSetup& setup,
                       WalkObservers& observers);

}  // namespace kelvor
