/*
 * Checks which figures the index gives for a unit, by writing archive files into a scratch
 * directory and loading them as a download would. Most tests use unitOf, which loads a folder with
 * a single archive; the others write several files and look at the order of units, the notes and
 * the effect of corrections. The contents are built with the real line writers, so a change of the
 * format carries over to these tests. The difficult cases concern the choice of the present fill
 * when fills are in doubt, joined or moved.
 */
#include "archive/archive_index.h"

#include <gtest/gtest.h>

#include <fstream>

#include "archive/corrections_file.h"
#include "archive/data_folder.h"
#include "support/archive_samples.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

using testing::sampleRecord;

const std::int64_t DAY_ONE = 1797439202;  // 2026-12-16T16:40:02Z
const std::int64_t DAY_TWO = DAY_ONE + 86400;

// The header's unit name may differ from the file's name, which some tests use to show that the
// file's name counts.
ArchiveHeader headerOf(const char* unit, const char* model = "SOLA-KORA",
                       const char* version = "M2.04") {
  return ArchiveHeader{unit, model, version, DAY_ONE};
}

// Fills that must differ in their records are given different variants; otherwise the same slot
// and mark would yield the same sample.
ByteText recordLine(int fill, int dataset, int slot, char mark = 'A', int variant = 0) {
  return archiveRecordLine({DAY_ONE, fill, dataset, slot, sampleRecord(slot, mark, variant)});
}

// Two fills: the first of three datasets; the second read in two downloads,
// the first of them a wrapped ring walked from mid-fill, the newest dataset
// marked to be passed over; last, a line of the first fill again.
ByteText twoFills() {
  // The lines are out of order on purpose. Datasets come as 4001, 4002, 4000, 4003 and must be
  // listed ascending, the download written last is 60 seconds older than the one before, and the
  // closing line of fill 1 has the highest dataset, 9999, which must not leak into fill 2.
  return archiveHeaderLine(headerOf("SOLA-KORA-1")) + archiveDownloadLine({DAY_ONE, 1, 3, false}) +
         recordLine(1, 1, 1) + recordLine(1, 2, 2) + recordLine(1, 3, 3) +
         archiveDownloadLine({DAY_TWO, 2, 4002, true}) + recordLine(2, 4001, 1, 'A', 1) +
         recordLine(2, 4002, 2, 'A', 1) + recordLine(2, 4000, 4000, 'A', 1) +
         // The count guessed: a record of unknown place counts for neither figure.
         archiveDownloadLine({DAY_TWO - 60, 2, std::nullopt, true}) + recordLine(2, 0, 5, 'A', 1) +
         recordLine(2, 4003, 3, SKIP_MARK, 1) + recordLine(1, 9999, 9);
}

