#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "analysis/light_curves.h"
#include "common/byte_text.h"
#include "common/dataset.h"
#include "common/files_due.h"
#include "common/walk_observer.h"
#include "analysis/photosynthesis.h"

namespace kelvor {

// The light curves of a download (kelvor --curves): collects the datasets
// and, at the end of the run, whatever ended it, once the run's files fall
// due (`filesDue`), writes the table of the curves found among them and
// their fits (output/curves_table.h). The datasets are of one unit, which
// `unitOfRun` names at the end of the run (empty, or null, when none is
// known: the column stays empty). A failure is told on standard error and makes the
// run's status 1.
class CurvesTableWriter final : public WalkObserver {
 public:
  CurvesTableWriter(ByteText path, Absorptance absorptance, FilesDue filesDue = FilesDue(),
                    std::function<ByteText()> unitOfRun = nullptr)
      : path_(std::move(path)),
        absorptance_(absorptance),
        filesDue_(filesDue),
        unitOfRun_(std::move(unitOfRun)) {}

  bool identified(const Instrument& instrument, std::int64_t atMs) override;
  bool readyToWalk(const WalkStart& start) override;
  bool datasetGood(const DatasetFields& fields, std::int64_t atMs) override;
  bool finish() override;

 private:
  const ByteText path_;
  const Absorptance absorptance_;
  const FilesDue filesDue_;
  const std::function<ByteText()> unitOfRun_;
  bool due_ = false;  // the run has reached the point where its files are made
  std::vector<CurvePoint> points_;
};

}  // namespace kelvor
