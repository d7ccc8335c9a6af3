#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/byte_text.h"
#include "instrument/record.h"

namespace kelvor {

// THE ARCHIVE FILE, FORMAT 1
//
// kelvor keeps every record it reads from an instrument unit in one file per
// unit, <folder>/<unit>.kelvor-archive, and only ever adds lines at its end:
// nothing written is changed or removed. The folder is by default kelvor's
// data folder: $XDG_DATA_HOME/kelvor or ~/.local/share/kelvor on Linux,
// ~/Library/Application Support/kelvor on macOS, %LOCALAPPDATA%\kelvor on
// Windows. A unit is named after its model, "SOLA-KORA-1", "SOLA-KORA-2", ...,
// unless the user names it. While kelvor adds to a file it holds a lock on
// it, so that no second kelvor writes the same unit at once; anyone may read
// it at any time.
//
// The file is ASCII text; every line ends in LF (no CR). A line is fields
// separated by one space, then " ~" and the line's check: the CRC-32 (IEEE
// 802.3, as zlib's crc32) of all the bytes of the line before " ~", as 8
// lower-case hex digits. For example (the first and the last line are broken
// in two here to fit the page):
//
//   kelvor-archive 1 unit=SOLA-KORA-1 model=SOLA-KORA version=M2.04
//     created=2026-12-16T16:40:02Z ~54e7b31a
//   download 2026-12-16T16:40:02Z fill=1 count=45 wrapped=0 ~7acb9046
//   record 2026-12-16T16:40:03Z fill=1 dataset=1 slot=1
//     000141122345161226000000000000000000000000000000000000000000000000 ~4c97cc7f
//
// The first line names the format (1), the unit, the instrument's model, the
// version (its whole identification reply) and when the file was created.
// The model and the version are written escaped: the bytes 0x21 to 0x7E as
// they are, except '\' and '~'; every other byte, a space too, as "\x" and
// two lower-case hex digits ("M2.04\x0d").
//
// "download" begins the lines of one download that archived into the unit:
// when it started, which fill of the instrument's memory it read (the fills
// are numbered 1, 2, ...: a new one begins when the memory is cleared), the
// instrument's count of datasets ("?" when it gave no usable count and the
// download guessed), and whether the ring of 4000 slots had wrapped (1) or
// not (0). A last field "doubt=unit" says the records of the download
// contradicted the unit the user named (--unit): its fill, a number of its
// own, is kept apart, never taken as the unit's present fill, until it is
// moved to the unit it belongs to. kelvor 1.1 takes such a line as damaged
// and reads the records after it.
//
// "record" is one record read: when it was read, its fill, its dataset
// number (its place in the fill: the N-th dataset written since the memory
// was cleared; 0 when the count was guessed and the place is unknown), its
// slot (1..4000) and its 33 bytes as the instrument sent them, in 66
// lower-case hex digits. A fill never holds the same record (the same slot
// with the same 33 bytes) twice.
//
// "bad-reply" is a reply to a dataset request that is no record: when it
// came, its fill, dataset number and slot as for "record", why it is none,
// and its bytes as they came, in lower-case hex ("-" for none):
//
//   bad-reply 2026-12-16T16:40:05Z fill=1 dataset=7 slot=7 why=failed-checks
//     0007410b2345161226000000000000000000000000000000000000000000000000 ~1b2c3d4e
//
// why=no-reply (nothing came: "-"), why=cut-short (fewer than 33 bytes) or
// why=failed-checks (33 bytes that fail the checks of a record). Every such
// reply is kept, each request asked again too; it is never a dataset. Files
// of kelvor 1.1 and earlier hold no such line (and pass it over as a kind
// they do not know).
//
// A unit's identity is not written: readers derive it from the first line's
// model and version and the first good records of the archive's earliest
// fill (unit_identity.h), so that archives of every kelvor have one and
// two computers' archives of one instrument have the same.
//
// Times are UTC, to the second ("2026-12-16T16:40:02Z"). Numbers are decimal
// without leading zeros, at most 999999999. No line is longer than 65536
// bytes.
//
// Reading. A line that is torn (the file ends without its LF: a write cut
// short), whose check fails or that does not parse is damaged: it is passed
// over and its line number reported, and whatever follows is read. A line
// with a sound check whose kind (first field) is not one of the above is
// passed over and counted: a later kelvor may add kinds within format 1.
// Without a sound first line the file is no archive: nothing else in it says
// which instrument its records came from, and a file that does not begin
// like one may be anything; kelvor then neither reads its other lines nor
// appends to it. A first line of a later format is left to a later kelvor.
// A file that is empty, or whose first line is nothing but NUL bytes (its
// creator stopped before the line reached the disk: a full disk, a power
// cut), is unused: readers pass over it, and a new unit may take its name.

inline constexpr int ARCHIVE_FORMAT_VERSION = 1;
inline const ByteText ARCHIVE_FILE_SUFFIX = ".kelvor-archive";
// The largest fill, dataset number or count a line can hold.
inline constexpr int ARCHIVE_NUMBER_MAX = 999999999;

// A unit's name is its file's name: 1 to 64 bytes of A-Z, a-z, 0-9, '.', '_'
// and '-', not starting with '.' or '-'. No byte of an instrument's reply or
// of a user's text can then make the file go elsewhere, be hidden, or read
// as an option.
bool isUnitName(const ByteText& name);

// The default name of a model's n-th unit: "SOLA-KORA-1".
ByteText numberedUnitName(const ByteText& modelName, int n);

// "SOLA-KORA-1.kelvor-archive".
ByteText archiveFileName(const ByteText& unitName);

// Records read before a download can tell their unit (archive_keeper.h)
// are kept at once in a file of their own, <folder>/.undecided-N.kelvor-archive
// (N = 1, 2, ...), whose first line names the unit "undecided": a name
// starting with '.' is no unit's, so that no reader counts its records. Once
// the unit is told, they are added to it and the file is removed; a file
// left by a download that was killed first is added to the unit its records
// tell by the next download of the folder.
inline const ByteText UNDECIDED_UNIT = "undecided";

// ".undecided-N": the stem of the n-th such file's name.
ByteText undecidedFileStem(int n);

// Whether a folder entry's name is that of such a file.
bool isUndecidedFileName(const ByteText& fileName);

// The first line.
struct ArchiveHeader {
  ByteText unitName;
  ByteText modelName;
  ByteText versionText;         // the identification reply, every byte as it came
  std::int64_t createdUtc = 0;  // seconds since 1970

