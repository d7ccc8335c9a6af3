#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "archive/archive_format.h"
#include "archive/unit_identity.h"
#include "archive/unit_map.h"

namespace kelvor {

// THE ARCHIVE'S SUMMARY FILE
//
// Reading a unit's archive of half a million records takes a tenth of a
// second, and every download reads it twice (to plan, then to append). An
// archive only grows at its end, so what a reading found up to some byte of
// the file holds as long as the bytes before it stay: the reading keeps it
// in a file beside the archive, <folder>/.<unit>.kelvor-summary, and the next
// reading takes it and reads only the lines added since. It is a cache: it
// can be deleted at any time, is rebuilt when missing, and is trusted only
// when the archive still holds the same bytes at its start and right before
// the end it summarizes (the bytes between are not read again: an archive
// changed in its middle by hand needs its summary deleted). It is written only
// where a reading did much work (a large archive, or many lines added since),
// through a temporary file renamed over it; where it cannot be written
// nothing is said.
//
// It begins "kelvor-summary 1" and an LF; then, as binary numbers, least
// significant byte first: the archive bytes and whole lines it summarizes,
// the CRC-32 of the archive's first bytes (its first line among them) and
// of the bytes right before that end, and the length and CRC-32 of the rest,
// the summary itself. A summary of another format, of another length, with
// a check that fails, or whose archive does not hold the same bytes at both
// places (a file replaced, cut short or copied from elsewhere) is passed
// over: the archive is read whole and the summary written anew.

// One record line of a fill (good or marked to be passed over), as the
// digest of its record (recordDigest) and where the line is: a digest held
// tells a record is there but for the rare two records of one digest, the
// line read again tells for sure.
struct HeldRecord {
  std::uint64_t digest = 0;
  // The line's offset in the archive, times 2, plus 1 when the line knows
  // the record's place (a dataset number other than 0).
  std::uint64_t lineAndPlace = 0;

  std::uint64_t lineOffset() const { return lineAndPlace >> 1; }
  bool placeKnown() const { return (lineAndPlace & 1U) != 0; }
};

// What the lines of one fill of an archive say.
struct SummarizedFill {
  FillFacts facts;
  std::int64_t lastDownloadUtc = 0;  // 0: no download line
  std::vector<int> heldDatasets;  // ascending, each once; 0 (place unknown) left out
  std::vector<HeldRecord> heldRecords;  // by digest, then by line
  IdentityRecords identityRecords;
  // The good record of the highest dataset number; of two the later line.
  std::optional<ArchiveRecord> newestGood;
};

// What one archive file holds, as the index and a writer need it.
struct ArchiveSummary {
  // Why the file is no archive (archive_format.h; UNUSED_ARCHIVE for an
  // unused one); empty for an archive, of which the fields below tell.
  ByteText notAnArchive;
  ArchiveHeader header;
  std::map<int, SummarizedFill> fills;  // by the file's fill number
  std::vector<std::size_t> damagedLines;  // the first line is 1
  bool endedTorn = false;  // the last line is torn: the file ends without its LF
};

// Summarizes the archive `archive`, open for reading at `path` (where it
// stands does not matter), as a reading of every line would, with the help
// of its summary file when that proves sound, and writes the summary file
// anew when that saves later readings much work. False, with the system's
// reason, when the archive could not be read.
bool summarizeArchive(const ByteText& path, std::FILE* archive, ArchiveSummary& summary,
                      ByteText& osReason);

// The summary's body (after its fixed head) as written for `summary`, with
// its first `damagedLines` damaged lines.
ByteText summaryBody(const ArchiveSummary& summary, std::size_t damagedLines);

// Reads a body summaryBody wrote, from `begin` to `end`, into `summary`;
// false when it is not whole and sound, or its runs of dataset numbers give
// more than `maxDatasets` (no more than the archive has lines). Sound on any
// bytes.
bool readSummaryBody(const char* begin, const char* end, std::uint64_t maxDatasets,
                     ArchiveSummary& summary);

// The summary file of the archive at `archivePath`: ".SOLA-KORA-1.kelvor-summary"
// in the archive's folder.
ByteText archiveSummaryPath(const ByteText& archivePath);

// The record of the line at `offset` of `archive`; nothing when the line is
// none or cannot be read. Leaves the stream anywhere.
std::optional<ArchiveRecord> archivedRecordAt(std::FILE* archive, std::uint64_t offset);

}  // namespace kelvor
