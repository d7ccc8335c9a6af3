/*
 * Checks defaultDataFolder against a table of made-up variables. The rule and the environment are
 * both passed in, so the Windows and macOS cases run on any system and the real environment plays
 * no part.
 */
#include "archive/data_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvor {
namespace {

TEST(UserFolders, EachSystemsPerUserFolders) {
  using Variables = std::map<ByteText, ByteText>;
  // Folders with a trailing separator are among the cases: "/home/ana/" must give the same result
  // as "/home/ana", with no doubled slash.
  const struct {
    UserFolderRule rule;
    Variables variables;
    std::optional<ByteText> folder;
    // Empty where a folder is expected, since `problem` is left alone on success.
    const char* problem;
  } cases[] = {
      {UserFolderRule::Xdg, {{"HOME", "/home/ana"}}, "/home/ana/.local/share/kelvor", ""},
      {UserFolderRule::Xdg, {{"HOME", "/home/ana/"}}, "/home/ana/.local/share/kelvor", ""},
      {UserFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/srv/data"}, {"XDG_STATE_HOME", "/srv/state"}},
       "/srv/data/kelvor",
       ""},
      // Relative and empty values are ignored, as the XDG rules say.
      {UserFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "data"}},
       "/home/ana/.local/share/kelvor",
       ""},
      {UserFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", ""}},
       "/home/ana/.local/share/kelvor",
       ""},
      {UserFolderRule::Xdg, {}, std::nullopt, "HOME is not set"},
      {UserFolderRule::Xdg, {{"HOME", ""}}, std::nullopt, "HOME is not set"},
      {UserFolderRule::MacOs,
       {{"HOME", "/Users/ana"}, {"XDG_DATA_HOME", "/srv/data"}},
       "/Users/ana/Library/Application Support/kelvor",
       ""},
      {UserFolderRule::Windows,
       {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}},
       "C:\\Users\\ana\\AppData\\Local\\kelvor",
       ""},
      {UserFolderRule::Windows, {{"LOCALAPPDATA", "D:\\"}}, "D:\\kelvor", ""},
      {UserFolderRule::Windows,
       {{"HOME", "C:\\Users\\ana"}},
       std::nullopt,
       "LOCALAPPDATA is not set"},
  };
  for (const auto& c : cases) {
    // A variable set to "" is returned as an empty text, not as unset, so that the cases with
    // empty values reach the check for emptiness in the code under test.
    const EnvironmentLookup environment = [&c](const char* name) -> std::optional<ByteText> {
      const auto found = c.variables.find(name);
      if (found == c.variables.end()) return std::nullopt;
      return found->second;
    };
    ByteText problem;
    const std::optional<ByteText> folder = defaultDataFolder(c.rule, environment, problem);
    EXPECT_EQ(folder, c.folder) << problem;
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
}  // namespace kelvor
