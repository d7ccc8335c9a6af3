#pragma once

#include <cerrno>
#include <cstring>

#include "common/byte_text.h"

namespace kelvor {

// The system's wording for the error in errno ("No such file or directory"):
// the reason a message gives after the path that failed. (A Win32 error code
// has its own wording: common/windows_error_text.h.)
inline ByteText osErrorText() { return std::strerror(errno); }

}  // namespace kelvor
