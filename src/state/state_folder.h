#pragma once

#include <functional>
#include <optional>

#include "common/byte_text.h"

namespace kelvor {

// Where each system keeps per-user state of programs.
enum class StateFolderRule {
  Xdg,      // $XDG_STATE_HOME/kelvor, or ~/.local/state/kelvor (Linux and other POSIX)
  MacOs,    // ~/Library/Application Support/kelvor
  Windows,  // %LOCALAPPDATA%\kelvor
};

// The rule of the system kelvor was built for.
StateFolderRule thisSystemsStateFolderRule();

// The value of an environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<ByteText>(const char* name)>;

// The process's own environment.
std::optional<ByteText> systemEnvironment(const char* name);

// kelvor's state folder by `rule`, with the variables from `environment`.
// Nothing, with the reason in `problem`, when the variables it needs are not
// set (a relative $XDG_STATE_HOME counts as not set).
std::optional<ByteText> defaultStateFolder(StateFolderRule rule,
                                           const EnvironmentLookup& environment, ByteText& problem);

// `name` inside `folder`, with the system's separator.
ByteText pathInFolder(const ByteText& folder, const ByteText& name);

}  // namespace kelvor
