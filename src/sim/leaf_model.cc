/*
 * Computes what a simulated leaf reads at a given slot. A slot number becomes a day and second,
 * and from these and the seed come the leaf's parameters, then depth, light, yield, Fm' and F, and
 * temperature. Each random quantity is a hash of seed, stream and index rather than the next value
 * of a generator, so slots can be read in any order or repeatedly with the same result.
 */
#include "sim/leaf_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvor::sim {
namespace {

constexpr double PI = 3.14159265358979323846;

// rETR = Y(II) x PAR x RETR_PER_YIELD_AND_PAR: half the absorbed quanta
// reach photosystem II, and the tool's default absorptance is 0.84.
constexpr double DEFAULT_ABSORPTANCE = 0.84;
constexpr double RETR_PER_YIELD_AND_PAR = 0.5 * DEFAULT_ABSORPTANCE;

constexpr double RELATIVE_NOISE = 0.025;
// The noise is cut at this many standard deviations.
constexpr double NOISE_LIMIT = 3.0;

constexpr int SECONDS_PER_DAY = 24 * 60 * 60;
constexpr int STEP_SECONDS = 10 * 60;
constexpr int STEPS_PER_DAY = SECONDS_PER_DAY / STEP_SECONDS;
// The 10-minute step of the day that holds the light curve: 11:00.
constexpr int LIGHT_CURVE_STEP = 11 * 6;
// The curve's eight datasets replace one lone dataset: 144 - 1 + 8 = 151.
constexpr int SLOTS_PER_LIGHT_CURVE_DAY = STEPS_PER_DAY - 1 + LIGHT_CURVE_STEPS;

constexpr double SUNRISE_HOUR = 6.0;
constexpr double DAY_HOURS = 12.0;
// Quenching lowers Fm' to Fm / (1 + QUENCHING_MAX x PAR / (PAR + QUENCHING_HALF_PAR)).
constexpr double QUENCHING_MAX = 2.0;
// At PAR 600 the divisor is 1 + 2 x 0.5 = 2, which halves Fm'.
constexpr double QUENCHING_HALF_PAR = 600.0;
constexpr double TIDE_HOURS = 12.42;
constexpr double TIDE_METRES = 0.8;
constexpr double LIGHT_ATTENUATION_PER_METRE = 0.15;

// The independent random streams of a unit; each draws by an index.
enum class Stream : std::uint64_t {
  // The numeric values enter the hash: inserting or reordering entries changes the data of
  // existing seeds, while appending leaves them alone.
  Alpha = 1,
  RetrMax,
  FmDark,
  MeanTemperature,
  MeanDepth,
  TidePhase,
  DriftPhase,
  DayPeak,
  DayCloudiness,
  Cloud,
  CloudDepth,
  Yield,
  FmPrime,
  Temperature,
  Depth,
  Depression,
};

// SplitMix64's finalizer (Steele, Lea & Flood 2014): every input bit
// reaches every output bit.
std::uint64_t mixed(std::uint64_t value) {
  // Without this addition an input of 0 would pass through the shifts and multiplications as 0.
  value += 0x9E3779B97F4A7C15ULL;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

// A number in (0, 1), the same for the same seed, stream and index.
double uniform(int seed, Stream stream, std::int64_t index) {
  // Mixing between the XORs keeps the parts from cancelling: with plain XOR, seed 1 with stream 2
  // would equal seed 2 with stream 1.
  const std::uint64_t key =
      mixed(mixed(mixed(static_cast<std::uint64_t>(seed)) ^ static_cast<std::uint64_t>(stream)) ^
            static_cast<std::uint64_t>(index));
  // The top 53 bits fit a double exactly, and the added half keeps the result above zero, which
  // the logarithm in normal() needs.
  return (static_cast<double>(key >> 11) + 0.5) / 9007199254740992.0;  // 2^53
}

// A standard normal deviate (Box & Muller 1958) cut at +-NOISE_LIMIT.
double normal(int seed, Stream stream, std::int64_t index) {
  // Each deviate uses draws 2 x index and 2 x index + 1, so neighbouring indexes share none.
  const double radius = std::sqrt(-2.0 * std::log(uniform(seed, stream, 2 * index)));
  const double deviate = radius * std::cos(2.0 * PI * uniform(seed, stream, 2 * index + 1));
  return std::clamp(deviate, -NOISE_LIMIT, NOISE_LIMIT);
}

// A whole number of `unit`s from `low` to `high`, drawn from `stream`.
double drawnStep(int seed, Stream stream, double low, double high, double unit) {
  // Rounded, because a quotient such as 0.12 / 0.001 may fall just short of 120. The + 1 below
  // lets `high` itself be drawn: a draw of 0.5 then gives step 60, alpha 0.260.
  const auto steps = static_cast<std::int64_t>(std::llround((high - low) / unit));
  return low + unit * static_cast<double>(static_cast<std::int64_t>(
                          uniform(seed, stream, 0) * static_cast<double>(steps + 1)));
}

// The light at the surface: a sine from sunrise to sunset, its peak varying
// by day, each dataset under a passing cloud with the day's chance.
double surfacePar(int seed, int day, double hourOfDay, std::int64_t index) {
  const double sinceSunrise = (hourOfDay - SUNRISE_HOUR) / DAY_HOURS;
  if (sinceSunrise <= 0.0 || sinceSunrise >= 1.0) return 0.0;
  // Peak and cloudiness are drawn by day and so shared by its datasets; the cloud itself is drawn
  // by dataset.
  const double peak = 1400.0 + 600.0 * uniform(seed, Stream::DayPeak, day);
  const double cloudiness = 0.6 * uniform(seed, Stream::DayCloudiness, day);
  const bool shaded = uniform(seed, Stream::Cloud, index) < cloudiness;
  const double transmitted = shaded ? 0.2 + 0.5 * uniform(seed, Stream::CloudDepth, index) : 1.0;
  return peak * std::sin(PI * sinceSunrise) * transmitted;
}

}  // namespace

double LeafUnit::darkYield() const { return alpha / RETR_PER_YIELD_AND_PAR; }

LeafUnit leafUnit(int seed) {
  LeafUnit unit{};
  unit.noise = RELATIVE_NOISE;
  // Drawn for seed 0 too, whose fixed values are only alpha and retrMax.
  unit.fmDark = drawnStep(seed, Stream::FmDark, 1200.0, 2000.0, 1.0);
  if (seed == 0) {
    unit.alpha = 0.3;
    unit.retrMax = 150.0;
  } else {
    unit.alpha = drawnStep(seed, Stream::Alpha, 0.2, 0.32, 0.001);
    unit.retrMax = drawnStep(seed, Stream::RetrMax, 60.0, 250.0, 0.1);
  }
  return unit;
}

// For seed 0 at PAR 500, which is its ek, this gives 150 x tanh(1), about 114.2.
double trueRelativeEtr(const LeafUnit& unit, double par) {
  return unit.retrMax * std::tanh(unit.alpha * par / unit.retrMax);
}

std::string unitParametersText(const LeafUnit& unit) {
  char text[200];
  std::snprintf(text, sizeof text,
                "alpha=%.3f\nretr_max=%.1f\nek=%.1f\nnoise=%.3f\nfv_fm=%.3f\nabsorptance=%.2f\n",
                unit.alpha, unit.retrMax, unit.ek(), unit.noise, unit.darkYield(),
                DEFAULT_ABSORPTANCE);
  return text;
}

int sampleAt(int day, int secondOfDay, int samples) {
  // A day has 72 turns, a multiple of 2, 3, 4 and 6; without `day` such a field day would give
  // each sample the same hours daily. With 3 samples, 11:00 on day 1 gives (33 + 1) % 3 = 1.
  // `samples` must not be 0.
  return (secondOfDay / SAMPLE_TURN_SECONDS + day) % samples;
}

LeafUnit sampleLeaf(int seed, int sample) {
  // The factor 16 exceeds MAX_FIELD_DAY_SAMPLES, so units do not share leaves: seed 7 uses 1000113
  // to 1000118, seed 8 starts at 1000129.
  const int sampleSeed = 1000000 + 16 * seed + sample + 1;
  LeafUnit leaf = leafUnit(sampleSeed);
  leaf.depression = drawnStep(sampleSeed, Stream::Depression, 0.10, 0.30, 0.01);
  return leaf;
}

std::string sampleName(int sample) { return "leaf-" + std::to_string(sample + 1); }

std::string sampleParametersText(const LeafUnit& leaf, int sample) {
  char depression[40];
  std::snprintf(depression, sizeof depression, "depression=%.2f\n", leaf.depression);
  return "sample=" + sampleName(sample) + "\n" + unitParametersText(leaf) + depression;
}

double depressedShare(double depression, double hourOfDay) {
  // The squared sine is 0 at both limits, so the factor joins 1 without a jump. A depression of
  // 0.2 gives 0.9 at 09:30 and 0.8 at 12:00.
  if (hourOfDay <= 7.0 || hourOfDay >= 17.0) return 1.0;
  const double rise = std::sin(PI * (hourOfDay - 7.0) / 10.0);
  return 1.0 - depression * rise * rise;
}

DatasetMoment momentOfSlot(int slot, bool lightCurves) {
  const int index = slot - 1;
  const int slotsPerDay = lightCurves ? SLOTS_PER_LIGHT_CURVE_DAY : STEPS_PER_DAY;
  DatasetMoment moment{index / slotsPerDay, 0, -1};
  int step = index % slotsPerDay;
  if (lightCurves && step >= LIGHT_CURVE_STEP) {
    const int curveStep = step - LIGHT_CURVE_STEP;
    if (curveStep < LIGHT_CURVE_STEPS) {
      moment.lightCurveStep = curveStep;
      moment.secondOfDay = LIGHT_CURVE_STEP * STEP_SECONDS + curveStep * LIGHT_CURVE_STEP_SECONDS;
      return moment;
    }
    // Counts the whole curve as one step: slot 75 has step 74, which becomes 67, and so reads
    // 11:10:45.
    step -= LIGHT_CURVE_STEPS - 1;
  }
  moment.secondOfDay = step * STEP_SECONDS + slot * 7 % 60;
  return moment;
}

LeafReadings leafReadings(const DatasetMoment& moment, int seed, bool underwater,
                          int fieldDaySamples) {
  // Only the leaf comes from the sample's seed; sky, tide, temperature and noise below use the
  // unit's, so the samples share one weather.
  const LeafUnit unit =
      fieldDaySamples > 0
          ? sampleLeaf(seed, sampleAt(moment.day, moment.secondOfDay, fieldDaySamples))
          : leafUnit(seed);
  // Seconds since day 0, so datasets of a light curve, 20 s apart, still get separate noise.
  const std::int64_t index = std::int64_t{moment.day} * SECONDS_PER_DAY + moment.secondOfDay;
  const double hourOfDay = moment.secondOfDay / 3600.0;
  const double hours = moment.day * 24.0 + hourOfDay;
  LeafReadings readings{};

  // Depth has to come before the light, which is attenuated by it.
  if (underwater) {
    const double meanDepth = drawnStep(seed, Stream::MeanDepth, 2.0, 5.0, 0.1);
    const double tidePhase = 2.0 * PI * uniform(seed, Stream::TidePhase, 0);
    readings.depth = meanDepth + TIDE_METRES * std::sin(2.0 * PI * hours / TIDE_HOURS + tidePhase) +
                     0.03 * normal(seed, Stream::Depth, index);
  }

  double par = 0.0;
  if (moment.lightCurveStep >= 0) {
    par = LIGHT_CURVE_PAR[moment.lightCurveStep];
  } else {
    par = surfacePar(seed, moment.day, hourOfDay, index);
    if (underwater) par *= std::exp(-LIGHT_ATTENUATION_PER_METRE * readings.depth);
  }
  readings.par = static_cast<int>(std::lround(par));

  // The yield follows from the rounded PAR, the value that is reported.
  const double exactPar = readings.par;
  const bool depressed = exactPar > 0.0 && moment.lightCurveStep < 0;
  // The dark case has its own branch because the quotient would be 0 / 0. Seed 0 at PAR 500 gives
  // 114.2 / 210, about 0.544.
  const double trueYield =
      (exactPar > 0.0 ? trueRelativeEtr(unit, exactPar) / (RETR_PER_YIELD_AND_PAR * exactPar)
                      : unit.darkYield()) *
      (depressed ? depressedShare(unit.depression, hourOfDay) : 1.0);
  const double yield = trueYield * (1.0 + unit.noise * normal(seed, Stream::Yield, index));
  const double quenching = 1.0 + QUENCHING_MAX * exactPar / (exactPar + QUENCHING_HALF_PAR);
  readings.fmPrime = static_cast<int>(
      std::lround(unit.fmDark / quenching * (1.0 + 0.01 * normal(seed, Stream::FmPrime, index))));
  // F stays at least 1 below Fm', even when the yield rounds to nothing. With Fm' 600 and yield
  // 0.544, F is 600 - 326 = 274.
  readings.f = std::min(readings.fmPrime - 1,
                        readings.fmPrime - static_cast<int>(std::lround(yield * readings.fmPrime)));

  // Air on land, water under it: a daily cycle warmest at 15:00, and a drift
  // over about five days.
  const double meanTemperature = drawnStep(seed, Stream::MeanTemperature, underwater ? 10.0 : 12.0,
                                           underwater ? 16.0 : 18.0, 0.1);
  const double dailySwing = underwater ? 0.8 : 5.0;
  // Uses the hours since day 0, so the drift runs on across midnight.
  const double drift = 1.5 * std::sin(2.0 * PI * hours / (24.0 * 5.3) +
                                      2.0 * PI * uniform(seed, Stream::DriftPhase, 0));
  readings.temperature = meanTemperature + drift +
                         dailySwing * std::sin(2.0 * PI * (hourOfDay - 9.0) / 24.0) +
                         0.2 * normal(seed, Stream::Temperature, index);
  return readings;
}

}  // namespace kelvor::sim
