#include "output/progress.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(ProgressText, ShowsCountsPercentAndTimes) {
  const struct {
    ProgressFigures figures;
    const char* text;
  } cases[] = {
      {{1234, 4000, 321'000, 722'000},
       "kelvor: 1234/4000 datasets (31 %), 5:21 elapsed, about 12:02 left"},
      {{0, 4000, 0, std::nullopt}, "kelvor: 0/4000 datasets (0 %), 0:00 elapsed"},
      {{3999, 4000, 3'725'999, 1'000}, "kelvor: 3999/4000 datasets (99 %), 1:02:05 elapsed, about 0:01 left"},
      {{0, 0, 10, 0}, "kelvor: 0/0 datasets (100 %), 0:00 elapsed, about 0:00 left"},
  };
  for (const auto& c : cases) EXPECT_EQ(progressText(c.figures), c.text);
}

TEST(EstimateLeft, ScalesTheProtocolCostOfWhatIsLeftByHowTheDoneOnesWent) {
  const std::vector<std::int64_t> costs = {200, 200, 250, 250};
  EXPECT_EQ(estimateLeftMs(costs, 0, 0), 900);       // nothing measured yet
  EXPECT_EQ(estimateLeftMs(costs, 2, 400), 500);     // on time
  EXPECT_EQ(estimateLeftMs(costs, 2, 2400), 3000);   // a silent slot cost 2 s
  EXPECT_EQ(estimateLeftMs(costs, 4, 1000), 0);
  EXPECT_EQ(estimateLeftMs(costs, 9, 1000), 0);      // more done than planned
}

// The status line is drawn with "\r" and covered with spaces, never with a
// line end, and it never reaches the terminal's last column.
TEST(TerminalStatusLine, RedrawsInPlaceAndClearsForOtherOutput) {
  ScopedOutputCapture capture;
  {
    TerminalStatusLine line(12, true);
    line.show("kelvor: 1/20 datasets");
    line.show("kelvor: 2");
    writeConsole("Dataset 2\r\n");
    line.close();
    writeConsole("after\r\n");
  }
  EXPECT_EQ(capture.terminal(),
            "\rkelvor: 1/2"     // cut to 11 columns
            "\rkelvor: 2  "     // covers the longer text before it
            "\r         \r"     // cleared for the console line
            "Dataset 2\r\n"
            "\rkelvor: 2"       // drawn again below it
            "\n"                // closed: later output starts on a new line
            "after\r\n");
}

}  // namespace
}  // namespace kelvor
