/*
 * Fits three models of photosynthesis against light to the steps of a light curve with Eigen's
 * Levenberg-Marquardt solver, and ranks the fits by a small-sample AIC. fitLightCurve drops steps
 * without a rETR, refuses data that cannot carry a fit, solves from each starting point and keeps
 * the acceptable solution with the least residual sum. Standard errors, derived figures and
 * statistics are then computed from that solution. The functions share one parameter order per
 * model and address it by bare index, so a change of order has to be made in all of them together.
 * No state outlives a call.
 */
#include "analysis/curve_fits.h"

#include <unsupported/Eigen/NonLinearOptimization>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace kelvor {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// The steps of a curve that have a rETR.
struct Points {
  // Parallel arrays: par[i] and etr[i] belong to the same step, so both must always grow together.
  std::vector<double> par;
  std::vector<double> etr;
  int count() const { return static_cast<int>(par.size()); }
};

// Keeps the order of the curve's steps; startingPoints relies on it when it takes par.back() as
// the far end of the light range.
Points fittedPoints(const LightCurve& curve) {
  Points points;
  for (const CurvePoint& step : curve.steps) {
    if (!step.etr) continue;
    points.par.push_back(step.par);
    points.etr.push_back(*step.etr);
  }
  return points;
}

// The p of the statistics: it sizes the gradient row and the Jacobian's columns and sets the
// degrees of freedom n - p.
int parameterCount(LightModel model) { return model == LightModel::JassbyPlatt ? 2 : 3; }

// The derivatives of P at light `e` by each parameter, into `row`.
void modelGradient(LightModel model, const double* p, double e, double* row) {
  switch (model) {
    case LightModel::JassbyPlatt: {
      // With u = alpha E / Pmax, the derivative by alpha is E sech^2 u. Pmax stands both before
      // tanh and inside u, hence the two terms of the second derivative.
      const double u = p[0] * e / p[1];
      const double sech = 1 / std::cosh(u);
      row[0] = e * sech * sech;
      row[1] = std::tanh(u) - u * sech * sech;
      return;
    }
    case LightModel::Platt: {
      const double rising = std::exp(-p[0] * e / p[2]);
      const double falling = std::exp(-p[1] * e / p[2]);
      row[0] = e * rising * falling;
      row[1] = -e * (1 - rising) * falling;
      // Ps occurs three times in the formula: as the factor in front and in both exponents. The
      // three terms are its derivatives there, in that order.
      row[2] = (1 - rising) * falling - rising * falling * p[0] * e / p[2] +
               (1 - rising) * falling * p[1] * e / p[2];
      return;
    }
    case LightModel::EilersPeeters: {
      // P = E / d, so each derivative is -E / d^2 times the derivative of d: E^2 for a, E for b
      // and 1 for c.
      const double d = p[0] * e * e + p[1] * e + p[2];
      const double factor = -e / (d * d);
      row[0] = factor * e * e;
      row[1] = factor * e;
      row[2] = factor;
      return;
    }
  }
}

// The divisions are not checked here; during a fit, Residuals turns a value that is not finite
// into a stop.
double etrAt(LightModel model, const double* p, double e) {
  switch (model) {
    case LightModel::JassbyPlatt:
      return p[1] * std::tanh(p[0] * e / p[1]);
    case LightModel::Platt:
      return p[2] * (1 - std::exp(-p[0] * e / p[2])) * std::exp(-p[1] * e / p[2]);
    case LightModel::EilersPeeters:
      return e / (p[0] * e * e + p[1] * e + p[2]);
  }
  return 0;
}

// The residuals (model - rETR) and their Jacobian, as Eigen's solver calls
// them. A negative return stops the solver: the parameters left the model's
// domain (a residual that is not finite).
struct Residuals {
  LightModel model;
  // A reference, not a copy: the points must outlive this object and the solver that uses it.
  const Points& points;

