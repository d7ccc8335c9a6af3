#pragma once

#include <cstdint>

#include "common/byte_text.h"
#include "common/walk_observer.h"
#include "output/data_file.h"

namespace kelvor {

// The end of a run told on standard error: what the walk did and what the
// data file holds. Stays silent when no walk began, unless interrupted.
class RunSummary final : public WalkObserver {
 public:
  // `creation`: when the run's data file is created, so that a walk with
  // nothing to request is not told as an emptied file.
  explicit RunSummary(ByteText dataFilePath,
                      DataFileCreation creation = DataFileCreation::OnIdentification)
      : dataFilePath_(std::move(dataFilePath)), creation_(creation) {}

  void walkPlanned(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  void walkEnded(const WalkEnd& end) override;

 private:
  // Which datasets the data file holds, in walk order.
  ByteText fileContents() const;

  const ByteText dataFilePath_;
  const DataFileCreation creation_;
  bool fileLeftAsItWas_ = false;
  int linesWritten_ = 0;
  int firstNumber_ = 0;
  int lastNumber_ = 0;
};

}  // namespace kelvor
