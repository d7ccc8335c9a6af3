/*
 * Checks which series of measurements are taken for light curves. The helper `series` turns short
 * lists of Step into the points findLightCurves takes, and the main table compares where each
 * curve begins and how many steps it has. The default rule is tried on the different breaks; a
 * last test varies the number of steps and the gap.
 */
#include "analysis/light_curves.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kelvor {
namespace {

// A step: seconds, PAR, unit; every step has a rETR unless `etr` is false.
struct Step {
  std::int64_t seconds;
  double par;
  const char* unit = "";
  bool etr = true;
};

std::vector<CurvePoint> series(const std::vector<Step>& steps) {
  std::vector<CurvePoint> points;
  points.reserve(steps.size());
  for (const Step& step : steps) {
    // Finding curves asks only whether there is an rETR, never how large it is, so any number
    // would do here.
    points.push_back({step.seconds, step.par,
                      step.etr ? std::optional<double>(step.par / 4) : std::nullopt, step.unit});
  }
  return points;
}

TEST(LightCurves, RunsOfRisingLightCloseInTimeAndOfOneUnit) {
  // In the case of equal light the run breaks between the second and third points, both at PAR 50.
  // The two points before the break are too few, and the five from index 2 on make the curve {2,
  // 5}.
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::pair<std::size_t, std::size_t>> curves;  // first step, steps
  } cases[] = {
      {"five steps", {{0, 0}, {10, 50}, {20, 100}, {30, 200}, {40, 400}}, {{0, 5}}},
      {"four steps are too few", {{0, 0}, {10, 50}, {20, 100}, {30, 200}}, {}},
      {"a gap of 60 s is allowed", {{0, 0}, {60, 50}, {120, 100}, {180, 200}, {240, 400}}, {{0, 5}}},
      {"a gap of 61 s ends the run",
       {{0, 0}, {10, 50}, {20, 100}, {81, 200}, {91, 400}, {101, 800}}, {}},
      {"falling light ends the run",
       {{0, 0}, {10, 50}, {20, 100}, {30, 200}, {40, 400}, {50, 300}, {60, 800}}, {{0, 5}}},
      {"equal light ends the run",
       {{0, 0}, {10, 50}, {20, 50}, {30, 200}, {40, 400}, {50, 600}, {60, 800}}, {{2, 5}}},
      {"a new unit ends the run",
       {{0, 0, "A"}, {10, 50, "A"}, {20, 100, "A"}, {30, 200, "B"}, {40, 400, "B"}}, {}},
      {"time going backwards ends the run",
       {{100, 0}, {110, 50}, {120, 100}, {130, 200}, {40, 400}, {50, 800}}, {}},
      {"two points of one second end the run",
       {{0, 0}, {10, 50}, {10, 100}, {20, 200}, {30, 400}, {40, 800}, {50, 900}}, {{2, 5}}},
      {"two curves, the break starting the second",
       {{0, 0}, {10, 50}, {20, 100}, {30, 200}, {40, 400},
        {50, 0}, {60, 50}, {70, 100}, {80, 200}, {90, 400}, {100, 800}},
       {{0, 5}, {5, 6}}},
      {"steps without a yield count as steps",
       {{0, 0}, {10, 50, "", false}, {20, 100}, {30, 200, "", false}, {40, 400}}, {{0, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LightCurve> curves = findLightCurves(series(c.steps), CurveRule{});
    std::vector<std::pair<std::size_t, std::size_t>> found;
    found.reserve(curves.size());
    for (const LightCurve& curve : curves) found.emplace_back(curve.first, curve.steps.size());
    EXPECT_EQ(found, c.curves);
  }
}

TEST(LightCurves, StepsWithoutYieldCountedAndKept) {
  const std::vector<LightCurve> curves = findLightCurves(
      series({{0, 0}, {10, 50, "", false}, {20, 100}, {30, 200, "", false}, {40, 400}}),
      CurveRule{});
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].withoutYield, 2);
  EXPECT_FALSE(curves[0].steps[1].etr);
  EXPECT_EQ(curves[0].steps[4].par, 400);
}

TEST(LightCurves, RuleOfOtherStepsAndGap) {
  // Six points 90 s apart. The default gap of 60 s makes each a run of its own; a gap of 90 s
  // joins all six, enough for 6 steps but not for 7. At 89 s they fall apart again, and runs of
  // one are too short even for 3 steps.
  const std::vector<CurvePoint> points =
      series({{0, 0}, {90, 50}, {180, 100}, {270, 200}, {360, 400}, {450, 800}});
  EXPECT_TRUE(findLightCurves(points, CurveRule{}).empty());
  EXPECT_EQ(findLightCurves(points, CurveRule{6, 90}).size(), 1u);
  EXPECT_TRUE(findLightCurves(points, CurveRule{7, 90}).empty());
  EXPECT_TRUE(findLightCurves(points, CurveRule{3, 89}).empty());
  EXPECT_TRUE(findLightCurves({}, CurveRule{}).empty());
}

}  // namespace
}  // namespace kelvor
