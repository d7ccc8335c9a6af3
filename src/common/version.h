#pragma once

namespace kelvor {

// The version of kelvor, kelvor-export and kelvor-sim ("1.0.0"): the one
// that CMakeLists.txt gives the project. What --version and the trace show.
const char* kelvorVersion();

}  // namespace kelvor
