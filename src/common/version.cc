#include "common/version.h"

namespace kelvor {

// KELVOR_VERSION is defined for this file alone, by CMakeLists.txt.
const char* kelvorVersion() { return KELVOR_VERSION; }

}  // namespace kelvor