  // Eigen sizes its residual vector and Jacobian by this. It needs at least as many residuals as
  // parameters, which fitLightCurve ensures.
  int values() const { return points.count(); }

  int operator()(const VectorXd& p, VectorXd& residuals) const {
    for (int i = 0; i < points.count(); ++i) {
      const auto at = static_cast<std::size_t>(i);
      residuals[i] = etrAt(model, p.data(), points.par[at]) - points.etr[at];
      if (!std::isfinite(residuals[i])) return -1;
    }
    return 0;
  }

  // The measured rETR is a constant, so the derivatives of a residual are those of the model
  // alone. The gradient goes through a buffer because MatrixXd stores columns, not rows,
  // contiguously.
  int df(const VectorXd& p, MatrixXd& jacobian) const {
    const int count = parameterCount(model);
    std::vector<double> row(static_cast<std::size_t>(count));
    for (int i = 0; i < points.count(); ++i) {
      modelGradient(model, p.data(), points.par[static_cast<std::size_t>(i)], row.data());
      for (int j = 0; j < count; ++j) {
        jacobian(i, j) = row[static_cast<std::size_t>(j)];
        if (!std::isfinite(jacobian(i, j))) return -1;
      }
    }
    return 0;
  }
};

// The initial slope: the steepest rise from the origin to a step, which the
// lowest lights give.
double initialSlope(const Points& points) {
  double slope = 0;
  for (std::size_t i = 0; i < points.par.size(); ++i) {
    // A step in darkness has no slope and would divide by zero. The result stays 0 when no lit
    // step has a positive rETR.
    if (points.par[i] > 0) slope = std::max(slope, points.etr[i] / points.par[i]);
  }
  return slope;
}

// Where the solver starts, from the data: the initial slope and the highest
// rETR; for Eilers-Peeters, the linear least-squares fit of E/P = a E^2 +
// b E + c over the steps with a positive rETR. Platt's model is tried from
// a weak and a strong photoinhibition.
std::vector<VectorXd> startingPoints(LightModel model, const Points& points) {
  // Needs at least one point and a positive slope: the maximum is dereferenced and the slope is a
  // divisor further down. fitLightCurve checks both beforehand.
  const double slope = initialSlope(points);
  const double highest = *std::max_element(points.etr.begin(), points.etr.end());
  switch (model) {
    case LightModel::JassbyPlatt:
      return {(VectorXd(2) << slope, highest).finished()};
    case LightModel::Platt:
      // Ps exceeds the curve's maximum once beta is positive, so the strongly inhibited start
      // doubles the highest rETR. A slope of 0.3 and a highest rETR of 100 give (0.3, 0.003, 100)
      // and (0.3, 0.03, 200).
      return {(VectorXd(3) << slope, slope / 100, highest).finished(),
              (VectorXd(3) << slope, slope / 10, 2 * highest).finished()};
    case LightModel::EilersPeeters: {
      // The ratio E/P needs P as a divisor, so steps with a zero or negative rETR are left out of
      // the linear fit, though the solver still sees them.
      std::vector<std::size_t> positive;
      for (std::size_t i = 0; i < points.etr.size(); ++i) {
        if (points.etr[i] > 0) positive.push_back(i);
      }
      MatrixXd design(static_cast<Eigen::Index>(positive.size()), 3);
      VectorXd ratio(static_cast<Eigen::Index>(positive.size()));
      for (std::size_t row = 0; row < positive.size(); ++row) {
        const double e = points.par[positive[row]];
        const auto r = static_cast<Eigen::Index>(row);
        design.row(r) << e * e, e, 1;
        ratio[r] = e / points.etr[positive[row]];
      }
      const VectorXd linear = design.colPivHouseholderQr().solve(ratio);
      // A second start from the model's own figures: c gives the initial slope, a puts the optimum
      // at twice the last light, and b makes the maximum equal the highest rETR. Slope 0.25, last
      // light 1000 and highest 100 give c = 4, a = 1e-6 and b = 0.01 - 0.004 = 0.006. It is added
      // whatever the linear fit gave, so the list is not empty.
      const double c = 1 / slope;
      const double a = c / std::pow(2 * points.par.back(), 2);
      std::vector<VectorXd> starts;
      if (linear.allFinite()) starts.push_back(linear);
      starts.push_back((VectorXd(3) << a, 1 / highest - 2 * std::sqrt(a * c), c).finished());
      return starts;
    }
  }
  return {};
}

