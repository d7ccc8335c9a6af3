/*
 * Checks how files are told apart and how units choose among them, using small files written into
 * a scratch directory. The first test judges single files through inspectFile; the second carries
 * the result of inspectFolder, with a data file added, on into inputsOfUnits. Folder corrections
 * are not exercised here.
 */
#include "cli/export_inputs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/archive_samples.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

using Kind = ExportInput::Kind;

const ArchiveHeader SOLA_1{"SOLA-KORA-1", "SOLA-KORA", "M2.04", 1797439202};

class ExportInputsTest : public testing::ScratchDirectoryTest {
 protected:
  // Returns the full path, so a call can be handed straight to inspectFile. Binary mode keeps CR
  // and LF as given, on which the first-line judgement depends.
  ByteText write(const char* name, const ByteText& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
};

TEST_F(ExportInputsTest, AFileIsAnArchiveByItsFirstLine) {
  const ByteText header = archiveHeaderLine(SOLA_1);
  // The names are chosen to mislead: a sound header counts in a .txt file, while the archive
  // suffix does not rescue a bent line. The torn case lacks nothing but the final LF.
  const struct {
    const char* name;
    ByteText content;
    Kind kind;
    const char* unit;
    const char* problem;
  } cases[] = {
      {"any-name.txt", header, Kind::Archive, "SOLA-KORA-1", ""},
      {"a.kora", "2021-06-23;14:05:09.000;V;TQ1179;Tessaron\r\n", Kind::DataFile, "", ""},
      {"empty", "", Kind::DataFile, "", ""},
      {"bent.kelvor-archive", "kelvor-archive 1 unit=x\n" + header, Kind::UnusableArchive, "",
       "its first line is damaged"},
      {"torn.kelvor-archive", header.substr(0, header.size() - 1), Kind::UnusableArchive, "",
       "its first line is damaged"},
      {"later.kelvor-archive", testing::withSoundCheck("kelvor-archive 2 unit=X"),
       Kind::UnusableArchive, "", "an archive of format 2, written by a later kelvor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportInput input = inspectFile(write(c.name, c.content));
    EXPECT_EQ(input.kind, c.kind);
    EXPECT_EQ(input.path, path(c.name));
    EXPECT_EQ(input.unit, c.unit);
    EXPECT_EQ(input.problem, c.problem);
  }
  EXPECT_EQ(inspectFile(path("missing")).kind, Kind::DataFile) << "reading it tells why not";
}

TEST_F(ExportInputsTest, TheFolderNamesItsUnitsByTheirFilesAndTheUnitsChooseAmongArchives) {
  write("renamed.kelvor-archive", archiveHeaderLine(SOLA_1));
  write("B.kelvor-archive", "not one\n");
  // Left by creators that stopped before the first line: no units.
  write("C.kelvor-archive", "");
  write("D.kelvor-archive", ByteText(100, '\0'));
  write("a.kora", "");
  // A summary of an archive, and the temporary file of one: no units either.
  write(".renamed.kelvor-summary", "kelvor-summary 1\n");
  write(".renamed.kelvor-summary.123", "");
  std::vector<ArchiveNote> notes;
  const std::vector<ExportInput> folder = inspectFolder(directory_.string(), notes);
  EXPECT_TRUE(notes.empty());
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(folder.size(), 2u);
  EXPECT_EQ(folder[0].unit, "B");
  EXPECT_EQ(folder[0].kind, Kind::UnusableArchive);
  EXPECT_EQ(folder[0].problem, "not a kelvor archive");
  EXPECT_EQ(folder[1].unit, "renamed");
  EXPECT_EQ(folder[1].header, SOLA_1);

  std::vector<ExportInput> inputs = folder;
  inputs.push_back(inspectFile(path("a.kora")));
  // The last row asks for the name in the first line of renamed.kelvor-archive. In a folder the
  // file's name counts, so it is not found, and the unusable B is left out of the units listed.
  const struct {
    std::vector<ByteText> units;
    std::vector<ByteText> paths;
    const char* error;
  } cases[] = {
      {{}, {path("B.kelvor-archive"), path("renamed.kelvor-archive"), path("a.kora")}, ""},
      {{"renamed"}, {path("renamed.kelvor-archive"), path("a.kora")}, ""},
      {{"renamed", "SOLA-KORA-1"}, {}, "no unit SOLA-KORA-1 here; the units: renamed"},
  };
  for (const auto& c : cases) {
    ByteText error;
    std::vector<ByteText> paths;
    for (const ExportInput& input : inputsOfUnits(inputs, c.units, error)) {
      paths.push_back(input.path);
    }
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(error, c.error);
  }
  ByteText error;
  // The last input is the data file a.kora, so there is no archive whose unit could be listed.
  EXPECT_TRUE(inputsOfUnits({inputs.back()}, {"X"}, error).empty());
  EXPECT_EQ(error, "no unit X: there is no archive to read");
}

}  // namespace
}  // namespace kelvor
