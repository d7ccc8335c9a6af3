#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "download/files_due.h"
#include "download/walk_observer.h"
#include "products/product_set.h"

namespace kelvor {

// The products of a download made at its end (the plot, the light curves'
// table and plot, the report; the CSV table is written during the walk by
// CsvWriter): collects the good datasets as the walk reads them and, at the
// end of the run, whatever ended it, once the run's files fall due
// (`filesDue`), hands them to writeProducts as one source. A "--new-only"
// run with nothing new leaves earlier files as they were. A failure is told
// on standard error and makes the run's status 1.
class DownloadProducts final : public WalkObserver {
 public:
  // `unitOfRun` names the instrument unit at the end of the run (empty, or
  // null, when none is known).
  explicit DownloadProducts(ProductRequest request, FilesDue filesDue = FilesDue(),
                            std::function<ByteText()> unitOfRun = nullptr)
      : request_(std::move(request)), filesDue_(filesDue), unitOfRun_(std::move(unitOfRun)) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool readyToWalk(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  bool finish() override;

 private:
  const ProductRequest request_;
  const FilesDue filesDue_;
  const std::function<ByteText()> unitOfRun_;
  bool due_ = false;  // the run has reached the point where its files are made
  DatasetSource source_;
  ProductSet set_;
};

}  // namespace kelvor
