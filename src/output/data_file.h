#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "common/byte_text.h"
#include "common/dataset.h"
#include "common/walk_observer.h"
#include "output/file_sync.h"

namespace kelvor {

// Name of the data file, in the current directory.
inline const ByteText DATA_FILE_NAME = "kelvor_out.kora";

// The three header lines (each ending CR LF) that precede the first good
// dataset, carrying its date and time.
ByteText headerBlock(const DatasetFields& fields, bool hasDepth);

// The 14-field dataset line of one good dataset, ending CR LF. A mark byte of
// LF is written as CR LF; every other byte goes out unchanged.
ByteText datasetLine(const DatasetFields& fields);

// What keepEarlierFile did with the file at a path.
enum class EarlierFile {
  NothingToKeep,  // no file, an empty one, or not a regular file (a device)
  Kept,           // renamed to the path plus KEPT_FILE_SUFFIX
  NotWritable,    // one this run may not write (read-only): left as it was
  CannotKeep,     // left as it was: the rename failed
};

// Added to the name of the earlier data file that a run keeps.
inline const ByteText KEPT_FILE_SUFFIX = ".bak";

// Before a run empties the data file at `path`: a regular file that is not
// empty is renamed to `path` + ".bak", replacing an older one (one
// generation), so that no run destroys an earlier download. A file this run
// may not write is not renamed either: its read-only mark keeps it as it is.
// On NotWritable and CannotKeep, with the system's reason in `osReason`,
// nothing has changed.
EarlierFile keepEarlierFile(const ByteText& path, ByteText& osReason);

// The data file: created (or cut to length 0) on opening; the header block is
// written once, right before the first dataset line. Every line is handed to
// the operating system as soon as it is complete, so whatever ends the run,
// every finished line is in the file; `sync` puts them on the disk.
class DataFile {
 public:
  // Opens `path` for writing; `syncFile` serves `sync`. On failure returns
  // null and sets `osReason`.
  static std::unique_ptr<DataFile> create(const ByteText& path, ByteText& osReason,
                                          FileSync syncFile = syncFileToDisk);

  // Writes the header block if still pending, then the dataset line, in one
  // write. Returns false (with `osReason`) when the write or the flush failed;
  // the file then holds the lines written before, none of this call's.
  bool writeDataset(const DatasetFields& fields, bool hasDepth, ByteText& osReason);

  // Asks the system to put every line written so far on the disk. Returns
  // false (with `osReason`) when it could not: those lines may be lost.
  bool sync(ByteText& osReason) { return syncFile_(file_.get(), osReason); }

  // Closes the file. Returns false (with `osReason`) if closing failed.
  bool close(ByteText& osReason);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  DataFile(std::FILE* file, const ByteText& path, FileSync syncFile)
      : file_(file), path_(path), syncFile_(std::move(syncFile)) {}
  // Writes and flushes whole lines; on failure the file keeps only the lines
  // written before.
  bool writeLines(const ByteText& lines, ByteText& osReason);

  std::unique_ptr<std::FILE, FileCloser> file_;
  const ByteText path_;
  const FileSync syncFile_;
  std::uintmax_t writtenLength_ = 0;  // bytes of the whole lines written so far
  bool headerPending_ = true;
};

// The data file of a download: once the instrument has been identified, an
// earlier data file that is not empty is kept as ".bak" (told on standard
// error) and the file is created (or emptied); one line per good dataset;
// the lines are put on the disk at the events the sync schedule picks and at
// the end, when the file is closed. A failure (the earlier file cannot be
// kept, the file cannot be created, written, put on the disk or closed) is
// told on the console with the path, with the system's reason on standard
// error, and stops the run; a failed sync at a passed-over slot stops it at
// the next dataset or at the end.
class DataFileWriter final : public WalkObserver {
 public:
  explicit DataFileWriter(ByteText path, FileSync syncFile = syncFileToDisk)
      : path_(std::move(path)), syncFile_(std::move(syncFile)) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  void passedOver(int slot, PassOver why, std::int64_t atMs) override;
  bool finish() override;

 private:
  // Keeps the earlier file and creates the new one.
  bool open();
  // Syncs if the schedule says so at `atMs`.
  void syncIfDue(std::int64_t atMs);
  // Puts the lines written on the disk; false with the reason kept in
  // `syncFailure_`.
  bool syncLines();
  // Tells the sync failure kept in `syncFailure_`.
  bool syncFailed();
  // Tells a failure: the console message (with the path) and the diagnostic.
  // Only the run's first failure is told. Returns false.
  bool failed(const char* consoleMessage, const ByteText& diagnostic);

  const ByteText path_;
  const FileSync syncFile_;
  bool hasDepth_ = false;
  std::unique_ptr<DataFile> file_;
  DiskSyncSchedule syncSchedule_;
  std::optional<ByteText> syncFailure_;  // the system's reason
  bool failureTold_ = false;
};

}  // namespace kelvor
