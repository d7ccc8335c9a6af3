/*
 * Checks the SVG plot from its building blocks up to the finished document: the value axis, the
 * time ticks, the splitting of time at clock jumps, the pixel mapping, and then the layout and the
 * SVG text built from the same samples. The axis and tick tests run tables of cases, with a scoped
 * trace naming the case that failed. The document tests search the SVG for exact fragments, so a
 * change of wording, attribute order or number format in the output must be matched here.
 */
#include "output/svg_plot.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

// Each case pins the finest step that needs at most 6 steps. For 1250, steps of 200 would need 7
// to reach 1400, so 500 is taken and the axis ends at 1500; 65535 would need 7 steps of 10000, so
// it gets four of 20000. A largest value of 0 still has to give an axis with some length, 0 to 1.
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
    // Steps such as 0.05 have no exact binary form, hence a tolerance. Near 20000 neighbouring
    // doubles lie further apart than 1e-12, so large steps must match exactly.
    EXPECT_NEAR(axis.step, c.step, 1e-12);
  }
}

constexpr std::int64_t MINUTE = 60;
constexpr std::int64_t HOUR = 3600;
constexpr std::int64_t DAY = 86400;

// For every span the ticks lie within it, in order, and their labels, as
// wide as labelWidth estimates, keep LABEL_GAP apart and within the room.
TEST(SvgPlot, TimeTickLabelsNeverOverlap) {
  const std::int64_t start = 1706780000;  // 2024-02-01 09:33:20
  // The first label reveals which step was chosen. For 365 days it is 2024-04: monthly ticks would
  // begin with 2024-03, but they lie about 30 pixels apart, too close for their labels.
  const struct {
    std::int64_t span;
    double pixels;
    const char* firstLabel;  // "" to leave unchecked
  } cases[] = {
      {MINUTE, 360, "09:33:30"},  {10 * MINUTE, 360, "09:34"}, {HOUR, 360, "09:40"},
      {6 * HOUR, 360, "10:00"},   {DAY, 360, "12:00"},         {3 * DAY, 360, "2024-02-02"},
      {28 * DAY, 360, "2024-02-05"},  // Mondays
      {90 * DAY, 360, "2024-03"}, {365 * DAY, 360, "2024-04"}, {730 * DAY, 360, "2024-07"},
      {DAY * 365 * 20, 360, "2025"},
      // Narrow segments of a broken axis.
      {MINUTE, 60, ""}, {HOUR, 90, ""}, {28 * DAY, 120, ""}, {730 * DAY, 90, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span << " s on " << c.pixels << " px");
    const std::int64_t low = start;
    const std::int64_t high = start + c.span;
    const std::vector<TimeTick> ticks = timeTicks(low, high, c.pixels, 8, 8);
    // Two ticks are demanded of the wide axes only; a narrow segment may have room for a single
    // label.
    if (c.pixels >= 360) {
      ASSERT_GE(ticks.size(), 2u);
      EXPECT_LE(ticks.size(), 8u);
    }
    if (*c.firstLabel != '\0' && !ticks.empty()) {
      EXPECT_EQ(ticks.front().label, c.firstLabel);
    }
    // Starting values that let the first tick pass: no label lies to its left, and a tick exactly
    // at `low` is allowed.
    double lastRight = -1e9;
    std::int64_t lastSeconds = low - 1;
    for (const TimeTick& tick : ticks) {
      EXPECT_GT(tick.seconds, lastSeconds);
      EXPECT_LE(tick.seconds, high);
      // The position is worked out here without Scale, with `low` at pixel 0. On the one-minute
      // axis of 360 pixels, 09:33:30 lies 10 s after the start and so at pixel 60.
      const double centre = static_cast<double>(tick.seconds - low) / static_cast<double>(c.span) *
                            c.pixels;
      const double half = labelWidth(tick.label, TICK_FONT_SIZE) / 2;
      EXPECT_GE(centre - half, lastRight + LABEL_GAP) << tick.label;
      // The 8 here and in the next check is the room passed to timeTicks on either side; change
      // them together.
      EXPECT_GE(centre - half, -8.0) << tick.label;
      EXPECT_LE(centre + half, c.pixels + 8) << tick.label;
      lastRight = centre + half;
      lastSeconds = tick.seconds;
    }
  }
}

