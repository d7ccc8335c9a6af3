// The plot as a real SVG renderer draws it: rsvg-convert (librsvg2-bin)
// renders the picture to PNG, pngtopnm (netpbm) turns it into a PPM that is
// read here pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/svg_plot.h"
#include "support/pty_helpers.h"

namespace kelvor::testing {
namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;  // 3 bytes a pixel, rows from the top

  bool isPointColour(int x, int y) const {
    const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) * 3;
    const auto channel = [&](std::size_t i) { return static_cast<unsigned char>(rgb[at + i]); };
    // The points' blue (#1f5fbf); grid, frame and text are grey or black.
    return channel(2) > 150 && channel(0) < 90 && channel(1) < 140;
  }

  bool isWhite(int x, int y) const {
    const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) * 3;
    return rgb.compare(at, 3, "\xff\xff\xff") == 0;
  }
};

// A binary PPM ("P6 W H 255", then the pixels); width 0 when it is not one.
Picture readPpm(const std::string& bytes) {
  Picture picture;
  int maxValue = 0;
  int headerLength = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxValue,
                  &headerLength) != 3 ||
      maxValue != 255) {
    return {};
  }
  picture.rgb = bytes.substr(static_cast<std::size_t>(headerLength) + 1);
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() != static_cast<std::size_t>(picture.width) *
                                static_cast<std::size_t>(picture.height) * 3) {
    return {};
  }
  return picture;
}

// Renders the plot of `samples` and reads it back; width 0 when rendering failed.
Picture rendered(const std::vector<PlotSample>& samples, const PlotCaption& caption) {
  const std::string directory = makeTempDir();
  if (directory.empty()) return {};
  ByteText reason;
  if (!writeSvgPlot(directory + "/plot.svg", samples, caption, reason)) {
    ADD_FAILURE() << reason;
    return {};
  }
  const std::string command = "rsvg-convert -o '" + directory + "/plot.png' '" + directory +
                              "/plot.svg' && pngtopnm '" + directory + "/plot.png' > '" +
                              directory + "/plot.ppm'";
  EXPECT_EQ(std::system(command.c_str()), 0)
      << command << "\n(rsvg-convert is in librsvg2-bin, pngtopnm in netpbm)";
  Picture picture = readPpm(readFile(directory + "/plot.ppm"));
  removeTree(directory);
  return picture;
}

TEST(SvgRender, PointsLieWhereTheDataSays) {
  const std::int64_t noon = 1624449600;  // 2021-06-23 12:00:00
  const std::vector<PlotSample> samples{{noon, 0.2, 200, 50, 0},
                                        {noon + 3600, 0.5, 800, 150, 0},
                                        {noon + 7200, 0.8, 1400, 250, 0}};
  const Picture picture = rendered(samples, {});
  ASSERT_EQ(picture.width, PLOT_WIDTH);
  ASSERT_EQ(picture.height, PLOT_HEIGHT);

  // Where the points should be: the data through the panels' scales; the
  // time axis spans the data, the others are the round ones for it.
  const PlotLayout layout = plotLayout(samples);
  ASSERT_EQ(layout.timeSegments.size(), 1u);
  EXPECT_EQ(layout.timeSegments[0].x.axis.low, static_cast<double>(noon));
  EXPECT_EQ(layout.timeSegments[0].x.axis.high, static_cast<double>(noon + 7200));
  EXPECT_EQ(layout.etrAgainstPar.x.axis.high, 1500);
  EXPECT_EQ(layout.etrAgainstPar.y.axis.high, 250);
  std::vector<std::pair<double, double>> expected;
  for (const PlotSample& sample : samples) {
    expected.emplace_back(layout.timePixel(sample.seconds), layout.yield.pixel(sample.yield));
    expected.emplace_back(layout.etrAgainstPar.x.pixel(sample.par),
                          layout.etrAgainstPar.y.pixel(sample.etr));
  }
  // The panels lie side by side and Y(II) grows upwards.
  EXPECT_LT(expected[0].first, PLOT_WIDTH / 2.0);
  EXPECT_GT(expected[1].first, PLOT_WIDTH / 2.0);
  EXPECT_GT(expected[0].second, expected[2].second);

  for (const auto& [x, y] : expected) {
    EXPECT_TRUE(picture.isPointColour(static_cast<int>(x), static_cast<int>(y)))
        << "no point at " << x << ", " << y;
  }
  // Every point-coloured pixel belongs to one of the expected points, and the
  // rest of the picture is not blank.
  int pointPixels = 0;
  int inkPixels = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y * picture.width + x)) * 3;
      if (picture.rgb.compare(at, 3, "\xff\xff\xff") != 0) ++inkPixels;
      if (!picture.isPointColour(x, y)) continue;
      ++pointPixels;
      bool nearAPoint = false;
      for (const auto& [px, py] : expected) {
        nearAPoint = nearAPoint || std::hypot(x + 0.5 - px, y + 0.5 - py) < 5;
      }
      EXPECT_TRUE(nearAPoint) << "stray point pixel at " << x << ", " << y;
    }
  }
  EXPECT_GE(pointPixels, 6 * 20);
  EXPECT_GT(inkPixels, 5000);  // axes, grid, labels
}

// Each size class renders, every dataset's marker shows, and a clock jump
// leaves its points apart: 10 units of 4000 datasets, one with its clock
// three years behind.
TEST(SvgRender, EverySizeRenders) {
  const std::int64_t start = 1706774400;  // 2024-02-01
  for (const int count : {1, 12, 600, 4000, 40000}) {
    SCOPED_TRACE(count);
    const std::size_t units = count > 4000 ? 10 : 1;
    PlotCaption caption;
    for (std::size_t unit = 0; unit < units; ++unit) {
      caption.series.push_back("unit-" + std::to_string(unit + 1));
    }
    std::vector<PlotSample> samples;
    for (int i = 0; i < count; ++i) {
      const std::size_t unit = static_cast<std::size_t>(i) % units;
      const std::int64_t step = i / static_cast<int>(units);
      const std::int64_t jump = unit == units - 1 && units > 1 ? 3 * 365 * 86400 : 0;
      const double hour = static_cast<double>(step % 144) / 6;
      const double par = std::max(0.0, 1500 * std::sin((hour - 6) / 12 * 3.14159));
      const double yield = 0.75 - par / 4000 + 0.02 * static_cast<double>(unit);
      samples.push_back({start - jump + step * 600, yield, par, yield * par * 0.42, unit});
    }
    const PlotLayout layout = plotLayout(samples, caption);
    const Picture picture = rendered(samples, caption);
    ASSERT_EQ(picture.width, PLOT_WIDTH);
    ASSERT_EQ(picture.height, layout.height);
    EXPECT_EQ(layout.timeSegments.size(), units > 1 ? 2u : 1u);
    for (const PlotSample& sample : samples) {
      const auto x = static_cast<int>(layout.timePixel(sample.seconds));
      const auto y = static_cast<int>(layout.yield.pixel(sample.yield));
      ASSERT_FALSE(picture.isWhite(x, y)) << "no marker at " << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace kelvor::testing
