#include "cli/run_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/print_message.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

const ByteText HEADER_SOLA =
    "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
    "2021-06-23;14:05:09.000;D;1;c0e0;Device: SOLA-KORA;\"\";\r\n"
    "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n";
const ByteText LINE_16 = "2021-06-22;09:30:00.000;F;16;1;A;300;900;100;-;-;20.1;0.84;-\r\n";
const ByteText LINE_17 = "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-\r\n";
const ByteText LINE_18 = "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;24.8;0.84;-\r\n";
const ByteText LINE_19 = "2021-06-24;08:00:00.000;F;19;1;C;0;0;10;-;-;18.0;0.84;-\r\n";

const ByteText CSV_HEADER =
    "datetime,dataset,model,mark,F,Fm_prime,PAR,temperature_C,depth_m,Y_II,rETR\r\n";
const ByteText ROW_16 = "2021-06-22T09:30:00,16,SOLA-KORA,A,300,900,100,20.1,,0.6667,28.0\r\n";
const ByteText ROW_17 = "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6\r\n";
const ByteText ROW_18 = "2021-06-23T14:07:41,18,SOLA-KORA,B,398,1020,1250,24.8,,0.6098,320.1\r\n";
const ByteText ROW_19 = "2021-06-24T08:00:00,19,SOLA-KORA,C,0,0,10,18.0,,,\r\n";

StoredDataset stored(const char* date, const char* time, int number, char mark) {
  return {DatasetFields{number, date, time, mark, 1, 2, 3, "20.0", ""}, "SOLA-KORA", 1};
}

TEST(MergedInTimeOrder, SortsByTheClockAndKeepsEachDatasetOnce) {
  const std::vector<StoredDataset> merged = mergedInTimeOrder({
      stored("2021-06-23", "14:00:00.000", 2, 'A'),
      stored("2021-06-22", "23:59:59.000", 9, 'A'),
      stored("2021-06-23", "14:00:00.000", 2, 'A'),  // the same dataset again
      stored("2021-06-23", "14:00:00.000", 1, 'A'),  // the same moment, another slot
      stored("2021-06-23", "14:00:00.000", 2, 'B'),  // differs in its mark only
      stored("2021-06-22", "23:59:59.000", 9, 'A'),
  });
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0].fields.number, 9);
  EXPECT_EQ(merged[1].fields.number, 1);
  EXPECT_EQ(merged[2].fields.number, 2);
  EXPECT_EQ(merged[2].fields.mark, 'A');
  EXPECT_EQ(merged[3].fields.mark, 'B');
}

class RunExport : public testing::ScratchDirectoryTest {
 protected:
  void write(const char* name, const ByteText& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  ByteText read(const char* name) const { return contentOf(path(name)); }
  int run(std::vector<ByteText> words) {
    words.insert(words.begin(), "kelvor-export");
    return runExport(words);
  }
};

TEST_F(RunExport, OverlappingDownloadsGiveEachDatasetOnceInTimeOrder) {
  write("later.kora", HEADER_SOLA + LINE_17 + LINE_18 + LINE_19);
  write("earlier.kora", HEADER_SOLA + LINE_16 + LINE_17 + LINE_18);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv"), "--svg", path("out.svg"), path("later.kora"),
                 path("earlier.kora")}),
            0);
  EXPECT_EQ(read("out.csv"), CSV_HEADER + ROW_16 + ROW_17 + ROW_18 + ROW_19);
  EXPECT_NE(read("out.svg").find("</svg>"), ByteText::npos);
  EXPECT_EQ(capture.diagnostics(), "");
}

TEST_F(RunExport, AbsorptanceSetsTheFactorOfRelativeEtr) {
  write("a.kora", HEADER_SOLA + LINE_17);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--absorptance=1", "--csv", path("out.csv"), path("a.kora")}), 0);
  EXPECT_EQ(read("out.csv"),
            CSV_HEADER + "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,140.0\r\n");
}

