/*
 * Checks the table in two layers. The CsvRows tests compare header, fields and whole rows with
 * exact text, so a change of column order, rounding or line ending shows at once. The later tests
 * drive a CsvWriter through identified, datasetGood and finish, and read the file back between the
 * calls to see when each row reaches it. The last two make creation or writing fail and check what
 * is told on standard error.
 */
#include "output/csv_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/print_message.h"
#include "support/scratch_directory.h"
#include "support/known_models.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Absorptance is counted in millionths, so this is 0.84. For dataset 17 the yield (893 - 412) /
// 893 = 0.5386 times PAR 520, 0.84 and one half gives the rETR 117.6.
constexpr Absorptance CUSTOMARY{840000};

// With a depth the temperature is a whole number, without one it has a tenth and the depth text is
// empty, so both forms of a row are covered.
DatasetFields dataset17(bool hasDepth) {
  return {17,  "2021-06-23", "14:05:09.000", 'A', 412, 893, 520, hasDepth ? "19" : "24.3",
          hasDepth ? "-24.3" : ""};
}

DatasetFields dataset18(bool hasDepth) {
  return {18,  "2021-06-23", "14:07:41.000", 'B', 398, 1020, 1250, hasDepth ? "20" : "24.8",
          hasDepth ? "-3.7" : ""};
}

const ByteText HEADER = "datetime,dataset,model,mark,F,Fm_prime,PAR,temperature_C,depth_m,Y_II,rETR,qc,kind,curve_id,step\r\n";

TEST(CsvRows, WorkedExample) {
  EXPECT_EQ(csvHeaderRow(), HEADER);
  EXPECT_EQ(csvRow(dataset17(false), "SOLA-KORA", CUSTOMARY, 0, {}),
            "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,,light,,\r\n");
  EXPECT_EQ(csvRow(dataset18(false), "SOLA-KORA", CUSTOMARY, 0, {}),
            "2021-06-23T14:07:41,18,SOLA-KORA,B,398,1020,1250,24.8,,0.6098,320.1,,light,,\r\n");
  EXPECT_EQ(csvRow(dataset17(true), "VASK-KORA", CUSTOMARY, 0, {}),
            "2021-06-23T14:05:09,17,VASK-KORA,A,412,893,520,19,-24.3,0.5386,117.6,,light,,\r\n");
  // Only the absorptance differs from the light-curve figure above: 0.6098 x 1250 x 0.5 x 0.5 is
  // 190.6, where 0.84 gave 320.1. The yield does not depend on it.
  EXPECT_EQ(csvRow(dataset18(true), "VASK-KORA", Absorptance{500000}, 0, {}),
            "2021-06-23T14:07:41,18,VASK-KORA,B,398,1020,1250,20,-3.7,0.6098,190.6,,light,,\r\n");
}

// F 900 above Fm' 893 would make the yield negative. Y_II and rETR are then left empty, but their
// commas stay, so the later columns keep their places.
TEST(CsvRows, NoYieldLeavesBothFiguresEmpty) {
  DatasetFields fields = dataset17(false);
  fields.f = 900;
  EXPECT_EQ(csvRow(fields, "SOLA-KORA", CUSTOMARY, 0, {}),
            "2021-06-23T14:05:09,17,SOLA-KORA,A,900,893,520,24.3,,,,,light,,\r\n");
}

// Depths and temperatures as the decoder writes them, as proper decimals.
TEST(CsvRows, DecimalsGetALeadingZero) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"-.5", "-0.5"}, {".5", "0.5"}, {"-24.3", "-24.3"}, {"0.0", "0.0"}, {"19", "19"},
      {"-6553.5", "-6553.5"}, {"-", "-"}, {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leadingZeroDecimal(c.text), c.written) << c.text;
  }
  // The depth in a row has to pass through the same conversion, not only the function called
  // alone.
  DatasetFields fields = dataset17(true);
  fields.depthText = "-.5";
  EXPECT_EQ(csvRow(fields, "VASK-KORA", CUSTOMARY, 0, {}),
            "2021-06-23T14:05:09,17,VASK-KORA,A,412,893,520,19,-0.5,0.5386,117.6,,light,,\r\n");
}

