/*
 * Tests the fits on curves computed from known parameters, so the expected figures follow from the
 * models' formulas. Exact points must give the parameters back, points shifted by a fixed amount
 * check the statistics, and unsuitable curves must be refused with the right reason. The model
 * choice is tested first on hand-made fits, where the criterion can be worked out on paper, and
 * then on a whole run from curve to choice.
 */
#include "analysis/curve_fits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kelvor {
namespace {

// The light steps of a customary rapid light curve.
const std::vector<double> LIGHTS = {0, 15, 40, 80, 150, 250, 400, 600, 900, 1300};

// Takes rETR from modelEtr, the same formula the solver fits, so the only misfit left is rounding.
// The running sum puts the first step at 10 s.
LightCurve curveOf(LightModel model, const std::vector<double>& parameters,
                   const std::vector<double>& lights = LIGHTS) {
  LightCurve curve;
  std::int64_t seconds = 0;
  for (const double par : lights) {
    curve.steps.push_back({seconds += 10, par, modelEtr(model, parameters, par), "A"});
  }
  return curve;
}

// Pairs the values with LIGHTS from the start, so at most ten may be given, and the first one lies
// at light 0.
LightCurve curveOfEtrs(const std::vector<double>& etrs) {
  LightCurve curve;
  for (std::size_t i = 0; i < etrs.size(); ++i) {
    curve.steps.push_back({static_cast<std::int64_t>(10 * i), LIGHTS[i], etrs[i], "A"});
  }
  return curve;
}

// The tolerance is a fraction of the expected value: 1e-6 on an Ek of 400 allows 0.0004. An
// expected 0 would allow no difference at all.
void expectRelative(double actual, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, std::abs(expected) * tolerance) << what;
}

TEST(CurveFits, ExactPointsOfEachModelGiveBackItsParameters) {
  // The Eilers-Peeters parameters are worked back from the wanted figures: slope 0.3, maximum 110
  // and optimum light 500. That gives c = 3.33, a = 1.33e-5 and b = 0.00909 - 0.01333 = -0.00424,
  // so the case also covers a negative b.
  const double epC = 1 / 0.3;
  const double epA = epC / (500.0 * 500.0);
  const double epB = 1 / 110.0 - 2 * std::sqrt(epA * epC);
  const struct {
    LightModel model;
    std::vector<double> parameters;
    double alpha, etrMax, ek;
    double eopt;  // 0: the model has none
  } cases[] = {
      {LightModel::JassbyPlatt, {0.3, 120}, 0.3, 120, 400, 0},
      {LightModel::Platt, {0.35, 0.05, 180}, 0.35,
       180 * (0.35 / 0.4) * std::pow(0.05 / 0.4, 0.05 / 0.35),
       180 * (0.35 / 0.4) * std::pow(0.05 / 0.4, 0.05 / 0.35) / 0.35, 0},
      {LightModel::Platt, {0.2, 0.001, 90}, 0.2,  // hardly any photoinhibition
       90 * (0.2 / 0.201) * std::pow(0.001 / 0.201, 0.001 / 0.2),
       90 * (0.2 / 0.201) * std::pow(0.001 / 0.201, 0.001 / 0.2) / 0.2, 0},
      {LightModel::EilersPeeters, {epA, epB, epC}, 0.3, 110, 110 / 0.3, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << static_cast<int>(c.model) << ", "
                                    << c.parameters[0]);
    const CurveFit fit = fitLightCurve(curveOf(c.model, c.parameters), c.model);
    // An assertion rather than an expectation, because a refused fit has no parameters to index
    // below.
    ASSERT_EQ(fit.problem, "");
    EXPECT_EQ(fit.converged, true);
    EXPECT_EQ(fit.points, 10);
    ASSERT_EQ(fit.parameters.size(), c.parameters.size());
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
      expectRelative(fit.parameters[i].value, c.parameters[i], 1e-6, parameterNames(c.model)[i]);
      // Residuals of mere rounding size leave almost no variance, so the standard errors must
      // nearly vanish as well.
      EXPECT_LT(fit.parameters[i].standardError, 1e-6 * std::abs(c.parameters[i]));
    }
    expectRelative(fit.alpha, c.alpha, 1e-6, "alpha");
    expectRelative(fit.etrMax, c.etrMax, 1e-6, "rETRmax");
    expectRelative(fit.ek, c.ek, 1e-6, "Ek");
    EXPECT_EQ(fit.eopt.has_value(), c.eopt > 0);
    if (fit.eopt) expectRelative(*fit.eopt, c.eopt, 1e-6, "Eopt");
    EXPECT_EQ(fit.beta.has_value(), c.model == LightModel::Platt);
    EXPECT_LT(fit.rmse, 1e-6);
    EXPECT_NEAR(fit.rSquared, 1, 1e-12);
  }
}

