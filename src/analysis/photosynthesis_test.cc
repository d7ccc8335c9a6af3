/*
 * Checks the yield, the relative electron transport rate and the reading of the absorptance
 * against tables of cases. Each measurement of the first table goes through the functions giving
 * texts and those giving doubles, so that both must agree on when a figure exists. The cases lean
 * towards the edges: ties in rounding, the largest 16-bit values and measurements without a yield.
 */
#include "analysis/photosynthesis.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

constexpr Absorptance CUSTOMARY{840000};

TEST(Photosynthesis, YieldAndRelativeEtrRoundedHalfUpFromTheExactValue) {
  const struct {
    std::uint16_t f, fmPrime, par;
    Absorptance absorptance;
    const char* yield;
    const char* etr;
  } cases[] = {
      {412, 893, 520, CUSTOMARY, "0.5386", "117.6"},   // the worked example's two datasets
      {398, 1020, 1250, CUSTOMARY, "0.6098", "320.1"},
      {0, 893, 520, CUSTOMARY, "1.0000", "218.4"},     // no fluorescence under light
      {893, 893, 520, CUSTOMARY, "0.0000", "0.0"},     // F = Fm'
      {1, 20000, 0, CUSTOMARY, "1.0000", "0.0"},       // 0.99995 rounds up
      {7, 20000, 0, CUSTOMARY, "0.9997", "0.0"},       // 0.99965
      {1, 3, 0, CUSTOMARY, "0.6667", "0.0"},
      {0, 65535, 65535, Absorptance{1000000}, "1.0000", "32767.5"},
      {1, 65535, 65535, Absorptance{1}, "1.0000", "0.0"},
      // rETR 0.0625, 0.025 and exactly 0.05 (which no binary fraction holds).
      {1, 2, 1, Absorptance{250000}, "0.5000", "0.1"},
      {1, 2, 1, Absorptance{100000}, "0.5000", "0.0"},
      {0, 1, 1, Absorptance{100000}, "1.0000", "0.1"},
      // No yield: Fm' of 0, F above Fm'.
      {0, 0, 520, CUSTOMARY, "", ""},
      {412, 0, 520, CUSTOMARY, "", ""},
      {894, 893, 520, CUSTOMARY, "", ""},
      {65535, 1, 65535, CUSTOMARY, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "F " << c.f << " Fm' " << c.fmPrime << " PAR " << c.par);
    EXPECT_EQ(yieldText(c.f, c.fmPrime), c.yield);
    EXPECT_EQ(relativeEtrText(c.f, c.fmPrime, c.par, c.absorptance), c.etr);
    // An empty expected text means that the figure does not exist, so its first character tells
    // whether there must be a double.
    EXPECT_EQ(effectiveYield(c.f, c.fmPrime).has_value(), *c.yield != '\0');
    EXPECT_EQ(relativeEtr(c.f, c.fmPrime, c.par, c.absorptance).has_value(), *c.etr != '\0');
  }
}

TEST(Photosynthesis, FiguresForPlotting) {
  EXPECT_NEAR(*effectiveYield(412, 893), 481.0 / 893, 1e-12);
  // 0.42 is the factor 0.5 of the rate times the absorptance 0.84.
  EXPECT_NEAR(*relativeEtr(398, 1020, 1250, CUSTOMARY), 622.0 / 1020 * 1250 * 0.42, 1e-9);
}

TEST(Photosynthesis, Absorptance) {
  // A seventh decimal is refused even where it would change little, as in 1.0000001, and is not
  // rounded away. "0." and "0.0" are well formed but refused for their value.
  const struct {
    const char* text;
    std::int64_t millionths;  // 0: refused
  } cases[] = {
      {"0.84", 840000}, {"1", 1000000}, {"1.000000", 1000000}, {".5", 500000},
      {"0.000001", 1},  {"00.5", 500000}, {"0.", 0},           {"0", 0},
      {"0.0", 0},       {"1.0000001", 0}, {"0.0000001", 0},    {"1.01", 0},
      {"2", 0},         {"10", 0},        {"-0.5", 0},         {"", 0},
      {".", 0},         {"0.8a", 0},      {" 0.8", 0},         {"0,84", 0},
      {"1e-1", 0},      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Absorptance> parsed = parseAbsorptance(c.text);
    // 0 can mark a refusal because an accepted absorptance is at least one millionth.
    EXPECT_EQ(parsed ? parsed->millionths : 0, c.millionths);
  }
}

}  // namespace
}  // namespace kelvor