// Any byte may be the mark: the CSV holds UTF-8 text that names it exactly.
TEST(CsvRows, MarkByte) {
  // Comma and quote are printable, so they stay as they are and the field is quoted instead. CR
  // and LF become \x0D and \x0A and need no quotes. The backslash is escaped too, or a mark could
  // not be told from the start of an escape.
  const struct {
    char mark;
    const char* field;
  } cases[] = {
      {'A', "A"},      {' ', " "},       {'~', "~"},       {',', "\",\""},   {'"', "\"\"\"\""},
      {'\\', "\\x5C"}, {'\0', "\\x00"},  {'\n', "\\x0A"},  {'\r', "\\x0D"},  {'\x7F', "\\x7F"},
      {'\x80', "\\x80"}, {'\xFF', "\\xFF"},
  };
  for (const auto& c : cases) {
    // The cast through unsigned char names the byte as 128 or 255 on a failure, even where plain
    // char is signed.
    SCOPED_TRACE(int{static_cast<unsigned char>(c.mark)});
    DatasetFields fields = dataset17(false);
    fields.mark = c.mark;
    EXPECT_EQ(csvRow(fields, "SOLA-KORA", CUSTOMARY, 0, {}),
              "2021-06-23T14:05:09,17,SOLA-KORA,"s + c.field + ",412,893,520,24.3,,0.5386,117.6,,light,,\r\n");
  }
}

// The flags, then the place: kind, curve and step.
TEST(CsvRows, QualityFlagsThenPlace) {
  DatasetFields fields = dataset17(false);
  fields.f = 900;
  // Two flags share the one qc field, joined by a bar, so no quoting is needed.
  EXPECT_EQ(csvRow(fields, "SOLA-KORA", CUSTOMARY, valueFlags(fields) | CLOCK_JUMP, {}),
            "2021-06-23T14:05:09,17,SOLA-KORA,A,900,893,520,24.3,,,,fm_not_above_f|clock_jump,"
            "light,,\r\n");
  EXPECT_EQ(csvRow(dataset17(false), "SOLA-KORA", CUSTOMARY, 0, {DatasetKind::Curve, 12, 3}),
            "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,,curve,12,3\r\n");
  // PAR 0 outside a curve makes the dataset dark, whatever PAR its fields hold: the row takes its
  // kind from the place it is given.
  EXPECT_EQ(csvRow(dataset17(false), "SOLA-KORA", CUSTOMARY, 0, placeOutsideCurves(0)),
            "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,,dark,,\r\n");
}

TEST(CsvRows, IsoDateTimeAndQuoting) {
  EXPECT_EQ(isoDateTime("2021-06-23", "14:05:09.000"), "2021-06-23T14:05:09");
  EXPECT_EQ(isoDateTime("2035-12-31", "23:59:59"), "2035-12-31T23:59:59");
  EXPECT_EQ(csvField("plain text"), "plain text");
  EXPECT_EQ(csvField("a,b"), "\"a,b\"");
  EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csvField("two\r\nlines"), "\"two\r\nlines\"");
}

// Reads the whole file back from disk while a writer may still have it open, so a test sees just
// what has been handed to the system.
class CsvFileOnDisk : public testing::ScratchDirectoryTest {
 protected:
  ByteText csvPath() const { return path("out.csv"); }
  ByteText fileContent() const { return contentOf(csvPath()); }
};

// A row waits only until the next dataset tells that its run is no curve.
TEST_F(CsvFileOnDisk, WriterPutsEachRowInTheFileOnceItsKindIsKnown) {
  CsvWriter writer(csvPath(), CUSTOMARY);
  ASSERT_TRUE(writer.identified(Instrument{&knownModel(true), "D2.04"}, 0));
  EXPECT_EQ(fileContent(), HEADER);
  ASSERT_TRUE(writer.datasetGood(dataset17(true), 10));
  EXPECT_EQ(fileContent(), HEADER);
  ASSERT_TRUE(writer.datasetGood(dataset18(true), 20));  // 152 s later: no step of a curve
  const ByteText row17 =
      "2021-06-23T14:05:09,17,VASK-KORA,A,412,893,520,19,-24.3,0.5386,117.6,,light,,\r\n";
  // Dataset 18 has ended the run of dataset 17 and is now held in its turn, until finish writes
  // it.
  EXPECT_EQ(fileContent(), HEADER + row17);
  ASSERT_TRUE(writer.finish());
  EXPECT_EQ(fileContent(),
            HEADER + row17 +
                "2021-06-23T14:07:41,18,VASK-KORA,B,398,1020,1250,20,-3.7,0.6098,320.1,,light,,\r\n");
}

