/*
 * Runs adoptUndecidedRecords on real files in a scratch directory. archiveUnit makes a unit to
 * compare with, undecided writes what a killed download leaves, and adopt loads the index and
 * moves the records, expecting no notes. The writer of an undecided file holds it until finish, so
 * a test has to finish it before adopt can take it.
 */
#include "archive/undecided_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "archive/archive_index.h"
#include "archive/archive_writer.h"
#include "support/archive_samples.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

using testing::sampleRecord;

// The model name shows up in the unit names expected below, SOLA-KORA-1 and SOLA-KORA-2.
const InstrumentIdentity SOLA_KORA{"SOLA-KORA", "M2.04"};
const ArchiveDownload DOWNLOAD{1797439202, 1, 12, false};

// A record read of slot `slot`, good unless marked to be passed over.
RecordRead recordRead(const ByteText& bytes, int slot, char mark) {
  // The slot serves as the dataset number too.
  return RecordRead{slot, slot, bytes, mark != SKIP_MARK, 0};
}

class UndecidedRecordsTest : public testing::ScratchDirectoryTest {
 protected:
  ByteText folder() const { return directory_.string(); }

  // Writes slots `first` to `last` of instrument `variant` with `writer`.
  static void addSlots(ArchiveWriter& writer, int first, int last, int variant,
                       char mark = 'A') {
    for (int slot = first; slot <= last; ++slot) {
      const RecordBytes bytes = sampleRecord(slot, mark, variant);
      writer.addRecord(recordRead(ByteText(bytes.begin(), bytes.end()), slot, mark), 1797439203);
    }
  }
  // A unit holding slots 1 to 6 of instrument 0, the first two marked to be
  // passed over.
  void archiveUnit() const {
    ArchiveError error;
    auto unit = ArchiveWriter::createUnit(folder(), SOLA_KORA, DOWNLOAD, error);
    ASSERT_TRUE(unit) << error.text;
    addSlots(*unit, 1, 2, 0, SKIP_MARK);
    addSlots(*unit, 3, 6, 0);
    ASSERT_TRUE(unit->finish());
  }
  // What a download killed while undecided leaves: slots `first` to `last`
  // of instrument `variant`, marked `mark`.
  std::unique_ptr<ArchiveWriter> undecided(int first, int last, int variant, char mark) const {
    ArchiveError error;
    auto writer = ArchiveWriter::createUndecided(folder(), SOLA_KORA, DOWNLOAD, error);
    // ASSERT_TRUE works only in functions that return void, so this one checks with EXPECT_TRUE
    // and tests the pointer again before using it.
    EXPECT_TRUE(writer) << error.text;
    if (writer) addSlots(*writer, first, last, variant, mark);
    return writer;
  }
  std::vector<AdoptedRecords> adopt() const {
    std::vector<ByteText> notes;
    // Loaded anew on each call, so that a unit made by an earlier adoption is among those to
    // choose from.
    const ArchiveIndex index = loadArchiveIndex(folder(), std::nullopt);
    std::vector<AdoptedRecords> adopted = adoptUndecidedRecords(folder(), index.units, {}, notes);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(notes.empty()) << notes.front();
    return adopted;
  }
  std::size_t recordsOf(const char* unit) const {
    return readArchive(contentOf(path((ByteText(unit) + ".kelvor-archive").c_str()))).records.size();
  }
};

TEST_F(UndecidedRecordsTest, TheNextDownloadAddsThemToTheUnitTheyTellOnce) {
  archiveUnit();
  // Passed over: the unit holds them; then the new ones of the same unit.
  undecided(1, 2, 0, SKIP_MARK)->finish();
  const ByteText file = path(".undecided-1.kelvor-archive");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(loadArchiveIndex(folder(), std::nullopt).units.size(), 1u)
      << "no reader takes the undecided file for a unit";

  const std::vector<AdoptedRecords> adopted = adopt();
  ASSERT_EQ(adopted.size(), 1u);
  EXPECT_EQ(adopted[0].unitName, "SOLA-KORA-1");
  // An adoption that adds nothing new is still reported with its unit; only the count is 0.
  EXPECT_EQ(adopted[0].recordsAdded, 0) << "the unit held both";
  EXPECT_FALSE(std::filesystem::exists(file));

  // The unit holds slots 1 to 6, so none of 7 to 9 ties these records to it. The three go to a
  // second unit, and the first keeps its 6.
  undecided(7, 9, 0, 'A')->finish();
  ASSERT_EQ(adopt().size(), 1u);
  EXPECT_EQ(recordsOf("SOLA-KORA-1"), 6u) << "slot 7 is no record of the unit's: a new unit";
  EXPECT_EQ(recordsOf("SOLA-KORA-2"), 3u);
}

TEST_F(UndecidedRecordsTest, RecordsOfAGoodFirstRecordHeldGoToItsUnit) {
  archiveUnit();
  // Slot 5 is the first good record and the unit holds it, which ties all four records to that
  // unit; 5 and 6 are not added a second time.
  undecided(5, 8, 0, 'A')->finish();
  const std::vector<AdoptedRecords> adopted = adopt();
  ASSERT_EQ(adopted.size(), 1u);
  EXPECT_EQ(adopted[0].unitName, "SOLA-KORA-1");
  EXPECT_EQ(adopted[0].recordsAdded, 2) << "7 and 8";
  EXPECT_FALSE(std::filesystem::exists(path("SOLA-KORA-2.kelvor-archive")));
}

TEST_F(UndecidedRecordsTest, AFileARunningDownloadHoldsIsLeftToIt) {
  archiveUnit();
  // Kept in a variable and not finished, so the writer still holds its lock while adopt runs.
  const std::unique_ptr<ArchiveWriter> running = undecided(3, 4, 0, 'A');
  EXPECT_TRUE(adopt().empty());
  EXPECT_TRUE(std::filesystem::exists(path(".undecided-1.kelvor-archive")));
  // Finishing lets go of the file, and the same call that passed it over now adopts it.
  running->finish();
  EXPECT_EQ(adopt().size(), 1u);
}

}  // namespace
}  // namespace kelvor
