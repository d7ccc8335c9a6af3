// The light curves of the simulated leaf, read as kelvor reads them and
// fitted as kelvor-export fits them, give back the leaf's own response.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/curve_fits.h"
#include "analysis/light_curves.h"
#include "instrument/record.h"
#include "instrument/ring.h"
#include "output/curve_points.h"
#include "sim/instrument_model.h"
#include "sim/leaf_model.h"
#include "support/known_models.h"

namespace kelvor {
namespace {

// Every curve of a full memory of unit `seed`, from the records the
// instrument holds.
std::vector<LightCurve> curvesOfUnit(int seed) {
  sim::InstrumentConfig config;
  config.seed = seed;
  config.wrapped = true;
  config.countReply = "4000";
  config.lightCurves = true;
  const sim::InstrumentModel instrument(config);
  std::vector<CurvePoint> series;
  for (int slot = 1; slot <= RING_SLOTS; ++slot) {
    const DecodeResult decoded = decodeDataset(instrument.storedRecord(slot), slot,
                                               knownModel(false));
    if (decoded.outcome != DecodeOutcome::Good) continue;
    if (auto point = curvePoint(decoded.fields, "", Absorptance{})) series.push_back(*point);
  }
  return findLightCurves(series, CurveRule{});
}

TEST(LightCurveTruth, FitsRecoverTheSimulatedLeafWithinItsNoise) {
  for (const int seed : {0, 3, 17, 4242}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const sim::LeafUnit leaf = sim::leafUnit(seed);
    const std::vector<LightCurve> curves = curvesOfUnit(seed);
    ASSERT_EQ(curves.size(), 27U) << "one curve a day";
    double alphaSum = 0;
    double etrMaxSum = 0;
    for (const LightCurve& curve : curves) {
      const CurveFit fit = fitLightCurve(curve, LightModel::JassbyPlatt);
      ASSERT_TRUE(fit.problem.empty()) << fit.problem;
      // Each curve: within four times the datasets' own noise (2.5 %, cut
      // at three times that), as eight noisy steps allow; a curve barely
      // saturated by 1500 leaves rETRmax the least sure.
      EXPECT_NEAR(fit.alpha, leaf.alpha, 4 * leaf.noise * leaf.alpha);
      EXPECT_NEAR(fit.etrMax, leaf.retrMax, 4 * leaf.noise * leaf.retrMax);
      alphaSum += fit.alpha;
      etrMaxSum += fit.etrMax;
    }
    // The noise of single datasets averages out over the month.
    const double curveCount = static_cast<double>(curves.size());
    EXPECT_NEAR(alphaSum / curveCount, leaf.alpha, 0.02 * leaf.alpha);
    EXPECT_NEAR(etrMaxSum / curveCount, leaf.retrMax, 0.02 * leaf.retrMax);
  }
}

}  // namespace
}  // namespace kelvor
