#pragma once

#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// Text the system hands the program, as kelvor's byte texts: on POSIX
// systems the bytes as they are; on Windows taken from the wide-character
// functions and converted to UTF-8 (strictly, common/unicode_text.h), so that
// no character outside the ANSI code page is lost on the way in.

// The program's arguments, its name first (`argc` and `argv` as main() got
// them; Windows reads the wide command line instead). Nothing, with the
// reason in `problem`, when an argument has no UTF-8 form.
std::optional<std::vector<ByteText>> programArguments(int argc, char** argv, ByteText& problem);

#ifdef _WIN32
// The words of a Windows command line (CommandLineToArgvW), in UTF-8; what
// programArguments gives on Windows.
std::optional<std::vector<ByteText>> argumentsOfCommandLine(const wchar_t* commandLine,
                                                            ByteText& problem);
#endif

// The value of an environment variable; nothing when it is not set (on
// Windows also when it has no UTF-8 form).
std::optional<ByteText> environmentVariable(const char* name);

}  // namespace kelvor