  bool operator==(const ArchiveHeader& other) const {
    return unitName == other.unitName && modelName == other.modelName &&
           versionText == other.versionText && createdUtc == other.createdUtc;
  }
};

// A "download" line.
struct ArchiveDownload {
  std::int64_t startedUtc = 0;                // seconds since 1970
  int fill = 1;                               // 1..ARCHIVE_NUMBER_MAX
  std::optional<std::uint16_t> datasetCount;  // nothing: guessed
  bool ringWrapped = false;
  // The records contradicted the unit the user named: the fill is kept apart
  // (" doubt=unit") and is never the unit's present fill.
  bool unitInDoubt = false;

  bool operator==(const ArchiveDownload& other) const {
    return startedUtc == other.startedUtc && fill == other.fill &&
           datasetCount == other.datasetCount && ringWrapped == other.ringWrapped &&
           unitInDoubt == other.unitInDoubt;
  }
};

using RecordBytes = std::array<char, RECORD_LENGTH>;

// A "record" line.
struct ArchiveRecord {
  std::int64_t readUtc = 0;  // seconds since 1970
  int fill = 1;              // 1..ARCHIVE_NUMBER_MAX
  int dataset = 0;           // 0 (unknown)..ARCHIVE_NUMBER_MAX
  int slot = 1;              // 1..RING_SLOTS
  RecordBytes bytes{};

  bool operator==(const ArchiveRecord& other) const {
    return readUtc == other.readUtc && fill == other.fill && dataset == other.dataset &&
           slot == other.slot && bytes == other.bytes;
  }
};

// A "bad-reply" line.
struct ArchiveBadReply {
  enum class Why { NoReply, CutShort, FailedChecks };
  std::int64_t readUtc = 0;  // seconds since 1970
  int fill = 1;              // 1..ARCHIVE_NUMBER_MAX
  int dataset = 0;           // 0 (unknown)..ARCHIVE_NUMBER_MAX
  int slot = 1;              // 1..RING_SLOTS
  Why why = Why::NoReply;
  ByteText bytes;  // as they came: none for NoReply, fewer than 33 for CutShort, else 33

