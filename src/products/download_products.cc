/*
 * Gathers a run's good datasets and, in finish(), writes their products if identification or the
 * walk's start made them due.
 */
#include "products/download_products.h"

#include "instrument/models.h"

namespace kelvor {

bool DownloadProducts::identified(const Instrument& instrument, std::int64_t /*atMs*/) {
  source_.model = instrument.model->name;
  source_.version = instrument.versionText;
  due_ = due_ || filesDue_.atIdentification();
  return true;
}

// Once due, the run stays due.
bool DownloadProducts::readyToWalk(const WalkStart& start) {
  due_ = due_ || filesDue_.atWalk(start);
  return true;
}

// Takes the model identified() stored; the unit waits for finish().
bool DownloadProducts::datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) {
  StoredDataset dataset;
  dataset.fields = fields;
  dataset.model = source_.model;
  set_.datasets.push_back(std::move(dataset));
  return true;
}

// Not being due counts as success. The one source spans every dataset, its end exclusive.
bool DownloadProducts::finish() {
  if (!due_) return true;
  source_.kind = DatasetSource::Kind::Download;
  source_.name = unitOfRun_ ? unitOfRun_() : ByteText();
  source_.begin = 0;
  source_.end = set_.datasets.size();
  for (StoredDataset& dataset : set_.datasets) dataset.unit = source_.name;
  set_.sources = {source_};
  return writeProducts(set_, request_);
}

}  // namespace kelvor
