/*
 * Cuts a series of points into runs in a single pass and keeps the runs that are long enough as
 * curves. findLightCurves asks continuesRun about neighbouring points only, so runs never overlap
 * and each point belongs to exactly one.
 */
#include "analysis/light_curves.h"

#include <cstddef>
#include <utility>

namespace kelvor {
bool continuesRun(const CurvePoint& before, const CurvePoint& point, const CurveRule& rule) {
  const std::int64_t gap = point.seconds - before.seconds;
  return point.unit == before.unit && gap >= 1 && gap <= rule.maxGapSeconds &&
         point.par > before.par;
}

std::vector<LightCurve> findLightCurves(const std::vector<CurvePoint>& series,
                                        const CurveRule& rule) {
  std::vector<LightCurve> curves;
  std::size_t start = 0;
  // Goes one past the last point, so that the run still open there is closed by the same code as
  // the others.
  for (std::size_t i = 1; i <= series.size(); ++i) {
    if (i < series.size() && continuesRun(series[i - 1], series[i], rule)) continue;
    if (i - start >= static_cast<std::size_t>(rule.minSteps)) {
      LightCurve curve;
      curve.first = start;
      curve.steps.assign(series.begin() + static_cast<std::ptrdiff_t>(start),
                         series.begin() + static_cast<std::ptrdiff_t>(i));
      for (const CurvePoint& step : curve.steps) curve.withoutYield += step.etr ? 0 : 1;
      curves.push_back(std::move(curve));
    }
    start = i;
  }
  return curves;
}

}  // namespace kelvor