// A night's dark-adapted measurement, a rapid light curve from PAR 0 and a
// measurement in the light: each row says which it is.
TEST_F(CsvFileOnDisk, WriterTellsDarkCurveAndLightDatasetsApart) {
  CsvWriter writer(csvPath(), CUSTOMARY);
  ASSERT_TRUE(writer.identified(Instrument{&knownModel(false), "M2.04"}, 0));
  // F and Fm' are the same for each dataset, so only time and PAR can decide which of them form a
  // curve.
  const auto dataset = [](int number, const char* time, std::uint16_t par) {
    return DatasetFields{number, "2021-06-23", time, 'A', 200, 1000, par, "20.0", ""};
  };
  // Six hours before the first step: PAR 0 alone must not draw this dataset into the curve, which
  // starts at PAR 0 as well.
  ASSERT_TRUE(writer.datasetGood(dataset(1, "03:00:00.000", 0), 0));
  const char* const stepTimes[] = {"09:00:00.000", "09:00:10.000", "09:00:20.000",
                                   "09:00:30.000", "09:00:40.000"};
  const std::uint16_t stepPars[] = {0, 50, 100, 200, 400};
  for (int step = 0; step < 5; ++step) {
    ASSERT_TRUE(writer.datasetGood(dataset(2 + step, stepTimes[step], stepPars[step]), 0));
  }
  ASSERT_TRUE(writer.datasetGood(dataset(7, "12:00:00.000", 900), 0));
  ASSERT_TRUE(writer.finish());
  std::vector<ByteText> places;
  std::istringstream rows(fileContent());
  for (std::string row; std::getline(rows, row);) {
    // Three searches leftwards from the CR find the comma before kind. In "x,light,,\r" they stop
    // at 8, 7 and 1, and the 10 - 1 - 2 = 7 characters after that comma are "light,,", without the
    // CR.
    std::size_t at = row.size() - 1;  // the CR
    for (int column = 0; column < 3; ++column) at = row.rfind(',', at - 1);
    places.push_back(row.substr(at + 1, row.size() - at - 2));
  }
  // The first entry comes from the header row. Curves and steps are both numbered from 1.
  EXPECT_EQ(places, (std::vector<ByteText>{"kind,curve_id,step", "dark,,", "curve,1,1", "curve,1,2",
                                           "curve,1,3", "curve,1,4", "curve,1,5", "light,,"}));
}

// The writer judges each dataset's clock against those before it in the walk.
TEST_F(CsvFileOnDisk, WriterFlagsAClockGoingBackwards) {
  CsvWriter writer(csvPath(), CUSTOMARY);
  ASSERT_TRUE(writer.identified(Instrument{&knownModel(false), "M2.04"}, 0));
  // The later dataset, 14:07:41, comes first and stays without a flag. The one after it reads
  // 14:05:09 and is the one flagged.
  ASSERT_TRUE(writer.datasetGood(dataset18(false), 10));
  ASSERT_TRUE(writer.datasetGood(dataset17(false), 20));
  ASSERT_TRUE(writer.finish());
  EXPECT_EQ(fileContent(),
            HEADER + "2021-06-23T14:07:41,18,SOLA-KORA,B,398,1020,1250,24.8,,0.6098,320.1,,light,,\r\n" +
                "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,time_backwards,light,,\r\n");
}

// A directory already standing at the path makes the opening fail. No file was created, so finish
// has nothing to close and succeeds. Only the start of the message is compared, since the system's
// reason differs between platforms.
TEST_F(CsvFileOnDisk, FileThatCannotBeCreatedStopsTheRunWithTheReason) {
  fs::create_directory(csvPath());
  ScopedOutputCapture capture;
  CsvWriter writer(csvPath(), CUSTOMARY);
  EXPECT_FALSE(writer.identified(Instrument{&knownModel(false), "M2.04"}, 0));
  EXPECT_TRUE(writer.finish());
  EXPECT_EQ(capture.console(), "");
  EXPECT_EQ(capture.diagnostics().rfind("kelvor: can't create CSV file " + csvPath() + ": ", 0), 0u)
      << capture.diagnostics();
}

// /dev/full opens normally and refuses each write for lack of space. The header row is written on
// creation, so the failure already shows in identified and is told as a failure to create the
// file.
TEST(CsvFileOnFullDisk, FailedWriteStopsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ScopedOutputCapture capture;
  CsvWriter writer("/dev/full", CUSTOMARY);
  EXPECT_FALSE(writer.identified(Instrument{&knownModel(false), "M2.04"}, 0));
  EXPECT_EQ(capture.diagnostics(),
            "kelvor: can't create CSV file /dev/full: No space left on device\n");
}

}  // namespace
}  // namespace kelvor