  bool operator==(const ArchiveBadReply& other) const {
    return readUtc == other.readUtc && fill == other.fill && dataset == other.dataset &&
           slot == other.slot && why == other.why && bytes == other.bytes;
  }
};

// Why `bytes`, a reply to a dataset request that failed, is no record.
ArchiveBadReply::Why badReplyWhy(const ByteText& bytes);

// Each line whole, its check and LF included. Values outside the ranges
// above make a line that readers take as damaged.
ByteText archiveHeaderLine(const ArchiveHeader& header);
ByteText archiveDownloadLine(const ArchiveDownload& download);
ByteText archiveRecordLine(const ArchiveRecord& record);
ByteText archiveBadReplyLine(const ArchiveBadReply& reply);

// Whether a file whose first bytes are `start` (its first line, or as much
// of it as is at hand) begins as an archive does: with "kelvor-archive ".
// Sound or not, such a file is meant to be an archive and nothing else.
bool beginsLikeAnArchive(const ByteText& start);

// Why an unused file (see above) is no archive.
inline const ByteText UNUSED_ARCHIVE = "unused: empty, or nothing but NUL bytes";

// Whether a file whose first bytes are `start` (its first line, or as much
// of it as is at hand) is unused.
bool isUnusedArchiveStart(const ByteText& start);

// `text` as the first line writes the model and the version: printable
// ASCII as it is, any other byte (a space too), '\' and '~' as "\xhh".
ByteText archiveEscapedText(const ByteText& text);

// The longest line a reader takes; a longer one is damaged.
inline constexpr std::size_t MAX_ARCHIVE_LINE = 65536;

// Receives the lines of an archive as they are read, in the order of the
// file. Nothing follows notAnArchive.
class ArchiveVisitor {
 public:
  virtual ~ArchiveVisitor() = default;
  virtual void header(const ArchiveHeader& /*header*/) {}
  virtual void download(const ArchiveDownload& /*download*/) {}
  virtual void record(const ArchiveRecord& /*record*/) {}
  virtual void badReply(const ArchiveBadReply& /*reply*/) {}
  virtual void damaged(std::size_t /*lineNumber*/) {}  // the first line is 1
  virtual void unknownKind() {}
  // The file is no archive (or one of a later format): why.
  virtual void notAnArchive(const ByteText& /*why*/) {}
};

// Reads an archive's text piece by piece as it comes, keeping nothing of it
// but a line split between two pieces, and hands each line to a visitor: a
// long archive costs no memory of its size. Reads no byte beyond what it is
// given, whatever that holds.
class ArchiveReader {
 public:
  explicit ArchiveReader(ArchiveVisitor& visitor) : visitor_(visitor) {}

  // The next `size` bytes of the text; a piece may end anywhere in a line.
  void read(const char* bytes, std::size_t size);
  // The text has ended: a line without its LF is torn.
  void end();
  // Reads `file` from where it stands to its end, then ends. False, with the
  // system's reason, when a read fails; what was read before went to the
  // visitor.
  bool readToEnd(std::FILE* file, ByteText& osReason);

  // After `end`: whether the text ended in a torn line.
  bool endedTorn() const { return endedTorn_; }

  // Reads a text that follows `lines` whole lines read before (the first
  // line among them): what comes is numbered after them. Before any `read`.
  void continueAfter(std::size_t lines) { lineNumber_ = lines; }
  // The whole lines handed to the visitor so far, those before
  // `continueAfter` too; and how many bytes of the text given to `read` they
  // took, up to and including the last LF.
  std::size_t wholeLines() const { return lineNumber_; }
  std::uint64_t wholeLinesLength() const { return wholeLinesLength_; }
  // While the visitor is handed a line: where it begins in the text given
  // to `read`.
  std::uint64_t lineOffset() const { return lineOffset_; }

 private:
  void readLine(const char* line, std::size_t length, bool torn);

