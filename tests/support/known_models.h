#pragma once

#include "instrument/models.h"

namespace kelvor {

// The row of the VASK-KORA (with depth) or the SOLA-KORA.
inline const ModelDescriptor& knownModel(bool hasDepth) {
  return *modelNamed(hasDepth ? "VASK-KORA" : "SOLA-KORA");
}

}  // namespace kelvor