class ArchiveFolderTest : public testing::ScratchDirectoryTest {
 protected:
  // Binary mode keeps each LF as it is; a CR put before it would make every line damaged. The
  // stream is a temporary, so the file is closed and complete when the statement ends, and an
  // existing file is replaced.
  void write(const char* name, const ByteText& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // The one unit of a folder holding only the archive `bytes`.
  KnownUnit unitOf(const ByteText& bytes) const {
    write("u.kelvor-archive", bytes);
    const ArchiveIndex index = loadArchiveIndex(directory_.string(), std::nullopt);
    // ASSERT_EQ can't be used in a function that returns a value, so a wrong count is reported
    // here and an empty unit is returned in place of reading past the end.
    EXPECT_EQ(index.units.size(), 1u);
    return index.units.empty() ? KnownUnit{} : index.units[0];
  }
};

TEST_F(ArchiveFolderTest, FiguresOfTheNewestFill) {
  // The header inside says SOLA-KORA-1 while the file is u.kelvor-archive, so the name expected
  // next can only come from the file.
  const KnownUnit unit = unitOf(twoFills());
  EXPECT_EQ(unit.name, "u") << "the file's name names the unit";
  EXPECT_EQ(unit.modelName, "SOLA-KORA");
  EXPECT_EQ(unit.versionText, "M2.04");
  EXPECT_EQ(unit.fill, 2);
  EXPECT_EQ(unit.lastDownloadUtc, DAY_TWO) << "the latest download, not the last line";
  // Dataset 4003 is held although it is marked to be passed over; the mark only keeps it from
  // being the newest good record. The record of dataset 0 is left out, and so is 9999 of fill 1.
  EXPECT_EQ(unit.heldDatasets, (std::vector<int>{4000, 4001, 4002, 4003}));
  ASSERT_TRUE(unit.newestGood);
  EXPECT_EQ(unit.newestGood->dataset, 4002) << "4003 is marked to be passed over";
  EXPECT_EQ(unit.newestGood->slot, 2);
  const RecordBytes newest = sampleRecord(2, 'A', 1);
  EXPECT_EQ(unit.newestGood->bytes, ByteText(newest.begin(), newest.end()));
}

// A fill kept apart (its records contradicted the unit named) is never the
// present fill, nor part of the identity; a new fill comes after it.
TEST_F(ArchiveFolderTest, AFillKeptApartIsNotThePresentFill) {
  const ByteText firstFill = archiveHeaderLine(headerOf("u")) +
                             archiveDownloadLine({DAY_ONE, 1, 2, false}) + recordLine(1, 1, 1) +
                             recordLine(1, 2, 2);
  // Loaded first without the doubted fill, as the measure for what that fill must not change: the
  // digests and the identity below are compared with it. The second archive begins with the same
  // bytes.
  const KnownUnit alone = unitOf(firstFill);
  ArchiveDownload keptApart{DAY_TWO, 2, 3, false};
  keptApart.unitInDoubt = true;
  const KnownUnit unit = unitOf(firstFill + archiveDownloadLine(keptApart) +
                                recordLine(2, 1, 1, 'A', 1) + recordLine(2, 3, 3, 'A', 1));
  EXPECT_EQ(unit.fill, 1);
  // Fill 2 is in doubt but its number is taken, so the next fill is 3 while the present one stays
  // 1.
  EXPECT_EQ(unit.newFill, 3);
  EXPECT_EQ(unit.keptApartFill, 2);
  // The two records of the doubted fill are reported here, apart from the digests of the present
  // fill.
  EXPECT_EQ(unit.keptApartDigests.size(), 2u);
  EXPECT_EQ(unit.heldDatasets, (std::vector<int>{1, 2}));
  EXPECT_EQ(unit.heldRecordDigests, alone.heldRecordDigests);
  ASSERT_TRUE(unit.newestGood);
  EXPECT_EQ(unit.newestGood->dataset, 2);
  EXPECT_EQ(unit.identityShort, alone.identityShort);
  EXPECT_EQ(unit.identityShort.size(), 8u);
  EXPECT_EQ(unit.path, path("u.kelvor-archive"));
}

TEST_F(ArchiveFolderTest, AUnitWithoutDownloadsIsInItsFirstFill) {
  // The record has no download line before it, so the fill exists with a last download of 0. Its
  // mark leaves the dataset held but gives no newest good record.
  const KnownUnit unit = unitOf(archiveHeaderLine(headerOf("u")) + recordLine(1, 1, 1, SKIP_MARK));
  EXPECT_EQ(unit.fill, 1);
  EXPECT_EQ(unit.lastDownloadUtc, 0);
  EXPECT_EQ(unit.heldDatasets, std::vector<int>{1});
  EXPECT_FALSE(unit.newestGood);
}

TEST_F(ArchiveFolderTest, ReadsTheUnitsOfOneInstrumentOrOfAll) {
  write("SOLA-KORA-1.kelvor-archive", twoFills());
  write("lake.kelvor-archive",
        archiveHeaderLine(headerOf("lake")) + recordLine(1, 1, 1) + "record torn");
  // Same model but another version, so this unit must be missing when the instrument is SOLA-KORA
  // M2.04. It holds no records, yet it is a unit.
  write("SOLA-KORA-2.kelvor-archive",
        archiveHeaderLine(headerOf("SOLA-KORA-2", "SOLA-KORA", "M2.05")));
  write("VASK-KORA-1.kelvor-archive",
        archiveHeaderLine(headerOf("VASK-KORA-1", "VASK-KORA", "D2.04")));
  write("notes.kelvor-archive", "my notes\n");
  // This name and the .bak below are turned away by name alone, before anything is read, so
  // neither gives a unit or a note.
  write("copy of lake.kelvor-archive", archiveHeaderLine(headerOf("lake")));  // no unit name
  write("lake.kelvor-archive.bak", archiveHeaderLine(headerOf("lake")));
  const ByteText folder = directory_.string();

  const ArchiveIndex some = loadArchiveIndex(folder, InstrumentIdentity{"SOLA-KORA", "M2.04"});
  ASSERT_EQ(some.units.size(), 2u);
  EXPECT_EQ(some.units[0].name, "SOLA-KORA-1");
  EXPECT_EQ(some.units[0].fill, 2);
  EXPECT_EQ(some.units[1].name, "lake");
  EXPECT_EQ(some.units[1].heldDatasets, std::vector<int>{1});

  const ArchiveIndex all = loadArchiveIndex(folder, std::nullopt);
  std::vector<ByteText> names;
  for (const KnownUnit& unit : all.units) names.push_back(unit.name);
  // Byte order puts capitals before small letters, so "lake" comes last.
  EXPECT_EQ(names, (std::vector<ByteText>{"SOLA-KORA-1", "SOLA-KORA-2", "VASK-KORA-1", "lake"}));

  std::vector<ByteText> notes;
  for (const ArchiveNote& note : all.notes) notes.push_back(note.path + ": " + note.problem);
  // Sorted so that the test doesn't depend on the order in which the notes are gathered.
  std::sort(notes.begin(), notes.end());
  EXPECT_EQ(notes, (std::vector<ByteText>{
                       path("lake.kelvor-archive") + ": damaged lines passed over: 3",
                       path("notes.kelvor-archive") + ": not a kelvor archive",
                   }));
}

TEST_F(ArchiveFolderTest, AFolderNotThereHoldsNoUnits) {
  // A folder not made yet is an ordinary start, so there is neither a unit nor a note about it.
  const ArchiveIndex index = loadArchiveIndex(path("not-yet"), std::nullopt);
  EXPECT_TRUE(index.units.empty());
  EXPECT_TRUE(index.notes.empty());
}

TEST_F(ArchiveFolderTest, CorrectionsTellWhichFileThePresentFillIsWrittenTo) {
  // A's memory was cleared on day two and the download made unit B; B's
  // first fill, a download that contradicted --unit, is in doubt.
  write("A.kelvor-archive", archiveHeaderLine(headerOf("A")) +
                                archiveDownloadLine({DAY_ONE, 1, 3, false}) +
                                recordLine(1, 1, 1) + recordLine(1, 2, 2));
  // Fill 1 is marked as in doubt by the last value of its download, and fill 2 holds the day two
  // records. Once B is joined to A, fill 2 must be found as the present fill and fill 1 left
  // aside.
  write("B.kelvor-archive",
        archiveHeaderLine(headerOf("B")) + archiveDownloadLine({DAY_ONE + 60, 1, 9, false, true}) +
            recordLine(1, 9, 9) + archiveDownloadLine({DAY_TWO, 2, 2, false}) +
            recordLine(2, 1, 1, 'A', 1) + recordLine(2, 2, 2, 'A', 1));
  const ByteText folder = directory_.string();
  ByteText problem;
  // Joins file B to unit A. No header is passed, as A already has a file; the later move to Other
  // passes one because that unit's file has yet to be made.
  ASSERT_TRUE(appendCorrection(folder, {UnitCorrection::Kind::Join, DAY_TWO + 60, "B", 1, "A"},
                               std::nullopt, problem))
      << problem;
  ArchiveIndex index = loadArchiveIndex(folder, std::nullopt);
  ASSERT_EQ(index.units.size(), 1u);
  EXPECT_EQ(index.units[0].name, "A");
  EXPECT_EQ(index.units[0].path, path("B.kelvor-archive")) << "the newest fill of its files";
  EXPECT_EQ(index.units[0].fill, 2);
  EXPECT_EQ(index.units[0].heldDatasets, (std::vector<int>{1, 2}));
  // The present fill is read from B's file, but new ones go to A's own, where only fill 1 exists,
  // hence number 2.
  EXPECT_EQ(index.units[0].newFillPath, path("A.kelvor-archive"));
  EXPECT_EQ(index.units[0].newFill, 2);
  EXPECT_EQ(index.units[0].lastDownloadUtc, DAY_TWO);

  // The doubted fill moved away makes a unit of its own, with a file of its
  // own for its new fills; its present fill stays where it was written.
  ASSERT_TRUE(appendCorrection(folder,
                               {UnitCorrection::Kind::MoveFill, DAY_TWO + 120, "B", 1, "Other"},
                               ArchiveHeader{"Other", "SOLA-KORA", "M2.04", DAY_TWO + 120}, problem))
      << problem;
  // Loaded again because an index is a copy of the figures and doesn't follow corrections appended
  // later.
  index = loadArchiveIndex(folder, std::nullopt);
  ASSERT_EQ(index.units.size(), 2u);
  EXPECT_EQ(index.units[1].name, "Other");
  EXPECT_EQ(index.units[1].path, path("B.kelvor-archive"));
  // Moved to a unit by name, the fill is no longer in doubt: it is now Other's present fill, with
  // dataset 9, though its lines still stand in B's file.
  EXPECT_EQ(index.units[1].fill, 1);
  EXPECT_EQ(index.units[1].heldDatasets, std::vector<int>{9});
  EXPECT_EQ(index.units[1].newFillPath, path("Other.kelvor-archive"));
  EXPECT_TRUE(index.notes.empty());
  // Refused because the move before this one already made Other's file, and a header asks for a
  // new one.
  EXPECT_FALSE(appendCorrection(folder,
                                {UnitCorrection::Kind::MoveFill, DAY_TWO, "B", 1, "Other"},
                                ArchiveHeader{"Other", "SOLA-KORA", "M2.04", DAY_TWO}, problem))
      << "a new unit's file is never one there is";
}

TEST_F(ArchiveFolderTest, ADoubtedFillIsNeverThePresentOne) {
  // The doubted fill has the higher number, the later download and the higher dataset, so by each
  // of these it would win if the mark were ignored.
  const KnownUnit unit =
      unitOf(archiveHeaderLine(headerOf("u")) + archiveDownloadLine({DAY_ONE, 1, 3, false}) +
             recordLine(1, 1, 1) + archiveDownloadLine({DAY_TWO, 2, 7, false, true}) +
             recordLine(2, 7, 7));
  EXPECT_EQ(unit.fill, 1);
  EXPECT_EQ(unit.heldDatasets, std::vector<int>{1});
  EXPECT_EQ(unit.newFill, 3) << "a new fill never takes the number of the doubted one";
}

}  // namespace
}  // namespace kelvor
