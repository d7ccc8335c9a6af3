#pragma once

#include <cstdint>

#include "common/byte_text.h"
#include "common/walk_observer.h"

namespace kelvor {

// The end of a run told on standard error: what the walk did and what the
// data file holds. Stays silent when no walk began, unless interrupted.
class RunSummary final : public WalkObserver {
 public:
  explicit RunSummary(ByteText dataFilePath) : dataFilePath_(std::move(dataFilePath)) {}

  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  void walkEnded(const WalkEnd& end) override;

 private:
  // Which datasets the data file holds, in walk order.
  ByteText fileContents() const;

  const ByteText dataFilePath_;
  int linesWritten_ = 0;
  int firstNumber_ = 0;
  int lastNumber_ = 0;
};

}  // namespace kelvor
