#pragma once

#include <optional>
#include <vector>

#include "analysis/light_curves.h"
#include "common/byte_text.h"

namespace kelvor {

// Fits of the models of photosynthesis against light to a light curve's
// points (PAR E, rETR P), by nonlinear least squares (Levenberg-Marquardt).
enum class LightModel {
  JassbyPlatt,    // Jassby & Platt 1976: P = Pmax tanh(alpha E / Pmax); parameters alpha, Pmax
  Platt,          // Platt et al. 1980: P = Ps (1 - exp(-alpha E / Ps)) exp(-beta E / Ps);
                  // parameters alpha, beta, Ps
  EilersPeeters,  // Eilers & Peeters 1988: P = E / (a E^2 + b E + c); parameters a, b, c
};

// The models in the order the outputs give them.
constexpr LightModel LIGHT_MODELS[] = {LightModel::JassbyPlatt, LightModel::Platt,
                                       LightModel::EilersPeeters};

// The model's name as the plots and the report show it: "Jassby & Platt".
const char* lightModelName(LightModel model);

// The model's fitted parameters, in order, as the outputs name them.
std::vector<const char*> parameterNames(LightModel model);

// P at light E for the fitted `parameters` (in parameterNames's order).
double modelEtr(LightModel model, const std::vector<double>& parameters, double par);

// A parameter and its standard error, s^2 (J^T J)^-1 at the solution with
// s^2 = RSS / (n - p).
struct Estimate {
  double value = 0;
  double standardError = 0;
};

// One model fitted to one curve. When `problem` is set the fit gave no
// usable parameters and every figure below but `points` and `converged` is
// meaningless.
struct CurveFit {
  LightModel model = LightModel::JassbyPlatt;
  ByteText problem;                // why there is no fit; empty when there is one
  int points = 0;                  // n: the steps with a rETR
  std::optional<bool> converged;   // nothing: the solver did not run
  std::vector<Estimate> parameters;  // in parameterNames's order
  // Derived: the initial slope alpha, the maximum rETR, Ek = rETRmax / alpha;
  // beta (Platt only), Eopt, the light of the maximum (Eilers-Peeters only).
  double alpha = 0;
  double etrMax = 0;
  double ek = 0;
  std::optional<double> beta;
  std::optional<double> eopt;
  double rss = 0;                  // the residual sum of squares
  double rmse = 0;                 // sqrt(RSS / n)
  double rSquared = 0;             // 1 - RSS / total sum of squares about the mean
  std::optional<double> aic;       // n ln(RSS / n) + 2 p; nothing when RSS is 0
};

// The small-sample Akaike information criterion of a fit (Hurvich & Tsai
// 1989), AICc = n ln(RSS / n) + 2k + 2k(k + 1) / (n - k - 1), with k = p + 1
// (the parameters and the residual variance): 3 for Jassby-Platt, 4 for Platt
// and Eilers-Peeters. Nothing for a fit with a problem, an RSS of 0, or
// n <= k + 1, where the criterion is not defined.
std::optional<double> correctedAic(const CurveFit& fit);

// The model AICc prefers among `fits` (those it is defined for) and how
// much higher the runner-up's AICc is (nothing when no other model has one).
struct ModelChoice {
  LightModel best = LightModel::JassbyPlatt;
  std::optional<double> deltaToRunnerUp;
};
std::optional<ModelChoice> chooseModel(const std::vector<CurveFit>& fits);

// Fits `model` to the steps of `curve` that have a rETR. Refused, with the
// reason, when there are fewer than p + 1 of them, when their rETR does not
// change, when the solver does not converge, or when a parameter that must be
// positive is not (or not finite): the numbers of a refused fit are never
// reported.
CurveFit fitLightCurve(const LightCurve& curve, LightModel model);

}  // namespace kelvor
