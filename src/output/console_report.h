#pragma once

#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "download/walk_observer.h"
#include "instrument/models.h"

namespace kelvor {

// The console line of one good dataset, ending "\r\n".
ByteText reportLine(const DatasetFields& fields, const ModelDescriptor& model);

// Prints the console line of one good dataset.
void reportDataset(const DatasetFields& fields, const ModelDescriptor& model);

// One console line per good dataset, in walk order.
class ConsoleReport final : public WalkObserver {
 public:
  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;

 private:
  const ModelDescriptor* model_ = nullptr;
};

}  // namespace kelvor
