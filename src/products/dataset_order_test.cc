#include "products/dataset_order.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvor {
namespace {

std::vector<StoredDataset> inOrder(const std::vector<StoredDataset>& datasets,
                                   const DatasetOrder& order) {
  std::vector<StoredDataset> ordered;
  for (const std::size_t index : order) ordered.push_back(datasets[index]);
  return ordered;
}

std::vector<StoredDataset> mergedInTimeOrder(const std::vector<StoredDataset>& datasets) {
  return inOrder(datasets, timeOrder(datasets));
}

std::vector<StoredDataset> inInstrumentOrder(const std::vector<StoredDataset>& datasets) {
  return inOrder(datasets, instrumentOrder(datasets));
}

StoredDataset stored(const char* date, const char* time, int number, char mark) {
  StoredDataset dataset;
  dataset.fields = DatasetFields{number, date, time, mark, 1, 2, 3, "20.0", ""};
  dataset.model = "SOLA-KORA";
  dataset.lineNumber = 1;
  return dataset;
}

// The dataset of `slot` as an archive of `unit` keeps it, read at `readUtc`;
// its record's digest stands for its slot and the same raw bytes.
StoredDataset archived(const char* unit, int fill, int place, int slot, std::int64_t readUtc = 0) {
  StoredDataset dataset = stored("2021-06-23", "14:00:00.000", slot, 'A');
  dataset.unit = unit;
  dataset.fill = fill;
  dataset.place = place;
  dataset.readUtc = readUtc;
  dataset.recordDigest = 0x5eed0000u + static_cast<unsigned>(slot);
  return dataset;
}

TEST(TimeOrder, SortsByTheClockAndKeepsEachDatasetOnce) {
  const std::vector<StoredDataset> merged = mergedInTimeOrder({
      stored("2021-06-23", "14:00:00.000", 2, 'A'),
      stored("2021-06-22", "23:59:59.000", 9, 'A'),
      stored("2021-06-23", "14:00:00.000", 2, 'A'),  // the same dataset again
      stored("2021-06-23", "14:00:00.000", 1, 'A'),  // the same moment, another slot
      stored("2021-06-23", "14:00:00.000", 2, 'B'),  // differs in its mark only
      stored("2021-06-22", "23:59:59.000", 9, 'A'),
  });
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0].fields.number, 9);
  EXPECT_EQ(merged[1].fields.number, 1);
  EXPECT_EQ(merged[2].fields.number, 2);
  EXPECT_EQ(merged[2].fields.mark, 'A');
  EXPECT_EQ(merged[3].fields.mark, 'B');
}

TEST(TimeOrder, UnitsAndRawBytesTellArchivedDatasetsApartButFillsAndReadingsDoNot) {
  StoredDataset deeper = archived("VASK-KORA-1", 1, 1, 5);
  deeper.fields.depthText = "-3.7";
  deeper.recordDigest = 0xd00d;
  // Decoded alike, but a byte no field shows differs: two records.
  StoredDataset otherBytes = archived("SOLA-KORA-1", 1, 1, 5, 300);
  otherBytes.recordDigest = 0xb17e;
  const std::vector<StoredDataset> merged = mergedInTimeOrder({
      archived("SOLA-KORA-2", 1, 1, 5),
      archived("SOLA-KORA-1", 2, 1, 5, 200),  // read again in a later fill
      archived("SOLA-KORA-1", 1, 1, 5, 100),
      stored("2021-06-23", "14:00:00.000", 5, 'A'),  // from a data file: no unit
      archived("VASK-KORA-1", 1, 1, 5),
      deeper,
      otherBytes,
  });
  ASSERT_EQ(merged.size(), 6u);
  EXPECT_EQ(std::count_if(merged.begin(), merged.end(),
                          [](const StoredDataset& d) { return d.unit == "SOLA-KORA-1"; }),
            2);
  EXPECT_EQ(merged[0].unit, "");
  EXPECT_EQ(merged[1].recordDigest, 0xb17eu);
  EXPECT_EQ(merged[2].unit, "SOLA-KORA-1");
  EXPECT_EQ(merged[2].fill, 2) << "the first given of the duplicates stays";
  EXPECT_EQ(merged[3].unit, "SOLA-KORA-2");
  EXPECT_EQ(merged[4].unit, "VASK-KORA-1");
  EXPECT_EQ(merged[5].fields.depthText, "-3.7");
}

TEST(InstrumentOrder, UnitsThenFillsThenPlacesThenUnknownPlacesBySlotAndReadTime) {
  const auto order = [](const std::vector<StoredDataset>& datasets) {
    std::vector<ByteText> places;
    places.reserve(datasets.size());
    for (const StoredDataset& d : datasets) {
      places.push_back(d.unit + "/" + std::to_string(d.fill) + "/" + std::to_string(d.place) +
                       "/" + std::to_string(d.fields.number));
    }
    return places;
  };
  StoredDataset later = archived("A", 2, 0, 8, 50);
  later.fields.f = 99;  // another reading of slot 8
  EXPECT_EQ(order(inInstrumentOrder({
                archived("B", 1, 1, 1),
                archived("A", 2, 0, 9, 10),
                later,
                archived("A", 2, 0, 8, 40),
                archived("A", 2, 4001, 1),
                archived("A", 1, 3, 3),
                archived("A", 2, 3999, 3999),
                archived("A", 1, 2, 2),
            })),
            (std::vector<ByteText>{"A/1/2/2", "A/1/3/3", "A/2/3999/3999", "A/2/4001/1", "A/2/0/8",
                                   "A/2/0/8", "A/2/0/9", "B/1/1/1"}));
}

TEST(InstrumentOrder, OfDuplicatesTheFirstInTheInstrumentsOrderStays) {
  const std::vector<StoredDataset> ordered = inInstrumentOrder({
      archived("A", 2, 1, 7),  // the same record kept again in a later fill
      archived("A", 1, 0, 7),  // first read when the count was guessed
      archived("A", 1, 6, 7),  // its place known at a later download
      archived("A", 1, 5, 6),
  });
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0].place, 5);
  EXPECT_EQ(ordered[1].fill, 1);
  EXPECT_EQ(ordered[1].place, 6);
}

}  // namespace
}  // namespace kelvor
