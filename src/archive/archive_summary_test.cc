/*
 * Checks that reading an archive with the help of its summary file gives the same ArchiveSummary
 * as reading every line, whatever happened to either file in between. The helpers build a large
 * archive from numbered records, so the figures expected below can be counted from largeArchive.
 * In the fixture's scratch directory a first summaryOf leaves the summary file, a test changes
 * something, and a second summaryOf is compared with fullReading. Further tests go through the
 * index and a writer, and one blocks the summary file's name.
 */
#include "archive/archive_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/file.h"
#include "archive/archive_index.h"
#include "archive/archive_writer.h"
#include "support/archive_samples.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

const std::int64_t DAY_ONE = 1797439202;  // 2026-12-16T16:40:02Z
const InstrumentIdentity INSTRUMENT{"SOLA-KORA", "M2.04"};

// The record read once, when its place was not known.
constexpr int PLACE_UNKNOWN = 9000;

// A record of its own for each dataset number.
ArchiveRecord datasetRecord(int fill, int dataset, char mark = 'A') {
  // Slots run from 1 to 4000 and start over: dataset 4000 is in slot 4000, 4001 in slot 1 again,
  // and 9000 in slot 12999 % 4000 + 1 = 1000.
  const int slot = (dataset + 3999) % 4000 + 1;
  RecordBytes bytes = testing::sampleRecord(slot, mark, fill);
  // The dataset number goes into the bytes, high byte first, since the slot alone would not tell
  // datasets 1 and 4001 apart: 4001 gives 15 and 161, as 15 * 256 + 161 = 4001.
  bytes[20] = static_cast<char>(dataset >> 8 & 0xFF);
  bytes[21] = static_cast<char>(dataset & 0xFF);
  return {DAY_ONE + dataset, fill, dataset, slot, bytes};
}

// The lines of a download of datasets `first` to `last` of `fill`.
ByteText downloadLines(int fill, int first, int last, bool unitInDoubt = false) {
  ByteText text = archiveDownloadLine({DAY_ONE + first, fill, std::nullopt, true, unitInDoubt});
  for (int dataset = first; dataset <= last; ++dataset) {
    text += archiveRecordLine(datasetRecord(fill, dataset));
  }
  return text;
}

// An archive large enough to be given a summary: two fills, the second kept
// apart, a damaged line, a record read before its place was known and
// again after, one marked to be passed over, a bad reply.
ByteText largeArchive(const char* unit = "u") {
  ArchiveRecord placeUnknown = datasetRecord(1, PLACE_UNKNOWN);
  // Only the line says 0; bytes 20 and 21 still hold 9000, so the same record can be read again
  // later with its place known.
  placeUnknown.dataset = 0;
  return archiveHeaderLine({unit, INSTRUMENT.modelName, INSTRUMENT.versionText, DAY_ONE}) +
         downloadLines(1, 1, 2000) + "record damaged ~00000000\n" +
         archiveRecordLine(placeUnknown) + downloadLines(1, 2001, 6000) +
         archiveRecordLine(datasetRecord(1, 6001, SKIP_MARK)) +
         archiveBadReplyLine({DAY_ONE, 1, 6002, 2002, ArchiveBadReply::Why::NoReply, ""}) +
         downloadLines(2, 1, 3000, true);
}

void expectSameRecord(const ArchiveRecord& a, const ArchiveRecord& b) {
  EXPECT_EQ(a.dataset, b.dataset);
  EXPECT_EQ(a.slot, b.slot);
  EXPECT_EQ(a.fill, b.fill);
  EXPECT_EQ(a.bytes, b.bytes);
}