// Relies on the order of Eigen's enum. The value between the two ranges, too many function
// evaluations, and the one after them, a stop asked for by Residuals, both count as not converged.
bool converged(Eigen::LevenbergMarquardtSpace::Status status) {
  using namespace Eigen::LevenbergMarquardtSpace;
  // 6 to 8: the tolerances ask more than the arithmetic gives; the solver
  // stands at the minimum as closely as it can.
  return (status >= RelativeReductionTooSmall && status <= CosinusTooSmall) ||
         (status >= FtolTooSmall && status <= GtolTooSmall);
}

// rss means something only when converged is true; otherwise it is 0, which must not be taken for
// a perfect fit.
struct Solution {
  VectorXd parameters;
  bool converged = false;
  double rss = 0;
};

// `start` is taken by value because minimize overwrites it with the solution.
Solution solve(LightModel model, const Points& points, VectorXd start) {
  Residuals residuals{model, points};
  Eigen::LevenbergMarquardt<Residuals> solver(residuals);
  // Close to the precision of a double, so the solver often ends because it can get no nearer;
  // converged accepts those endings.
  solver.parameters.ftol = 1e-14;
  solver.parameters.xtol = 1e-14;
  solver.parameters.maxfev = 1000;
  const Eigen::LevenbergMarquardtSpace::Status status = solver.minimize(start);
  VectorXd values(points.count());
  Solution solution{start, converged(status), 0};
  // Evaluates the residuals once more at the final parameters, which fills `values` for the sum
  // below. After a failed solve the call is skipped and `values` stays unset, so the sum must not
  // be read then.
  solution.converged = solution.converged && residuals(start, values) == 0;
  solution.rss = solution.converged ? values.squaredNorm() : 0;
  return solution;
}

// Why the fitted `p` cannot be reported; empty when they can.
ByteText parameterProblem(LightModel model, const VectorXd& p) {
  // Has to come first: comparisons with NaN are false, so a NaN would pass the sign tests below.
  if (!p.allFinite()) return "a parameter is not finite";
  switch (model) {
    case LightModel::JassbyPlatt:
      if (p[0] <= 0) return "alpha is not positive";
      if (p[1] <= 0) return "Pmax is not positive";
      return ByteText();
    case LightModel::Platt:
      if (p[0] <= 0) return "alpha is not positive";
      // A beta of exactly 0 is accepted: deriveFigures then raises 0 to the power 0, which
      // std::pow gives as 1, and the maximum is Ps.
      if (p[1] < 0) return "beta is negative: no photoinhibition to fit";
      if (p[2] <= 0) return "Ps is not positive";
      return ByteText();
    case LightModel::EilersPeeters:
      if (p[0] <= 0) return "a is not positive: no optimum light";
      if (p[2] <= 0) return "c is not positive";
      // This sum is the reciprocal of the maximum rETR, and b alone may well be negative. The
      // tests on a and c come before it so that the root is real.
      if (p[1] + 2 * std::sqrt(p[0] * p[2]) <= 0) return "b + 2 sqrt(a c) is not positive";
      return ByteText();
  }
  return ByteText();
}

