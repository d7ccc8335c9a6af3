#pragma once

#include "common/byte_text.h"
#include "common/dataset.h"
#include "common/walk_observer.h"

namespace kelvor {

// The console line of one good dataset, ending "\r\n".
ByteText reportLine(const DatasetFields& fields, bool hasDepth);

// Prints the console line of one good dataset.
void reportDataset(const DatasetFields& fields, bool hasDepth);

// One console line per good dataset, in walk order.
class ConsoleReport final : public WalkObserver {
 public:
  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;

 private:
  bool hasDepth_ = false;
};

}  // namespace kelvor
