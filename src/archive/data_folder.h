#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "common/byte_text.h"

namespace kelvor {

// The folder where kelvor keeps files for the user who runs it: the data
// folder, home of the archive.

// Where each system keeps programs' per-user files.
enum class UserFolderRule {
  Xdg,      // Linux and other POSIX systems: $XDG_DATA_HOME/kelvor, or ~/.local/share/kelvor
  MacOs,    // ~/Library/Application Support/kelvor
  Windows,  // %LOCALAPPDATA%\kelvor
};

// The rule of the system kelvor was built for.
UserFolderRule thisSystemsUserFolderRule();

// The value of an environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<ByteText>(const char* name)>;

// kelvor's data folder by `rule`, with the variables from `environment`.
// Nothing, with the reason in `problem`, when the variables it needs are not
// set (a relative $XDG_DATA_HOME counts as not set, as the XDG base directory
// rules say).
std::optional<ByteText> defaultDataFolder(UserFolderRule rule, const EnvironmentLookup& environment,
                                          ByteText& problem);

// `name` inside `folder`, with the system's separator.
ByteText pathInFolder(const ByteText& folder, const ByteText& name);

// The folder of `path` ("." for a bare name, "/" for one at the root) and the
// file's name in it, split at the last separator of the system ('/', and on
// Windows '\' too).
std::pair<ByteText, ByteText> folderAndName(const ByteText& path);

}  // namespace kelvor