// Every figure of the two summaries is the same.
void expectSameSummary(const ArchiveSummary& a, const ArchiveSummary& b) {
  EXPECT_EQ(a.notAnArchive, b.notAnArchive);
  EXPECT_EQ(a.header, b.header);
  EXPECT_EQ(a.damagedLines, b.damagedLines);
  EXPECT_EQ(a.endedTorn, b.endedTorn);
  // The loop below ends by a.fills alone, so unequal sizes must stop here, or `other` would run
  // past its end. ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(a.fills.size(), b.fills.size());
  for (auto one = a.fills.begin(), other = b.fills.begin(); one != a.fills.end(); ++one, ++other) {
    SCOPED_TRACE("fill " + std::to_string(one->first));
    const SummarizedFill& x = one->second;
    const SummarizedFill& y = other->second;
    EXPECT_EQ(one->first, other->first);
    EXPECT_EQ(x.facts.fill, y.facts.fill);
    EXPECT_EQ(x.facts.firstSeenUtc, y.facts.firstSeenUtc);
    EXPECT_EQ(x.facts.lastSeenUtc, y.facts.lastSeenUtc);
    EXPECT_EQ(x.facts.unitInDoubt, y.facts.unitInDoubt);
    EXPECT_EQ(x.lastDownloadUtc, y.lastDownloadUtc);
    EXPECT_EQ(x.heldDatasets, y.heldDatasets);
    ASSERT_EQ(x.heldRecords.size(), y.heldRecords.size());
    for (std::size_t i = 0; i < x.heldRecords.size(); ++i) {
      EXPECT_EQ(x.heldRecords[i].digest, y.heldRecords[i].digest);
      EXPECT_EQ(x.heldRecords[i].lineAndPlace, y.heldRecords[i].lineAndPlace);
    }
    ASSERT_EQ(x.identityRecords.kept().size(), y.identityRecords.kept().size());
    for (std::size_t i = 0; i < x.identityRecords.kept().size(); ++i) {
      expectSameRecord(x.identityRecords.kept()[i], y.identityRecords.kept()[i]);
    }
    ASSERT_EQ(x.newestGood.has_value(), y.newestGood.has_value());
    if (x.newestGood) expectSameRecord(*x.newestGood, *y.newestGood);
  }
}

class ArchiveSummaryTest : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    archive_ = path("u.kelvor-archive");
    summaryFile_ = archiveSummaryPath(archive_);
  }

  // Replaces the whole file. The stream is a temporary, closed before the statement ends, so a
  // reading right after sees all the bytes.
  static void write(const ByteText& file, const ByteText& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static void append(const ByteText& file, const ByteText& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
  }
  // May leave a summary file beside `file`; some tests call it for that alone and drop the result.
  // A failed reading is reported but does not stop the caller.
  static ArchiveSummary summaryOf(const ByteText& file) {
    ByteText reason;
    const File opened = File::open(file, "rb", reason);
    ArchiveSummary summary;
    EXPECT_TRUE(opened && summarizeArchive(file, opened.stream(), summary, reason)) << reason;
    return summary;
  }
  // The summary a reading of every line gives: of a copy of the archive in
  // a folder of its own, where no summary file is.
  ArchiveSummary fullReading() const {
    fs::create_directories(directory_ / "copy");
    const ByteText copy = (directory_ / "copy" / "u.kelvor-archive").string();
    write(copy, contentOf(archive_));
    ArchiveSummary summary = summaryOf(copy);
    // The copy is large enough to get a summary file too; left there, it would spare the next call
    // the reading of every line.
    fs::remove_all(directory_ / "copy");
    return summary;
  }

  ByteText archive_;
  ByteText summaryFile_;
};

// What happens to the archive, or to its summary file, after a reading
// wrote the summary.
struct Afterwards {
  const char* what;
  bool tornArchive;  // the archive ends torn when the summary is written
  std::function<void(const ByteText& archive, const ByteText& summary, const ByteText& folder)>
      change;
};