TEST(SvgPlot, ClockJumpsBreakTheTimeAxis) {
  const std::int64_t start = 1706780000;  // 2024-02-01
  // A run of 48 ends 47 hours after it starts, so the pause before the next run is shorter than
  // the distance between their starts. Starts 4 days apart leave 49 hours, which splits the axis;
  // 2 days and 12 hours leave 13, which does not.
  const auto hourly = [](std::int64_t from, int count, std::vector<std::int64_t>& seconds) {
    for (int i = 0; i < count; ++i) seconds.push_back(from + i * HOUR);
  };
  const struct {
    const char* name;
    std::vector<std::int64_t> starts;  // of runs of 48 hourly datasets
    std::size_t spans;
  } cases[] = {
      {"one run", {start}, 1},
      {"a clock three years behind", {start - DAY * 365 * 3, start}, 2},
      {"a weekend's pause", {start, start + 4 * DAY}, 2},
      {"a night's pause", {start, start + 2 * DAY + 12 * HOUR}, 1},
      {"the largest jumps only", {start, start + 5 * DAY, start + 20 * DAY, start + 40 * DAY,
                                  start + 70 * DAY, start + 100 * DAY, start + 300 * DAY}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int64_t> seconds;
    for (const std::int64_t from : c.starts) hourly(from, 48, seconds);
    const auto spans = timeSpans(seconds);
    ASSERT_EQ(spans.size(), c.spans);
    EXPECT_EQ(spans.front().first, seconds.front());
    EXPECT_EQ(spans.back().second, seconds.back());
    // Starts can be compared one to one only when every run has its own span. With seven runs and
    // four spans, only the three longest pauses break the axis, and the runs between them share a
    // span.
    if (c.spans == c.starts.size()) {
      for (std::size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(spans[i].first, c.starts[i]);
    }

    std::vector<PlotSample> samples;
    samples.reserve(seconds.size());
    for (const std::int64_t at : seconds) samples.push_back({at, 0.5, 100, 25, 0});
    const PlotLayout layout = plotLayout(samples);
    ASSERT_EQ(layout.timeSegments.size(), c.spans);
    // Carries the right end of the previous segment, beginning with the frame's left edge. The
    // strict comparisons demand a gap before the first segment, between neighbours and after the
    // last.
    double lastRight = layout.timeLeft;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const TimeSegment& segment = layout.timeSegments[i];
      // The axis spans the data, and each segment has ticks of its own.
      EXPECT_EQ(segment.x.axis.low, static_cast<double>(spans[i].first));
      EXPECT_EQ(segment.x.axis.high, static_cast<double>(spans[i].second));
      EXPECT_GT(segment.x.pixelLow, lastRight);
      EXPECT_FALSE(segment.ticks.empty());
      for (const TimeTick& tick : segment.ticks) {
        EXPECT_GE(tick.seconds, spans[i].first);
        EXPECT_LE(tick.seconds, spans[i].second);
      }
      lastRight = segment.x.pixelHigh;
    }
    EXPECT_LT(lastRight, layout.timeRight);
    // The break marks: the frame cut once for every break.
    const ByteText svg = svgPlot(samples);
    std::size_t cuts = 0;
    // Stepping `at` past the match just found keeps the search from finding it for ever. The
    // background is one match and each break adds another, so the total equals the number of
    // spans.
    for (std::size_t at = 0; (at = svg.find("fill=\"white\"/>", at)) != ByteText::npos; ++at) ++cuts;
    EXPECT_EQ(cuts, c.spans);  // and the background
  }
}

TEST(SvgPlot, ScaleMapsTheAxisEndsToThePixelEnds) {
  const Scale horizontal{Axis{0, 1500, 500}, 72, 456};
  // The low end has the larger pixel, so the mapping must work with a negative pixel range: 0.25
  // gives 356 - 0.25 * 312 = 278.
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

// The samples run from 14:05:09 to 14:07:41, so half-minute ticks begin at 14:05:30 and end at
// 14:07:30. The largest PAR, 1250, gives an axis to 1500, and the largest rETR, about 320, one to
// 400. The subject is empty, and the title must then open with the model, without a separator
// before it.
TEST(SvgPlot, DocumentHasBothPanelsWithTheirAxes) {
  const std::vector<PlotSample> samples{{1624457109, 481.0 / 893, 520, 117.636, 0},
                                        {1624457261, 622.0 / 1020, 1250, 320.147, 0}};
  const ByteText svg = svgPlot(samples, PlotCaption{"", {"SOLA-KORA"}, {}});
  for (const char* part :
       {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"420\"",
        ">Effective quantum yield<", ">Light response<", ">Y(II)<",
        ">SOLA-KORA  ·  2021-06-23  ·  2 datasets<",
        ">Time (instrument clock), from 2021-06-23<", ">14:05:30<", ">14:07:30<", ">0.0<", ">1.0<",
        ">PAR (µmol photons m⁻² s⁻¹)<", ">rETR (relative units)<", ">1500<", ">400<", "</svg>\n"}) {
    EXPECT_NE(svg.find(part), ByteText::npos) << part;
  }
  EXPECT_EQ(svg.find("no dataset with a yield"), ByteText::npos);
  EXPECT_EQ(svg.find("14:05:00"), ByteText::npos);  // before the first dataset
  EXPECT_NE(svgPlot({}).find("no dataset with a yield"), ByteText::npos);
}

TEST(SvgPlot, SeveralUnitsHaveAColourEachAndALegend) {
  const std::vector<PlotSample> samples{{1624457109, 0.5, 520, 117, 0},
                                        {1624457169, 0.6, 800, 200, 1},
                                        {1624457229, 0.7, 900, 250, 2}};
  const PlotCaption caption{"3 units", {"SOLA-KORA", "VASK-KORA"}, {"north", "south", "a&b"}};
  const PlotLayout layout = plotLayout(samples, caption);
  EXPECT_EQ(layout.legendRows, 1);
  EXPECT_EQ(layout.height, PLOT_HEIGHT + LEGEND_ROW_HEIGHT);
  const ByteText svg = svgPlot(samples, caption);
  for (const char* part : {"height=\"438\"", ">3 units  ·  SOLA-KORA and VASK-KORA  ·  ",
                           ">north<", ">south<", ">a&amp;b<", "stroke=\"#1f5fbf\"",
                           "stroke=\"#e66100\"", "stroke=\"#1a9850\""}) {
    EXPECT_NE(svg.find(part), ByteText::npos) << part;
  }
  // One unit: no legend.
  EXPECT_EQ(plotLayout(samples, PlotCaption{"unit north", {"SOLA-KORA"}, {"north"}}).legendRows, 0);
}

// Curve steps and dark-adapted measurements have markers of their own, named
// in the legend; the dark ones stay out of the light response, where a line
// joins a curve's steps.
TEST(SvgPlot, KindsOfDatasetHaveTheirMarkersAndLegend) {
  const std::vector<PlotSample> samples{
      {1624410000, 0.80, 0, 0, 0, DatasetKind::Dark},
      {1624442400, 0.78, 0, 0, 0, DatasetKind::Curve, 1},
      {1624442410, 0.70, 100, 29, 0, DatasetKind::Curve, 1},
      {1624442420, 0.60, 400, 100, 0, DatasetKind::Curve, 1},
      {1624457109, 0.5, 520, 109, 0, DatasetKind::Light}};
  const PlotCaption caption{"unit north", {"SOLA-KORA"}, {"north"}};
  EXPECT_EQ(plotLayout(samples, caption).legendRows, 1);
  const ByteText svg = svgPlot(samples, caption);
  for (const char* name : {">in the light<", ">light curve step<", ">dark-adapted (Fv/Fm)<"}) {
    EXPECT_NE(svg.find(name), ByteText::npos) << name;
  }
  // The fragments counted below contain the markers' dimensions, so another marker size for these
  // five samples would change the counts as well as another shape would.
  const auto count = [&svg](const ByteText& part) {
    std::size_t found = 0;
    for (std::size_t at = svg.find(part); at != ByteText::npos; at = svg.find(part, at + 1)) {
      ++found;
    }
    return found;
  };
  // The triangles (a path ending "z" after an 'l'): one in the legend, one
  // over time, none in the light response.
  EXPECT_EQ(count("h-7.7z\"/>"), 2u) << svg;
  // The open squares: one in the legend, three in each panel.
  EXPECT_EQ(count("h-7z\"/>"), 7u) << svg;
  // The curve's steps joined in the light response.
  EXPECT_EQ(count("<polyline"), 1u);
  // A unit of one kind only: no legend.
  EXPECT_EQ(plotLayout({samples.back()}, caption).legendRows, 0);
}

TEST(SvgPlot, DatasetsWithoutAYieldAreLeftOut) {
  DatasetFields fields{17, "2021-06-23", "14:05:09.000", 'A', 412, 893, 520, "24.3", ""};
  const std::optional<PlotSample> sample = plotSample(fields, Absorptance{840000});
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->seconds, 1624457109);
  EXPECT_EQ(sample->par, 520);
  // F is now above the Fm' of 893, which leaves no yield. It is set back afterwards so that the
  // unreadable hour alone makes the last call return nothing.
  fields.f = 900;
  EXPECT_FALSE(plotSample(fields, Absorptance{840000}));
  fields.f = 412;
  fields.timeText = "1x:05:09.000";
  EXPECT_FALSE(plotSample(fields, Absorptance{840000}));
}

}  // namespace
}  // namespace kelvor
