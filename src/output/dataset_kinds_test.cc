#include "output/dataset_kinds.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvor {
namespace {

// "dark", "light", or "curve C step S".
ByteText placeText(const DatasetPlace& place) {
  if (place.kind != DatasetKind::Curve) return kindText(place.kind);
  return "curve " + std::to_string(place.curve) + " step " + std::to_string(place.step);
}

// Night-time dark measurements, a curve from PAR 0, one in the light, a
// second curve: the curves' steps are curves whatever their PAR, the rest
// dark at PAR 0 only.
TEST(DatasetKinds, CurveStepsNumberedTheRestByTheirLight) {
  const std::vector<CurvePoint> series = {
      {0, 0, 0.0, ""},        {3600, 0, 0.0, ""},    {7200, 0, 0.0, ""},  {7210, 100, 8.0, ""},
      {7220, 200, 15.0, ""},  {7230, 400, 20.0, ""}, {7240, 800, 21.0, ""},
      {9000, 350, 40.0, ""},  {9010, 500, 50.0, ""}, {9020, 600, 55.0, ""},
      {9030, 700, std::nullopt, ""},                 {9040, 800, 58.0, ""}, {9050, 0, 0.0, ""},
  };
  const std::vector<LightCurve> curves = findLightCurves(series, CurveRule{});
  ASSERT_EQ(curves.size(), 2u);
  std::vector<ByteText> places;
  for (const DatasetPlace& place : seriesPlaces(series, curves, 4)) {
    places.push_back(placeText(place));
  }
  EXPECT_EQ(places, (std::vector<ByteText>{"dark", "dark", "curve 4 step 1", "curve 4 step 2",
                                           "curve 4 step 3", "curve 4 step 4", "curve 4 step 5",
                                           "curve 5 step 1", "curve 5 step 2", "curve 5 step 3",
                                           "curve 5 step 4", "curve 5 step 5", "dark"}));
}

}  // namespace
}  // namespace kelvor