// Each case starts from a fresh archive and a summary file just written, makes one change and
// reads twice. The results must match whether the summary was used or passed over, so the test
// does not tell which of the two happened.
TEST_F(ArchiveSummaryTest, ReadingWithTheSummaryFileGivesWhatReadingEveryLineGives) {
  const auto flipByte = [](const ByteText& file, std::size_t at) {
    ByteText bytes = ScratchDirectoryTest::contentOf(file);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    write(file, bytes);
  };
  const std::vector<Afterwards> cases = {
      {"nothing changed", false, [](auto&, auto&, auto&) {}},
      {"a download appended, a damaged line among its lines", false,
       [](const ByteText& archive, auto&, auto&) {
         // Adds 98 records to fill 1, a damaged line, and a fill 3 the summary knows nothing of.
         append(archive, downloadLines(1, 6003, 6100) + "download broken ~12345678\n" +
                             downloadLines(3, 1, 10));
       }},
      {"many downloads appended: the summary written anew", false,
       [](const ByteText& archive, auto&, auto&) { append(archive, downloadLines(2, 3001, 12000)); }},
      {"a torn line ended by a writer, and more lines", true,
       [](const ByteText& archive, auto&, auto&) {
         // The archive ended in "record 2026-12" without an LF; it is ended here with the same "~"
         // and LF that ArchiveWriter::start writes.
         append(archive, "~\n" + downloadLines(1, 6003, 6010));
       }},
      {"the archive replaced by another of the same first line and length", false,
       [](const ByteText& archive, auto&, auto&) {
         ByteText other = largeArchive();
         // The last record is dataset 3000 of fill 2. The line of 3001 has as many digits, so the
         // length stays, and the check of the bytes right before the end has to tell the
         // difference.
         const std::size_t lastRecord = other.rfind("record ");
         const ByteText swapped = archiveRecordLine(datasetRecord(2, 3001));
         other.replace(lastRecord, other.size() - lastRecord, swapped);
         write(archive, other);
       }},
      {"the archive replaced by another unit's", false,
       [](const ByteText& archive, auto&, auto&) { write(archive, largeArchive("v")); }},
      {"the archive cut short below the summary's end", false,
       [](const ByteText& archive, auto&, auto&) {
         const ByteText bytes = ScratchDirectoryTest::contentOf(archive);
         write(archive, bytes.substr(0, bytes.size() / 2));
       }},
      {"the summary file cut short", false,
       [](auto&, const ByteText& summary, auto&) {
         const ByteText bytes = ScratchDirectoryTest::contentOf(summary);
         write(summary, bytes.substr(0, bytes.size() - 100));
       }},
      {"the summary file garbage", false,
       [](auto&, const ByteText& summary, auto&) { write(summary, ByteText(5000, '\x5a')); }},
      {"a byte of the summary file changed", false,
       [&flipByte](auto&, const ByteText& summary, auto&) {
         flipByte(summary, ScratchDirectoryTest::contentOf(summary).size() / 2);
       }},
      {"a summary file of a later format", false,
       [](auto&, const ByteText& summary, auto&) {
         ByteText bytes = ScratchDirectoryTest::contentOf(summary);
         // The word "kelvor-summary" takes bytes 0 to 13 and the space byte 14, so byte 15 is the
         // format's digit.
         bytes[15] = '2';
         write(summary, bytes);
       }},
      {"the summary file of another archive copied over it", false,
       [](auto&, const ByteText& summary, const ByteText& folder) {
         fs::create_directories(fs::path(folder) / "other");
         const ByteText other = (fs::path(folder) / "other" / "u.kelvor-archive").string();
         write(other, largeArchive("v"));
         // Called for the summary file it leaves. That file is whole by its own length and CRC-32,
         // and archive "v" differs from "u" only in its header line, so the check of the archive's
         // first bytes has to refuse it.
         summaryOf(other);
         write(summary, ScratchDirectoryTest::contentOf(archiveSummaryPath(other)));
       }},
  };
  for (const Afterwards& afterwards : cases) {
    SCOPED_TRACE(afterwards.what);
    // Otherwise the summary of the case before would meet the new archive. On the first round
    // there is none, which remove accepts without an error.
    fs::remove(summaryFile_);
    write(archive_, largeArchive() + (afterwards.tornArchive ? "record 2026-12" : ""));
    const ArchiveSummary first = summaryOf(archive_);
    ASSERT_TRUE(fs::exists(summaryFile_)) << "a large archive is given a summary file";
    expectSameSummary(first, fullReading());

    afterwards.change(archive_, summaryFile_, directory_.string());
    const ArchiveSummary full = fullReading();
    expectSameSummary(summaryOf(archive_), full);
    // Whatever was written anew or left is sound.
    expectSameSummary(summaryOf(archive_), full);
  }
}

