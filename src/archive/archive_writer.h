#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/byte_text.h"
#include "common/file_sync.h"
#include "download/unit_decision.h"
#include "download/walk_observer.h"
#include "archive/archive_format.h"
#include "archive/archive_index.h"
#include "archive/archive_summary.h"
#include "archive/locked_file.h"

namespace kelvor {

// Why a download is not archived, or no further.
struct ArchiveError {
  enum class Kind {
    NotAUnitName,     // the name asked for, or a model's default name, is none
    NoFolder,         // the archive folder could not be created
    Locked,           // another kelvor is writing this unit's archive
    NotAnArchive,     // the unit's file is no archive of this format: left as it is
    OtherInstrument,  // the unit's archive is of another model or version
    CannotOpen,       // the file could not be created or opened
    CannotWrite,      // a line could not be written or put on the disk
  };
  Kind kind = Kind::CannotWrite;
  ByteText path;      // the file; the folder for NoFolder; empty for NotAUnitName
  ByteText osReason;  // the system's reason, where it gave one
  ByteText text;      // the whole of it in words, the path and the reason included
};

// The records that one fill of a unit holds, each as its slot and its 33
// bytes, and whether its place in the fill (its dataset number) is known:
// what a download need not append to the archive again.
class HeldRecords {
 public:
  explicit HeldRecords(int fill) : fill_(fill) {}

  int fill() const { return fill_; }
  // Whether the fill holds the record, its place too when `dataset` knows
  // it: a record first read when the count was guessed is kept again once a
  // download can tell its place.
  bool holds(int slot, const RecordBytes& bytes, int dataset = 0) const;
  // The record of the archive's line at a byte offset; nothing when it
  // cannot be read.
  using LineReader = std::function<std::optional<ArchiveRecord>(std::uint64_t offset)>;
  // The record lines the archive holds (a SummarizedFill's heldRecords, in
  // their order), and how to read one of them; before any `add`.
  void takeArchived(std::vector<HeldRecord> archived, LineReader readLine) {
    archived_ = std::move(archived);
    readLine_ = std::move(readLine);
  }
  void add(int slot, const RecordBytes& bytes, int dataset = 0) {
    added_[Key{slot, bytes}] |= dataset > 0;
  }

 private:
  struct Key {
    int slot;
    RecordBytes bytes;
    bool operator==(const Key& other) const { return slot == other.slot && bytes == other.bytes; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  int fill_;
  std::vector<HeldRecord> archived_;  // sorted as a summary's: searched, never changed
  LineReader readLine_;
  std::unordered_map<Key, bool, KeyHash> added_;  // the place known
};

// Appends the lines of one download to the archive of one unit
// (archive_format.h), holding the file's lock from opening to finishing, so
// that no second kelvor writes the unit at the same time. A torn last line
// left by an earlier run is ended by '~' and an LF first, so that it stays a
// damaged line of its own, even one torn right before its LF: nothing
// written is ever changed. Each line goes to the
// file whole in one write; the lines are put on the disk in the background,
// at most one interval (DiskSyncSchedule) after they were written and no
// more often, and at the end. After a failure nothing more is written; the
// download itself can go on without its archive.
class ArchiveWriter {
 public:
  // Opens the archive of the unit named `name` in `folder` for `download` of
  // `instrument`, creating the folder and, for a new unit, the file with its
  // first line, and appends the download's line. Null on failure, with the
  // reason in `error`.
  static std::unique_ptr<ArchiveWriter> openUnit(const ByteText& folder, const ByteText& name,
                                                 const InstrumentIdentity& instrument,
                                                 const ArchiveDownload& download,
                                                 ArchiveError& error,
                                                 const DiskSync& diskSync = {});
  // The same for a unit whose archive file in `folder` is `filePath`, which
  // the folder's corrections may have named otherwise than the unit.
  static std::unique_ptr<ArchiveWriter> openUnitFile(const ByteText& folder, const ByteText& name,
                                                     const ByteText& filePath,
                                                     const InstrumentIdentity& instrument,
                                                     const ArchiveDownload& download,
                                                     ArchiveError& error,
                                                     const DiskSync& diskSync = {});
  // The same for a new unit, named numberedUnitName(model, n) with the
  // smallest n whose file does not exist and that is none of `takenNames`
  // (the names the folder's corrections gave). Each file is created
  // exclusively: of two runs that start at once, each gets a unit of its own.
  static std::unique_ptr<ArchiveWriter> createUnit(const ByteText& folder,
                                                   const InstrumentIdentity& instrument,
                                                   const ArchiveDownload& download,
                                                   ArchiveError& error,
                                                   const DiskSync& diskSync = {},
                                                   const std::vector<ByteText>& takenNames = {});

