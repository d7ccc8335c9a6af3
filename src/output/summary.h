#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/byte_text.h"
#include "download/walk_observer.h"
#include "download/files_due.h"

namespace kelvor {

// The end of a run told on standard error: what the walk did, what the
// data file holds and which other files the run wrote. Stays silent when no
// walk began, unless interrupted.
class RunSummary final : public WalkObserver {
 public:
  // `filesDue`: when the run's files are made, so that a walk with nothing
  // to request is not told as an emptied file. `otherFiles`: the run's
  // other outputs as the summary names them ("the CSV table june.csv"),
  // told as written unless the run stopped or left its files as they were.
  explicit RunSummary(ByteText dataFilePath, FilesDue filesDue = FilesDue(),
                      std::vector<ByteText> otherFiles = {})
      : dataFilePath_(std::move(dataFilePath)),
        filesDue_(filesDue),
        otherFiles_(std::move(otherFiles)) {}

  void walkPlanned(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  void walkEnded(const WalkEnd& end) override;

 private:
  // Which datasets the data file holds, in walk order.
  ByteText fileContents() const;

  const ByteText dataFilePath_;
  const FilesDue filesDue_;
  const std::vector<ByteText> otherFiles_;
  bool fileLeftAsItWas_ = false;
  // The earlier data file stays unless a good dataset comes (data_file.h).
  bool fileKeptUnlessGood_ = false;
  int linesWritten_ = 0;
  int firstNumber_ = 0;
  int lastNumber_ = 0;
};

}  // namespace kelvor