TEST_F(ArchiveSummaryTest, TheIndexTakesNoSummaryFileForAUnitAndTellsNothingOfIt) {
  write(archive_, largeArchive());
  // The first round finds no summary file and leaves one; the second loads a folder that has it
  // and must give the same unit and the same single note.
  for (int reading = 1; reading <= 2; ++reading) {
    const ArchiveIndex index = loadArchiveIndex(directory_.string(), INSTRUMENT);
    ASSERT_EQ(index.units.size(), 1u);
    EXPECT_EQ(index.units[0].name, "u");
    EXPECT_EQ(index.units[0].heldDatasets.size(), 6001u) << "the dataset numbers of fill 1";
    ASSERT_EQ(index.notes.size(), 1u);
    EXPECT_EQ(index.notes[0].problem, "damaged lines passed over: 2003");
  }
  EXPECT_TRUE(fs::exists(summaryFile_));
  EXPECT_EQ(fs::path(summaryFile_).filename(), ".u.kelvor-summary");
}

TEST_F(ArchiveSummaryTest, ASummaryFileThatCannotBeWrittenCostsOnlyTheReading) {
  write(archive_, largeArchive());
  // A folder in its way: neither read nor replaced.
  fs::create_directories(fs::path(summaryFile_) / "in-the-way");
  const ArchiveSummary summary = summaryOf(archive_);
  EXPECT_TRUE(summary.notAnArchive.empty());
  EXPECT_EQ(summary.fills.at(1).heldDatasets.size(), 6001u);
  // Only the folder's own entries are counted: the archive and the folder in the way make 2, and a
  // temporary file left behind would be a third.
  std::size_t entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
    static_cast<void>(entry);
    ++entries;
  }
  EXPECT_EQ(entries, 2u) << "no temporary file is left";
}

TEST_F(ArchiveSummaryTest, AWriterTellsTheRecordsHeldFromTheSummaryFile) {
  write(archive_, largeArchive());
  summaryOf(archive_);
  ASSERT_TRUE(fs::exists(summaryFile_));
  ArchiveError error;
  const std::unique_ptr<ArchiveWriter> writer = ArchiveWriter::openUnit(
      directory_.string(), "u", INSTRUMENT, {DAY_ONE, 1, std::nullopt, false}, error);
  ASSERT_TRUE(writer) << error.text;
  // Adds the record, read as dataset `dataset`.
  const auto add = [&writer](const ArchiveRecord& record, int dataset) {
    // addRecord returns true for a record already held as well as for one appended; recordsAdded
    // tells which it was.
    const ByteText bytes(record.bytes.begin(), record.bytes.end());
    return writer->addRecord(RecordRead{record.slot, dataset, bytes, true, 0}, DAY_ONE);
  };
  // Held: not appended again, its place known or not.
  EXPECT_TRUE(add(datasetRecord(1, 1500), 1500));
  EXPECT_TRUE(add(datasetRecord(1, 1501), 0));
  EXPECT_TRUE(add(datasetRecord(1, PLACE_UNKNOWN), 0));
  EXPECT_EQ(writer->recordsAdded(), 0);
  // Held with its place unknown, now read with it: kept again.
  EXPECT_TRUE(add(datasetRecord(1, PLACE_UNKNOWN), PLACE_UNKNOWN));
  // The archive's line of this record says dataset 0, which does not answer for 9000.
  EXPECT_EQ(writer->recordsAdded(), 1);
  // Of another fill, or new; then held.
  EXPECT_TRUE(add(datasetRecord(2, 10), 10));
  // The writer took the held records of its own fill 1 only, so the record of fill 2 above was new
  // to it and was written as dataset 10 of fill 1.
  EXPECT_TRUE(add(datasetRecord(1, 7000), 7000));
  EXPECT_EQ(writer->recordsAdded(), 3);
  EXPECT_TRUE(add(datasetRecord(1, 7000), 7000));
  EXPECT_TRUE(add(datasetRecord(1, PLACE_UNKNOWN), PLACE_UNKNOWN));
  EXPECT_EQ(writer->recordsAdded(), 3);
  ASSERT_TRUE(writer->finish());

  fs::remove(summaryFile_);
  const ArchiveSummary after = summaryOf(archive_);
  EXPECT_EQ(after.fills.at(1).heldDatasets.back(), PLACE_UNKNOWN);
  // The line added as dataset 10 changes nothing here, as fill 1 held that number already.
  EXPECT_EQ(after.fills.at(1).heldDatasets.size(), 6003u) << "6001 before, 7000 and 9000 now";
}

}  // namespace
}  // namespace kelvor
