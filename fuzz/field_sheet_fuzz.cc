// parseFieldSheet over any text, and matchFieldSheets of what it accepts
// over a few datasets: a sheet is read or refused with its line, every
// dataset's values have one field per column, and its clock checks correct
// any time by a finite number of seconds.
//
// Input: the sheet's text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/field_sheet.h"
#include "common/byte_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  const ByteText text(reinterpret_cast<const char*>(data), size);
  const ParsedFieldSheet parsed = parseFieldSheet(text, "s.csv");
  if (!parsed.error.empty()) {
    fuzz::require(parsed.error.compare(0, 6, "s.csv:") == 0, "an error names the sheet's line");
    return 0;
  }
  const std::vector<FieldSheet> sheets = {parsed.sheet, parsed.sheet};
  const std::vector<SheetDataset> datasets = {
      {"A1", 1, 1'624'442'400}, {"", 2, std::nullopt}, {"B2", 300, 0}};
  const SheetMatch match = matchFieldSheets(sheets, datasets);
  fuzz::require(match.rows.size() == datasets.size(), "a row or none per dataset");
  const std::vector<ByteText> columns = sheetColumns(sheets);
  for (const auto& row : match.rows) {
    fuzz::require(!row || row->sheet == 0, "the first sheet wins over its copy");
    fuzz::require(sheetValues(sheets, columns, row).size() == columns.size(), "a value per column");
  }
  for (const SheetDataset& dataset : datasets) {
    const std::optional<double> correction =
        clockCorrection(sheets, dataset.unit, dataset.clockSeconds.value_or(0));
    fuzz::require(!correction || hasClockChecks(sheets),
                  "a correction only from a clock check");
    fuzz::require(!correction || std::isfinite(*correction), "a finite correction");
  }
  return 0;
}
