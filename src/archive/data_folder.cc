#include "archive/data_folder.h"

namespace kelvor {
namespace {

#ifdef _WIN32
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

// `name` inside `folder`, joined by `separator` unless `folder` ends with one.
ByteText joined(const ByteText& folder, char separator, const ByteText& name) {
  const bool endsWithSeparator =
      !folder.empty() && (folder.back() == '/' || (separator == '\\' && folder.back() == '\\'));
  return endsWithSeparator || folder.empty() ? folder + name : folder + separator + name;
}

// The variable's value, when it is set and not empty.
std::optional<ByteText> nonEmpty(const EnvironmentLookup& environment, const char* name) {
  std::optional<ByteText> value = environment(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// kelvor's folder by `rule`; by the Xdg rule in $`xdgVariable`, or in
// `xdgUnderHome` inside the home folder.
std::optional<ByteText> perUserFolder(UserFolderRule rule, const EnvironmentLookup& environment,
                                      const char* xdgVariable, const char* xdgUnderHome,
                                      ByteText& problem) {
  if (rule == UserFolderRule::Windows) {
    const std::optional<ByteText> local = nonEmpty(environment, "LOCALAPPDATA");
    if (local) return joined(*local, '\\', "kelvor");
    problem = "LOCALAPPDATA is not set";
    return std::nullopt;
  }
  if (rule == UserFolderRule::Xdg) {
    // Relative values are to be ignored, as the XDG base directory rules say.
    const std::optional<ByteText> xdg = nonEmpty(environment, xdgVariable);
    if (xdg && (*xdg)[0] == '/') return joined(*xdg, '/', "kelvor");
  }
  const std::optional<ByteText> home = nonEmpty(environment, "HOME");
  if (!home) {
    problem = "HOME is not set";
    return std::nullopt;
  }
  return joined(
      *home, '/',
      rule == UserFolderRule::MacOs ? "Library/Application Support/kelvor" : xdgUnderHome);
}

}  // namespace

UserFolderRule thisSystemsUserFolderRule() {
#if defined(_WIN32)
  return UserFolderRule::Windows;
#elif defined(__APPLE__)
  return UserFolderRule::MacOs;
#else
  return UserFolderRule::Xdg;
#endif
}

std::optional<ByteText> defaultDataFolder(UserFolderRule rule, const EnvironmentLookup& environment,
                                          ByteText& problem) {
  return perUserFolder(rule, environment, "XDG_DATA_HOME", ".local/share/kelvor", problem);
}

ByteText pathInFolder(const ByteText& folder, const ByteText& name) {
  return joined(folder, SEPARATOR, name);
}

std::pair<ByteText, ByteText> folderAndName(const ByteText& path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("\\/");
#else
  const std::size_t separator = path.find_last_of('/');
#endif
  if (separator == ByteText::npos) return {".", path};
  return {separator == 0 ? path.substr(0, 1) : path.substr(0, separator),
          path.substr(separator + 1)};
}

}  // namespace kelvor
