/*
 * Exercises the archive writer on real files in a scratch directory. A typical test opens or
 * creates a unit, adds sample records, finishes, and then compares the file's raw bytes or the
 * result of readArchive with what should be there. Several tests reopen the same unit, because
 * what a later run appends depends on what the earlier one left. Disk syncs go to a counter that
 * can be told to fail, and times are passed in as numbers, so the pacing of syncs is tested
 * without waiting.
 */
#include "archive/archive_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "archive/archive_index.h"
#include "support/archive_samples.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

using testing::sampleRecord;

const InstrumentIdentity SOLA_KORA{"SOLA-KORA", "M2.04"};
const std::int64_t STARTED = 1797439202;  // 2026-12-16T16:40:02Z
// The second value is the fill. Opening a unit with this download again continues fill 1, so
// records the file already holds there are not appended twice.
const ArchiveDownload FIRST_FILL{STARTED, 1, 3, false};

// The syncs a writer asked for, on the caller's thread.
struct SyncLog {
  // Counts failed syncs too, since it goes up before the result is decided.
  int calls = 0;
  // Read at the moment of a sync, so a test can set it after a writer has opened.
  bool failing = false;
  DiskSync diskSync() {
    // Captures this object by pointer, so the log has to outlive the writers given it. The false
    // below keeps syncs out of the background, which makes the count exact as soon as a writer
    // call returns.
    return DiskSync{[this](std::FILE* /*file*/, ByteText& osReason) {
                      ++calls;
                      if (failing) osReason = "Input/output error";
                      return !failing;
                    },
                    false};
  }
};

// Gives the tests a shared archive folder, short ways to open a unit and add a record, and one
// sync log. GoogleTest builds a new fixture for each test, so counts start at 0.
class ArchiveWriterTest : public testing::ScratchDirectoryTest {
 protected:
  ByteText folder() const { return path("archive"); }
  ByteText unitPath(const char* unit) const {
    return (directory_ / "archive" / (ByteText(unit) + ".kelvor-archive")).string();
  }

  // Returns null after a failed opening, since EXPECT_TRUE does not stop the test. Callers
  // therefore assert the result before using it.
  std::unique_ptr<ArchiveWriter> openUnit(const char* unit, const ArchiveDownload& download) {
    ArchiveError error;
    std::unique_ptr<ArchiveWriter> writer =
        ArchiveWriter::openUnit(folder(), unit, SOLA_KORA, download, error, syncs_.diskSync());
    EXPECT_TRUE(writer) << error.text;
    return writer;
  }

  // Reads slot `slot`'s record of variant `variant` at `atMs`.
  static bool add(ArchiveWriter& writer, int slot, int dataset, int variant = 0,
                  std::int64_t atMs = 0) {
    // The same slot and variant give the same bytes, which a fill holds only once; another variant
    // stands for changed readings of that slot.
    const RecordBytes bytes = sampleRecord(slot, 'A', variant);
    const ByteText reply(bytes.begin(), bytes.end());
    // The UTC read time is the same for all records; only `atMs` moves the sync schedule.
    return writer.addRecord(RecordRead{slot, dataset, reply, true, atMs}, STARTED + 1);
  }

  ByteText fileOf(const char* unit) const { return contentOf(unitPath(unit)); }

  SyncLog syncs_;
};

// Keeps the file's order and its duplicates, so a record appended once too often shows up in a
// comparison.
std::vector<std::pair<int, int>> slotsAndFills(const ArchiveContent& content) {
  std::vector<std::pair<int, int>> seen;
  for (const ArchiveRecord& record : content.records) seen.emplace_back(record.slot, record.fill);
  return seen;
}

