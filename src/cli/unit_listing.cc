#include "cli/unit_listing.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

#include "common/utc_time.h"
#include "instrument/models.h"
#include "archive/archive_format.h"
#include "archive/unit_identity.h"

namespace kelvor {
namespace {

constexpr std::size_t COLUMNS = 9;
constexpr std::size_t RECORDS_COLUMN = 4;
const std::array<const char*, COLUMNS> HEADINGS = {
    "UNIT",        "IDENTITY",    "MODEL",         "VERSION", "RECORDS",
    "FIRST RECORD", "LAST RECORD", "LAST DOWNLOAD", "FILE"};

ByteText clockText(const DatasetFields& fields) {
  return fields.dateText + " " + fields.timeText.substr(0, fields.timeText.find('.'));
}

}  // namespace

bool summarizeUnit(const ExportInput& input, UnitSummary& summary, ArchiveReading& reading,
                   ByteText& osReason) {
  summary.unit = input.unit;
  summary.modelName = input.header.modelName;
  summary.versionText = input.header.versionText;
  summary.path = input.path;
  std::optional<DatasetFields> first;
  std::optional<DatasetFields> last;
  const auto clock = [](const DatasetFields& fields) {
    return std::tie(fields.dateText, fields.timeText);
  };
  const bool read = readArchiveDatasets(
      input, modelNamed(input.header.modelName),
      [&](StoredDataset&& dataset) {
        if (!first || clock(dataset.fields) < clock(*first)) first = dataset.fields;
        if (!last || clock(*last) < clock(dataset.fields)) last = dataset.fields;
      },
      reading, osReason);
  summary.records = reading.records;
  summary.identity = identityShortForm(reading.identity);
  summary.lastDownloadUtc = reading.lastDownloadUtc;
  if (first) summary.firstRecord = clockText(*first);
  if (last) summary.lastRecord = clockText(*last);
  return read;
}

ByteText unitListing(const std::vector<UnitSummary>& units) {
  std::vector<std::array<ByteText, COLUMNS>> rows;
  rows.push_back({});
  std::copy(HEADINGS.begin(), HEADINGS.end(), rows.back().begin());
  for (const UnitSummary& unit : units) {
    rows.push_back({unit.unit, unit.identity, archiveEscapedText(unit.modelName),
                    archiveEscapedText(unit.versionText), std::to_string(unit.records),
                    unit.firstRecord.value_or("-"), unit.lastRecord.value_or("-"),
                    unit.lastDownloadUtc ? utcTimeText(*unit.lastDownloadUtc) : "-", unit.path});
  }
  std::array<std::size_t, COLUMNS> widths{};
  for (const auto& row : rows) {
    for (std::size_t column = 0; column < COLUMNS; ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  ByteText listing;
  for (const auto& row : rows) {
    for (std::size_t column = 0; column < COLUMNS; ++column) {
      const ByteText& text = row[column];
      const ByteText padding(widths[column] - text.size(), ' ');
      if (column == RECORDS_COLUMN) listing += padding + text;
      else if (column + 1 == COLUMNS) listing += text;  // no spaces at the line's end
      else listing += text + padding;
      listing += column + 1 == COLUMNS ? "\n" : "  ";
    }
  }
  return listing;
}

}  // namespace kelvor
