/*
 * Checks the curves' table through its header and row texts, without writing a file. Helpers build
 * curves from modelEtr with known parameters, exact or with a fixed disturbance, and the tests
 * send them through fittedCurves and curvesRow. The rows are then split at the commas and compared
 * with the header by name or position. The cases cover an exact curve, the choice of the best
 * model and a curve with too few yields to fit.
 */
#include "output/curves_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvor {
namespace {

// The fields of a row without its CR LF (no field of these rows is quoted).
std::vector<ByteText> fields(const ByteText& row) {
  // Starts with one empty field, so a row of n commas gives n + 1 fields, including empty ones at
  // either end.
  std::vector<ByteText> split(1);
  for (const char c : row.substr(0, row.size() - 2)) {
    if (c == ',') split.emplace_back();
    else split.back() += c;
  }
  return split;
}

// Six steps of a Jassby-Platt curve (alpha 0.3, Pmax 100) of unit U7.
LightCurve jassbyPlattCurve() {
  LightCurve curve;
  std::int64_t seconds = 1624442400;  // 2021-06-23 10:00:00
  for (const double par : {0.0, 50.0, 100.0, 200.0, 400.0, 800.0}) {
    // The clock advances before it is stored, so the first step is at 10:00:10, the start the
    // first test expects.
    curve.steps.push_back(
        {seconds += 10, par, modelEtr(LightModel::JassbyPlatt, {0.3, 100}, par), "U7"});
  }
  return curve;
}

TEST(CurvesTable, OneRowPerCurveWithEveryColumnOfTheHeader) {
  const std::vector<ByteText> header = fields(curvesHeaderRow());
  const std::vector<FittedCurve> fitted = fittedCurves({jassbyPlattCurve()});
  ASSERT_EQ(fitted.size(), 1u);
  const std::vector<ByteText> row = fields(curvesRow(fitted[0]));
  ASSERT_EQ(row.size(), header.size());
  // Looks a value up by its column's name; an unknown name fails the test but returns an empty
  // text instead of reading past the row.
  const auto at = [&](const char* name) {
    const auto found = std::find(header.begin(), header.end(), name);
    EXPECT_NE(found, header.end()) << name;
    return found == header.end() ? ByteText() : row[static_cast<std::size_t>(found - header.begin())];
  };
  EXPECT_EQ(at("start"), "2021-06-23T10:00:10");
  EXPECT_EQ(at("unit"), "U7");
  EXPECT_EQ(at("steps"), "6");
  EXPECT_EQ(at("without_yield"), "0");
  EXPECT_EQ(at("par_min"), "0");
  EXPECT_EQ(at("par_max"), "800");
  EXPECT_EQ(at("jp_problem"), "");
  EXPECT_EQ(at("jp_converged"), "true");
  EXPECT_EQ(at("jp_n"), "6");
  EXPECT_EQ(at("jp_alpha"), "0.3");
  EXPECT_EQ(at("jp_pmax"), "100");
  EXPECT_EQ(at("jp_etr_max"), "100");
  // Ek is Pmax / alpha: 100 / 0.3, in six significant digits.
  EXPECT_EQ(at("jp_ek"), "333.333");
  EXPECT_EQ(at("jp_r2"), "1");
  EXPECT_EQ(at("curve_id"), "1");
  // Without extra columns curve_id is the last field, and the second of two curves has the number
  // 2.
  EXPECT_EQ(fields(curvesRow(fittedCurves({jassbyPlattCurve(), jassbyPlattCurve()})[1])).back(),
            "2");
  for (const char* name : {"ep_a", "ep_b_se", "ep_alpha", "ep_eopt", "platt_beta", "platt_ps_se"}) {
    at(name);  // named in the header
  }
}

// Ten steps of `model` with `parameters`, alternately 1 above and 1 below.
LightCurve noisyCurve(LightModel model, const std::vector<double>& parameters) {
  LightCurve curve;
  std::int64_t seconds = 1624442400;
  for (const double par : {0.0, 15.0, 40.0, 80.0, 150.0, 250.0, 400.0, 600.0, 900.0, 1300.0}) {
    // The size is taken before the step is added: step 0 gets -1, step 1 gets +1, and so on. Being
    // fixed, the disturbance gives the same fits on every run.
    const double noise = curve.steps.size() % 2 ? 1 : -1;
    curve.steps.push_back({seconds += 10, par, modelEtr(model, parameters, par) + noise, "U7"});
  }
  return curve;
}

// Saturating steps choose the two-parameter model by far; photoinhibited
// ones one of the two models with inhibition, which the steps barely tell
// apart (delta_aic below 2).
TEST(CurvesTable, BestModelByTheSmallSampleCriterion) {
  const std::vector<ByteText> header = fields(curvesHeaderRow());
  // Pins the last three columns, because the checks below count back from the end of the row.
  ASSERT_EQ(std::vector<ByteText>(header.end() - 3, header.end()),
            (std::vector<ByteText>{"best_model", "delta_aic", "curve_id"}));
  const std::vector<ByteText> saturating =
      fields(curvesRow(fittedCurves({noisyCurve(LightModel::JassbyPlatt, {0.3, 100})})[0]));
  EXPECT_EQ(saturating[saturating.size() - 3], "jp");
  // stod throws on an empty text, so this also fails when there is no runner-up to compare with.
  EXPECT_GT(std::stod(saturating[saturating.size() - 2]), 2);
  const std::vector<ByteText> inhibited =
      fields(curvesRow(fittedCurves({noisyCurve(LightModel::Platt, {0.35, 0.08, 180})})[0]));
  EXPECT_NE(inhibited[inhibited.size() - 3], "jp");
  EXPECT_NE(inhibited[inhibited.size() - 3], "");
  EXPECT_LT(std::stod(inhibited[inhibited.size() - 2]), 2);
}

TEST(CurvesTable, AFitThatCannotBeMadeSaysWhyAndLeavesItsNumbersEmpty) {
  LightCurve curve = jassbyPlattCurve();
  // Steps 0 and 1 keep their rETR and the other four lose it: hence 4 in without_yield and 2 in
  // each model's n.
  for (std::size_t i = 2; i < curve.steps.size(); ++i) curve.steps[i].etr.reset();
  const std::vector<ByteText> header = fields(curvesHeaderRow());
  // Goes through findLightCurves, unlike the other tests, because the helper's curve leaves
  // withoutYield at its default.
  const std::vector<ByteText> row =
      fields(curvesRow(fittedCurves(findLightCurves(curve.steps, CurveRule{}))[0]));
  ASSERT_EQ(row.size(), header.size());
  EXPECT_EQ(row[3], "4");  // without_yield
  EXPECT_EQ(header.back(), "curve_id");
  EXPECT_EQ(row.back(), "1");
  // The first six columns describe the curve itself and the last is its number; what lies between
  // must be empty except each model's problem and n.
  for (std::size_t i = 6; i + 1 < header.size(); ++i) {
    SCOPED_TRACE(header[i]);
    // Cuts at the first '_' only, so "jp_etr_max" becomes "etr_max"; best_model and delta_aic
    // become "model" and "aic", which are expected empty like the numbers.
    const ByteText name = header[i].substr(header[i].find('_') + 1);
    if (name == "problem") {
      // Compares only the first 22 characters, leaving the rest of the message free to change.
      EXPECT_EQ(row[i].substr(0, 22), "2 steps with a rETR; t");
    } else if (name == "n") {
      EXPECT_EQ(row[i], "2");
    } else {
      EXPECT_EQ(row[i], "");  // converged too: the solver did not run
    }
  }
}

}  // namespace
}  // namespace kelvor
