/*
 * Runs made-up curves through the real fitting and checks the page by counting or finding pieces
 * of its SVG text. The expected best model is asked of chooseModel, not fixed here.
 */
#include "output/curves_plot.h"

#include <gtest/gtest.h>

#include "analysis/curve_fits.h"
#include "output/svg_text.h"

namespace kelvor {
namespace {

// The search resumes one character further on, so overlapping finds count too.
std::size_t occurrences(const ByteText& text, const ByteText& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != ByteText::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The rETR values lie exactly on a Platt curve, so the models have a shape to fit. The time is
// advanced before each use: the first step is at 10:00:10.
LightCurve plattCurve(const char* unit) {
  LightCurve curve;
  std::int64_t seconds = 1624442400;
  for (const double par : {0.0, 20.0, 60.0, 150.0, 300.0, 600.0, 1000.0, 1500.0}) {
    curve.steps.push_back(
        {seconds += 10, par, modelEtr(LightModel::Platt, {0.35, 0.05, 180}, par), unit});
  }
  return curve;
}

TEST(CurvesPlot, APanelPerCurveWithItsPointsAndFittedLines) {
  LightCurve flat = plattCurve("");
  // A constant rETR leaves no model a line, which gives the second panel its three "not fitted"
  // entries.
  for (CurvePoint& step : flat.steps) step.etr = 20.0;
  const ByteText svg = curvesPlot(fittedCurves({plattCurve("U&1"), flat}));
  EXPECT_EQ(occurrences(svg, "<svg "), 1u);
  EXPECT_NE(svg.find("2021-06-23 10:00:10  U&amp;1"), ByteText::npos);
  // Two curves of eight steps each.
  EXPECT_EQ(occurrences(svg, "<circle "), 1u + 16u);  // the legend's and each step's
  EXPECT_EQ(occurrences(svg, "<polyline "), 3u);      // no line for the flat curve
  EXPECT_EQ(occurrences(svg, ": not fitted (see the table)"), 3u);
  EXPECT_EQ(occurrences(svg, ">PAR (µmol photons m⁻² s⁻¹)<"), 2u);
  EXPECT_EQ(occurrences(svg, ">rETR<"), 2u);
  // The fitted curve names its best model's figures; the flat one has none.
  const FittedCurve fitted = fittedCurves({plattCurve("U&1")}).front();
  const std::optional<ModelChoice> choice = chooseModel(fitted.fits);
  ASSERT_TRUE(choice);
  EXPECT_EQ(occurrences(svg, "Best: " + escapedXml(lightModelName(choice->best)) + ", α "), 1u);
  EXPECT_EQ(occurrences(svg, ", Ek "), 1u);
}

// The best model's line lies first and widest; the others, dashed and
// dotted, are drawn over it.
TEST(CurvesPlot, TheBestLineLiesUnderTheOthers) {
  const FittedCurve fitted = fittedCurves({plattCurve("")}).front();
  const std::optional<ModelChoice> choice = chooseModel(fitted.fits);
  ASSERT_TRUE(choice);
  const ByteText svg = curvesPlot({fitted});
  const std::size_t widest = svg.find("stroke-width=\"3.5\"");
  ASSERT_NE(widest, ByteText::npos);
  EXPECT_EQ(occurrences(svg, "stroke-width=\"3.5\""), 1u);
  // The wide stroke is found before the second polyline starts, so it belongs to the first one
  // drawn.
  EXPECT_LT(widest, svg.find("<polyline ", svg.find("<polyline ") + 1));
}

TEST(CurvesPlot, APageWithoutCurvesSaysSo) {
  const ByteText svg = curvesPlot({});
  EXPECT_NE(svg.find("no light curve found"), ByteText::npos);
  EXPECT_EQ(occurrences(svg, "<polyline "), 0u);
}

}  // namespace
}  // namespace kelvor
