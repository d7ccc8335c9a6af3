#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// A field sheet: a CSV table (RFC 4180; a header row first) written after a
// day in the field that says what was measured. Each row names a unit
// (column "unit"; empty or no such column: any unit) and either a window of
// the instrument's clock ("from" inclusive, "to" exclusive, each
// "YYYY-MM-DD HH:MM[:SS]") or a range of dataset numbers ("first", "last",
// both inclusive). Every other column is carried, as it is, to the datasets
// the row claims.

// The carried columns that come first, in this order, when a sheet has them.
extern const char* const KNOWN_SHEET_COLUMNS[9];

struct FieldSheetRow {
  int line = 0;  // where its record starts, counting from 1
  ByteText unit;
  std::optional<std::int64_t> fromSeconds;  // the window, on the instrument's clock
  std::optional<std::int64_t> toSeconds;
  std::optional<std::int32_t> first;  // the range of dataset numbers
  std::optional<std::int32_t> last;
  std::vector<ByteText> values;  // one per FieldSheet::carried
};

// A clock check: a row with "clock_true" and "clock_shown" (each
// "YYYY-MM-DD HH:MM[:SS]") and neither window nor range, saying that at the
// true time (in the zone the instrument keeps) the clock of `unit` (empty:
// any unit) showed the other.
struct ClockCheck {
  int line = 0;
  ByteText unit;
  std::int64_t trueSeconds = 0;
  std::int64_t shownSeconds = 0;
};

struct FieldSheet {
  ByteText name;                  // the file's, for messages
  std::vector<ByteText> carried;  // the names of the carried columns, as in the header
  std::vector<FieldSheetRow> rows;
  std::vector<ClockCheck> clockChecks;
};

struct ParsedFieldSheet {
  FieldSheet sheet;
  ByteText error;  // non-empty: "NAME:LINE: what is wrong"
};

// Reads the sheet `text` of the file `name`. Pure.
ParsedFieldSheet parseFieldSheet(const ByteText& text, const ByteText& name);

// The carried columns of all `sheets`: the known ones first, in
// KNOWN_SHEET_COLUMNS' order, then the others in the order first seen.
std::vector<ByteText> sheetColumns(const std::vector<FieldSheet>& sheets);

// What the matcher knows of a dataset.
struct SheetDataset {
  ByteText unit;  // its unit's name, or its data file's
  std::int32_t number = 0;
  std::optional<std::int64_t> clockSeconds;  // nothing: its time cannot be read
};

// The row of a sheet that claims a dataset.
struct SheetRowRef {
  std::size_t sheet = 0;
  std::size_t row = 0;
};

struct SheetMatch {
  std::vector<std::optional<SheetRowRef>> rows;  // per dataset: the first row claiming it
  std::vector<ByteText> warnings;                // clashes and rows that claim nothing
};

// Gives each of `datasets` the first row (sheets in order, rows in order)
// that claims it. Two rows claiming a dataset, and a row claiming none, are
// warned about, once per pair of rows and once per row. Pure.
SheetMatch matchFieldSheets(const std::vector<FieldSheet>& sheets,
                            const std::vector<SheetDataset>& datasets);

// Whether any of `sheets` holds a clock check.
bool hasClockChecks(const std::vector<FieldSheet>& sheets);

// The seconds to add to `shownSeconds`, a time the clock of `unit` showed,
// for the true time: the offset (true - shown) of the clock checks of that
// unit (and of any unit), interpolated linearly by the time shown between
// the two checks around it; before the first check and after the last, the
// nearest one's. A clock set on (a reset) is told by a check just before it
// and one just after: the times between them never show. Nothing without a
// check. Pure.
std::optional<double> clockCorrection(const std::vector<FieldSheet>& sheets,
                                      const ByteText& unit, std::int64_t shownSeconds);

// The values of `columns` (sheetColumns) in the row `ref`: empty where its
// sheet has no such column, all empty for nothing.
std::vector<ByteText> sheetValues(const std::vector<FieldSheet>& sheets,
                                  const std::vector<ByteText>& columns,
                                  const std::optional<SheetRowRef>& ref);

}  // namespace kelvor
