#pragma once

#include <functional>
#include <optional>

#include "common/byte_text.h"

namespace kelvor {

// The folders where kelvor keeps files for the user who runs it: the data
// folder (the archive) and, until "--new-only" plans from the archive, the
// folder of its state files.

// Where each system keeps programs' per-user files.
enum class UserFolderRule {
  // Linux and other POSIX systems: data in $XDG_DATA_HOME/kelvor, or
  // ~/.local/share/kelvor; state in $XDG_STATE_HOME/kelvor, or
  // ~/.local/state/kelvor.
  Xdg,
  MacOs,    // both in ~/Library/Application Support/kelvor
  Windows,  // both in %LOCALAPPDATA%\kelvor
};

// The rule of the system kelvor was built for.
UserFolderRule thisSystemsUserFolderRule();

// The value of an environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<ByteText>(const char* name)>;

// The process's own environment.
std::optional<ByteText> systemEnvironment(const char* name);

// kelvor's data folder by `rule`, with the variables from `environment`.
// Nothing, with the reason in `problem`, when the variables it needs are not
// set (a relative $XDG_DATA_HOME counts as not set, as the XDG base directory
// rules say).
std::optional<ByteText> defaultDataFolder(UserFolderRule rule, const EnvironmentLookup& environment,
                                          ByteText& problem);

// kelvor's state folder, likewise ($XDG_STATE_HOME by the Xdg rule).
using StateFolderRule = UserFolderRule;
inline StateFolderRule thisSystemsStateFolderRule() { return thisSystemsUserFolderRule(); }
std::optional<ByteText> defaultStateFolder(StateFolderRule rule,
                                           const EnvironmentLookup& environment, ByteText& problem);

// `name` inside `folder`, with the system's separator.
ByteText pathInFolder(const ByteText& folder, const ByteText& name);

}  // namespace kelvor
