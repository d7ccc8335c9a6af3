#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "output/curves_table.h"
#include "analysis/photosynthesis.h"
#include "output/dataset_kinds.h"
#include "output/quality.h"

namespace kelvor {

// The HTML report: one self-contained page (the charting library and the
// data inside it, nothing fetched) that a browser opens offline. It shows a
// title line (units, models, period, counts), a table per unit, zoomable
// time series of Y(II), rETR, PAR, temperature and, for the VASK-KORA,
// depth with one cursor across them, the light response (rETR against PAR),
// every light curve with its fits and its best model, the quality flags,
// each dataset's row an anchor ("#dataset-U-N": unit U, dataset N), and any
// further tables. Dark measurements and the steps of light curves are
// marked on the time series. Times are the instrument's clock as it stored
// them, never moved to the reader's zone; with a declared time zone the UTC
// moment is shown beside.
//
// The datasets travel as a JSON table of columns, one array per column (see
// reportColumns): a column added there reaches the page without a change to
// its layout. Every text from a file or the instrument is escaped for its
// place, so that no unit name or version reply can end an element or a
// script.

// A unit (or a data file) whose datasets the report shows.
struct ReportUnit {
  ByteText name;     // the unit's, or the data file's name; may be empty
  ByteText version;  // the identification reply, when known
};

// One dataset of the report.
struct ReportDataset {
  DatasetFields fields;
  ByteText model;        // empty when unknown
  std::size_t unit = 0;  // its place in ReportContent::units
  QualityFlags flags = 0;
  DatasetPlace place;  // its kind; for a curve's step, the curve (ReportContent::curves from 1)
  std::optional<std::int64_t> utcOffsetSeconds;  // UTC minus the clock, when a zone gives it
  std::vector<ByteText> sheetValues;             // one per ReportContent::sheetColumns, or none
};

// A table the page shows as it is, under its title: a summary made
// elsewhere (the rows as many cells as there are columns).
struct ReportTable {
  ByteText title;
  std::vector<ByteText> columns;
  std::vector<std::vector<ByteText>> rows;
};

// Everything the report shows.
struct ReportContent {
  ByteText subject;  // first in the title: "unit SOLA-KORA-1", "3 data files"; may be empty
  std::vector<ReportUnit> units;
  std::vector<ReportDataset> datasets;  // in time order
  std::vector<FittedCurve> curves;
  Absorptance absorptance;
  ByteText timeZone;                     // the zone the clocks kept, when declared
  std::vector<ByteText> sheetColumns;    // the field sheets' columns, when given
  std::vector<ReportTable> tables;       // shown after the flags, in this order
};

// A column of the datasets' table: its name in the page and the JSON value
// (a number, null or a string made by jsonString) of each dataset, asked
// for each in the order of ReportContent::datasets.
struct ReportColumn {
  const char* name;
  std::function<ByteText(const ReportDataset& dataset)> value;
};

// The columns the page reads of `content`'s datasets: unit (its place in
// the units), number, seconds_step (the instrument's clock in seconds since
// the last dataset before whose time can be read, the first's since 1970;
// null for a time that cannot be read), yield (Y(II)), etr (rETR), par,
// temperature, depth (null where there is none), flags (QualityFlags),
// utc_offset (seconds from the clock to UTC; null when unknown). A column of
// nulls alone goes to the page as one null.
std::vector<ReportColumn> reportColumns(const ReportContent& content);

// `text` as a JSON string in double quotes that is safe inside a <script>
// element: besides '"', '\' and control characters, '<', '>', '&' and the
// line separators U+2028 and U+2029 are written as \uXXXX.
ByteText jsonString(const ByteText& text);

// `text` for HTML text and for a quoted attribute's value: &, <, >, " and '
// as character references.
ByteText htmlEscaped(const ByteText& text);

// The whole page.
ByteText htmlReport(const ReportContent& content);

// Writes the page to `path`. False, with `osReason`, on failure.
bool writeHtmlReport(const ByteText& path, const ReportContent& content, ByteText& osReason);

}  // namespace kelvor
