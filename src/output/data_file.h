#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/byte_text.h"
#include "common/dataset.h"
#include "common/walk_observer.h"

namespace kelvor {

// Name of the data file, in the current directory.
inline const ByteText DATA_FILE_NAME = "kelvor_out.kora";

// The three header lines (each ending CR LF) that precede the first good
// dataset, carrying its date and time.
ByteText headerBlock(const DatasetFields& fields, bool hasDepth);

// The 14-field dataset line of one good dataset, ending CR LF. A mark byte of
// LF is written as CR LF; every other byte goes out unchanged.
ByteText datasetLine(const DatasetFields& fields);

// The data file: created (or cut to length 0) on opening; the header block is
// written once, right before the first dataset line. Every line is handed to
// the operating system as soon as it is complete, so whatever ends the run,
// every finished line is in the file.
class DataFile {
 public:
  // Opens `path` for writing. On failure returns null and sets `osReason`.
  static std::unique_ptr<DataFile> create(const ByteText& path, ByteText& osReason);

  // Writes the header block if still pending, then the dataset line, in one
  // write. Returns false (with `osReason`) when the write or the flush failed;
  // the file then holds the lines written before, none of this call's.
  bool writeDataset(const DatasetFields& fields, bool hasDepth, ByteText& osReason);

  // Closes the file. Returns false (with `osReason`) if closing failed.
  bool close(ByteText& osReason);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  DataFile(std::FILE* file, const ByteText& path) : file_(file), path_(path) {}
  // Writes and flushes whole lines; on failure the file keeps only the lines
  // written before.
  bool writeLines(const ByteText& lines, ByteText& osReason);

  std::unique_ptr<std::FILE, FileCloser> file_;
  const ByteText path_;
  std::uintmax_t writtenLength_ = 0;  // bytes of the whole lines written so far
  bool headerPending_ = true;
};

// When the data file is created (or emptied).
enum class DataFileCreation {
  // Once the instrument has been identified: the default run.
  OnIdentification,
  // Once a walk that requests at least one slot is planned: a "--new-only"
  // run with nothing new leaves the earlier file as it was.
  OnWalkWithRequests,
};

// The data file of a download: created (or emptied) as `creation` says, one
// line per good dataset, closed at the end. Each failure is told on the
// console with the path, the system's reason on standard error, and stops the
// run.
class DataFileWriter final : public WalkObserver {
 public:
  explicit DataFileWriter(ByteText path,
                          DataFileCreation creation = DataFileCreation::OnIdentification)
      : path_(std::move(path)), creation_(creation) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool readyToWalk(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  bool finish() override;

 private:
  bool create();
  bool failed(const char* message, const ByteText& osReason) const;

  const ByteText path_;
  const DataFileCreation creation_;
  bool hasDepth_ = false;
  std::unique_ptr<DataFile> file_;
};

}  // namespace kelvor
