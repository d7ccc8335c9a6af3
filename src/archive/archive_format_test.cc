/*
 * Pins the text format of archives, bad replies and unit corrections from both sides: writer
 * functions are compared with literal lines, and their output is read back. Most tests build a
 * small archive by joining a header line with other lines, hand it to readArchive, and compare the
 * values, damaged line numbers and unknown-line count that come out. Others feed ArchiveReader
 * piece by piece and log its visitor calls. Lines meant to break one rule get a matching check
 * from withSoundCheck, so that the rule and not the check has to reject them.
 */
#include "archive/archive_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/archive_samples.h"

namespace kelvor {
namespace {

using testing::sampleRecord;
using testing::withSoundCheck;

// The number is 2026-12-16T16:40:02Z in seconds since 1970, which is how the expected lines below
// spell it. Tests that count bytes into the header line depend on the length of these names.
const ArchiveHeader HEADER{"SOLA-KORA-1", "SOLA-KORA", "M2.04", 1797439202};

// The slot goes into the line's field and into the sample bytes alike, so the two agree. The time
// is one second after HEADER's, and the fill is 1.
ArchiveRecord recordOf(int slot, int dataset, char mark = 'A') {
  return ArchiveRecord{1797439203, 1, dataset, slot, sampleRecord(slot, mark)};
}

// The lines of the example in archive_format.h, to the byte.
TEST(ArchiveFormat, WritesTheLinesOfTheExample) {
  EXPECT_EQ(archiveHeaderLine(HEADER),
            "kelvor-archive 1 unit=SOLA-KORA-1 model=SOLA-KORA version=M2.04 "
            "created=2026-12-16T16:40:02Z ~54e7b31a\n");
  EXPECT_EQ(archiveDownloadLine({1797439202, 1, 45, false}),
            "download 2026-12-16T16:40:02Z fill=1 count=45 wrapped=0 ~7acb9046\n");
  // Nine bytes are given and the others are zero, since the list is shorter than the array. They
  // make the first 18 of the 66 hex digits, and the 24 zero bytes after them make the last 48.
  const RecordBytes bytes{0x00, 0x01, 0x41, 0x12, 0x23, 0x45, 0x16, 0x12, 0x26};
  EXPECT_EQ(archiveRecordLine({1797439203, 1, 1, 1, bytes}),
            "record 2026-12-16T16:40:03Z fill=1 dataset=1 slot=1 "
            "000141122345161226000000000000000000000000000000000000000000000000 ~4c97cc7f\n");
}

// The header's version holds a NUL, so its length of 13 is passed along; without it the text would
// end before the \0 and the last two bytes would go untested. Its time of 0 is the earliest one
// tried here.
TEST(ArchiveFormat, ReadsBackWhatItWrites) {
  // Every byte a reply may hold: a space, the escape's own bytes, none at all.
  const ArchiveHeader header{"unit_2.b", "VASK-KORA", ByteText("D1.0 \\x41~\r\0\xff", 13), 0};
  // The second download has no count, which must come back as nothing and not as 0. Its fifth
  // value marks the unit as in doubt.
  const ArchiveDownload downloads[] = {
      {1797439202, 1, 45, false},
      {1797439300, 2, std::nullopt, true, true},  // kept apart: doubt=unit
  };
  RecordBytes everyByte{};
  // The bytes run 0, 8, 16 up to 248, and the 33rd, 32 * 8 = 256, wraps to 0. From i = 16 on they
  // are 128 or more, so a hex writer that mishandles negative chars would fail here.
  for (std::size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = static_cast<char>(i * 8);
  // The last record sits at the upper limits: 253402300799 is 9999-12-31T23:59:59Z, the last
  // second whose year has four digits, and fill and dataset are both ARCHIVE_NUMBER_MAX.
  const ArchiveRecord records[] = {
      recordOf(1, 1),
      recordOf(4000, 4000, SKIP_MARK),
      {1797439301, 2, 0, 17, everyByte},  // dataset unknown
      {253402300799, ARCHIVE_NUMBER_MAX, ARCHIVE_NUMBER_MAX, 2, sampleRecord(2)},
  };
  // Downloads and records are interleaved, while the reader returns them in separate lists. Each
  // list must keep the order of its own lines.
  const ByteText text = archiveHeaderLine(header) + archiveDownloadLine(downloads[0]) +
                        archiveRecordLine(records[0]) + archiveRecordLine(records[1]) +
                        archiveDownloadLine(downloads[1]) + archiveRecordLine(records[2]) +
                        archiveRecordLine(records[3]);

  const ArchiveContent content = readArchive(text);
  ASSERT_TRUE(content.header) << content.notAnArchive;
  EXPECT_EQ(*content.header, header);
  EXPECT_EQ(content.downloads,
            std::vector<ArchiveDownload>(std::begin(downloads), std::end(downloads)));
  EXPECT_EQ(content.records, std::vector<ArchiveRecord>(std::begin(records), std::end(records)));
  EXPECT_TRUE(content.damagedLines.empty());
  EXPECT_EQ(content.unknownLines, 0u);
}

// Each line between two sound ones: passed over as damaged, or as of a kind
// a later kelvor may write.
TEST(ArchiveFormat, PassesOverDamagedLinesAndNamesThem) {
  const ByteText sound = archiveRecordLine(recordOf(7, 7));
  // The 11 bytes cut off are the space, the tilde, eight check digits and the LF. What is left can
  // be given a new check by withSoundCheck.
  const ByteText fields = sound.substr(0, sound.size() - 11);  // without " ~check\n"
  ByteText flippedDigit = sound;
  // The hex digits start at byte 52 of this line, so byte 60 is one of them. It becomes another
  // valid digit, 0 or 1, so the line stays well formed and only its check can show the change.
  flippedDigit[60] = flippedDigit[60] == '0' ? '1' : '0';
  ByteText upperCaseCheck = sound;
  // The last byte is the LF, so size() - 2 is the final check digit.
  upperCaseCheck[sound.size() - 2] = 'F';
  ByteText upperCaseHex = fields;
  // The last byte of the fields is the record's final hex digit. The case below adds a matching
  // check, which leaves the upper case as the only thing wrong.
  upperCaseHex.back() = 'F';
  // Each case is one line and tells whether it counts as damaged; a case that doesn't is expected
  // to count as an unknown kind. The cases that need other numbers before the hex keep the last 66
  // bytes of the fields, which are the 33 record bytes in hex.
  const struct {
    const char* what;
    ByteText line;
    bool damaged;
  } cases[] = {
      {"a changed byte", flippedDigit, true},
      {"a check in upper case", upperCaseCheck, true},
      {"no check", fields + "\n", true},
      {"a CR before the LF", sound.substr(0, sound.size() - 1) + "\r\n", true},
      {"an empty line", "\n", true},
      {"record hex in upper case", withSoundCheck(upperCaseHex), true},
      {"a byte that is no hex digit", withSoundCheck(fields.substr(0, fields.size() - 1) + "g"),
       true},
      {"65 hex digits", withSoundCheck(fields.substr(0, fields.size() - 1)), true},
      {"67 hex digits", withSoundCheck(fields + "0"), true},
      {"slot 4001",
       withSoundCheck("record 2026-12-16T16:40:03Z fill=1 dataset=7 slot=4001 " +
                      fields.substr(fields.size() - 66)),
       true},
      {"a leading zero",
       withSoundCheck("record 2026-12-16T16:40:03Z fill=01 dataset=7 slot=7 " +
                      fields.substr(fields.size() - 66)),
       true},
      {"two spaces", withSoundCheck("download  2026-12-16T16:40:02Z fill=1 count=4 wrapped=0"),
       true},
      {"a count beyond 16 bits",
       withSoundCheck("download 2026-12-16T16:40:02Z fill=1 count=65536 wrapped=0"), true},
      {"wrapped neither 0 nor 1",
       withSoundCheck("download 2026-12-16T16:40:02Z fill=1 count=4 wrapped=2"), true},
      {"a second first line", archiveHeaderLine(HEADER), true},
      {"a kind of a later kelvor", withSoundCheck("unit-renamed 2027-01-01T00:00:00Z to=B"), false},
  };
  for (const auto& c : cases) {
    const ArchiveContent content =
        readArchive(archiveHeaderLine(HEADER) + c.line + archiveRecordLine(recordOf(8, 8)));
    ASSERT_TRUE(content.header) << c.what;
    EXPECT_EQ(content.damagedLines,
              c.damaged ? std::vector<std::size_t>{2} : std::vector<std::size_t>{})
        << c.what;
    // A line counts as damaged or as unknown, not as both. A kind the reader doesn't know must
    // still have a sound check to count as unknown.
    EXPECT_EQ(content.unknownLines, c.damaged ? 0u : 1u) << c.what;
    ASSERT_EQ(content.records.size(), 1u) << c.what << ": the line after it is read";
    EXPECT_EQ(content.records[0].slot, 8) << c.what;
  }
}

TEST(ArchiveFormat, ATornLastLineIsDamaged) {
  const ByteText start = archiveHeaderLine(HEADER) + archiveRecordLine(recordOf(1, 1));
  const ByteText whole = archiveRecordLine(recordOf(2, 2));
  for (const ByteText& torn : {whole.substr(0, whole.size() - 1), whole.substr(0, 3)}) {
    const ArchiveContent content = readArchive(start + torn);
    EXPECT_EQ(content.records.size(), 1u);
    EXPECT_EQ(content.damagedLines, std::vector<std::size_t>{3});
  }
}

TEST(ArchiveFormat, AFileWithoutASoundFirstLineIsNoArchive) {
  const ByteText header = archiveHeaderLine(HEADER);
  ByteText changedHeader = header;
  // Byte 30 is the second A of SOLA-KORA-1. SOLA-KORX-1 would be a valid unit name too, so it is
  // the check that gives the change away.
  changedHeader[30] = 'X';
  // The reasons tell three situations apart: a first line that isn't an archive's, one that is but
  // can't be relied on, and one of a later format. The format 2 line has fields this reader
  // couldn't parse, so the format number must be judged before them.
  const struct {
    ByteText firstLine;
    const char* why;
  } cases[] = {
      {"", "not a kelvor archive"},
      {"\n", "not a kelvor archive"},
      {"kelvor state 1\n", "not a kelvor archive"},
      {changedHeader, "its first line is damaged"},
      {header.substr(0, header.size() - 1), "its first line is damaged"},  // torn
      {withSoundCheck("kelvor-archive 1 unit=.hidden model=SOLA-KORA version=M2.04 "
                      "created=2026-12-16T16:40:02Z"),
       "its first line is damaged"},
      {withSoundCheck("kelvor-archive 2 unit=SOLA-KORA-1 and more"),
       "an archive of format 2, written by a later kelvor"},
  };
  for (const auto& c : cases) {
    // A sound record follows each first line, to show that it isn't read. With the empty case that
    // record is itself the first line, and with the torn header it runs on in the same line.
    const ArchiveContent content = readArchive(c.firstLine + archiveRecordLine(recordOf(1, 1)));
    EXPECT_FALSE(content.header) << c.firstLine;
    EXPECT_EQ(content.notAnArchive, c.why) << c.firstLine;
    EXPECT_TRUE(content.records.empty()) << "nothing else is read";
  }
  // Empty files and files that start with zero bytes get a reason of their own, even when a sound
  // record follows the zeros. The index relies on this reason to pass such files over without a
  // note.
  for (const ByteText& unused : {ByteText(), ByteText(1, '\0'), ByteText(5000, '\0'),
                                 ByteText(33, '\0') + "\n" + archiveRecordLine(recordOf(1, 1))}) {
    EXPECT_EQ(readArchive(unused).notAnArchive, UNUSED_ARCHIVE) << unused.size();
    EXPECT_TRUE(isUnusedArchiveStart(unused)) << unused.size();
  }
  // Any other byte at the start, or right after the zeros, makes the file a used one. The length 2
  // is needed because the text begins with a NUL.
  EXPECT_FALSE(isUnusedArchiveStart("\n"));
  EXPECT_FALSE(isUnusedArchiveStart(ByteText("\0k", 2)));
}

// A reply that was no record is kept as it came, with why; a reader hands it
// over apart from the records, and a line whose why does not fit its bytes
// is damaged.
TEST(ArchiveFormat, BadRepliesAreKeptApartFromTheRecords) {
  using Why = ArchiveBadReply::Why;
  const ByteText header = archiveHeaderLine({"U", "SOLA-KORA", "M2.04", 1797439202});
  // The length is given because the first byte is a NUL, which would otherwise end the text at
  // once.
  const ByteText cutShort("\x00\x07\x41", 3);
  // One reply for each reason: no bytes, three bytes, and the full 33 bytes of a record with
  // content that fails. The last has dataset 0, the number for an unknown place.
  const ArchiveBadReply replies[] = {
      {1797439203, 1, 7, 7, Why::NoReply, ""},
      {1797439204, 1, 7, 7, Why::CutShort, cutShort},
      {1797439205, 2, 0, 4000, Why::FailedChecks, ByteText(33, '\x7f')},
  };
  ByteText text = header;
  for (const ArchiveBadReply& reply : replies) {
    // The reason follows from the bytes alone, which is what lets a reader compare it with the one
    // written in the line.
    EXPECT_EQ(badReplyWhy(reply.bytes), reply.why);
    text += archiveBadReplyLine(reply);
  }
  const ByteText line = archiveBadReplyLine(replies[1]);
  const std::size_t checkAndLf = 11;
  EXPECT_EQ(line.substr(0, line.size() - checkAndLf),
            "bad-reply 2026-12-16T16:40:04Z fill=1 dataset=7 slot=7 why=cut-short 000741");
  // A reply without bytes is written as a single "-", so the field is there even when there is
  // nothing to show.
  EXPECT_NE(archiveBadReplyLine(replies[0]).find(" why=no-reply - ~"), ByteText::npos);
  const ByteText wrongWhy = archiveBadReplyLine({1797439203, 1, 7, 7, Why::NoReply, cutShort});
  const ArchiveContent content = readArchive(text + wrongWhy);
  ASSERT_TRUE(content.header);
  EXPECT_TRUE(content.records.empty());
  EXPECT_EQ(content.unknownLines, 0u);
  ASSERT_EQ(content.badReplies.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(content.badReplies[i], replies[i]) << i;
  EXPECT_EQ(content.damagedLines, std::vector<std::size_t>{5});
}

// What a reader hands its visitor, one text per event.
class EventLog final : public ArchiveVisitor {
 public:
  void header(const ArchiveHeader& header) override {
    events.push_back("header " + header.unitName);
  }
  void download(const ArchiveDownload& download) override {
    events.push_back("download fill " + std::to_string(download.fill));
  }
  void record(const ArchiveRecord& record) override {
    events.push_back("record slot " + std::to_string(record.slot));
  }
  void damaged(std::size_t lineNumber) override {
    events.push_back("damaged " + std::to_string(lineNumber));
  }
  void unknownKind() override { events.push_back("unknown kind"); }
  void notAnArchive(const ByteText& why) override { events.push_back("no archive: " + why); }

  // All events go into one list in the order of the calls, so a single comparison checks the order
  // across the kinds as well as their content.
  std::vector<ByteText> events;
};

// The index reads files in pieces: a line split anywhere reads as a whole one.
TEST(ArchiveFormat, ReadsTheSameInPiecesOfAnySize) {
  // One byte over the longest line allowed. It is used as a finished line, as a torn last line and
  // as a first line.
  const ByteText overlong(MAX_ARCHIVE_LINE + 1, 'x');
  // Eight lines: header, download, record, a damaged one, an overlong one, a later kind, a record,
  // and an overlong one without LF. The unknown kind is reported without a number but still counts
  // as a line, so the torn one is number 8.
  const ByteText text = archiveHeaderLine(HEADER) + archiveDownloadLine({1797439202, 1, 2, false}) +
                        archiveRecordLine(recordOf(1, 1)) + "damaged\n" + overlong + "\n" +
                        withSoundCheck("note a later kind") + archiveRecordLine(recordOf(2, 2)) +
                        overlong;
  const std::vector<ByteText> expected{
      "header SOLA-KORA-1", "download fill 1", "record slot 1", "damaged 4",
      "damaged 5",          "unknown kind",    "record slot 2", "damaged 8",
  };
  // Single bytes split every line at every place, 7 puts the cuts at shifting places, and
  // text.size() hands over everything at once.
  for (const std::size_t pieceSize :
       {std::size_t{1}, std::size_t{7}, std::size_t{4096}, MAX_ARCHIVE_LINE, text.size()}) {
    EventLog log;
    ArchiveReader reader(log);
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
      reader.read(text.data() + at, std::min(pieceSize, text.size() - at));
    }
    // The last line has no LF, so the end of the input has to be told to the reader after the last
    // piece.
    reader.end();
    EXPECT_EQ(log.events, expected) << "in pieces of " << pieceSize;
    EXPECT_TRUE(reader.endedTorn());
  }

  // An overlong first line ends in one event, the reason why this is no archive. It must not be
  // reported as a damaged line besides.
  EventLog log;
  ArchiveReader reader(log);
  reader.read(overlong.data(), overlong.size());
  reader.read("\n", 1);
  reader.end();
  EXPECT_EQ(log.events, std::vector<ByteText>{"no archive: not a kelvor archive"});
}

// Unit names become file names, so whatever could leave the folder or be taken for an option is
// refused: slashes, "..", a leading dot or hyphen, a colon. The length limit is tried on both
// sides, at 64 and 65 bytes. A leading underscore is allowed.
TEST(ArchiveFormat, UnitNames) {
  const struct {
    ByteText name;
    bool valid;
  } cases[] = {
      {"SOLA-KORA-1", true},
      {"lake_2.north", true},
      {"x", true},
      {ByteText(64, 'u'), true},
      {"", false},
      {ByteText(65, 'u'), false},
      {".hidden", false},
      {"-option", false},
      {"_ok", true},
      {"a/b", false},
      {"a\\b", false},
      {"..", false},
      {"two words", false},
      {"C:", false},
      {ByteText("a\0b", 3), false},
      {"M\xfc"
       "ller",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(isUnitName(c.name), c.valid) << c.name;
}

TEST(ArchiveFormat, CorrectionLinesReadBackAndDoubtedDownloads) {
  const std::int64_t at = 1797502200;  // 2026-12-17T10:10:00Z
  const std::vector<UnitCorrection> corrections = {
      {UnitCorrection::Kind::Rename, at, "SOLA-KORA-1", 1, "Reef-A"},
      {UnitCorrection::Kind::Join, at, "SOLA-KORA-2", 1, "Reef-A"},
      {UnitCorrection::Kind::MoveFill, at + 1, "SOLA-KORA-1", 3, "Lagoon"}};
  ByteText text = correctionsHeaderLine(at);
  for (const UnitCorrection& correction : corrections) text += unitCorrectionLine(correction);
  EXPECT_EQ(unitCorrectionLine(corrections[2]),
            "move-fill 2026-12-17T10:10:01Z file=SOLA-KORA-1 fill=3 to=Lagoon ~125ad240\n");
  ByteText damaged = unitCorrectionLine(corrections[0]);
  damaged[8] = '9';
  const CorrectionsContent content =
      readUnitCorrections(text + damaged + "later-kind 1 ~00000000\n" + "join torn");
  EXPECT_TRUE(content.sound);
  EXPECT_EQ(content.corrections, corrections);
  EXPECT_EQ(content.damagedLines, (std::vector<std::size_t>{5, 6, 7}));
  EXPECT_FALSE(readUnitCorrections(archiveHeaderLine({"u", "m", "v", at})).sound)
      << "an archive is no corrections file";

  // The last value marks the unit as in doubt. It adds a field after wrapped, before the check,
  // and the flag must survive being read back.
  ArchiveDownload doubted{at, 2, 40, false, true};
  const ByteText line = archiveDownloadLine(doubted);
  EXPECT_NE(line.find(" wrapped=0 doubt=unit ~"), ByteText::npos);
  const ArchiveContent read = readArchive(archiveHeaderLine({"u", "m", "v", at}) + line);
  ASSERT_EQ(read.downloads.size(), 1u);
  EXPECT_EQ(read.downloads[0], doubted);
}

}  // namespace
}  // namespace kelvor
