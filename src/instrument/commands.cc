/*
 * Builds the request for one slot: ob40 and CR for 40.
 */
#include "instrument/commands.h"

#include <string>

namespace kelvor {

ByteText datasetRequest(int slot) { return "ob" + std::to_string(slot) + "\r"; }

}  // namespace kelvor
