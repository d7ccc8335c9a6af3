#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_text.h"

namespace kelvor {

// Rapid light curves: runs of datasets measured one after another under
// rising light, each step a few seconds to a minute after the one before.

// One dataset as the curves need it.
struct CurvePoint {
  std::int64_t seconds = 0;   // since 1970-01-01 00:00:00 on the instrument's clock
  double par = 0;
  std::optional<double> etr;  // nothing: the dataset has no yield (Fm' 0, F above Fm')
  ByteText unit;              // the unit that measured it; empty when unknown
};

// What makes a run of points a curve.
struct CurveRule {
  int minSteps = 5;                  // points in the run, at least
  std::int64_t maxGapSeconds = 60;   // from one step to the next, at most
};

// A run of points that is a curve.
struct LightCurve {
  std::vector<CurvePoint> steps;  // every point of the run, those without a yield too
  int withoutYield = 0;           // steps with no rETR: not fitted, but counted
  std::size_t first = 0;          // the place of its first step in the series it was found in
};

// Whether `point` continues the run of `before`, the point before it: of the
// same unit, 1 to rule.maxGapSeconds seconds after it and at a higher PAR.
bool continuesRun(const CurvePoint& before, const CurvePoint& point, const CurveRule& rule);

// The curves in `series`, a time-ordered series of points, in the order met.
// A point continues the run of the one before it as continuesRun tells.
// Equal PAR ends a run: repeated measurements at one light are no curve.
// A point that does not continue a run starts the next one; runs of fewer
// than rule.minSteps points are no curves.
std::vector<LightCurve> findLightCurves(const std::vector<CurvePoint>& series,
                                        const CurveRule& rule);

}  // namespace kelvor
