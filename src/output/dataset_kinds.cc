/*
 * Sorts the points of a series into dark, light and light-curve steps: seriesPlaces first places
 * each point by its PAR alone, then overwrites the ones that belong to a curve.
 */
#include "output/dataset_kinds.h"

namespace kelvor {

const char* kindText(DatasetKind kind) {
  switch (kind) {
    case DatasetKind::Light:
      return "light";
    case DatasetKind::Dark:
      return "dark";
    case DatasetKind::Curve:
      return "curve";
  }
  return "";
}

DatasetPlace placeOutsideCurves(double par) {
  return {par == 0 ? DatasetKind::Dark : DatasetKind::Light, 0, 0};
}

std::vector<DatasetPlace> seriesPlaces(const std::vector<CurvePoint>& series,
                                       const std::vector<LightCurve>& curves,
                                       std::size_t firstCurve) {
  std::vector<DatasetPlace> places;
  places.reserve(series.size());
  for (const CurvePoint& point : series) places.push_back(placeOutsideCurves(point.par));
  for (std::size_t curve = 0; curve < curves.size(); ++curve) {
    for (std::size_t step = 0; step < curves[curve].steps.size(); ++step) {
      // With firstCurve 4, the third step of the second curve becomes curve 5, step 3, whatever
      // its PAR.
      places[curves[curve].first + step] = {DatasetKind::Curve, firstCurve + curve, step + 1};
    }
  }
  return places;
}

}  // namespace kelvor
