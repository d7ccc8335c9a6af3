#include "products/download_products.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "common/print_message.h"
#include "instrument/models.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

class DownloadProductsTest : public testing::ScratchDirectoryTest {
 protected:
  // A dataset of a curve's step: its slot, time, F and PAR (Fm' 1000).
  static DatasetFields step(int slot, const char* time, std::uint16_t f, std::uint16_t par) {
    return {slot, "2021-06-23", time, 'A', f, 1000, par, "20.0", ""};
  }

  // The products asking for the light curves' table alone.
  ProductRequest curvesTable() {
    ProductRequest request;
    request.curves = path("curves.csv");
    return request;
  }

  // Reports the identification, a walk of `datasets` and the end; the table's text.
  ByteText run(DownloadProducts& writer, int datasets) {
    Instrument instrument{&knownModels().front(), "M2.04"};
    EXPECT_TRUE(writer.identified(instrument, 0));
    WalkStart start;
    start.datasetTotal = datasets;
    EXPECT_TRUE(writer.readyToWalk(start));
    // The walk reads the newest first: the steps come in falling time.
    const DatasetFields steps[] = {
        step(5, "10:01:20.000", 700, 800), step(4, "10:01:00.000", 520, 400),
        step(3, "10:00:40.000", 320, 100), step(2, "10:00:20.000", 250, 50),
        step(1, "10:00:00.000", 200, 0)};
    for (int i = 0; i < datasets; ++i) EXPECT_TRUE(writer.datasetGood(steps[i], 0));
    EXPECT_TRUE(writer.finish());
    return contentOf(path("curves.csv"));
  }
};

TEST_F(DownloadProductsTest, TheCurvesOfTheDownloadInTimeOrder) {
  DownloadProducts writer(curvesTable(), FilesDue::onIdentification());
  const ByteText table = run(writer, 5);
  const std::size_t rowStart = table.find("\r\n") + 2;
  EXPECT_EQ(table.substr(rowStart, 32), "2021-06-23T10:00:00,,5,0,0,800,,");
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2);
}

TEST_F(DownloadProductsTest, ARunWithoutALightCurveSaysSo) {
  const struct {
    int datasets;
    const char* diagnostics;
  } cases[] = {
      {5, ""},
      {4,
       "kelvor: no light curve found (at least 5 datasets of one unit, PAR rising from each to "
       "the next, at most 60 s apart)\n"},
      {0,
       "kelvor: no light curve found (at least 5 datasets of one unit, PAR rising from each to "
       "the next, at most 60 s apart)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datasets);
    std::remove(path("curves.csv").c_str());  // no earlier table to keep
    DownloadProducts writer(curvesTable(), FilesDue::onIdentification());
    ScopedOutputCapture capture;
    const ByteText table = run(writer, c.datasets);
    EXPECT_EQ(capture.diagnostics(), c.diagnostics);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), c.datasets == 5 ? 2 : 1);
  }
}

TEST_F(DownloadProductsTest, TheRequestsRuleFindsTheCurves) {
  // The steps lie 20 s apart: a rule of at most 10 s finds no curve in them.
  ProductRequest request = curvesTable();
  request.curveRule.maxGapSeconds = 10;
  DownloadProducts writer(request, FilesDue::onIdentification());
  ScopedOutputCapture capture;
  const ByteText table = run(writer, 5);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1);
  EXPECT_NE(capture.diagnostics().find("at most 10 s apart)"), ByteText::npos)
      << capture.diagnostics();
}

TEST_F(DownloadProductsTest, ANewOnlyRunWithNothingNewLeavesAnEarlierTable) {
  std::FILE* earlier = std::fopen(path("curves.csv").c_str(), "wb");
  std::fputs("earlier", earlier);
  std::fclose(earlier);
  DownloadProducts writer(curvesTable(), FilesDue::onWalkWithRequests());
  EXPECT_EQ(run(writer, 0), "earlier");
}

}  // namespace
}  // namespace kelvor