TEST_F(RunExport, UnreadableLinesAreNamedSkippedAndGiveStatusThree) {
  write("a.kora", HEADER_SOLA + LINE_17 + "2021-06-23;14:06:00.000;F;99;1;A;x\r\n" + LINE_18);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv"), path("a.kora")}), 3);
  EXPECT_EQ(read("out.csv"), CSV_HEADER + ROW_17 + ROW_18);
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: " + path("a.kora") +
                ":5: line skipped: F, Fm' or PAR is not a number 0..65535\n");
}

TEST_F(RunExport, AFileThatCannotBeReadGivesStatusOneAfterTheOthers) {
  write("a.kora", HEADER_SOLA + LINE_17 + "bad\r\n");
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv"), path("missing.kora"), path("a.kora")}), 1);
  EXPECT_EQ(read("out.csv"), CSV_HEADER + ROW_17);
  EXPECT_EQ(capture.diagnostics().rfind("kelvor-export: can't read " + path("missing.kora") + ": ",
                                        0),
            0u)
      << capture.diagnostics();
  EXPECT_NE(capture.diagnostics().find(":5: line skipped"), ByteText::npos);
}

TEST_F(RunExport, OutputThatCannotBeWrittenGivesStatusOne) {
  write("a.kora", HEADER_SOLA + LINE_17);
  fs::create_directory(path("taken"));
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--svg", path("taken"), "--csv", path("out.csv"), path("a.kora")}), 1);
  EXPECT_EQ(read("out.csv"), CSV_HEADER + ROW_17);
  EXPECT_EQ(capture.diagnostics().rfind("kelvor-export: can't write SVG file " + path("taken"), 0),
            0u)
      << capture.diagnostics();
}

TEST_F(RunExport, UnusableCommandLineGivesStatusTwo) {
  ScopedOutputCapture capture;
  EXPECT_EQ(run({path("a.kora")}), 2);
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: nothing to write: give --csv OUT, --svg OUT or both\n"
            "Try 'kelvor-export --help'.\n");
  EXPECT_EQ(capture.console(), "");
  EXPECT_FALSE(fs::exists(path("out.csv")));
}

TEST_F(RunExport, AnOutputThatWouldOverwriteAnotherFileIsRefusedBeforeAnythingIsWritten) {
  write("monday.kora", HEADER_SOLA + LINE_16);
  write("friday.kora", HEADER_SOLA + LINE_17);
  write("plain", HEADER_SOLA + LINE_18);
  const struct {
    std::vector<ByteText> words;
    ByteText message;
  } cases[] = {
      // --csv's OUT left out: the first data file would be emptied.
      {{"--csv", path("monday.kora"), path("friday.kora")},
       "the CSV file " + path("monday.kora") + " is named as a data file"},
      {{"--svg", path("FRIDAY.KORA"), path("friday.kora")},
       "the SVG file " + path("FRIDAY.KORA") + " is named as a data file"},
      {{"--csv", path("plain"), path("plain")},
       "the CSV file " + path("plain") + " is one of the data files to read"},
      {{"--csv", path("out"), "--svg", path("out"), path("friday.kora")},
       "the SVG file " + path("out") + " is the CSV file"},
  };
  for (const auto& c : cases) {
    ScopedOutputCapture capture;
    EXPECT_EQ(run(c.words), 2);
    EXPECT_EQ(capture.diagnostics(), "kelvor-export: " + c.message + "; give it another name\n");
    EXPECT_EQ(read("monday.kora"), HEADER_SOLA + LINE_16);
    EXPECT_EQ(read("friday.kora"), HEADER_SOLA + LINE_17);
    EXPECT_EQ(read("plain"), HEADER_SOLA + LINE_18);
    EXPECT_FALSE(fs::exists(path("out")));
  }
}

}  // namespace
}  // namespace kelvor
