#pragma once

#include <cstddef>
#include <vector>

#include "analysis/light_curves.h"

namespace kelvor {

// What a dataset is to the one who reads the table: a step of a rapid light
// curve; outside a curve, a dark-adapted measurement (PAR 0: its yield is
// Fv/Fm) or one in the light (its yield is Y(II)).
enum class DatasetKind { Light, Dark, Curve };

// "light", "dark", "curve": the CSV's kind column.
const char* kindText(DatasetKind kind);

// Where a dataset stands: its kind and, for a curve's step, the curve's
// number (from 1, in the order of the light curves' table) and the step's
// (from 1); both 0 outside a curve.
struct DatasetPlace {
  DatasetKind kind = DatasetKind::Light;
  std::size_t curve = 0;
  std::size_t step = 0;
};

// The place of a dataset measured at `par` that is no step of a curve.
DatasetPlace placeOutsideCurves(double par);

// The places of the points of `series`, in its order: the steps of
// `curves`, found in `series` by findLightCurves and numbered from
// `firstCurve` on, and every other point by its PAR.
std::vector<DatasetPlace> seriesPlaces(const std::vector<CurvePoint>& series,
                                       const std::vector<LightCurve>& curves,
                                       std::size_t firstCurve = 1);

}  // namespace kelvor
