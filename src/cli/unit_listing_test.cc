/*
 * Tests the unit list from both ends: the text made from summaries filled in by hand is compared
 * byte for byte, and an archive written line by line into a scratch directory is read back into a
 * summary. The second path goes through inspectFile, whose result is what summarizeUnit takes.
 */
#include "cli/unit_listing.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sim/instrument_model.h"
#include "support/archive_samples.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

const std::int64_t DAY_ONE = 1797439202;  // 2026-12-16T16:40:02Z

TEST(UnitListing, AlignedColumnsOneLinePerUnit) {
  // The second unit has no times, so each shows as "-". The carriage return in its version is
  // written as the four characters \x0d, which makes that text nine bytes long and so sets the
  // width of the VERSION column.
  const std::vector<UnitSummary> units = {
      {"SOLA-KORA-1", "3f0c9a1e", "SOLA-KORA", "M2.04", 12345, ByteText("2021-06-22 09:30:00"),
       ByteText("2021-06-24 08:00:00"), DAY_ONE, "/data/SOLA-KORA-1.kelvor-archive", {}},
      {"pond", "0000000a", "VASK-KORA", "D2.04\r", 0, std::nullopt, std::nullopt, std::nullopt,
       "/data/pond.kelvor-archive", {}},
  };
  EXPECT_EQ(unitListing(units),
            "UNIT         IDENTITY  MODEL      VERSION    RECORDS  FIRST RECORD         "
            "LAST RECORD          LAST DOWNLOAD         FILE\n"
            "SOLA-KORA-1  3f0c9a1e  SOLA-KORA  M2.04        12345  2021-06-22 09:30:00  "
            "2021-06-24 08:00:00  2026-12-16T16:40:02Z  /data/SOLA-KORA-1.kelvor-archive\n"
            "pond         0000000a  VASK-KORA  D2.04\\x0d        0  -                    "
            "-                    -                     /data/pond.kelvor-archive\n");
}

class SummarizeUnit : public testing::ScratchDirectoryTest {};

TEST_F(SummarizeUnit, CountsEveryRecordAndTimesTheGoodOnes) {
  // The later clock time goes into the file first, so the expected first and last times differ
  // from the order of the lines.
  ByteText later = sim::workedExampleRecord17();
  later[record_offset::DAY] = 0x24;
  ByteText earlier = sim::workedExampleRecord17();
  earlier[record_offset::YEAR] = 0x20;
  std::ofstream(path("a"), std::ios::binary)
      << archiveHeaderLine({"SOLA-KORA-1", "SOLA-KORA", "M2.04", DAY_ONE})
      << archiveDownloadLine({DAY_ONE + 60, 1, 3, false})
      << archiveRecordLine({DAY_ONE, 1, 1, 17, testing::recordBytesOf(later)})
      << archiveRecordLine({DAY_ONE, 1, 2, 17, testing::recordBytesOf(earlier)})
      << archiveRecordLine({DAY_ONE, 1, 3, 3, testing::sampleRecord(3, SKIP_MARK)})
      << archiveDownloadLine({DAY_ONE + 30, 1, 3, false});
  UnitSummary summary;
  ArchiveReading reading;
  ByteText reason;
  ASSERT_TRUE(summarizeUnit(inspectFile(path("a")), summary, reading, reason)) << reason;
  EXPECT_EQ(summary.unit, "SOLA-KORA-1");
  EXPECT_EQ(summary.modelName, "SOLA-KORA");
  EXPECT_EQ(summary.versionText, "M2.04");
  // The record with SKIP_MARK counts here too, beside the two good ones.
  EXPECT_EQ(summary.records, 3u);
  EXPECT_EQ(summary.firstRecord, ByteText("2020-06-23 14:05:09"));
  EXPECT_EQ(summary.lastRecord, ByteText("2021-06-24 14:05:09"));
  // The line with + 60 stands before the one with + 30: the greatest time is wanted, not the one
  // read last.
  EXPECT_EQ(summary.lastDownloadUtc, DAY_ONE + 60);
  EXPECT_EQ(summary.path, path("a"));
}

}  // namespace
}  // namespace kelvor
