/*
 * Hands over arguments and environment values as the bytes the system holds, without conversion;
 * programArguments never reports a failure and leaves `problem` alone.
 */
#include <cstdlib>

#include "common/program_text.h"

namespace kelvor {

std::optional<std::vector<ByteText>> programArguments(int argc, char** argv,
                                                      ByteText& /*problem*/) {
  return std::vector<ByteText>(argv, argv + argc);
}

std::optional<ByteText> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return ByteText(value);
}

}  // namespace kelvor
