#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "common/file.h"
#include "download/files_due.h"
#include "download/walk_observer.h"
#include "instrument/models.h"
#include "common/file_sync.h"

namespace kelvor {

// Name of the data file, in the current directory.
inline const ByteText DATA_FILE_NAME = "kelvor_out.kora";

// The three header lines (each ending CR LF) that precede the first good
// dataset, carrying its date and time.
ByteText headerBlock(const DatasetFields& fields, const ModelDescriptor& model);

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

// Whether `path` is a regular file that is not empty: an earlier download a
// run must not lose.
bool holdsEarlierLines(const ByteText& path);

// Before a run empties the data file at `path`: a regular file that is not
// empty is renamed to `path` + ".bak", replacing an older one (one
// generation), so that no run destroys an earlier download. A file this run
// may not write is not renamed either: its read-only mark keeps it as it is.
// On NotWritable and CannotKeep, with the system's reason in `osReason`,
// nothing has changed.
EarlierFile keepEarlierFile(const ByteText& path, ByteText& osReason);

// Before an output of a run (`what`: "the CSV file") is written anew at
// `path`: an earlier one that is not empty is kept as `path` + ".bak" as the
// data file is (keepEarlierFile), and "PROGRAM: kept the earlier CSV file as
// PATH.bak" is told on standard error. False, told with what to do, when it
// cannot be kept: the output must then not be written. Standard output ("-")
// and a file this run may not write are left to the writing.
bool keepEarlierOutput(const ByteText& path, const char* what, const char* program);

// The data file: created (or cut to length 0) on opening; the header block is
// written once, right before the first dataset line. Every line is handed to
// the operating system as soon as it is complete, so whatever ends the run,
// every finished line is in the file; `startSync` puts them on the disk.
class DataFile {
 public:
  // Opens `path` for writing; `diskSync` serves `startSync`. On failure
  // returns null and sets `osReason`.
  static std::unique_ptr<DataFile> create(const ByteText& path, ByteText& osReason,
                                          const DiskSync& diskSync = {});

  // Writes the header block if still pending, then the dataset line, in one
  // write. Returns false (with `osReason`) when the write or the flush failed;
  // the file then holds the lines written before, none of this call's.
  bool writeDataset(const DatasetFields& fields, const ModelDescriptor& model,
                    ByteText& osReason);

  // Starts putting every line written so far on the disk. Nothing may be
  // written or closed until `waitForSync` has returned.
  void startSync() { syncRunner_.start(file_.stream()); }
  // Waits for the sync started last. False (with `osReason`) once a sync
  // failed: lines written before it may be lost.
  bool waitForSync(ByteText& osReason) { return syncRunner_.wait(osReason); }

  // Closes the file. Returns false (with `osReason`) if closing failed.
  bool close(ByteText& osReason);

 private:
  DataFile(File file, const ByteText& path, const DiskSync& diskSync)
      : file_(std::move(file)), path_(path), syncRunner_(diskSync.sync, diskSync.inBackground) {}
  // Writes and flushes whole lines; on failure the file keeps only the lines
  // written before.
  bool writeLines(const ByteText& lines, ByteText& osReason);

  File file_;
  const ByteText path_;
  std::uintmax_t writtenLength_ = 0;  // bytes of the whole lines written so far
  bool headerPending_ = true;
  SyncRunner syncRunner_;  // last: ends a running sync before the file closes
};

// The data file of a download: when `filesDue` says (by default once the
// instrument has been identified), an earlier data file that is not empty is
// kept as ".bak" (told on standard error) and the file is created (or
// emptied); one line per good dataset.
// The lines are put on the disk in the background, starting at the events
// the sync schedule picks, and at the end before the file is closed; the
// outcome of each sync is collected at the next event. A failure (the earlier
// file cannot be kept, the file cannot be created, written, put on the disk
// or closed) is told on the console with the path, with the system's reason
// on standard error, and stops the run; a failed sync stops it at the next
// dataset or at the end.
//
// With files due at a walk with requests ("--new-only"), an earlier data file
// that holds lines is replaced only at the first good dataset: a walk that
// reads none leaves it as it was, and says so on standard error.
class DataFileWriter final : public WalkObserver {
 public:
  explicit DataFileWriter(ByteText path, DiskSync diskSync = {},
                          FilesDue filesDue = FilesDue())
      : path_(std::move(path)), diskSync_(std::move(diskSync)), filesDue_(filesDue) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool readyToWalk(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  void passedOver(int slot, PassOver why, std::int64_t atMs) override;
  bool finish() override;

 private:
  // Keeps the earlier file and creates the new one.
  bool open();
  // Starts a sync if the schedule says so at `atMs`.
  void startSyncIfDue(std::int64_t atMs);
  // Waits for the sync started last; false once one has failed, its reason
  // kept in `syncFailure_`.
  bool collectSync();
  // Tells the sync failure kept in `syncFailure_`.
  bool syncFailed();
  // The console message of a failed write, with the path.
  ByteText cannotWrite() const;
  // Tells a failure: the console message and the diagnostic. Only the run's
  // first failure is told. Returns false.
  bool failed(const ByteText& consoleMessage, const ByteText& diagnostic);

  const ByteText path_;
  const DiskSync diskSync_;
  const FilesDue filesDue_;
  const ModelDescriptor* model_ = nullptr;
  std::unique_ptr<DataFile> file_;
  bool waitsForAGoodDataset_ = false;  // the earlier file stays until one comes
  DiskSyncSchedule syncSchedule_;
  std::optional<ByteText> syncFailure_;  // the system's reason
  bool failureTold_ = false;
};

}  // namespace kelvor