TEST(CurveFits, StatisticsOfAnInexactFit) {
  // rETR of the Jassby-Platt curve, alternately 2 above and 2 below.
  LightCurve curve = curveOf(LightModel::JassbyPlatt, {0.3, 120});
  // Even steps go down and odd steps up, so the shifts largely cancel and the fitted curve stays
  // near the original.
  for (std::size_t i = 0; i < curve.steps.size(); ++i) *curve.steps[i].etr += i % 2 ? 2 : -2;
  const CurveFit fit = fitLightCurve(curve, LightModel::JassbyPlatt);
  ASSERT_EQ(fit.problem, "");
  const double n = 10;
  EXPECT_NEAR(fit.rmse, std::sqrt(fit.rss / n), 1e-12);
  ASSERT_TRUE(fit.aic);
  // The 4 is 2p for the two parameters of Jassby-Platt.
  EXPECT_NEAR(*fit.aic, n * std::log(fit.rss / n) + 4, 1e-9);
  EXPECT_GT(fit.rss, 0);
  // The curve the points came from misses each of the 10 by 2, an RSS of 10 x 4 = 40. The
  // least-squares minimum has to lie below that.
  EXPECT_LT(fit.rss, 40);  // no worse than the curve the points came from
  EXPECT_GT(fit.rSquared, 0.99);
  EXPECT_GT(fit.parameters[0].standardError, 0);
}

