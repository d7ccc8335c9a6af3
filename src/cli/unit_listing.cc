/*
 * Turns archive files into the two tables shown to the user. `summarizeUnit` reads one file and
 * reduces it to totals for the file and for each of its fills. From a list of such summaries
 * `unitListing` prints one line per file, while `fillListing` regroups the fills under the units
 * they belong to after corrections, and adds the commands for corrections that look due. Dates
 * travel as text throughout and are compared as text, so both tables rely on a form in which
 * alphabetical order is the order in time.
 */
#include "cli/unit_listing.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "common/utc_time.h"
#include "instrument/models.h"
#include "archive/archive_format.h"
#include "archive/unit_identity.h"
#include "cli/unit_corrections.h"

namespace kelvor {
namespace {

constexpr std::size_t COLUMNS = 9;
// The index of RECORDS in the headings, the one column set to the right.
constexpr std::size_t RECORDS_COLUMN = 4;
// The order has to match the cells that `unitListing` puts into each row.
const std::array<const char*, COLUMNS> HEADINGS = {
    "UNIT",        "IDENTITY",    "MODEL",         "VERSION", "RECORDS",
    "FIRST RECORD", "LAST RECORD", "LAST DOWNLOAD", "FILE"};

// Cuts the fraction off the seconds: "12:30:05.25" gives "12:30:05". Without a point the whole
// time is kept.
ByteText clockText(const DatasetFields& fields) {
  return fields.dateText + " " + fields.timeText.substr(0, fields.timeText.find('.'));
}

}  // namespace

// When reading fails the result is false, but the summary is still filled with whatever was read
// up to then.
bool summarizeUnit(const ExportInput& input, UnitSummary& summary, ArchiveReading& reading,
                   ByteText& osReason) {
  summary.unit = input.unit;
  summary.modelName = input.header.modelName;
  summary.versionText = input.header.versionText;
  summary.path = input.path;
  std::optional<DatasetFields> first;
  std::optional<DatasetFields> last;
  // Compares the date first and the time second, with the fraction that `clockText` later drops,
  // so datasets within one second are still put in order.
  const auto clock = [](const DatasetFields& fields) {
    return std::tie(fields.dateText, fields.timeText);
  };
  struct Span {
    std::size_t datasets = 0;
    std::optional<DatasetFields> first;
    std::optional<DatasetFields> last;
  };
  std::map<std::pair<ByteText, int>, Span> spans;  // by unit and the unit's fill
  const bool read = readArchiveDatasets(
      input, modelNamed(input.header.modelName),
      [&](StoredDataset&& dataset) {
        // The earliest and latest are searched for instead of taking the ends of the file, so the
        // order of the datasets there does not matter. Of equal times the one read first stays.
        if (!first || clock(dataset.fields) < clock(*first)) first = dataset.fields;
        if (!last || clock(*last) < clock(dataset.fields)) last = dataset.fields;
        // The key is the unit and number carried by the dataset; the loop below has to look up the
        // same pair, not the file's own number.
        Span& span = spans[{dataset.unit, dataset.fill}];
        ++span.datasets;
        if (!span.first || clock(dataset.fields) < clock(*span.first)) span.first = dataset.fields;
        if (!span.last || clock(*span.last) < clock(dataset.fields)) span.last = dataset.fields;
      },
      reading, osReason);
  for (const auto& [fileFill, fillReading] : reading.fills) {
    const auto corrected = input.fillUnits.find(fileFill);
    FillSummary fill;
    // A fill without an entry in `fillUnits` keeps the file's unit and its number in the file.
    fill.unit = corrected == input.fillUnits.end() ? input.unit : corrected->second.first;
    fill.fill = corrected == input.fillUnits.end() ? fileFill : corrected->second.second;
    // A fill without datasets gets an empty span here: it is listed with a count of 0 and no
    // dates.
    const Span& span = spans[{fill.unit, fill.fill}];
    fill.datasets = span.datasets;
    if (span.first) fill.firstDataset = clockText(*span.first);
    if (span.last) fill.lastDataset = clockText(*span.last);
    fill.downloads = fillReading.downloads;
    // A doubt the user has settled no longer counts; it is looked up by the fill's number in the
    // file.
    fill.unitInDoubt = fillReading.unitInDoubt && input.doubtSettled.count(fileFill) == 0;
    fill.path = input.path;
    fill.fileFill = fileFill;
    summary.fills.push_back(std::move(fill));
  }
  summary.records = reading.records;
  summary.identity = identityShortForm(reading.identity);
  summary.lastDownloadUtc = reading.lastDownloadUtc;
  if (first) summary.firstRecord = clockText(*first);
  if (last) summary.lastRecord = clockText(*last);
  return read;
}

ByteText unitListing(const std::vector<UnitSummary>& units) {
  std::vector<std::array<ByteText, COLUMNS>> rows;
  // The headings are an ordinary first row, so they take part in the widths.
  rows.push_back({});
  std::copy(HEADINGS.begin(), HEADINGS.end(), rows.back().begin());
  for (const UnitSummary& unit : units) {
    rows.push_back({unit.unit, unit.identity, archiveEscapedText(unit.modelName),
                    archiveEscapedText(unit.versionText), std::to_string(unit.records),
                    unit.firstRecord.value_or("-"), unit.lastRecord.value_or("-"),
                    unit.lastDownloadUtc ? utcTimeText(*unit.lastDownloadUtc) : "-", unit.path});
  }
  // The braces set the widths to zero, which the maximum below starts from.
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
      // Cannot go below zero, as the width is the largest size in that column, this row included.
      const ByteText padding(widths[column] - text.size(), ' ');
      if (column == RECORDS_COLUMN) listing += padding + text;
      else if (column + 1 == COLUMNS) listing += text;  // no spaces at the line's end
      else listing += text + padding;
      listing += column + 1 == COLUMNS ? "\n" : "  ";
    }
  }
  return listing;
}

