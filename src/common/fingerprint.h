#pragma once

#include <cstdint>

#include "common/byte_text.h"

namespace kelvor {

// What a download remembers of an instrument so that the next "--new-only"
// run can tell which datasets are new: the inventory it walked and, as the
// fingerprint, the whole reply of the newest slot it requested. A second unit
// of the same model, or a cleared memory, gives another reply in that slot.
struct Fingerprint {
  ByteText modelName;    // "SOLA-KORA" or "VASK-KORA"
  ByteText versionText;  // the five bytes of the identification reply
  std::uint16_t datasetCount = 0;
  bool ringWrapped = false;
  int newestSlot = 0;    // 1..4000: the slot whose reply follows
  ByteText newestReply;  // its whole record, 33 bytes

  bool operator==(const Fingerprint& other) const {
    return modelName == other.modelName && versionText == other.versionText &&
           datasetCount == other.datasetCount && ringWrapped == other.ringWrapped &&
           newestSlot == other.newestSlot && newestReply == other.newestReply;
  }
  bool operator!=(const Fingerprint& other) const { return !(*this == other); }
};

}  // namespace kelvor