// Expects parameters that parameterProblem has passed, since it divides by them and takes roots.
void deriveFigures(CurveFit& fit, const VectorXd& p) {
  switch (fit.model) {
    case LightModel::JassbyPlatt:
      fit.alpha = p[0];
      fit.etrMax = p[1];
      break;
    case LightModel::Platt: {
      const double sum = p[0] + p[1];
      fit.alpha = p[0];
      fit.beta = p[1];
      // The model's value at the light where its derivative is zero. For alpha 0.35, beta 0.05 and
      // Ps 180 it is 180 x 0.875 x 0.125^(1/7), about 117.
      fit.etrMax = p[2] * (p[0] / sum) * std::pow(p[1] / sum, p[1] / p[0]);
      break;
    }
    case LightModel::EilersPeeters:
      fit.alpha = 1 / p[2];
      fit.etrMax = 1 / (p[1] + 2 * std::sqrt(p[0] * p[2]));
      fit.eopt = std::sqrt(p[2] / p[0]);
      break;
  }
  fit.ek = fit.etrMax / fit.alpha;
}

// The standard errors from the Jacobian at the solution; false when J^T J
// is singular: the points do not determine the parameters. The columns are
// scaled to unit length first, so that parameters of very different sizes
// (Eilers-Peeters' a and c) do not pass for a singular matrix.
bool setEstimates(CurveFit& fit, const Points& points, const VectorXd& p) {
  const int count = parameterCount(fit.model);
  MatrixXd jacobian(points.count(), count);
  Residuals{fit.model, points}.df(p, jacobian);
  const VectorXd lengths = jacobian.colwise().norm().transpose();
  // A column of length zero means that the parameter moves no residual, and its reciprocal would
  // be infinite. Written as a negation so that a NaN length is refused too.
  if (!(lengths.array() > 0).all()) return false;
  const MatrixXd scaled = jacobian * lengths.cwiseInverse().asDiagonal();
  const Eigen::FullPivLU<MatrixXd> normal(scaled.transpose() * scaled);
  if (!normal.isInvertible()) return false;
  // Reads fit.rss, so the caller sets it first. The divisor is at least 1 because fitLightCurve
  // asks for p + 1 steps.
  const double variance = fit.rss / (points.count() - count);
  const MatrixXd inverse = normal.inverse();
  for (int j = 0; j < count; ++j) {
    // Dividing by the column's length undoes the scaling: the scaled inverse's diagonal is too
    // large by that length squared.
    const double error = std::sqrt(inverse(j, j) * variance) / lengths[j];
    if (!std::isfinite(error)) return false;
    // Estimates may already have been added when a later parameter fails, so the caller clears the
    // list on false.
    fit.parameters.push_back({p[j], error});
  }
  return true;
}

void setStatistics(CurveFit& fit, const Points& points) {
  double mean = 0;
  for (const double etr : points.etr) mean += etr / points.count();
  double total = 0;
  for (const double etr : points.etr) total += (etr - mean) * (etr - mean);
  const double n = points.count();
  fit.rmse = std::sqrt(fit.rss / n);
  // `total` is not zero here: fitLightCurve has refused curves whose rETR is all the same.
  fit.rSquared = 1 - fit.rss / total;
  // An RSS of 0 has no logarithm, so aic stays empty. With n = 10, p = 2 and an RSS of 40 it is 10
  // ln 4 + 4, about 17.86.
  if (fit.rss > 0) fit.aic = n * std::log(fit.rss / n) + 2 * parameterCount(fit.model);
}

// Works on a copy, so the figures set so far, such as points and converged, travel with the
// reason.
CurveFit refused(CurveFit fit, ByteText problem) {
  fit.problem = std::move(problem);
  return fit;
}

}  // namespace

const char* lightModelName(LightModel model) {
  switch (model) {
    case LightModel::JassbyPlatt:
      return "Jassby & Platt";
    case LightModel::Platt:
      return "Platt";
    case LightModel::EilersPeeters:
      return "Eilers & Peeters";
  }
  return "";
}

