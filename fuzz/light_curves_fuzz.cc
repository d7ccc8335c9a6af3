// findLightCurves and the three fits over any series of points, and the
// table and plot of what they give.
//
// Input: points of 7 bytes each: seconds since the point before (2 bytes,
// 0xffff meaning a step back by 10 s), PAR (2 bytes), rETR in tenths (2
// bytes; 0xffff meaning none) and the unit (1 byte: one of two).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/curve_fits.h"
#include "analysis/light_curves.h"
#include "fuzz_input.h"
#include "output/curves_plot.h"
#include "output/curves_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvor;
  fuzz::FuzzInput input(data, size);
  CurveRule rule;
  rule.minSteps = 3 + input.byte() % 6;
  std::vector<CurvePoint> series;
  std::int64_t seconds = 1'700'000'000;
  while (!input.empty() && series.size() < 400) {
    const std::uint16_t step = input.number16();
    seconds += step == 0xffff ? -10 : step;
    CurvePoint point;
    point.seconds = seconds;
    point.par = input.number16();
    const std::uint16_t etr = input.number16();
    if (etr != 0xffff) point.etr = etr / 10.0;
    point.unit = input.byte() % 2 == 0 ? "A" : "B";
    series.push_back(point);
  }

  const std::vector<LightCurve> curves = findLightCurves(series, rule);
  const std::vector<FittedCurve> fitted = fittedCurves(curves);
  for (const FittedCurve& entry : fitted) {
    const LightCurve& curve = entry.curve;
    fuzz::require(static_cast<int>(curve.steps.size()) >= rule.minSteps, "a curve has its steps");
    for (std::size_t i = 1; i < curve.steps.size(); ++i) {
      fuzz::require(curve.steps[i].par > curve.steps[i - 1].par, "PAR rises along a curve");
      fuzz::require(curve.steps[i].unit == curve.steps[0].unit, "a curve is one unit's");
    }
    for (const CurveFit& fit : entry.fits) {
      if (!fit.problem.empty()) continue;
      const double figures[] = {fit.alpha, fit.etrMax, fit.ek, fit.rss, fit.rmse, fit.rSquared};
      for (const double figure : figures) {
        fuzz::require(std::isfinite(figure), "a fit reports finite figures only");
      }
      fuzz::require(fit.alpha > 0 && fit.etrMax > 0, "a fit has a positive slope and maximum");
      for (const Estimate& estimate : fit.parameters) {
        fuzz::require(std::isfinite(estimate.value) && std::isfinite(estimate.standardError),
                      "parameters and their errors are finite");
      }
    }
  }
  ByteText table = curvesHeaderRow();
  for (const FittedCurve& curve : fitted) table += curvesRow(curve);
  fuzz::require(!table.empty(), "a table");
  const ByteText svg = curvesPlot(fitted);
  fuzz::require(svg.size() > 100 && svg.find("</svg>") != ByteText::npos, "a whole SVG document");
  return 0;
}
