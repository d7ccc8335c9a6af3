/*
 * Turns light curves into the text of a CSV table and writes it out. fittedCurves comes first: it
 * numbers each curve and fits it with the models of LIGHT_MODELS, in that order. curvesHeaderRow
 * goes through the same list and curvesRow through the fits, so a name and its value share a
 * position only while both keep that order. writeCurvesTable builds the whole table in memory
 * before it opens the output.
 */
#include "output/curves_table.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "common/file.h"
#include "common/print_message.h"
#include "common/utc_time.h"
#include "output/csv_file.h"

namespace kelvor {
namespace {

// The model's name in the table: its columns' prefix without the '_'.
const char* modelName(LightModel model) {
  switch (model) {
    case LightModel::JassbyPlatt:
      return "jp";
    case LightModel::Platt:
      return "platt";
    case LightModel::EilersPeeters:
      return "ep";
  }
  // Reached only by a value outside the three enumerators; as the switch has no default, a
  // compiler that checks enum switches can point out a model without a case.
  return "";
}

const char* prefixOf(LightModel model) {
  switch (model) {
    case LightModel::JassbyPlatt:
      return "jp_";
    case LightModel::Platt:
      return "platt_";
    case LightModel::EilersPeeters:
      return "ep_";
  }
  return "";
}

// Six significant digits: more than any curve's points tell.
ByteText number(double value) {
  // %.6g drops trailing zeros and rounds: 100.0 becomes "100" and 100 / 0.3 becomes "333.333".
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The names of one model's columns, without the prefix.
std::vector<ByteText> fitColumnNames(LightModel model) {
  // The order is shared with fitColumnValues: a column added, dropped or moved here needs the same
  // change there, or the cells after it slide under other names.
  std::vector<ByteText> names = {"problem", "converged", "n"};
  for (const char* parameter : parameterNames(model)) {
    names.push_back(parameter);
    names.push_back(ByteText(parameter) + "_se");
  }
  const bool eilersPeeters = model == LightModel::EilersPeeters;
  if (eilersPeeters) names.push_back("alpha");
  names.push_back("etr_max");
  if (eilersPeeters) names.push_back("eopt");
  for (const char* name : {"ek", "rss", "rmse", "r2", "aic"}) names.push_back(name);
  return names;
}

// The values of those columns for `fit`; numbers only when it has no problem.
std::vector<ByteText> fitColumnValues(const CurveFit& fit) {
  std::vector<ByteText> values = {csvField(fit.problem),
                                  !fit.converged ? "" : *fit.converged ? "true" : "false",
                                  std::to_string(fit.points)};
  if (!fit.problem.empty()) {
    // Keeps the row as wide as the header. Jassby-Platt, with two parameters, has 3 + 2 * 2 + 1 +
    // 5 = 13 columns, so the 3 values already present are followed by 10 empty ones.
    values.resize(fitColumnNames(fit.model).size());
    return values;
  }
  // Relies on the fit holding its estimates in the order of parameterNames; each fills two cells,
  // as each name makes two columns.
  for (const Estimate& estimate : fit.parameters) {
    values.push_back(number(estimate.value));
    values.push_back(number(estimate.standardError));
  }
  const bool eilersPeeters = fit.model == LightModel::EilersPeeters;
  if (eilersPeeters) values.push_back(number(fit.alpha));
  values.push_back(number(fit.etrMax));
  if (eilersPeeters) values.push_back(fit.eopt ? number(*fit.eopt) : "");
  for (const double figure : {fit.ek, fit.rss, fit.rmse, fit.rSquared}) {
    values.push_back(number(figure));
  }
  values.push_back(fit.aic ? number(*fit.aic) : "");
  return values;
}

ByteText joinedRow(const std::vector<ByteText>& columns) {
  ByteText row;
  // Nothing is quoted at this point, so callers pass free text such as units and problems through
  // csvField beforehand.
  for (std::size_t i = 0; i < columns.size(); ++i) row += (i == 0 ? "" : ",") + columns[i];
  return row + "\r\n";
}

}  // namespace

ByteText clockTimeText(std::int64_t seconds) {
  ByteText text = utcTimeText(seconds);
  text.pop_back();  // the "Z": the instrument's clock carries no zone
  return text;
}

std::vector<FittedCurve> fittedCurves(const std::vector<LightCurve>& curves) {
  std::vector<FittedCurve> fitted;
  fitted.reserve(curves.size());
  for (const LightCurve& curve : curves) {
    // The size is still the number of curves before this one, so the first curve gets 1.
    FittedCurve entry{curve, {}, fitted.size() + 1};
    for (const LightModel model : LIGHT_MODELS) entry.fits.push_back(fitLightCurve(curve, model));
    fitted.push_back(std::move(entry));
  }
  return fitted;
}

ByteText curvesHeaderRow(const std::vector<ByteText>& moreNames) {
  std::vector<ByteText> columns = {"start", "unit", "steps", "without_yield", "par_min",
                                   "par_max"};
  for (const LightModel model : LIGHT_MODELS) {
    for (const ByteText& name : fitColumnNames(model)) columns.push_back(prefixOf(model) + name);
  }
  for (const char* name : {"best_model", "delta_aic", "curve_id"}) columns.push_back(name);
  for (const ByteText& name : moreNames) columns.push_back(csvField(name));
  return joinedRow(columns);
}

ByteText curvesRow(const FittedCurve& fitted, const std::vector<ByteText>& moreValues) {
  // front() and back() below need at least one step, so a curve without steps must not be passed
  // in.
  const std::vector<CurvePoint>& steps = fitted.curve.steps;
  // The PAR of a curve rises from step to step.
  std::vector<ByteText> columns = {clockTimeText(steps.front().seconds),
                                   csvField(steps.front().unit),
                                   std::to_string(steps.size()),
                                   std::to_string(fitted.curve.withoutYield),
                                   number(steps.front().par),
                                   number(steps.back().par)};
  for (const CurveFit& fit : fitted.fits) {
    for (ByteText& value : fitColumnValues(fit)) columns.push_back(std::move(value));
  }
  const std::optional<ModelChoice> choice = chooseModel(fitted.fits);
  columns.push_back(choice ? modelName(choice->best) : "");
  columns.push_back(choice && choice->deltaToRunnerUp ? number(*choice->deltaToRunnerUp) : "");
  columns.push_back(std::to_string(fitted.id));
  for (const ByteText& value : moreValues) columns.push_back(csvField(value));
  return joinedRow(columns);
}

ByteText noLightCurveText(const CurveRule& rule, const ByteText& whereToChange) {
  return formatMessage(
      "no light curve found (at least %d datasets of one unit, PAR rising "
      "from each to the next, at most %d s apart%s)",
      static_cast<long long>(rule.minSteps), static_cast<long long>(rule.maxGapSeconds),
      whereToChange.empty() ? ByteText() : ": " + whereToChange);
}

bool writeCurvesTable(const ByteText& path, const std::vector<FittedCurve>& curves,
                      ByteText& osReason, const std::vector<ByteText>& moreNames,
                      const std::vector<std::vector<ByteText>>& moreValues) {
  ByteText table = curvesHeaderRow(moreNames);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    // moreValues may be shorter than curves. No empty cells are filled in for moreNames, so a row
    // is as wide as the header only when its values match the names in number.
    table += curvesRow(curves[i], i < moreValues.size() ? moreValues[i] : std::vector<ByteText>());
  }
  // Binary mode keeps the CR LF of the rows as it is; a text stream on Windows would turn its LF
  // into a second CR LF.
  File file = path == "-" ? File::standardOutput() : File::open(path, "wb", osReason);
  bool written = file && file.write(table, osReason);
  // close stands first in the condition so that it runs after a failed write too. Its own failure
  // also makes the result false, as buffered bytes may reach the file only then.
  if (file) written = file.close(osReason) && written;
  return written;
}

}  // namespace kelvor
