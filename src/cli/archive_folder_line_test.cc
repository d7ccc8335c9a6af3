/*
 * Checks the one-line text naming the archive folder, with a faked environment that has a home and
 * with one that has nothing set.
 */
#include "cli/archive_folder_line.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(ArchiveFolderLine, NamesTheFolderOrWhatToDo) {
  // Answers both variables, so the test holds whichever of them this system's folder rule asks
  // for.
  const EnvironmentLookup home = [](const char* name) -> std::optional<ByteText> {
    const ByteText asked = name;
    if (asked == "HOME") return ByteText("/home/ana");
    if (asked == "LOCALAPPDATA") return ByteText("C:\\Users\\ana\\AppData\\Local");
    return std::nullopt;
  };
  ByteText problem;
  const ByteText folder = *defaultDataFolder(thisSystemsUserFolderRule(), home, problem);
  EXPECT_EQ(archiveFolderLine(home), "Archive folder: " + folder + "\n");
  const ByteText unknown =
      archiveFolderLine([](const char*) -> std::optional<ByteText> { return std::nullopt; });
  EXPECT_EQ(unknown, "Archive folder: unknown here; give --archive-dir DIR\n");
}

}  // namespace
}  // namespace kelvor
