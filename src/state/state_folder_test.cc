/*
 * Checks the default data and state folders under each system's rule from one table, with a
 * made-up environment, so that all rules run on any system.
 */
#include "state/state_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvor {
namespace {

// Each row names the function to call, the rule, the variables that are set, and the folder and
// problem text expected; a row without a folder expects a problem.
TEST(UserFolders, EachSystemsPerUserFolders) {
  using Variables = std::map<ByteText, ByteText>;
  using FolderRule =
      std::optional<ByteText> (*)(UserFolderRule, const EnvironmentLookup&, ByteText&);
  // The declared pointer type lets both functions share one table, which works as long as their
  // signatures stay the same.
  const FolderRule data = defaultDataFolder;
  const FolderRule state = defaultStateFolder;
  const struct {
    FolderRule folderOf;
    UserFolderRule rule;
    // A variable missing from the map is unset, while one mapped to "" is set but empty; the table
    // has rows for both.
    Variables variables;
    // A base that already ends in a separator must not get a second one: "D:\" gives "D:\kelvor".
    std::optional<ByteText> folder;
    const char* problem;
  } cases[] = {
      {data, UserFolderRule::Xdg, {{"HOME", "/home/ana"}}, "/home/ana/.local/share/kelvor", ""},
      {data, UserFolderRule::Xdg, {{"HOME", "/home/ana/"}}, "/home/ana/.local/share/kelvor", ""},
      {data,
       UserFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/srv/data"}, {"XDG_STATE_HOME", "/srv/state"}},
       "/srv/data/kelvor",
       ""},
      // Relative and empty values are ignored, as the XDG rules say.
      {data,
       UserFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "data"}},
       "/home/ana/.local/share/kelvor",
       ""},
      {data,
       UserFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", ""}},
       "/home/ana/.local/share/kelvor",
       ""},
      {data, UserFolderRule::Xdg, {}, std::nullopt, "HOME is not set"},
      {data, UserFolderRule::Xdg, {{"HOME", ""}}, std::nullopt, "HOME is not set"},
      {data,
       UserFolderRule::MacOs,
       {{"HOME", "/Users/ana"}, {"XDG_DATA_HOME", "/srv/data"}},
       "/Users/ana/Library/Application Support/kelvor",
       ""},
      {data,
       UserFolderRule::Windows,
       {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}},
       "C:\\Users\\ana\\AppData\\Local\\kelvor",
       ""},
      {data, UserFolderRule::Windows, {{"LOCALAPPDATA", "D:\\"}}, "D:\\kelvor", ""},
      {data,
       UserFolderRule::Windows,
       {{"HOME", "C:\\Users\\ana"}},
       std::nullopt,
       "LOCALAPPDATA is not set"},
      // The state folder differs from the data folder by the XDG rules only.
      {state, UserFolderRule::Xdg, {{"HOME", "/home/ana"}}, "/home/ana/.local/state/kelvor", ""},
      {state,
       UserFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/srv/data"}, {"XDG_STATE_HOME", "/srv/state"}},
       "/srv/state/kelvor",
       ""},
      {state,
       UserFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_STATE_HOME", "state"}},
       "/home/ana/.local/state/kelvor",
       ""},
      {state,
       UserFolderRule::MacOs,
       {{"HOME", "/Users/ana"}},
       "/Users/ana/Library/Application Support/kelvor",
       ""},
      {state,
       UserFolderRule::Windows,
       {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}},
       "C:\\Users\\ana\\AppData\\Local\\kelvor",
       ""},
  };
  for (const auto& c : cases) {
    // Stands in for the process's environment and captures the row by reference, which is enough
    // because it is used only within this pass of the loop.
    const EnvironmentLookup environment = [&c](const char* name) -> std::optional<ByteText> {
      const auto found = c.variables.find(name);
      if (found == c.variables.end()) return std::nullopt;
      return found->second;
    };
    // Fresh for each row, so a message from an earlier row cannot leak into the comparison below.
    ByteText problem;
    const std::optional<ByteText> folder = c.folderOf(c.rule, environment, problem);
    EXPECT_EQ(folder, c.folder) << problem;
    // Successful rows expect "", so this also checks that success leaves the problem text
    // untouched.
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
}  // namespace kelvor
