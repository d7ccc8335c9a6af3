#pragma once

#include <cerrno>
#include <cstring>

#include "common/byte_text.h"

namespace kelvor {

// The system's wording for an errno value, by default the one errno holds
// now ("No such file or directory"): the reason a message gives after the
// path that failed. The C runtime's wording on every system, Windows too; a
// Win32 error code has its own: common/windows_error_text.h.
inline ByteText osErrorText(int error = errno) { return std::strerror(error); }

}  // namespace kelvor
