#include "output/svg_plot.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(SvgPlot, ClockSeconds) {
  const struct {
    const char* date;
    const char* time;
    std::int64_t seconds;  // -1: refused
  } cases[] = {
      {"1970-01-01", "00:00:00.000", 0},
      {"2021-06-23", "14:05:09.000", 1624457109},
      {"2000-02-29", "23:59:59", 951868799},
      {"2035-12-31", "00:00:00.000", 2082672000},
      {"2021-6-23", "14:05:09.000", -1},
      {"2021-06-23", "14:05", -1},
      {"2021-13-01", "14:05:09.000", -1},
      {"2021-00-01", "14:05:09.000", -1},
      {"2021-06-00", "14:05:09.000", -1},
      {"2021/06/23", "14:05:09.000", -1},
      {"", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    EXPECT_EQ(clockSeconds(c.date, c.time).value_or(-1), c.seconds);
  }
}

TEST(SvgPlot, ZeroBasedAxisEndsOnARoundTick) {
  const struct {
    double largest, high, step;
  } cases[] = {
      {1250, 1500, 500}, {520, 600, 100}, {320.1, 400, 100}, {117.6, 120, 20},
      {1, 1, 0.2},       {0.3, 0.3, 0.05}, {0, 1, 0.2},      {65535, 80000, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.largest);
    const Axis axis = zeroBasedAxis(c.largest);
    EXPECT_EQ(axis.low, 0);
    EXPECT_NEAR(axis.high, c.high, 1e-9);
    EXPECT_NEAR(axis.step, c.step, 1e-12);
  }
}

TEST(SvgPlot, TimeAxisInRoundSteps) {
  const std::int64_t day = 1624406400;  // 2021-06-23 00:00:00
  const std::int64_t days = 86400;
  const struct {
    std::int64_t first, last, low, high, step;
  } cases[] = {
      // The worked example: 14:05:09 to 14:07:41.
      {day + 50709, day + 50861, day + 50700, day + 50880, 30},
      // One moment, on and off a step.
      {day + 50709, day + 50709, day + 50700, day + 50710, 10},
      {day + 50700, day + 50700, day + 50690, day + 50710, 10},
      // Three hours, two days, a season.
      {day + 3600, day + 14400, day + 3600, day + 14400, 1800},
      {day, day + 2 * days, day, day + 2 * days, 43200},
      // Steps of days count from 1970-01-01.
      {day, day + 90 * days, 1624320000, 1632960000, 20 * days},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first - day << " .. " << c.last - day);
    const Axis axis = timeAxis(c.first, c.last);
    EXPECT_EQ(axis.low, static_cast<double>(c.low));
    EXPECT_EQ(axis.high, static_cast<double>(c.high));
    EXPECT_EQ(axis.step, static_cast<double>(c.step));
  }
}

TEST(SvgPlot, ScaleMapsTheAxisEndsToThePixelEnds) {
  const Scale horizontal{Axis{0, 1500, 500}, 72, 456};
  const Scale vertical{Axis{0, 1, 0.2}, 356, 44};  // upwards
  const struct {
    const Scale& scale;
    double value, pixel;
  } cases[] = {
      {horizontal, 0, 72},    {horizontal, 1500, 456}, {horizontal, 750, 264},
      {horizontal, 520, 205.12}, {vertical, 0, 356},   {vertical, 1, 44},
      {vertical, 0.5, 200},   {vertical, 0.25, 278},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.scale.pixel(c.value), c.pixel, 1e-9) << c.value;
}

TEST(SvgPlot, DocumentHasBothPanelsWithTheirAxes) {
  const std::vector<PlotSample> samples{{1624457109, 481.0 / 893, 520, 117.636},
                                        {1624457261, 622.0 / 1020, 1250, 320.147}};
  const ByteText svg = svgPlot(samples);
  for (const char* part :
       {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"420\"",
        ">Effective quantum yield<", ">Light response<", ">Y(II)<",
        ">Time (instrument clock), from 2021-06-23<", ">14:05:00<", ">14:08:00<", ">0.0<", ">1.0<",
        ">PAR (µmol photons m⁻² s⁻¹)<", ">rETR (relative units)<", ">1500<", ">400<", "</svg>\n"}) {
    EXPECT_NE(svg.find(part), ByteText::npos) << part;
  }
  EXPECT_EQ(svg.find("no dataset with a yield"), ByteText::npos);
  EXPECT_NE(svgPlot({}).find("no dataset with a yield"), ByteText::npos);
}

TEST(SvgPlot, DatasetsWithoutAYieldAreLeftOut) {
  DatasetFields fields{17, "2021-06-23", "14:05:09.000", 'A', 412, 893, 520, "24.3", ""};
  const std::optional<PlotSample> sample = plotSample(fields, Absorptance{840000});
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->seconds, 1624457109);
  EXPECT_EQ(sample->par, 520);
  fields.f = 900;
  EXPECT_FALSE(plotSample(fields, Absorptance{840000}));
  fields.f = 412;
  fields.timeText = "1x:05:09.000";
  EXPECT_FALSE(plotSample(fields, Absorptance{840000}));
}

}  // namespace
}  // namespace kelvor
