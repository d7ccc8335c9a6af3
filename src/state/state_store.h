#pragma once

#include <optional>

#include "common/byte_text.h"
#include "common/fingerprint.h"
#include "common/walk_observer.h"

namespace kelvor {

// The state files in one folder, one per model and version.
class StateStore {
 public:
  explicit StateStore(ByteText folder) : folder_(std::move(folder)) {}

  ByteText pathFor(const ByteText& modelName, const ByteText& versionText) const;

  // The state remembered for this model and version. Nothing when there is
  // none; also nothing, with a note on standard error, when the file cannot
  // be read or is not a sound state of this instrument.
  std::optional<Fingerprint> load(const ByteText& modelName, const ByteText& versionText) const;

  // Stores `state` in place of the earlier one, atomically. False, with the
  // reason, on failure.
  bool save(const Fingerprint& state, ByteText& osReason) const;

 private:
  const ByteText folder_;
};

// Remembers the newest slot of a download for the next "--new-only" run, and
// only of a download that ended with status 0: after an interrupted, failed
// or incomplete one the earlier state stays, so that nothing the run missed
// is skipped later. A state that cannot be saved is one warning on standard
// error; the run's status stays as it is.
class StateSaver final : public WalkObserver {
 public:
  explicit StateSaver(const StateStore& store) : store_(store) {}
  void walkEnded(const WalkEnd& end) override;

 private:
  const StateStore& store_;
};

}  // namespace kelvor
