#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/daily_summary.h"
#include "analysis/photosynthesis.h"
#include "common/byte_text.h"
#include "instrument/dataset.h"
#include "output/curves_table.h"
#include "output/dataset_kinds.h"

namespace kelvor {

// The CSV table of daily summaries, RFC 4180 like the datasets' table: a
// header row, one row per unit, sample and day, every row ending CR LF.
// Columns: unit, sample, date (YYYY-MM-DD), datasets, then each figure and
// the datasets behind it: predawn_fv_fm, n_predawn, dusk_fv_fm, n_dusk,
// max_y_ii, n_light (the daylight measurements with a yield), midday_y_ii,
// n_midday, midday_depression, qm, max_retr, alpha, ek, retr_max, n_curves,
// minutes_above_ek, n_above_ek, npq_max, n_npq. Yields, their ratios and
// alpha have 4 decimals, rETR, Ek and minutes 1, NPQ 3; a figure that
// does not exist is empty.

// A dataset of `unit` and `sample` as the summaries take it, at `place`,
// its local time the instrument's clock; `source` its index. Nothing when
// its date and time cannot be read.
std::optional<DailyMeasurement> dailyMeasurement(const DatasetFields& fields,
                                                 const DatasetPlace& place,
                                                 Absorptance absorptance, const ByteText& unit,
                                                 const ByteText& sample, std::size_t source);

// The fit of `fitted` that AICc prefers, for `unit` and `sample`; nothing
// when no model has an AICc.
std::optional<DailyCurve> dailyCurve(const FittedCurve& fitted, const ByteText& unit,
                                     const ByteText& sample);

// The table's column names, `moreNames` after n_npq.
std::vector<ByteText> dailyColumns(const std::vector<ByteText>& moreNames);
// The texts of one summary's row (unquoted), `moreValues` after n_npq.
std::vector<ByteText> dailyCells(const DailySummary& summary,
                                 const std::vector<ByteText>& moreValues);

// Writes the table of `summaries` to `path` ("-": standard output), each
// with the `moreValues` of the same index. False, with `osReason`, on failure.
bool writeDailyTable(const ByteText& path, const std::vector<DailySummary>& summaries,
                     ByteText& osReason, const std::vector<ByteText>& moreNames,
                     const std::vector<std::vector<ByteText>>& moreValues);

}  // namespace kelvor
