/*
 * Checks what reading an archive hands over and what it counts, on one small archive that holds a
 * good, a marked, an undecodable and a damaged line. The fixture writes the bytes to a scratch
 * file and has inspectFile build the input, so the unit's name comes by the same way as in an
 * export. The same archive is then read without a model, where the counts must hold but nothing is
 * decoded.
 */
#include "cli/archive_datasets.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sim/instrument_model.h"
#include "support/archive_samples.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

using testing::recordBytesOf;
using testing::sampleRecord;

const std::int64_t DAY_ONE = 1797439202;  // 2026-12-16T16:40:02Z
const ModelDescriptor& VASK = *modelNamed("VASK-KORA");

class ArchiveDatasetsTest : public testing::ScratchDirectoryTest {
 protected:
  // The file's datasets as readArchiveDatasets hands them over.
  std::vector<StoredDataset> read(const ByteText& bytes, const ModelDescriptor* model,
                                  ArchiveReading& reading) const {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before inspectFile opens it.
    std::ofstream(path("u.kelvor-archive"), std::ios::binary) << bytes;
    const ExportInput input = inspectFile(path("u.kelvor-archive"));
    std::vector<StoredDataset> datasets;
    ByteText reason;
    EXPECT_TRUE(readArchiveDatasets(
        input, model, [&](StoredDataset&& dataset) { datasets.push_back(std::move(dataset)); },
        reading, reason))
        << reason;
    return datasets;
  }
};

// Two downloads of a VASK-KORA: the worked example's slots 17 and 18 with a
// slot marked to be passed over, one record that is no dataset and a damaged
// line between them.
ByteText vaskArchive() {
  return archiveHeaderLine({"VASK-KORA-1", "VASK-KORA", "D2.04", DAY_ONE}) +
         archiveDownloadLine({DAY_ONE + 60, 1, 18, false}) +
         archiveRecordLine({DAY_ONE + 61, 1, 16, 16, sampleRecord(16, SKIP_MARK)}) +
         archiveRecordLine({DAY_ONE + 62, 1, 17, 17, recordBytesOf(sim::workedExampleRecord17())}) +
         "record 2026-12-16T16:41:03Z fill=1 dataset=18 slot=18 0011 ~00000000\n" +
         archiveDownloadLine({DAY_ONE + 3600, 1, std::nullopt, false}) +
         archiveRecordLine({DAY_ONE + 3601, 1, 0, 5, sampleRecord(5)}) +
         archiveRecordLine(
             {DAY_ONE + 3602, 1, 0, 18, recordBytesOf(sim::workedExampleRecord18(VASK))});
}

TEST_F(ArchiveDatasetsTest, GoodRecordsBecomeDatasetsOfTheUnitWithTheirDepth) {
  ArchiveReading reading;
  const std::vector<StoredDataset> datasets = read(vaskArchive(), &VASK, reading);

  // Stops here if a dataset is missing, as the checks below index both.
  ASSERT_EQ(datasets.size(), 2u);
  const StoredDataset& first = datasets[0];
  EXPECT_EQ(first.fields.number, 17);
  EXPECT_EQ(first.fields.dateText, "2021-06-23");
  EXPECT_EQ(first.fields.timeText, "14:05:09.000");
  EXPECT_EQ(first.fields.temperatureText, "19");
  EXPECT_EQ(first.fields.depthText, "-24.3");
  EXPECT_EQ(first.model, "VASK-KORA");
  EXPECT_EQ(first.unit, "VASK-KORA-1") << "the unit its first line names";
  EXPECT_EQ(first.fill, 1);
  EXPECT_EQ(first.place, 17);
  EXPECT_EQ(first.readUtc, DAY_ONE + 62);
  EXPECT_EQ(datasets[1].fields.depthText, "-3.7");
  // The place comes from the record's line, not from its slot, which is 18 here.
  EXPECT_EQ(datasets[1].place, 0);

  EXPECT_EQ(reading.records, 4u) << "the marked record too";
  // This is the record of slot 5; the marked one is not counted here.
  EXPECT_EQ(reading.undecodable, 1u);
  EXPECT_EQ(reading.damagedLines, std::vector<std::size_t>{5});
  // The start of the later download, not the time of the last record, which is two seconds after
  // it.
  EXPECT_EQ(reading.lastDownloadUtc, DAY_ONE + 3600);
}

TEST_F(ArchiveDatasetsTest, RecordsOfAModelNotKnownAreCountedNotDecoded) {
  ArchiveReading reading;
  EXPECT_TRUE(read(vaskArchive(), nullptr, reading).empty());
  EXPECT_EQ(reading.records, 4u);
  // Without a model the collector returns before decoding, so the record of slot 5 is not counted
  // as undecodable this time.
  EXPECT_EQ(reading.undecodable, 0u);
}

}  // namespace
}  // namespace kelvor
