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
  // The midday depression of a field day's sample (0 otherwise): the share
  // by which Y(II) in daylight falls below the light response at 12:00.
  double depression = 0;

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

// A field day: `samples` leaves of one unit (2 to 6) measured in turn under
// one sky, each for a turn of SAMPLE_TURN_SECONDS (two datasets), from
// sample 1 at 00:00 of the first day; each day the turns move on by one, so
// that each sample in turn takes the day's light curve. Each sample's leaf
// is the unit's of seed 1000000 + 16 x seed + sample number, with a midday
// depression of 0.10 to 0.30: its Y(II) in daylight is the light response's
// times 1 - depression x sin^2(pi (hour - 7) / 10) from 07:00 to 17:00,
// deepest at 12:00. A light curve follows a dark adaptation that relaxes
// the depression, as do the nights: the dark datasets give the leaf's
// Fv/Fm and the curves its alpha and retrMax.
constexpr int SAMPLE_TURN_SECONDS = 20 * 60;
constexpr int MAX_FIELD_DAY_SAMPLES = 6;

// The sample (0 .. samples - 1) that a field day of `samples` measures at
// `day` and `secondOfDay`.
int sampleAt(int day, int secondOfDay, int samples);

// The leaf of sample `sample` (from 0) of unit `seed` on a field day.
LeafUnit sampleLeaf(int seed, int sample);

// The parameters of a field day's sample `sample` (from 0) as --print-unit
// shows them: "sample=leaf-N", unitParametersText's lines, "depression=D".
std::string sampleParametersText(const LeafUnit& leaf, int sample);

// The name of sample `sample` (from 0) in a field day's sheet: "leaf-1".
std::string sampleName(int sample);

// How much a field day's sample with `depression` lowers Y(II) in daylight
// at `hourOfDay`: the factor 1 - depression x the day's weight.
double depressedShare(double depression, double hourOfDay);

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

// What unit `seed` reads at `moment`; `underwater` for a model with depth;
// `fieldDaySamples` 0, or the samples of a field day.
LeafReadings leafReadings(const DatasetMoment& moment, int seed, bool underwater,
                          int fieldDaySamples = 0);

}  // namespace kelvor::sim