namespace {

// `text` padded with spaces to `width`: on the left (`right`) or the right.
ByteText padded(const ByteText& text, std::size_t width, bool right) {
  // A text longer than the column is printed in full and pushes the rest of the line to the right;
  // the check keeps the subtraction of unsigned sizes from wrapping round.
  const ByteText padding(text.size() < width ? width - text.size() : 0, ' ');
  return right ? padding + text : text + padding;
}

// A fill's line and the line of its file.
ByteText fillLines(const FillSummary& fill) {
  // The widths 4, 8, 19, 19 and 9, with two spaces between, belong to the heading line in
  // `fillListing`; change them together.
  ByteText line = "  " + padded(std::to_string(fill.fill), 4, true) + "  " +
                  padded(std::to_string(fill.datasets), 8, true) + "  " +
                  padded(fill.firstDataset.value_or("-"), 19, false) + "  " +
                  padded(fill.lastDataset.value_or("-"), 19, false) + "  " +
                  padded(std::to_string(fill.downloads), 9, true);
  if (fill.unitInDoubt) line += "  doubt";
  line += "\n        in " + fill.path;
  // Added only where the two numberings differ, say for fill 3 of a unit that is fill 1 of its
  // file.
  if (fill.fileFill != fill.fill) line += ", its fill " + std::to_string(fill.fileFill);
  return line + "\n";
}

// A name no unit and no file of `summaries` has: what kelvor would call the
// model's next new unit.
ByteText freeUnitName(const std::vector<UnitSummary>& summaries, const ByteText& model) {
  for (int n = 1;; ++n) {
    ByteText name = numberedUnitName(model, n);
    const bool taken = std::any_of(summaries.begin(), summaries.end(), [&](const UnitSummary& s) {
      // File names are checked as well as units, because a renamed or joined unit leaves its file
      // under the earlier name. Both kinds of slash end the folder part; without one the whole
      // path is the name.
      const std::size_t slash = s.path.find_last_of("/\\");
      return s.unit == name ||
             s.path.substr(slash == ByteText::npos ? 0 : slash + 1) == archiveFileName(name);
    });
    if (!taken) return name;
  }
}

}  // namespace

