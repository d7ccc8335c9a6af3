#pragma once

#include "common/byte_text.h"

namespace kelvor {

// Whether two paths name the same file, existing or not: the same file on
// disk, or, where one is not there yet, the same place after resolving.
bool isSameFile(const ByteText& first, const ByteText& second);

}  // namespace kelvor