std::vector<const char*> parameterNames(LightModel model) {
  switch (model) {
    case LightModel::JassbyPlatt:
      return {"alpha", "pmax"};
    case LightModel::Platt:
      return {"alpha", "beta", "ps"};
    case LightModel::EilersPeeters:
      return {"a", "b", "c"};
  }
  return {};
}

// The length of `parameters` is not checked; it must hold as many values as parameterNames gives
// names.
double modelEtr(LightModel model, const std::vector<double>& parameters, double par) {
  return etrAt(model, parameters.data(), par);
}

CurveFit fitLightCurve(const LightCurve& curve, LightModel model) {
  const Points points = fittedPoints(curve);
  CurveFit fit;
  fit.model = model;
  fit.points = points.count();
  // One step more than parameters leaves a degree of freedom for the residual variance.
  const int needed = parameterCount(model) + 1;
  if (fit.points < needed) {
    return refused(fit, std::to_string(fit.points) + " steps with a rETR; the model needs " +
                            std::to_string(needed));
  }
  // The refusals up to the solver loop leave fit.converged empty, which tells them apart from a
  // solver that ran and failed.
  const auto [lowest, highest] = std::minmax_element(points.etr.begin(), points.etr.end());
  if (*lowest == *highest) return refused(fit, "rETR does not change along the curve");
  if (!(initialSlope(points) > 0)) return refused(fit, "no step has a positive rETR");

  // The best of the starts that converged to parameters of the model's
  // domain; when none did, the first that converged (or else the first)
  // tells why.
  std::optional<Solution> first;
  std::optional<Solution> best;
  for (const VectorXd& start : startingPoints(model, points)) {
    const Solution solution = solve(model, points, start);
    if (!first || (!first->converged && solution.converged)) first = solution;
    // The strict comparison keeps the earlier start when two reach the same RSS.
    if (solution.converged && parameterProblem(model, solution.parameters).empty() &&
        (!best || solution.rss < best->rss)) {
      best = solution;
    }
  }
  if (!best) {
    // Converged can be true on a refused fit: the solver reached a minimum, but outside the
    // model's domain.
    fit.converged = first->converged;
    if (!first->converged) return refused(fit, "the fit did not converge");
    return refused(fit, parameterProblem(model, first->parameters));
  }
  fit.converged = true;
  fit.rss = best->rss;
  if (!setEstimates(fit, points, best->parameters)) {
    fit.parameters.clear();
    return refused(fit, "the steps do not determine the parameters");
  }
  deriveFigures(fit, best->parameters);
  setStatistics(fit, points);
  return fit;
}

std::optional<double> correctedAic(const CurveFit& fit) {
  const double k = parameterCount(fit.model) + 1;
  const double n = fit.points;
  // n <= k + 1 would make the divisor below zero or negative. Jassby-Platt therefore needs 5
  // points, the other two models 6.
  if (!fit.problem.empty() || !fit.aic || n <= k + 1) return std::nullopt;
  // fit.aic counts 2p; k adds the residual variance.
  return *fit.aic + 2 + 2 * k * (k + 1) / (n - k - 1);
}

std::optional<ModelChoice> chooseModel(const std::vector<CurveFit>& fits) {
  std::optional<ModelChoice> choice;
  std::optional<double> best;
  std::optional<double> runnerUp;
  for (const CurveFit& fit : fits) {
    const std::optional<double> criterion = correctedAic(fit);
    if (!criterion) continue;
    if (!best || *criterion < *best) {
      // The old best moves down before it is overwritten. A criterion equal to the best does not
      // displace it but becomes the runner-up, with a difference of 0.
      runnerUp = best;
      best = criterion;
      choice = ModelChoice{fit.model, std::nullopt};
    } else if (!runnerUp || *criterion < *runnerUp) {
      runnerUp = criterion;
    }
  }
  if (choice && runnerUp) choice->deltaToRunnerUp = *runnerUp - *best;
  return choice;
}

}  // namespace kelvor