TEST(CurveFits, CurvesThatCannotBeFittedSayWhy) {
  LightCurve withoutYields = curveOf(LightModel::Platt, {0.35, 0.05, 180});
  // Leaves a rETR on the first three steps only, one fewer than Platt's model needs.
  for (std::size_t i = 3; i < withoutYields.steps.size(); ++i) withoutYields.steps[i].etr.reset();
  // In the case without a positive rETR, the 3 lies at light 0, where it gives no slope, and the
  // lit steps are all 0. The last case gets past the checks on the data and is refused only after
  // the solver has converged, for the sign of beta.
  const struct {
    const char* what;
    LightCurve curve;
    LightModel model;
    const char* problem;
  } cases[] = {
      {"too few steps with a yield", withoutYields, LightModel::Platt,
       "3 steps with a rETR; the model needs 4"},
      {"two steps", curveOfEtrs({0, 4}), LightModel::JassbyPlatt,
       "2 steps with a rETR; the model needs 3"},
      {"flat rETR", curveOfEtrs({5, 5, 5, 5, 5, 5}), LightModel::EilersPeeters,
       "rETR does not change along the curve"},
      {"no positive rETR", curveOfEtrs({3, 0, 0, 0, 0}), LightModel::JassbyPlatt,
       "no step has a positive rETR"},
      {"rising ever faster: no photoinhibition", curveOfEtrs({0, 1, 3, 7, 16, 30, 60, 110}),
       LightModel::Platt, "beta is negative: no photoinhibition to fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CurveFit fit = fitLightCurve(c.curve, c.model);
    EXPECT_EQ(fit.problem, c.problem);
    // The parameters must be gone from a refused fit, so that no caller can report them by
    // mistake.
    EXPECT_TRUE(fit.parameters.empty());
  }
}

// AICc = AIC + 2 (the residual variance) + 2k(k + 1) / (n - k - 1); the
// least wins, the runner-up that many units behind.
TEST(ModelChoice, SmallSampleCriterionPicksTheLeast) {
  // Sets just the fields that correctedAic and chooseModel read, so no solver is involved.
  const auto fit = [](LightModel model, int points, std::optional<double> aic,
                      const char* problem = "") {
    CurveFit made;
    made.model = model;
    made.points = points;
    made.aic = aic;
    made.problem = problem;
    return made;
  };
  // k is 3 here, so the last term is 2 x 3 x 4 / (10 - 3 - 1); for Platt below, k is 4 and it is 2
  // x 4 x 5 / (10 - 4 - 1).
  EXPECT_DOUBLE_EQ(*correctedAic(fit(LightModel::JassbyPlatt, 10, 20.0)), 20 + 2 + 24.0 / 6);
  EXPECT_DOUBLE_EQ(*correctedAic(fit(LightModel::Platt, 10, 20.0)), 20 + 2 + 40.0 / 5);
  EXPECT_FALSE(correctedAic(fit(LightModel::Platt, 5, 20.0)));  // n = k + 1
  // The smallest count that still works for k = 3: the divisor 5 - 3 - 1 is 1.
  EXPECT_TRUE(correctedAic(fit(LightModel::JassbyPlatt, 5, 20.0)));
  EXPECT_FALSE(correctedAic(fit(LightModel::JassbyPlatt, 10, std::nullopt)));  // RSS 0
  EXPECT_FALSE(correctedAic(fit(LightModel::JassbyPlatt, 10, 20.0, "solver did not converge")));

  // The criteria of the first case are 26, 30 and 29: Eilers-Peeters has the lowest plain AIC but
  // loses by 3 through its extra parameter. In the second they are 36, 30 and 31. In the third, 5
  // points are too few for the three-parameter models, so their low AIC of 1 does not count.
  const struct {
    const char* what;
    std::vector<CurveFit> fits;
    std::optional<LightModel> best;
    std::optional<double> delta;
  } cases[] = {
      {"a parameter more must pay for itself",
       {fit(LightModel::JassbyPlatt, 10, 20.0), fit(LightModel::Platt, 10, 20.0),
        fit(LightModel::EilersPeeters, 10, 19.0)},
       LightModel::JassbyPlatt, 3.0},
      {"and wins when it does",
       {fit(LightModel::JassbyPlatt, 10, 30.0), fit(LightModel::Platt, 10, 20.0),
        fit(LightModel::EilersPeeters, 10, 21.0)},
       LightModel::Platt, 1.0},
      {"the only model with a criterion",
       {fit(LightModel::JassbyPlatt, 5, 20.0), fit(LightModel::Platt, 5, 1.0),
        fit(LightModel::EilersPeeters, 5, 1.0)},
       LightModel::JassbyPlatt, std::nullopt},
      {"none", {fit(LightModel::JassbyPlatt, 10, 20.0, "no step has a positive rETR")},
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ModelChoice> choice = chooseModel(c.fits);
    // Must stop the test on a mismatch, as both optionals are dereferenced below.
    ASSERT_EQ(choice.has_value(), c.best.has_value());
    if (!choice) continue;
    EXPECT_EQ(choice->best, *c.best);
    ASSERT_EQ(choice->deltaToRunnerUp.has_value(), c.delta.has_value());
    if (c.delta) {
      EXPECT_NEAR(*choice->deltaToRunnerUp, *c.delta, 1e-9);
    }
  }
}

// A curve that falls at high light is no Jassby-Platt curve.
TEST(ModelChoice, PhotoinhibitionIsNotFittedBestWithoutIt) {
  // With these parameters rETR peaks near 100 at a light of about 865 and is down to about 93 at
  // the last step, 1300.
  LightCurve curve = curveOf(LightModel::Platt, {0.35, 0.08, 180});
  // The shift of 1 up or down keeps the RSS well away from 0, where a fit would have no AIC.
  for (std::size_t i = 0; i < curve.steps.size(); ++i) *curve.steps[i].etr += i % 2 ? 1 : -1;
  std::vector<CurveFit> fits;
  for (const LightModel model : LIGHT_MODELS) fits.push_back(fitLightCurve(curve, model));
  const std::optional<ModelChoice> choice = chooseModel(fits);
  ASSERT_TRUE(choice);
  // Jassby-Platt levels off and cannot fall. Either of the other two may win, since both can
  // describe a decline.
  EXPECT_NE(choice->best, LightModel::JassbyPlatt);
  ASSERT_TRUE(choice->deltaToRunnerUp);
  EXPECT_GT(*choice->deltaToRunnerUp, 0);
}

}  // namespace
}  // namespace kelvor
