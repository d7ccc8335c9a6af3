#include "products/dataset_order.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>

namespace kelvor {
namespace {

// What tells datasets apart, the clock first.
auto timeKey(const StoredDataset& dataset) {
  const DatasetFields& fields = dataset.fields;
  return std::tie(fields.dateText, fields.timeText, fields.number, dataset.unit, dataset.model,
                  fields.mark, fields.f, fields.fmPrime, fields.par, fields.temperatureText,
                  fields.depthText, dataset.recordDigest);
}

auto instrumentKey(const StoredDataset& dataset) {
  const bool placeUnknown = dataset.place == 0;
  return std::make_tuple(std::cref(dataset.unit), dataset.fill, placeUnknown, dataset.place,
                         dataset.fields.number, dataset.readUtc);
}

// The digits of the date and the time as one number ("2021-06-23",
// "14:05:09.000": 20210623140509000), which orders the datasets as their
// texts do: a number compares faster than two texts. 0 for texts of other
// forms, which the readers never give; they then follow their texts alone.
std::uint64_t clockNumber(const DatasetFields& fields) {
  const ByteText& date = fields.dateText;
  const ByteText& time = fields.timeText;
  const char* const form = "9999-99-99 99:99:99.999";
  if (date.size() + 1 + time.size() != std::char_traits<char>::length(form)) return 0;
  std::uint64_t number = 0;
  for (std::size_t i = 0; form[i] != '\0'; ++i) {
    const char c = i < date.size() ? date[i] : i == date.size() ? ' ' : time[i - date.size() - 1];
    if (form[i] != '9') {
      if (c != form[i]) return 0;
    } else if (c >= '0' && c <= '9') {
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
    } else {
      return 0;
    }
  }
  return number;
}

// The datasets put in time order: their places, of equal ones (duplicates)
// the one of the lowest `rank` first; and whether each is the first of its
// duplicates there.
struct TimeSorting {
  DatasetOrder order;
  std::vector<bool> firstOfDuplicates;
};

TimeSorting sortedByTime(const std::vector<StoredDataset>& datasets,
                         const std::vector<std::size_t>& rank) {
  std::vector<std::uint64_t> clock(datasets.size());
  for (std::size_t i = 0; i < datasets.size(); ++i) clock[i] = clockNumber(datasets[i].fields);
  TimeSorting sorting{DatasetOrder(datasets.size()), std::vector<bool>(datasets.size(), false)};
  DatasetOrder& order = sorting.order;
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (clock[a] != clock[b]) return clock[a] < clock[b];
    const auto keyA = timeKey(datasets[a]);
    const auto keyB = timeKey(datasets[b]);
    return keyA < keyB || (keyA == keyB && rank[a] < rank[b]);
  });
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t at = order[i];
    const std::size_t before = i == 0 ? at : order[i - 1];
    sorting.firstOfDuplicates[at] =
        i == 0 || clock[before] != clock[at] || timeKey(datasets[before]) != timeKey(datasets[at]);
  }
  return sorting;
}

// The places of `order` whose datasets are the first of their duplicates.
DatasetOrder withoutDuplicates(const DatasetOrder& order, const std::vector<bool>& first) {
  DatasetOrder kept;
  kept.reserve(order.size());
  std::copy_if(order.begin(), order.end(), std::back_inserter(kept),
               [&first](std::size_t i) { return first[i]; });
  return kept;
}

}  // namespace

DatasetOrder timeOrder(const std::vector<StoredDataset>& datasets) {
  std::vector<std::size_t> given(datasets.size());
  for (std::size_t i = 0; i < given.size(); ++i) given[i] = i;
  const TimeSorting sorting = sortedByTime(datasets, given);
  return withoutDuplicates(sorting.order, sorting.firstOfDuplicates);
}

DatasetOrder writtenOrder(const std::vector<StoredDataset>& datasets) {
  DatasetOrder order(datasets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto before = [&datasets](std::size_t a, std::size_t b) {
    return instrumentKey(datasets[a]) < instrumentKey(datasets[b]);
  };
  // Archives are read unit by unit, each in the order it was written: a
  // look costs less than a sort of a million.
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::stable_sort(order.begin(), order.end(), before);
  }
  return order;
}

DatasetOrder instrumentOrder(const std::vector<StoredDataset>& datasets) {
  const DatasetOrder order = writtenOrder(datasets);
  std::vector<std::size_t> rank(datasets.size());
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
  return withoutDuplicates(order, sortedByTime(datasets, rank).firstOfDuplicates);
}

}  // namespace kelvor
