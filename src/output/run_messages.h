#pragma once

#include <cstdint>

#include "common/byte_text.h"
#include "download/walk_observer.h"

namespace kelvor {

// The instrument's side of the console, in the words of the maker's program:
// "Model / Version", the number of datasets the walk requests, every corrupt
// slot and whatever stopped the run; and, on standard error, why a
// "--new-only" walk requests what it does. Added before every other
// observer, so that each message comes as soon as its event does.
class RunMessages final : public WalkObserver {
 public:
  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  void lineTrouble(const LineTrouble& trouble) override;
  bool readyToWalk(const WalkStart& start) override;
  void passedOver(int slot, PassOver why, std::int64_t atMs) override;
  void walkEnded(const WalkEnd& end) override;
};

// The line for standard error that says what a "--new-only" walk requests and
// why, "kelvor: ..." and LF.
ByteText newOnlyNote(const NewOnlyChoice& choice);

}  // namespace kelvor
