#include "cli/dataset_order.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace kelvor {
namespace {

// What tells datasets apart, the clock first.
auto timeKey(const StoredDataset& dataset) {
  const DatasetFields& fields = dataset.fields;
  return std::tie(fields.dateText, fields.timeText, fields.number, dataset.unit, dataset.model,
                  fields.mark, fields.f, fields.fmPrime, fields.par, fields.temperatureText,
                  fields.depthText);
}

auto instrumentKey(const StoredDataset& dataset) {
  const bool placeUnknown = dataset.place == 0;
  return std::make_tuple(std::cref(dataset.unit), dataset.fill, placeUnknown, dataset.place,
                         dataset.fields.number, dataset.readUtc);
}

// The datasets in the order of `key`, of equal ones the first given: each
// moves once, into its place.
template <typename Key>
std::vector<StoredDataset> sorted(std::vector<StoredDataset>& datasets, Key key) {
  std::vector<std::size_t> order(datasets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&datasets, &key](std::size_t a, std::size_t b) {
    return key(datasets[a]) < key(datasets[b]);
  });
  std::vector<StoredDataset> result;
  result.reserve(datasets.size());
  for (const std::size_t index : order) result.push_back(std::move(datasets[index]));
  return result;
}

}  // namespace

std::vector<StoredDataset> mergedInTimeOrder(std::vector<StoredDataset> datasets) {
  std::vector<StoredDataset> merged = sorted(datasets, timeKey);
  // The first of each run of equal keys stays.
  const auto last = std::unique(merged.begin(), merged.end(),
                                [](const StoredDataset& a, const StoredDataset& b) {
                                  return timeKey(a) == timeKey(b);
                                });
  merged.erase(last, merged.end());
  return merged;
}

std::vector<StoredDataset> inInstrumentOrder(std::vector<StoredDataset> datasets) {
  std::vector<StoredDataset> ordered = sorted(datasets, instrumentKey);
  // Merging keeps the first of each duplicate in this order.
  std::vector<StoredDataset> unique = mergedInTimeOrder(std::move(ordered));
  return sorted(unique, instrumentKey);
}

}  // namespace kelvor