  // The same for the records of a download whose unit is not told yet: a
  // file of its own, <folder>/.undecided-N.kelvor-archive (archive_format.h),
  // that no reader takes for a unit.
  static std::unique_ptr<ArchiveWriter> createUndecided(const ByteText& folder,
                                                        const InstrumentIdentity& instrument,
                                                        const ArchiveDownload& download,
                                                        ArchiveError& error,
                                                        const DiskSync& diskSync = {});

  const ByteText& unitName() const { return unitName_; }
  const ByteText& path() const { return path_; }
  // The record lines this download has added (bad replies not counted).
  int recordsAdded() const { return recordsAdded_; }

  // Appends `record`, read at `readUtc` (seconds since 1970), to the
  // download's fill, unless the fill holds it already (the same slot with the
  // same bytes); a reply of another length than a record's is none and is
  // left out. False once the writer has failed.
  bool addRecord(const RecordRead& record, std::int64_t readUtc);
  // Appends the reply `reply`, read at `readUtc`, that was no record, as a
  // "bad-reply" line of the download's fill. False once the writer has
  // failed.
  bool addBadReply(const RejectedReply& reply, std::int64_t readUtc);
  // An event without a record at `atMs`: puts waiting lines on the disk if
  // they are due.
  void timePassed(std::int64_t atMs);
  // Puts every line written on the disk now, at `atMs`, waiting for it.
  // False once the writer has failed.
  bool syncNow(std::int64_t atMs);
  // Puts every line on the disk, releases the lock and closes the file.
  // False once the writer has failed, now or before. Nothing is written after
  // it.
  bool finish();

  // The first failure; nothing is written after it.
  const std::optional<ArchiveError>& failure() const { return failure_; }

 private:
  ArchiveWriter(std::unique_ptr<LockedFile> file, ByteText unitName, ByteText path, int fill,
                const DiskSync& diskSync)
      : file_(std::move(file)),
        unitName_(std::move(unitName)),
        path_(std::move(path)),
        held_(fill),
        syncRunner_(diskSync.sync, diskSync.inBackground) {}

  // Creates the file <fileStem(n)>.kelvor-archive of the first line naming
  // `unitName(n)`, with the smallest n whose file does not exist.
  static std::unique_ptr<ArchiveWriter> createNumbered(
      const ByteText& folder, const std::function<ByteText(int)>& fileStem,
      const std::function<ByteText(int)>& unitName, const InstrumentIdentity& instrument,
      const ArchiveDownload& download, ArchiveError& error, const DiskSync& diskSync);
  // Reads the opened file, writes what a new file lacks or ends a torn line,
  // and appends the download's line; takes the records of the download's
  // fill that the file holds.
  static std::unique_ptr<ArchiveWriter> start(std::unique_ptr<LockedFile> file,
                                              const ByteText& name, const ByteText& filePath,
                                              const InstrumentIdentity& instrument,
                                              const ArchiveDownload& download, ArchiveError& error,
                                              const DiskSync& diskSync);
  // Puts the lines written so far and the file's entry in `folder` on the
  // disk, at once; false, with the failure kept, when it could not.
  bool putOnTheDisk(const ByteText& folder);
  // The record of the archive's line at `offset`, read under the lock;
  // nothing when it cannot be read.
  std::optional<ArchiveRecord> lineAt(std::uint64_t offset);
  // Writes `line` whole; false, with the failure kept, when it could not.
  bool writeLine(const ByteText& line);
  void startSyncIfDue(std::int64_t atMs);
  // Waits for the sync started last; false, with the failure kept, when it
  // failed.
  bool collectSync();
  // Keeps the first failure and closes the file. Returns false.
  bool fail(ArchiveError error);

  std::unique_ptr<LockedFile> file_;  // null once finished or failed
  const ByteText unitName_;
  const ByteText path_;
  HeldRecords held_;
  int recordsAdded_ = 0;
  DiskSyncSchedule syncSchedule_;
  SyncRunner syncRunner_;  // after the file: ends a running sync before the file closes
  std::optional<ArchiveError> failure_;
};

// Opens the archive of the unit `decision` (unit_choice.h) names among
// `units` (archive_index.h): a new numbered unit, named after none of them;
// an archived unit's present fill in its file, `path`; a new fill or one kept
// apart in its own file, `newFillPath`; a new unit named by the user in the
// file of its name, unless a correction gave that file to another unit.
std::unique_ptr<ArchiveWriter> openChosenUnit(const ByteText& folder,
                                              const std::vector<KnownUnit>& units,
                                              const UnitDecision& decision,
                                              const InstrumentIdentity& instrument,
                                              const ArchiveDownload& download,
                                              ArchiveError& error, const DiskSync& diskSync);

}  // namespace kelvor
