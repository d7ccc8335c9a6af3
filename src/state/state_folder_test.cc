#include "state/state_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvor {
namespace {

TEST(StateFolder, EachSystemsPerUserFolder) {
  using Variables = std::map<ByteText, ByteText>;
  const struct {
    StateFolderRule rule;
    Variables variables;
    std::optional<ByteText> folder;
    const char* problem;
  } cases[] = {
      {StateFolderRule::Xdg, {{"HOME", "/home/ana"}}, "/home/ana/.local/state/kelvor", ""},
      {StateFolderRule::Xdg, {{"HOME", "/home/ana/"}}, "/home/ana/.local/state/kelvor", ""},
      {StateFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_STATE_HOME", "/srv/state"}},
       "/srv/state/kelvor",
       ""},
      // Relative and empty values are ignored, as the XDG rules say.
      {StateFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_STATE_HOME", "state"}},
       "/home/ana/.local/state/kelvor",
       ""},
      {StateFolderRule::Xdg,
       {{"HOME", "/home/ana"}, {"XDG_STATE_HOME", ""}},
       "/home/ana/.local/state/kelvor",
       ""},
      {StateFolderRule::Xdg, {}, std::nullopt, "HOME is not set"},
      {StateFolderRule::Xdg, {{"HOME", ""}}, std::nullopt, "HOME is not set"},
      {StateFolderRule::MacOs,
       {{"HOME", "/Users/ana"}, {"XDG_STATE_HOME", "/srv/state"}},
       "/Users/ana/Library/Application Support/kelvor",
       ""},
      {StateFolderRule::Windows,
       {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}},
       "C:\\Users\\ana\\AppData\\Local\\kelvor",
       ""},
      {StateFolderRule::Windows, {{"LOCALAPPDATA", "D:\\"}}, "D:\\kelvor", ""},
      {StateFolderRule::Windows,
       {{"HOME", "C:\\Users\\ana"}},
       std::nullopt,
       "LOCALAPPDATA is not set"},
  };
  for (const auto& c : cases) {
    const EnvironmentLookup environment = [&c](const char* name) -> std::optional<ByteText> {
      const auto found = c.variables.find(name);
      if (found == c.variables.end()) return std::nullopt;
      return found->second;
    };
    ByteText problem;
    const std::optional<ByteText> folder = defaultStateFolder(c.rule, environment, problem);
    EXPECT_EQ(folder, c.folder) << problem;
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
}  // namespace kelvor
