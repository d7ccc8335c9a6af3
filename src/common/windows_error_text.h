#pragma once

#include "common/byte_text.h"

namespace kelvor {

// The system's wording for a Win32 error code (a DWORD), without the
// trailing line end. Windows only.
ByteText windowsErrorText(unsigned long error);

}  // namespace kelvor
