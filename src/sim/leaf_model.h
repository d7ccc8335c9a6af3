#pragma once

#include <string>

namespace kelvor::sim {

// The leaf that a simulated unit measures: what its generated datasets read,
// as a plant would give them. Everything follows from the slot and the unit's
// seed alone (no hidden state): the same slot of the same unit always reads
// the same.
//
// The day: slot 1 at 2024-03-01 00:00, one dataset every ten minutes, PAR 0
// from 18:00 to 06:00 and a sine-shaped day between, its peak 1400-2000
// µmol m-2 s-1 varying from day to day, with passing clouds that shade single
// datasets to 20-70 %. The temperature follows a daily cycle (coolest at
// 03:00, warmest at 15:00) and a slower drift over days.
//
// Underwater (a model with depth) the depth follows a tide (12.42 h,
// ±0.8 m around the unit's mean depth of 2-5 m), the light at the leaf is
// the light at the surface times exp(-0.15 per m x depth), and the water's
// temperature swings less than the air's.
//
// The light response is rETR(PAR) = retrMax x tanh(alpha x PAR / retrMax)
// (Jassby & Platt 1976), in the units of the tool's rETR = Y(II) x PAR x 0.5
// x absorptance at absorptance 0.84. Each dataset's Y(II) is that response
// over 0.42 x PAR (at PAR 0 its limit, alpha / 0.42) times (1 + e), e a
// normal deviate of standard deviation `noise`, cut at 3 standard deviations.
// So Y(II) falls as the light rises and recovers in the dark. Fm' is the
// unit's dark Fm lowered by quenching that grows with the light (to a third
// at strong light) and F is Fm' x (1 - Y(II)), both whole.
struct LeafUnit {
  double alpha;    // initial slope of rETR over PAR: 0.200 to 0.320
  double retrMax;  // rETR at light saturation: 60.0 to 250.0
  double noise;    // relative standard deviation of each dataset's rETR
  double fmDark;   // Fm of the dark-adapted leaf: 1200 to 2000

  // The light at which the response bends from rising to saturating.
  double ek() const { return retrMax / alpha; }
  // Y(II) of the dark-adapted leaf (Fv/Fm): alpha / 0.42.
  double darkYield() const;
};

// The leaf of unit `seed`; seed 0 is a fixed, typical leaf (alpha 0.300,
// retrMax 150.0). alpha is a whole number of thousandths, retrMax of tenths.
// The highest alpha keeps Y(II) below 0.83 with the noise at its largest.
LeafUnit leafUnit(int seed);

// The response rETR(PAR) of `unit`, without noise.
double trueRelativeEtr(const LeafUnit& unit, double par);

// The parameters of `unit` as kelvor-sim --print-unit shows them, one
// "name=value" line each: alpha, retr_max, ek, noise, fv_fm, absorptance.
std::string unitParametersText(const LeafUnit& unit);

// With light curves, each day's 10-minute step at 11:00 holds a rapid light
// curve instead of one dataset: LIGHT_CURVE_STEPS datasets,
// LIGHT_CURVE_STEP_SECONDS apart from 11:00:00, under the instrument's own
// lamp at LIGHT_CURVE_PAR. A day then takes 151 slots instead of 144; the
// other datasets keep their times of day, ten minutes apart.
constexpr int LIGHT_CURVE_STEPS = 8;
constexpr int LIGHT_CURVE_STEP_SECONDS = 20;
constexpr int LIGHT_CURVE_PAR[LIGHT_CURVE_STEPS] = {0, 50, 150, 300, 500, 800, 1150, 1500};

// When a slot's dataset was taken.
struct DatasetMoment {
  int day;          // 0: 2024-03-01
  int secondOfDay;  // 0 .. 86399
  // 0 .. LIGHT_CURVE_STEPS - 1 within a light curve; -1 for a lone dataset.
  int lightCurveStep;
};

// Slot 1 is the first of day 0; the seconds of a lone dataset are slot x 7
// modulo 60 (so that they vary), a light curve's start at :00.
DatasetMoment momentOfSlot(int slot, bool lightCurves);

struct LeafReadings {
  int f;
  int fmPrime;
  int par;
  double temperature;  // °C
  double depth;        // m below the surface; 0 for a unit without depth
};

// What unit `seed` reads at `moment`; `underwater` for a model with depth.
LeafReadings leafReadings(const DatasetMoment& moment, int seed, bool underwater);

}  // namespace kelvor::sim
