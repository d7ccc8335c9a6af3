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

// The forms a terminal of each width gets: shorter words, then fewer figures.
TEST(ProgressText, FitsTheTerminalsWidth) {
  const ProgressFigures midway{1234, 4000, 321'000, 722'000};
  const ProgressFigures late{3999, 4000, 3'725'999, 1'000};
  const ProgressFigures start{0, 4000, 0, std::nullopt};
  const struct {
    std::size_t columns;
    const ProgressFigures& figures;
    const char* text;
  } cases[] = {
      {120, midway, "kelvor: 1234/4000 datasets (31 %), 5:21 elapsed, about 12:02 left"},
      {80, midway, "kelvor: 1234/4000 datasets (31 %), 5:21 elapsed, about 12:02 left"},
      {60, midway, "kelvor: 1234/4000 (31 %), 5:21 elapsed, 12:02 left"},
      {40, midway, "kelvor: 1234/4000 (31 %), 12:02 left"},
      {30, midway, "1234/4000 (31 %), 12:02 left"},
      {20, midway, "1234/4000 (31 %)"},
      {10, midway, "1234/4000"},
      {5, midway, "31 %"},
      {4, midway, ""},
      {80, late, "kelvor: 3999/4000 datasets (99 %), 1:02:05 elapsed, about 0:01 left"},
      {60, late, "kelvor: 3999/4000 (99 %), 1:02:05 elapsed, 0:01 left"},
      {50, late, "3999/4000 (99 %), 1:02:05 elapsed, 0:01 left"},
      {40, late, "kelvor: 3999/4000 (99 %), 0:01 left"},
      {25, late, "3999/4000, 0:01 left"},
      {40, start, "kelvor: 0/4000 (0 %), 0:00 elapsed"},
      {30, start, "0/4000 (0 %), 0:00 elapsed"},
      {20, start, "0/4000 (0 %)"},
  };
  for (const auto& c : cases) {
    // The last column stays free, as on the status line.
    EXPECT_EQ(progressText(c.figures, c.columns - 1), c.text) << c.columns << " columns";
  }
}

// At every width each figure is shown whole or not at all: what is left
// after the whole figures are taken out holds no digit.
TEST(ProgressText, NeverCutsAFigure) {
  const struct {
    ProgressFigures figures;
    std::vector<ByteText> wholeFigures;
  } cases[] = {
      {{1234, 4000, 321'000, 722'000}, {"1234/4000", "31 %", "5:21", "12:02"}},
      {{3999, 4000, 3'725'999, 1'000}, {"3999/4000", "99 %", "1:02:05", "0:01"}},
      {{7, 4000, 2'000, std::nullopt}, {"7/4000", "0 %", "0:02"}},
      {{40, 40, 12'000, 0}, {"40/40", "100 %", "0:12", "0:00"}},
  };
  for (const auto& c : cases) {
    for (std::size_t width = 0; width <= 130; ++width) {
      ByteText rest = progressText(c.figures, width);
      EXPECT_LE(rest.size(), width);
      for (const ByteText& whole : c.wholeFigures) {
        for (std::size_t at; (at = rest.find(whole)) != ByteText::npos;) rest.erase(at, whole.size());
      }
      EXPECT_EQ(rest.find_first_of("0123456789"), ByteText::npos)
          << progressText(c.figures, width) << " in " << width << " columns";
    }
  }
}

// The status line is drawn with "\r" and covered with spaces, never with a
// line end, and it never reaches the terminal's last column.
TEST(TerminalStatusLine, RedrawsInPlaceAndClearsForOtherOutput) {
  ScopedOutputCapture capture;
  {
    TerminalStatusLine line([] { return 12; }, true);
    line.show({1, 20, 0, std::nullopt});
    line.show({12, 20, 0, std::nullopt});
    writeConsole("Dataset 2\r\n");
    line.close();
    writeConsole("after\r\n");
  }
  EXPECT_EQ(capture.terminal(),
            "\r1/20 (5 %)"    // the form that fits 11 columns
            "\r12/20     "    // covers the longer text before it
            "\r     \r"       // cleared for the console line
            "Dataset 2\r\n"
            "\r12/20"         // drawn again below it
            "\n"              // closed: later output starts on a new line
            "after\r\n");
}

// The width is asked at every drawing: after the window is made narrower,
// neither the text nor the spaces over the longer one before it reach the
// new last column.
TEST(TerminalStatusLine, FollowsAWindowThatIsResized) {
  int columns = 80;
  ScopedOutputCapture capture;
  {
    TerminalStatusLine line([&columns] { return columns; }, false);
    line.show({1234, 4000, 321'000, 722'000});
    columns = 40;
    line.show({1235, 4000, 321'300, 721'700});
    line.clear();
    // The line reads `columns` through the lambda between these assignments.
    // cppcheck-suppress redundantAssignment
    columns = 20;
    line.redraw();
    // cppcheck-suppress redundantAssignment
    columns = 0;  // unknown: 80 are taken
    line.show({1236, 4000, 321'600, 721'400});
    line.close();
  }
  EXPECT_EQ(capture.status(),
            "\rkelvor: 1234/4000 datasets (31 %), 5:21 elapsed, about 12:02 left"
            "\rkelvor: 1235/4000 (31 %), 12:01 left   "  // 39 columns
            "\r" + ByteText(36, ' ') + "\r"
            "\r1235/4000 (31 %)"
            "\rkelvor: 1236/4000 datasets (31 %), 5:21 elapsed, about 12:01 left"
            "\n");
}

}  // namespace
}  // namespace kelvor
