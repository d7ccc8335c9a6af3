// The plot as a real SVG renderer draws it: rsvg-convert (librsvg2-bin)
// renders the picture to PNG, pngtopnm (netpbm) turns it into a PPM that is
// read here pixel by pixel.
#include <gtest/gtest.h>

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

TEST(SvgRender, PointsLieWhereTheDataSays) {
  const std::int64_t noon = 1624449600;  // 2021-06-23 12:00:00
  const std::vector<PlotSample> samples{
      {noon, 0.2, 200, 50}, {noon + 3600, 0.5, 800, 150}, {noon + 7200, 0.8, 1400, 250}};
  const std::string directory = makeTempDir();
  ASSERT_FALSE(directory.empty());
  ByteText reason;
  ASSERT_TRUE(writeSvgPlot(directory + "/plot.svg", samples, reason)) << reason;

  const std::string command = "rsvg-convert -o '" + directory + "/plot.png' '" + directory +
                              "/plot.svg' && pngtopnm '" + directory + "/plot.png' > '" +
                              directory + "/plot.ppm'";
  ASSERT_EQ(std::system(command.c_str()), 0)
      << command << "\n(rsvg-convert is in librsvg2-bin, pngtopnm in netpbm)";
  const Picture picture = readPpm(readFile(directory + "/plot.ppm"));
  removeTree(directory);
  ASSERT_EQ(picture.width, PLOT_WIDTH);
  ASSERT_EQ(picture.height, PLOT_HEIGHT);

  // Where the points should be: the data through the panels' scales, whose
  // axes are the round ones for this data.
  const PlotLayout layout = plotLayout(samples);
  EXPECT_EQ(layout.yieldOverTime.x.axis.low, static_cast<double>(noon));
  EXPECT_EQ(layout.yieldOverTime.x.axis.high, static_cast<double>(noon + 7200));
  EXPECT_EQ(layout.etrAgainstPar.x.axis.high, 1500);
  EXPECT_EQ(layout.etrAgainstPar.y.axis.high, 250);
  std::vector<std::pair<double, double>> expected;
  for (const PlotSample& sample : samples) {
    expected.emplace_back(layout.yieldOverTime.x.pixel(static_cast<double>(sample.seconds)),
                          layout.yieldOverTime.y.pixel(sample.yield));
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

}  // namespace
}  // namespace kelvor::testing