TEST_F(ArchiveWriterTest, CreatesAUnitThenAppendsWhatItsFillDoesNotHold) {
  ArchiveError error;
  std::unique_ptr<ArchiveWriter> first =
      ArchiveWriter::createUnit(folder(), SOLA_KORA, FIRST_FILL, error, syncs_.diskSync());
  ASSERT_TRUE(first) << error.text;
  EXPECT_EQ(first->unitName(), "SOLA-KORA-1");
  EXPECT_EQ(first->path(), unitPath("SOLA-KORA-1"));
  EXPECT_TRUE(add(*first, 1, 1));
  EXPECT_TRUE(add(*first, 2, 2));
  EXPECT_TRUE(first->finish());
  const ByteText firstRun = fileOf("SOLA-KORA-1");

  // The same fill again: slot 2 with other readings, slot 3 new.
  std::unique_ptr<ArchiveWriter> second = openUnit("SOLA-KORA-1", {STARTED + 60, 1, 4, false});
  ASSERT_TRUE(second);
  EXPECT_TRUE(add(*second, 1, 1));
  EXPECT_TRUE(add(*second, 2, 2, 1));
  EXPECT_TRUE(add(*second, 3, 3));
  // A record already held is skipped but still returns true; false is kept for a failed writer.
  EXPECT_TRUE(add(*second, 3, 3)) << "read twice in one run";
  EXPECT_TRUE(second->finish());
  // After a clearing: a new fill holds nothing yet.
  std::unique_ptr<ArchiveWriter> third = openUnit("SOLA-KORA-1", {STARTED + 120, 2, 1, false});
  ASSERT_TRUE(third);
  EXPECT_TRUE(add(*third, 1, 1));
  EXPECT_TRUE(third->finish());

  const ByteText bytes = fileOf("SOLA-KORA-1");
  EXPECT_EQ(bytes.substr(0, firstRun.size()), firstRun) << "appended only";
  const ArchiveContent content = readArchive(bytes);
  ASSERT_TRUE(content.header);
  // The header keeps the start of the first download, although later runs began 60 and 120 seconds
  // after it.
  EXPECT_EQ(*content.header, (ArchiveHeader{"SOLA-KORA-1", "SOLA-KORA", "M2.04", STARTED}));
  EXPECT_EQ(content.downloads.size(), 3u);
  // Seven adds leave five records. Slot 1 in the second run and the repeated slot 3 are skipped,
  // slot 2 appears twice because its bytes differ, and slot 1 is written again for fill 2.
  EXPECT_EQ(slotsAndFills(content),
            (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 1}, {3, 1}, {1, 2}}));
  EXPECT_TRUE(content.damagedLines.empty());
}

// The folder is made, the unit's file written under its lock, and both found
// again, whatever script the folder's name is in and however long its path.
TEST_F(ArchiveWriterTest, AFolderOfAnyNameAndLengthHoldsTheArchive) {
  const ByteText base = directory_.string() +
                        "/M\xc3\xbcller \xce\xb4\xce\xad\xce\xbd\xcf\x84"
                        "\xcf\x81\xce\xbf \xe6\x95\xb0\xe6\x8d\xae \xf0\x9f\x8c\xbf";
  // The second path is 303 bytes longer, yet none of its added names exceeds 100 bytes, so the
  // whole path is long while its parts stay ordinary. Its parent folders do not exist yet either.
  for (const ByteText& folder : {base, base + "/" + ByteText(100, 'a') + "/" + ByteText(100, 'b') +
                                           "/" + ByteText(100, 'c')}) {
    SCOPED_TRACE(folder.size());
    ArchiveError error;
    std::unique_ptr<ArchiveWriter> writer =
        ArchiveWriter::createUnit(folder, SOLA_KORA, FIRST_FILL, error, syncs_.diskSync());
    ASSERT_TRUE(writer) << error.text;
    EXPECT_TRUE(add(*writer, 1, 1));
    EXPECT_TRUE(writer->finish());
    const ArchiveIndex index = loadArchiveIndex(folder, SOLA_KORA);
    ASSERT_EQ(index.units.size(), 1u);
    EXPECT_EQ(index.units[0].name, "SOLA-KORA-1");
    EXPECT_TRUE(index.notes.empty());
  }
}