  ArchiveVisitor& visitor_;
  ByteText splitLine_;     // the start of a line whose end has not come yet
  bool overlong_ = false;  // the line has passed MAX_ARCHIVE_LINE: its rest is dropped
  std::size_t lineNumber_ = 0;
  std::uint64_t readLength_ = 0;  // the bytes given to `read`
  std::uint64_t wholeLinesLength_ = 0;
  std::uint64_t lineOffset_ = 0;
  bool noArchive_ = false;
  bool endedTorn_ = false;
};

// What an archive file holds.
struct ArchiveContent {
  // Nothing: the file is no archive (or one of a later format), and the
  // fields below stay empty; `notAnArchive` says why.
  std::optional<ArchiveHeader> header;
  ByteText notAnArchive;
  std::vector<ArchiveDownload> downloads;  // in the order of the file
  std::vector<ArchiveRecord> records;      // in the order of the file
  std::vector<ArchiveBadReply> badReplies;  // in the order of the file
  std::vector<std::size_t> damagedLines;   // line numbers, the first line is 1
  std::size_t unknownLines = 0;            // sound lines of kinds not known here
};

// The whole of an archive's text, read at once: for a text at hand. Pure;
// half a million lines take a few tens of milliseconds.
ArchiveContent readArchive(const ByteText& bytes);

// THE CORRECTIONS FILE, FORMAT 1
//
// Nothing written to a unit's archive is ever changed, so a mistake (a
// download kept under the wrong unit, one instrument split into two units by
// a cleared memory, a name to change) is put right by a correction: a line
// appended to the folder's corrections file, <folder>/units.kelvor-corrections,
// which readers apply to the units they read. Its name is no unit's archive,
// so kelvor 1.1 and earlier pass the file over and read the units as they
// were. Its lines are those of an archive, each with its check:
//
//   kelvor-corrections 1 created=2026-12-17T09:00:00Z ~5d0e3a71
//   rename 2026-12-17T09:00:00Z unit=SOLA-KORA-1 to=Reef-A ~...
//   join 2026-12-17T09:01:00Z unit=SOLA-KORA-2 into=Reef-A ~...
//   move-fill 2026-12-17T09:02:00Z file=Reef-A fill=3 to=Lagoon ~...
//
// "rename": the unit called `unit` is called `to` from then on; its file
// keeps its name. "join": the unit `unit` is the same instrument as `into`
// (its memory was cleared): its fills, and those its files get later, are
// fills of `into`, after those `into` had. "move-fill": the fill `fill` of
// the archive file named `file` (<file>.kelvor-archive, its numbering) is
// the unit `to`'s, whatever the file's unit; when `to` names no unit then,
// a unit of that name begins, with a file of its own (created with its first
// line only when the correction is made), or, when that file belongs to a
// unit joined into another, the file's unit is back under its own name.
// Names are those in force when the line is read; the lines apply in the
// order of the file, the time when made. A line that does not apply (a unit
// not there) is passed over. Reading is as for an archive: damaged lines are
// named and passed over, kinds not known here counted and passed over.

inline const ByteText CORRECTIONS_FILE_NAME = "units.kelvor-corrections";

struct UnitCorrection {
  enum class Kind { Rename, Join, MoveFill };
  Kind kind = Kind::Rename;
  std::int64_t madeUtc = 0;  // seconds since 1970
  // Rename, Join: the unit's name; MoveFill: the archive file's (its name
  // without ARCHIVE_FILE_SUFFIX).
  ByteText unit;
  int fill = 1;     // MoveFill: the fill in the file's numbering
  ByteText target;  // the new name, the unit joined into, the unit the fill moves to

  bool operator==(const UnitCorrection& other) const {
    return kind == other.kind && madeUtc == other.madeUtc && unit == other.unit &&
           fill == other.fill && target == other.target;
  }
};

ByteText correctionsHeaderLine(std::int64_t createdUtc);
ByteText unitCorrectionLine(const UnitCorrection& correction);

struct CorrectionsContent {
  bool sound = false;  // the first line is a sound one of format 1
  std::vector<UnitCorrection> corrections;  // in the order of the file
  std::vector<std::size_t> damagedLines;    // the first line is 1
  std::size_t unknownLines = 0;
};

// The whole text of a corrections file. Pure.
CorrectionsContent readUnitCorrections(const ByteText& bytes);

}  // namespace kelvor
