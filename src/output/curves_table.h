#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/curve_fits.h"
#include "analysis/light_curves.h"
#include "common/byte_text.h"

namespace kelvor {

// The CSV table of light curves: one row per curve, RFC 4180 like the
// datasets' table (comma-separated, a header row, every row ending CR LF).
// A curve's columns: start, unit, steps, without_yield, par_min, par_max;
// then for each model (prefixes jp_, platt_, ep_): problem, converged, n,
// each parameter and its standard error (NAME, NAME_se), the derived alpha
// (ep_ only), etr_max, eopt (ep_ only), ek, rss, rmse, r2, aic. A fit with a
// problem leaves its numbers empty. Then best_model, the model chooseModel
// prefers ("jp", "platt", "ep"), delta_aic, the runner-up's AICc above it
// (both empty when no model has an AICc, delta_aic when only one has), and
// curve_id, the curve's number, which the datasets' table gives its steps.

// A curve and its fits, one per model of LIGHT_MODELS, in that order.
struct FittedCurve {
  LightCurve curve;
  std::vector<CurveFit> fits;
  std::size_t id = 0;  // its number, from 1 in the order of the curves fitted
};

// Fits every model to each curve.
std::vector<FittedCurve> fittedCurves(const std::vector<LightCurve>& curves);

// "2021-06-23T14:05:09" of seconds on the instrument's clock.
ByteText clockTimeText(std::int64_t seconds);

// `moreNames` and `moreValues` (CSV-quoted here) are columns after curve_id.
ByteText curvesHeaderRow(const std::vector<ByteText>& moreNames = {});
ByteText curvesRow(const FittedCurve& fitted, const std::vector<ByteText>& moreValues = {});

// That no light curve was found by `rule`: "no light curve found (at least N
// datasets of one unit, PAR rising from each to the next, at most G s
// apart)", with ": " + `whereToChange` before the parenthesis closes when it
// is not empty.
ByteText noLightCurveText(const CurveRule& rule, const ByteText& whereToChange);

// Writes the table of `curves` to `path` ("-": standard output), with the
// columns `moreNames` and, for each curve, `moreValues` of the same index
// (none: no values). False, with `osReason`, on failure.
bool writeCurvesTable(const ByteText& path, const std::vector<FittedCurve>& curves,
                      ByteText& osReason, const std::vector<ByteText>& moreNames = {},
                      const std::vector<std::vector<ByteText>>& moreValues = {});

}  // namespace kelvor