TEST_F(ArchiveWriterTest, EndsATornLastLineWithoutRewritingIt) {
  std::unique_ptr<ArchiveWriter> first = openUnit("lake", FIRST_FILL);
  ASSERT_TRUE(first);
  add(*first, 1, 1);
  ASSERT_TRUE(first->finish());
  // A run stopped in the middle of a line.
  std::ofstream(unitPath("lake"), std::ios::binary | std::ios::app) << "record 2026-12-16T16:4";
  // Taken before the second run, so that the torn bytes can be compared exactly with what that run
  // leaves in front of its own lines.
  const ByteText torn = fileOf("lake");

  std::unique_ptr<ArchiveWriter> second = openUnit("lake", FIRST_FILL);
  ASSERT_TRUE(second);
  add(*second, 2, 2);
  ASSERT_TRUE(second->finish());

  const ByteText bytes = fileOf("lake");
  EXPECT_EQ(bytes.substr(0, torn.size() + 2), torn + "~\n");
  const ArchiveContent content = readArchive(bytes);
  EXPECT_EQ(content.damagedLines, std::vector<std::size_t>{4});
  EXPECT_EQ(slotsAndFills(content), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
}

// A record line that lost only its LF is not made whole again by the next
// run, which reads the record anew: the fill holds it once.
TEST_F(ArchiveWriterTest, ALineTornRightBeforeItsLfStaysDamaged) {
  std::unique_ptr<ArchiveWriter> first = openUnit("lake", FIRST_FILL);
  ASSERT_TRUE(first);
  add(*first, 1, 1);
  add(*first, 2, 2);
  ASSERT_TRUE(first->finish());
  const ByteText whole = fileOf("lake");
  // Opening without the append mode empties the file first, so this puts back everything but the
  // final LF.
  std::ofstream(unitPath("lake"), std::ios::binary) << whole.substr(0, whole.size() - 1);

  std::unique_ptr<ArchiveWriter> second = openUnit("lake", FIRST_FILL);
  ASSERT_TRUE(second);
  add(*second, 2, 2);
  ASSERT_TRUE(second->finish());

  const ArchiveContent content = readArchive(fileOf("lake"));
  EXPECT_EQ(content.damagedLines, std::vector<std::size_t>{4});
  EXPECT_EQ(slotsAndFills(content), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
}

TEST_F(ArchiveWriterTest, RefusesASecondWriterWhileTheFirstHoldsTheLock) {
  std::unique_ptr<ArchiveWriter> first = openUnit("lake", FIRST_FILL);
  ASSERT_TRUE(first);
  // Another descriptor of the file, closed: the lock stays (not so with an
  // fcntl() lock).
  std::fclose(std::fopen(unitPath("lake").c_str(), "rb"));

  ArchiveError error;
  EXPECT_FALSE(ArchiveWriter::openUnit(folder(), "lake", SOLA_KORA, FIRST_FILL, error));
  EXPECT_EQ(error.kind, ArchiveError::Kind::Locked);
  EXPECT_EQ(error.path, unitPath("lake"));
  EXPECT_EQ(error.text, "the archive " + unitPath("lake") + " is being written by another kelvor");
  EXPECT_TRUE(readArchive(fileOf("lake")).header) << "readers are not kept out";

  ASSERT_TRUE(first->finish());
  // `first` still exists here, so it is finish() that gives up the lock, not the writer's
  // destruction.
  EXPECT_TRUE(ArchiveWriter::openUnit(folder(), "lake", SOLA_KORA, FIRST_FILL, error))
      << "released at the end: " << error.text;
}

TEST_F(ArchiveWriterTest, ANewUnitTakesTheSmallestFreeNumber) {
  // The returned writer is destroyed at once, but its file stays and keeps number 1 taken.
  ASSERT_TRUE(openUnit("SOLA-KORA-1", FIRST_FILL));
  std::ofstream(unitPath("SOLA-KORA-3"), std::ios::binary) << "any file takes its name\n";
  std::vector<ByteText> names;
  // Keeps both writers open together, so the second search for a number runs while the first new
  // unit is still being written.
  std::vector<std::unique_ptr<ArchiveWriter>> writers;
  for (int i = 0; i < 2; ++i) {
    ArchiveError error;
    writers.push_back(ArchiveWriter::createUnit(folder(), SOLA_KORA, FIRST_FILL, error));
    ASSERT_TRUE(writers.back()) << error.text;
    names.push_back(writers.back()->unitName());
  }
  // Numbers 1 and 3 have files, so the first call gets 2. The second finds 1 to 3 taken and gets
  // 4.
  EXPECT_EQ(names, (std::vector<ByteText>{"SOLA-KORA-2", "SOLA-KORA-4"}));
}

// A file whose creator stopped before its first line reached the disk is no
// unit: a new unit takes its name, and its first lines are on the disk at
// once.
TEST_F(ArchiveWriterTest, ANewUnitTakesTheNameOfAnUnusedFile) {
  // An empty file, one of zero bytes only, and zero bytes ended by an LF all count as unused.
  for (const ByteText& unused : {ByteText(), ByteText(4096, '\0'), ByteText(80, '\0') + "\n"}) {
    SCOPED_TRACE(unused.size());
    std::filesystem::create_directories(folder());
    std::ofstream(unitPath("SOLA-KORA-1"), std::ios::binary) << unused;
    // The finish of the previous round may have added to the count, and the check below is for
    // this creation alone.
    syncs_.calls = 0;
    ArchiveError error;
    std::unique_ptr<ArchiveWriter> writer =
        ArchiveWriter::createUnit(folder(), SOLA_KORA, FIRST_FILL, error, syncs_.diskSync());
    ASSERT_TRUE(writer) << error.text;
    EXPECT_EQ(writer->unitName(), "SOLA-KORA-1");
    EXPECT_EQ(syncs_.calls, 1) << "the header and the download line, before any record";
    EXPECT_TRUE(add(*writer, 1, 1));
    EXPECT_TRUE(writer->finish());
    const ArchiveContent content = readArchive(fileOf("SOLA-KORA-1"));
    ASSERT_TRUE(content.header) << content.notAnArchive;
    EXPECT_EQ(content.records.size(), 1u);
    EXPECT_TRUE(content.damagedLines.empty());
    // Without this the next round would find number 1 in use by a real archive. The writer has
    // finished, so the file is closed by now.
    std::filesystem::remove_all(folder());
  }
}

TEST_F(ArchiveWriterTest, RefusesWhatItMustNotAppendTo) {
  // A regular file where a parent folder is needed makes creating the archive folder fail.
  std::ofstream(path("a-file"), std::ios::binary) << "not a folder\n";
  // Creates the archive as SOLA-KORA M2.04. The last two cases then differ from it in model and
  // version, and in version alone.
  ASSERT_TRUE(openUnit("vask", FIRST_FILL));
  const ByteText vaskArchive = fileOf("vask");
  std::ofstream(unitPath("notes"), std::ios::binary) << "my notes\n";
  const struct {
    ByteText folder;
    ByteText unit;
    InstrumentIdentity instrument;
    ArchiveError::Kind kind;
    ByteText text;  // followed by the system's reason, where there is one
  } cases[] = {
      {folder(), "../elsewhere", SOLA_KORA, ArchiveError::Kind::NotAUnitName,
       "\"../elsewhere\" is not a unit name: 1 to 64 letters A-Z and a-z, digits, '.', '_' and "
       "'-', not starting with '.' or '-'"},
      {path("a-file") + "/archive", "lake", SOLA_KORA, ArchiveError::Kind::NoFolder,
       "can't create the archive folder " + path("a-file") + "/archive: "},
      {folder(), "notes", SOLA_KORA, ArchiveError::Kind::NotAnArchive,
       unitPath("notes") + " is not a kelvor archive (not a kelvor archive); it is left as it is"},
      {folder(),
       "vask",
       {"VASK-KORA", "D2.04"},
       ArchiveError::Kind::OtherInstrument,
       "the archive " + unitPath("vask") + " is of another instrument (SOLA-KORA M2.04)"},
      {folder(),
       "vask",
       {"SOLA-KORA", "M2.05"},
       ArchiveError::Kind::OtherInstrument,
       "the archive " + unitPath("vask") + " is of another instrument (SOLA-KORA M2.04)"},
  };
  for (const auto& c : cases) {
    ArchiveError error;
    EXPECT_FALSE(ArchiveWriter::openUnit(c.folder, c.unit, c.instrument, FIRST_FILL, error));
    EXPECT_EQ(error.kind, c.kind) << c.text;
    // The system's wording varies by platform, so it is taken from the error itself. The message
    // must end with it where there is one.
    EXPECT_EQ(error.text, c.text + error.osReason);
  }
  EXPECT_EQ(fileOf("notes"), "my notes\n");
  // Even the download line must not have been appended, as the instrument is checked before
  // anything is written.
  EXPECT_EQ(fileOf("vask"), vaskArchive);
}

// At most one sync a second, the first at the first event after writing;
// the last lines at the end.
TEST_F(ArchiveWriterTest, PutsLinesOnTheDiskAtMostOnceASecondAndAtTheEnd) {
  std::unique_ptr<ArchiveWriter> writer = openUnit("lake", FIRST_FILL);
  ASSERT_TRUE(writer);
  const struct {
    int slot;
    std::int64_t atMs;
    int syncs;  // after the event
  } events[] = {
      {1, 0, 1},     // the first sync at once
      {2, 400, 1},   // waits
      {3, 999, 1},   // waits
      {4, 1000, 2},  // a second after the last sync
      {4, 2500, 2},  // held: no line, nothing to sync
      {5, 2600, 3},  // more than a second after the last
      {6, 3000, 3},  // waits
  };
  // The counts are running totals. The sync at 1000 ms covers slots 2, 3 and 4 together; the
  // repeated slot 4 at 2500 ms writes nothing, so the next sync waits for slot 5.
  for (const auto& event : events) {
    EXPECT_TRUE(add(*writer, event.slot, event.slot, 0, event.atMs));
    EXPECT_EQ(syncs_.calls, event.syncs) << "at " << event.atMs << " ms";
  }
  // The last sync was at 2600 ms: 3500 is 900 ms later and too early, 3600 is exactly one interval
  // later and due.
  writer->timePassed(3500);
  EXPECT_EQ(syncs_.calls, 3);
  writer->timePassed(3600);
  EXPECT_EQ(syncs_.calls, 4) << "slot 6, one second after the last sync";
  // Only 100 ms after the last sync, so slot 7 is left waiting, and finish() syncs it without
  // regard to the interval.
  EXPECT_TRUE(add(*writer, 7, 7, 0, 3700));
  EXPECT_TRUE(writer->finish());
  EXPECT_EQ(syncs_.calls, 5);
}

TEST_F(ArchiveWriterTest, StopsWritingAfterAFailure) {
  std::unique_ptr<ArchiveWriter> writer = openUnit("lake", FIRST_FILL);
  ASSERT_TRUE(writer);
  // Set after the opening, so the unit opens normally and the first sync for a record is the one
  // that fails.
  syncs_.failing = true;
  // Still true although its sync fails: the line was written, and the result of a sync is
  // collected only later.
  EXPECT_TRUE(add(*writer, 1, 1, 0, 0));
  const ByteText written = fileOf("lake");
  // The earlier sync's failure is found before slot 2 is written, so the file keeps slot 1 as its
  // last record.
  EXPECT_FALSE(add(*writer, 2, 2, 0, 1500));
  EXPECT_FALSE(add(*writer, 3, 3, 0, 3000));
  EXPECT_FALSE(writer->finish());
  EXPECT_EQ(fileOf("lake"), written);
  ASSERT_TRUE(writer->failure());
  EXPECT_EQ(writer->failure()->kind, ArchiveError::Kind::CannotWrite);
  EXPECT_EQ(writer->failure()->osReason, "Input/output error");
  EXPECT_EQ(writer->failure()->text, "the lines written to the archive " + unitPath("lake") +
                                         " could not be put on the disk: Input/output error");
  // Neither the later adds nor finish() try the disk again once a failure is kept.
  EXPECT_EQ(syncs_.calls, 1);
}

}  // namespace
}  // namespace kelvor