ByteText fillListing(const std::vector<UnitSummary>& summaries, const ByteText& options) {
  struct Unit {
    ByteText name;
    const UnitSummary* summary;  // of the file it began in: its model and version
    std::vector<const FillSummary*> fills;
    std::optional<ByteText> first;
    std::optional<ByteText> last;
  };
  std::map<ByteText, Unit> units;
  for (const UnitSummary& summary : summaries) {
    for (const FillSummary& fill : summary.fills) {
      // The first file in which a fill of the unit turns up serves for model and version until the
      // unit's own file, if it is among the summaries, replaces it on the next line.
      Unit& unit = units.try_emplace(fill.unit, Unit{fill.unit, &summary, {}, {}, {}}).first->second;
      if (summary.unit == fill.unit) unit.summary = &summary;
      unit.fills.push_back(&fill);
      if (fill.unitInDoubt) continue;  // perhaps another instrument's: no clue to this one
      if (fill.firstDataset && (!unit.first || *fill.firstDataset < *unit.first)) {
        unit.first = fill.firstDataset;
      }
      if (fill.lastDataset && (!unit.last || *unit.last < *fill.lastDataset)) {
        unit.last = fill.lastDataset;
      }
    }
  }
  ByteText listing;
  ByteText due;
  for (auto& [name, unit] : units) {
    // One unit's fills may come from several files, so they are put in the unit's numbering here.
    std::stable_sort(unit.fills.begin(), unit.fills.end(),
                     [](const FillSummary* a, const FillSummary* b) { return a->fill < b->fill; });
    listing += "\n" + name + ": " + archiveEscapedText(unit.summary->modelName) + " " +
               archiveEscapedText(unit.summary->versionText) +
               "\n  FILL  DATASETS  FIRST DATASET        LAST DATASET         DOWNLOADS\n";
    for (const FillSummary* fill : unit.fills) {
      listing += fillLines(*fill);
      if (!fill->unitInDoubt) continue;
      due += "  " +
             correctionCommand({UnitCorrection::Kind::MoveFill, 0, name, fill->fill,
                                freeUnitName(summaries, unit.summary->modelName)},
                               options) +
             "\n      fill " + std::to_string(fill->fill) + " of " + name +
             " contradicted the unit named for its download: another instrument's\n";
      // Begun after the unit's last dataset: its memory cleared on purpose
      // is as likely.
      if (fill->firstDataset && unit.last && *unit.last < *fill->firstDataset) {
        // Moving the fill to its own unit is the form `planMove` accepts for settling a doubt, so
        // both readings are offered and the user chooses.
        due += "  " +
               correctionCommand({UnitCorrection::Kind::MoveFill, 0, name, fill->fill, name},
                                 options) +
               "\n      or " + name + "'s own, its memory cleared after its last dataset?\n";
      }
    }
  }
  // A unit that began after the last dataset of another of its model and
  // version: most likely that instrument, its memory cleared.
  for (const auto& [name, later] : units) {
    const Unit* before = nullptr;
    for (const auto& [otherName, earlier] : units) {
      // Units without a dated fill free of doubt have no first or last dataset and are passed over
      // on either side.
      const bool sameInstrument = earlier.summary->modelName == later.summary->modelName &&
                                  earlier.summary->versionText == later.summary->versionText;
      if (otherName == name || !sameInstrument || !earlier.last || !later.first ||
          !(*earlier.last < *later.first)) {
        continue;
      }
      // Of several candidates the one that ended last is kept. If A ended in March, B in May and C
      // began in June, C is offered for joining to B.
      if (before == nullptr || *before->last < *earlier.last) before = &earlier;
    }
    if (before == nullptr) continue;
    due += "  " + correctionCommand({UnitCorrection::Kind::Join, 0, name, 1, before->name}, options) +
           "\n      " + name + " began after the last dataset of " + before->name +
           ": the same instrument, its memory cleared?\n";
  }
  if (!due.empty()) listing += "\nCorrections that look due (kelvor-export --help):\n" + due;
  return listing;
}

}  // namespace kelvor
