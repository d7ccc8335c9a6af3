#pragma once

#include <string>

namespace kelvor {

// Every command, reply, field and output line is an 8-bit byte string with an
// explicit length. Any byte value may occur, zero bytes included; nothing is
// ever converted between character sets.
using ByteText = std::string;

}  // namespace kelvor
