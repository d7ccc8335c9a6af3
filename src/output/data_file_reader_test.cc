/*
 * Feeds data file text to readDataFile and checks the datasets, models, line numbers and reasons
 * that come back. The text is either spelled out in SOLA_FILE or built with headerBlock and
 * datasetLine, so the reader is held both to fixed bytes and to what the writing side produces. It
 * works on bytes in memory, so no file is opened here. Line numbers are checked along the way
 * because a line feed mark or a cut record takes up more than one line.
 */
#include "output/data_file_reader.h"

#include <gtest/gtest.h>

#include "output/data_file.h"
#include "support/known_models.h"

namespace kelvor {
namespace {

using namespace std::string_literals;

// The values follow the member order of DatasetFields. The last one, the depth, is empty because a
// data file has no field for it.
DatasetFields dataset17() {
  return {17, "2021-06-23", "14:05:09.000", 'A', 412, 893, 520, "24.3", ""};
}
DatasetFields dataset18() {
  return {18, "2021-06-23", "14:07:41.000", 'B', 398, 1020, 1250, "24.8", ""};
}

const ByteText SOLA_FILE =
    "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
    "2021-06-23;14:05:09.000;D;1;c0e0;Device: SOLA-KORA;\"\";\r\n"
    "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n"
    "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-\r\n"
    "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;24.8;0.84;-\r\n";

// depthText is compared with an empty text and not with `written`, since the file cannot give a
// depth back.
void expectSameFields(const DatasetFields& read, const DatasetFields& written) {
  EXPECT_EQ(read.number, written.number);
  EXPECT_EQ(read.dateText, written.dateText);
  EXPECT_EQ(read.timeText, written.timeText);
  EXPECT_EQ(read.mark, written.mark);
  EXPECT_EQ(read.f, written.f);
  EXPECT_EQ(read.fmPrime, written.fmPrime);
  EXPECT_EQ(read.par, written.par);
  EXPECT_EQ(read.temperatureText, written.temperatureText);
  EXPECT_EQ(read.depthText, "");
}

TEST(DataFileReader, WorkedExample) {
  const DataFileContent content = readDataFile(SOLA_FILE);
  EXPECT_TRUE(content.unreadable.empty());
  ASSERT_EQ(content.datasets.size(), 2u);
  expectSameFields(content.datasets[0].fields, dataset17());
  expectSameFields(content.datasets[1].fields, dataset18());
  EXPECT_EQ(content.datasets[0].model, "SOLA-KORA");
  EXPECT_EQ(content.datasets[0].lineNumber, 4);
  EXPECT_EQ(content.datasets[1].lineNumber, 5);
}

// Whatever kelvor writes, it reads back: every mark byte, both models, the
// largest numbers.
TEST(DataFileReader, ReadsBackWhatTheDataFileHolds) {
  for (const bool hasDepth : {false, true}) {
    DatasetFields first = dataset17();
    // A temperature without a point takes the branch of isDecimal that ends right after the
    // digits.
    if (hasDepth) first.temperatureText = "19";
    ByteText file = headerBlock(first, knownModel(hasDepth));
    std::vector<DatasetFields> written;
    for (int byte = 0; byte < 256; ++byte) {
      if (byte == '%') continue;  // never the mark of a good dataset
      DatasetFields fields = first;
      // Runs from 4000 down to 3745: a different number for each dataset, inside the 1..4000 the
      // reader accepts.
      fields.number = 4000 - byte;
      fields.mark = static_cast<char>(byte);
      fields.fmPrime = 65535;
      // At most 255 * 100 = 25500, which fits in 16 bits.
      fields.par = static_cast<std::uint16_t>(byte * 100);
      file += datasetLine(fields);
      written.push_back(fields);
    }
    const DataFileContent content = readDataFile(file);
    EXPECT_TRUE(content.unreadable.empty());
    // Fatal on a mismatch, because the loop below indexes both vectors with the same `i`.
    ASSERT_EQ(content.datasets.size(), written.size());
    int lineNumber = 4;
    for (std::size_t i = 0; i < written.size(); ++i) {
      SCOPED_TRACE(int{static_cast<unsigned char>(written[i].mark)});
      expectSameFields(content.datasets[i].fields, written[i]);
      EXPECT_EQ(content.datasets[i].model, hasDepth ? "VASK-KORA" : "SOLA-KORA");
      EXPECT_EQ(content.datasets[i].lineNumber, lineNumber);
      lineNumber += written[i].mark == '\n' ? 2 : 1;  // a line feed mark is written CR LF
    }
  }
}

TEST(DataFileReader, LineFeedLineEndsAndConcatenatedFiles) {
  // Dropping each CR changes only the line ends here, because the marks are A and B.
  ByteText withLineFeeds;
  for (const char c : SOLA_FILE) {
    if (c != '\r') withLineFeeds += c;
  }
  ByteText vask = SOLA_FILE;
  // The searched text is 22 bytes long, so exactly the code and the model name are exchanged.
  vask.replace(vask.find("c0e0;Device: SOLA-KORA"), 22, "c4e0;Device: VASK-KORA");
  const DataFileContent content = readDataFile(withLineFeeds + "\r\n" + vask);
  EXPECT_TRUE(content.unreadable.empty());
  ASSERT_EQ(content.datasets.size(), 4u);
  EXPECT_EQ(content.datasets[1].model, "SOLA-KORA");
  EXPECT_EQ(content.datasets[1].lineNumber, 5);
  EXPECT_EQ(content.datasets[2].model, "VASK-KORA");
  EXPECT_EQ(content.datasets[2].lineNumber, 10);  // after an empty line and a header
}

TEST(DataFileReader, UnreadableLinesAreListedAndSkipped) {
  // Each reason is that of the first check that fails, in reading order. 65536 has five digits and
  // fails only on the limit, while -520 fails on its sign. The name \xff is refused whether char
  // is signed (below 0x20) or not (above 0x7E).
  const struct {
    ByteText line;
    const char* reason;
  } cases[] = {
      {"garbage", "no date YYYY-MM-DD at the start"},
      {"2021-06-23 14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-",
       "no date YYYY-MM-DD at the start"},
      {"2021-06-23;14:05:09;F;17;1;A;412;893;520;-;-;24.3;0.84;-",
       "no time HH:MM:SS.mmm after the date"},
      {"2021-06-23;14:05:09.000;X;17", "not a line of a data file (V, D, SCHS or F)"},
      {"2021-06-23;14:05:09.000", "not a line of a data file (V, D, SCHS or F)"},
      {"2021-06-23;14:05:09.000;F;0;1;A;412;893;520;-;-;24.3;0.84;-",
       "the dataset number is not 1..4000"},
      {"2021-06-23;14:05:09.000;F;4001;1;A;412;893;520;-;-;24.3;0.84;-",
       "the dataset number is not 1..4000"},
      {"2021-06-23;14:05:09.000;F;17;2;A;412;893;520;-;-;24.3;0.84;-",
       "the field after the dataset number is not 1"},
      {"2021-06-23;14:05:09.000;F;17;1;AB;412;893;520;-;-;24.3;0.84;-",
       "the mark is not a single byte"},
      {"2021-06-23;14:05:09.000;F;17;1;A;412;65536;520;-;-;24.3;0.84;-",
       "F, Fm' or PAR is not a number 0..65535"},
      {"2021-06-23;14:05:09.000;F;17;1;A;412;893;-520;-;-;24.3;0.84;-",
       "F, Fm' or PAR is not a number 0..65535"},
      {"2021-06-23;14:05:09.000;F;17;1;A;412;893;520;0;-;24.3;0.84;-",
       "the two fields after PAR are not -"},
      {"2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24,3;0.84;-",
       "the temperature is not a decimal number"},
      {"2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.;0.84;-",
       "the temperature is not a decimal number"},
      {"2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84",
       "the line does not end in ;0.84;-"},
      {"2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-;",
       "the line does not end in ;0.84;-"},
      {"2021-06-23;14:05:09.000;D;1;c0e0;SOLA-KORA;\"\";", "the device line names no model"},
      {"2021-06-23;14:05:09.000;D;1;c0e0;Device: \xff;\"\";",
       "the model name is not printable text"},
      // A line feed mark whose record is cut: the rest is a line of its own.
      {"2021-06-23;14:05:09.000;F;17;1;\r\n;412;893", "F, Fm' or PAR is not a number 0..65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ByteText file = SOLA_FILE.substr(0, SOLA_FILE.find("2021-06-23;14:07:41")) + c.line +
                          "\r\n" + SOLA_FILE.substr(SOLA_FILE.find("2021-06-23;14:07:41"));
    const DataFileContent content = readDataFile(file);
    ASSERT_FALSE(content.unreadable.empty());
    EXPECT_EQ(content.unreadable[0].lineNumber, 5);
    EXPECT_EQ(content.unreadable[0].reason, c.reason);
    ASSERT_EQ(content.datasets.size(), 2u);
    EXPECT_EQ(content.datasets[1].fields.number, 18);
    EXPECT_EQ(content.datasets[1].lineNumber, 6 + static_cast<int>(content.unreadable.size()) - 1);
  }
}

TEST(DataFileReader, DatasetsBeforeAnyDeviceLineHaveNoModel) {
  // The text also lacks a line end: the end of the bytes closes the last line just as well.
  const DataFileContent content =
      readDataFile("2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-");
  EXPECT_TRUE(content.unreadable.empty());
  ASSERT_EQ(content.datasets.size(), 1u);
  EXPECT_EQ(content.datasets[0].model, "");
  EXPECT_TRUE(readDataFile("").datasets.empty());
}

}  // namespace
}  // namespace kelvor
