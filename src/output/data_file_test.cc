/*
 * Checks the output side of a download from the inside out: first the bytes of the header, dataset
 * and console lines, then DataFile writing them to a real file, then DataFileWriter and
 * keepEarlierOutput dealing with files an earlier run left behind. The expected texts are spelled
 * out, so a change of a single byte in the format shows up. Tests that touch the disk share a
 * fixture with a directory of its own, and messages are caught with ScopedOutputCapture. Some
 * cases depend on the platform or on the user's rights and are skipped where they cannot occur.
 */
#include "output/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/print_message.h"
#include "output/console_report.h"
#include "support/known_models.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Two consecutive good datasets of one run, as the decoder gives them.
DatasetFields dataset17(bool hasDepth) {
  // With `hasDepth` the temperature is a whole number and a depth is present. The depth shows up
  // in the console line only, never in the expected file lines.
  return {17,
          "2021-06-23",
          "14:05:09.000",
          'A',
          412,
          893,
          520,
          hasDepth ? "19" : "24.3",
          hasDepth ? "-24.3" : ""};
}

DatasetFields dataset18(bool hasDepth) {
  return {18,
          "2021-06-23",
          "14:07:41.000",
          'B',
          398,
          1020,
          1250,
          hasDepth ? "20" : "24.8",
          hasDepth ? "-3.7" : ""};
}

// The header carries the date and time of dataset 17 because that is the first dataset written;
// dataset 18 adds no header of its own.
const ByteText SOLA_HEADER =
    "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
    "2021-06-23;14:05:09.000;D;1;c0e0;Device: SOLA-KORA;\"\";\r\n"
    "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n";
const ByteText SOLA_LINE_17 = "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-\r\n";
const ByteText SOLA_LINE_18 = "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;24.8;0.84;-\r\n";

// Differs from SOLA_HEADER only in the device line: the code c4e0 and the model name.
const ByteText VASK_HEADER =
    "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
    "2021-06-23;14:05:09.000;D;1;c4e0;Device: VASK-KORA;\"\";\r\n"
    "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n";
const ByteText VASK_LINE_17 = "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;19;0.84;-\r\n";
const ByteText VASK_LINE_18 = "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;20;0.84;-\r\n";

TEST(DataFileLines, WorkedExampleSolaKora) {
  EXPECT_EQ(headerBlock(dataset17(false), knownModel(false)), SOLA_HEADER);
  EXPECT_EQ(datasetLine(dataset17(false)), SOLA_LINE_17);
  EXPECT_EQ(datasetLine(dataset18(false)), SOLA_LINE_18);
  EXPECT_EQ(reportLine(dataset17(false), knownModel(false)),
            "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 24.3\r\n");
  EXPECT_EQ(
      reportLine(dataset18(false), knownModel(false)),
      "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 24.8\r\n");
}

TEST(DataFileLines, WorkedExampleVaskKora) {
  EXPECT_EQ(headerBlock(dataset17(true), knownModel(true)), VASK_HEADER);
  EXPECT_EQ(datasetLine(dataset17(true)), VASK_LINE_17);
  EXPECT_EQ(datasetLine(dataset18(true)), VASK_LINE_18);
  EXPECT_EQ(reportLine(dataset17(true), knownModel(true)),
            "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 19, "
            "Depth = -24.3\r\n");
  EXPECT_EQ(reportLine(dataset18(true), knownModel(true)),
            "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 20, "
            "Depth = -3.7\r\n");
}

// The largest 16-bit value must come out as 65535, not as a negative number, and zero as a plain
// 0. Numbers are written without padding.
TEST(DataFileLines, ExtremeNumbers) {
  DatasetFields fields = dataset17(false);
  fields.number = 4000;
  fields.f = 0;
  fields.fmPrime = 65535;
  fields.par = 65535;
  EXPECT_EQ(datasetLine(fields),
            "2021-06-23;14:05:09.000;F;4000;1;A;0;65535;65535;-;-;24.3;0.84;-\r\n");
  EXPECT_EQ(
      reportLine(fields, knownModel(false)),
      "Dataset 4000: 2021-06-23 14:05:09.000; F = 0, Fm' = 65535, PAR = 65535, Temp. = 24.3\r\n");
}

// The mark goes into the file byte for byte, except that a line feed becomes
// CR LF; the console line never shows it.
TEST(DataFileLines, MarkByte) {
  // The zero byte needs the `s` suffix: "\0" without it would be taken as an empty text, and the
  // expected line would lack its mark.
  const struct {
    char mark;
    ByteText written;
  } cases[] = {
      {'\0', "\0"s}, {'\n', "\r\n"}, {'\r', "\r"}, {';', ";"}, {'"', "\""}, {'\xFF', "\xFF"},
  };
  // Built once with the mark A; the console line for each other mark must equal it.
  const ByteText consoleLine = reportLine(dataset17(true), knownModel(true));
  for (const auto& c : cases) {
    // Traced as a number, since several of these marks cannot be printed.
    SCOPED_TRACE(int{static_cast<unsigned char>(c.mark)});
    DatasetFields fields = dataset17(true);
    fields.mark = c.mark;
    EXPECT_EQ(datasetLine(fields),
              "2021-06-23;14:05:09.000;F;17;1;" + c.written + ";412;893;520;-;-;19;0.84;-\r\n");
    EXPECT_EQ(reportLine(fields, knownModel(true)), consoleLine);
  }
}

TEST(ReportDataset, PrintsTheReportLine) {
  ScopedOutputCapture capture;
  reportDataset(dataset17(false), knownModel(false));
  reportDataset(dataset18(true), knownModel(true));
  EXPECT_EQ(capture.console(),
            "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 24.3\r\n"
            "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 20, "
            "Depth = -3.7\r\n");
  EXPECT_EQ(capture.diagnostics(), "");
}

// A fresh directory of its own for each test, removed afterwards.
class DataFileOnDisk : public testing::Test {
 protected:
  // create_directory returns false when the directory already exists, so a clash of names fails
  // the test and does not let it work on foreign files. Two random numbers make such a clash
  // unlikely.
  void SetUp() override {
    std::random_device random;
    directory_ = fs::temp_directory_path() /
                 ("kelvor_data_file_test_" + std::to_string(random()) + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(directory_));
    path_ = (directory_ / DATA_FILE_NAME).string();
  }

  // The overload with an error code does not throw, so a failed removal does not turn into a
  // failed test.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  // Opens the file anew on each call and so sees only what has reached the operating system, even
  // while a DataFile still has it open. Binary mode keeps CR LF as it is. A missing file also
  // reads as empty, which is why tests that expect an empty file check separately that it exists.
  ByteText fileContent() const {
    std::ifstream in(path_, std::ios::binary);
    return ByteText(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path directory_;
  ByteText path_;
};

TEST_F(DataFileOnDisk, EachLineIsInTheFileAsSoonAsItIsWritten) {
  ByteText reason;
  std::unique_ptr<DataFile> file = DataFile::create(path_, reason);
  ASSERT_NE(file, nullptr) << reason;
  EXPECT_TRUE(fs::exists(path_));
  // Creating the file writes no header yet; it waits for the first dataset, whose date and time it
  // needs.
  EXPECT_EQ(fileContent(), "");

  ASSERT_TRUE(file->writeDataset(dataset17(false), knownModel(false), reason)) << reason;
  // Read before close: a line still held in the stream's buffer would be missing here.
  EXPECT_EQ(fileContent(), SOLA_HEADER + SOLA_LINE_17);

  // The header is written once, with the first dataset's date and time.
  ASSERT_TRUE(file->writeDataset(dataset18(false), knownModel(false), reason)) << reason;
  EXPECT_EQ(fileContent(), SOLA_HEADER + SOLA_LINE_17 + SOLA_LINE_18);

  EXPECT_TRUE(file->close(reason)) << reason;
  EXPECT_EQ(fileContent(), SOLA_HEADER + SOLA_LINE_17 + SOLA_LINE_18);
}

TEST_F(DataFileOnDisk, VaskKoraRun) {
  ByteText reason;
  std::unique_ptr<DataFile> file = DataFile::create(path_, reason);
  ASSERT_NE(file, nullptr) << reason;
  ASSERT_TRUE(file->writeDataset(dataset17(true), knownModel(true), reason)) << reason;
  ASSERT_TRUE(file->writeDataset(dataset18(true), knownModel(true), reason)) << reason;
  EXPECT_TRUE(file->close(reason)) << reason;
  EXPECT_EQ(fileContent(), VASK_HEADER + VASK_LINE_17 + VASK_LINE_18);
}

// DataFile itself keeps no backup: opening cuts the earlier content away. Renaming it first is the
// job of keepEarlierFile, tested further down. Closing without a dataset leaves an empty file,
// without a header.
TEST_F(DataFileOnDisk, CreatingEmptiesAnEarlierFile) {
  std::ofstream(path_, std::ios::binary) << SOLA_HEADER << SOLA_LINE_17;
  ASSERT_EQ(fileContent(), SOLA_HEADER + SOLA_LINE_17);

  ByteText reason;
  std::unique_ptr<DataFile> file = DataFile::create(path_, reason);
  ASSERT_NE(file, nullptr) << reason;
  EXPECT_EQ(fileContent(), "");
  EXPECT_TRUE(file->close(reason)) << reason;
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_EQ(fileContent(), "");
}

TEST_F(DataFileOnDisk, CreateFailsOnADirectory) {
  ByteText reason;
  EXPECT_EQ(DataFile::create(directory_.string(), reason), nullptr);
  EXPECT_NE(reason, "");
}

// What a run that reaches the data file does with the files it finds there.
TEST_F(DataFileOnDisk, AnEarlierDataFileThatIsNotEmptyIsKeptAsBak) {
  enum class Earlier { None, File, Directory };
  // Pairs what lies at the data file's path with what lies at the ".bak" path. Only an earlier
  // file with content is renamed; an empty one is overwritten and leaves an older ".bak"
  // untouched. A directory at either path stops the opening when it is in the way of the rename or
  // of the new file.
  const struct {
    const char* what;
    Earlier dataFile;
    const char* dataFileBytes;
    Earlier bak;
    bool opens;
    const char* bakAfter;  // null: no .bak, or the directory as it was
    bool kept;
  } cases[] = {
      {"no earlier file", Earlier::None, "", Earlier::None, true, nullptr, false},
      {"an empty one", Earlier::File, "", Earlier::None, true, nullptr, false},
      {"an empty one, an older .bak", Earlier::File, "", Earlier::File, true, "older run\r\n",
       false},
      {"a full one", Earlier::File, "earlier run\r\n", Earlier::None, true, "earlier run\r\n",
       true},
      {"a full one, an older .bak", Earlier::File, "earlier run\r\n", Earlier::File, true,
       "earlier run\r\n", true},
      {"a full one, a directory as .bak", Earlier::File, "earlier run\r\n", Earlier::Directory,
       false, nullptr, false},
      {"a directory", Earlier::Directory, "", Earlier::None, false, nullptr, false},
  };
  const ByteText bakPath = path_ + ".bak";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left; remove_all accepts a path that does not exist.
    fs::remove_all(path_);
    fs::remove_all(bakPath);
    if (c.dataFile == Earlier::File) std::ofstream(path_, std::ios::binary) << c.dataFileBytes;
    if (c.dataFile == Earlier::Directory) fs::create_directory(path_);
    if (c.bak == Earlier::File) std::ofstream(bakPath, std::ios::binary) << "older run\r\n";
    if (c.bak == Earlier::Directory) fs::create_directory(bakPath);

    ScopedOutputCapture capture;
    DataFileWriter writer(path_);
    // With the default FilesDue the files are due as soon as the instrument is identified, so this
    // one call both keeps the earlier file and creates the new one.
    EXPECT_EQ(writer.identified(Instrument{&knownModel(false), "M2.04"}, 0), c.opens);
    // True even after a refused opening: that failure was already returned and told by
    // `identified`, and the exact console text below shows it is told once.
    EXPECT_TRUE(writer.finish());

    if (c.opens) {
      EXPECT_EQ(fileContent(), "");
      EXPECT_EQ(capture.console(), "");
    } else {
      // The console message is the same whether the rename or the creation failed; the cause goes
      // to the diagnostics.
      EXPECT_EQ(capture.console(), "Can't create data file " + path_ + ".\r\n");
      EXPECT_NE(capture.diagnostics(), "");
      if (c.dataFile == Earlier::File) {
        // A failed rename must leave the earlier download as it was, not emptied.
        EXPECT_EQ(fileContent(), c.dataFileBytes);
      }
    }
    if (c.bakAfter != nullptr) {
      std::ifstream bak(bakPath, std::ios::binary);
      EXPECT_EQ(ByteText(std::istreambuf_iterator<char>(bak), std::istreambuf_iterator<char>()),
                c.bakAfter);
    } else {
      // Without expected bytes there is either no ".bak" at all or the directory set up above,
      // which must still be there.
      EXPECT_EQ(fs::exists(bakPath), c.bak != Earlier::None);
    }
    if (c.kept) {
      // Diagnostics end in LF alone, while console messages end in CR LF.
      EXPECT_EQ(capture.diagnostics(), "kelvor: kept the earlier data file as " + bakPath + "\n");
    } else if (c.opens) {
      EXPECT_EQ(capture.diagnostics(), "");
    }
  }
}

// The run stops before it touches anything when the earlier file cannot be
// renamed or may not be written.
TEST_F(DataFileOnDisk, AnEarlierDataFileThatCannotBeKeptStopsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no read-only directories";
#else
  // Root may write in spite of the permission bits, so neither case below would fail as intended.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
#endif
  // The read-only directory makes the rename itself fail. The read-only file could still be
  // renamed, since that needs rights on the directory only, and is refused because its mark is
  // respected.
  const struct {
    const char* what;
    fs::path readOnly;
  } cases[] = {
      {"a read-only directory", directory_},
      {"a read-only data file", path_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path_, std::ios::binary) << "earlier run\r\n";
    fs::permissions(c.readOnly, fs::perms::owner_write, fs::perm_options::remove);

    ScopedOutputCapture capture;
    DataFileWriter writer(path_);
    EXPECT_FALSE(writer.identified(Instrument{&knownModel(false), "M2.04"}, 0));
    EXPECT_TRUE(writer.finish());

    // Given back before the checks, so that the next case can write the file and TearDown can
    // remove the directory. The checks above do not end the test early, so this line is reached.
    fs::permissions(c.readOnly, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(capture.console(), "Can't create data file " + path_ + ".\r\n");
    EXPECT_NE(capture.diagnostics().find(path_), ByteText::npos) << capture.diagnostics();
    EXPECT_EQ(fileContent(), "earlier run\r\n");
    // No ".bak" may appear in either case: the run stops with the directory as it found it.
    EXPECT_FALSE(fs::exists(path_ + ".bak"));
  }
}

// An output replaced by a run is kept as the data file is; one that cannot
// be kept is not to be written.
TEST_F(DataFileOnDisk, AnEarlierOutputIsKeptAsBak) {
  const ByteText kept = path_ + ".bak";
  // A null `diagnostics` marks the case with no earlier file, in which nothing is told and no
  // ".bak" appears.
  const struct {
    const char* what;
    ByteText earlier;    // the file's bytes before; empty: no file
    bool bakIsAFolder;   // a folder in the way of the ".bak"
    bool keeps;
    const char* diagnostics;  // after the path
  } cases[] = {
      {"none", "", false, true, nullptr},
      {"kept", "earlier,row\r\n", false, true, ".bak\n"},
      {"cannot", "earlier,row\r\n", true, false, ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    fs::remove_all(kept, ignored);
    if (!c.earlier.empty()) std::ofstream(path_, std::ios::binary) << c.earlier;
    // The inner folder makes the one in the way not empty, so a file cannot be renamed onto it.
    if (c.bakIsAFolder) fs::create_directories(fs::path(kept) / "inside");
    ScopedOutputCapture capture;
    // The "the" of the description is followed by "earlier" in the messages: "the CSV file" is
    // told as "the earlier CSV file".
    EXPECT_EQ(keepEarlierOutput(path_, "the CSV file", "kelvor"), c.keeps);
    if (c.diagnostics == nullptr) {
      EXPECT_EQ(capture.diagnostics(), "");
      EXPECT_FALSE(fs::exists(kept));
    } else if (c.keeps) {
      EXPECT_EQ(capture.diagnostics(), "kelvor: kept the earlier CSV file as " + kept + "\n");
      // The output is only moved aside; creating the new one is left to the caller.
      EXPECT_FALSE(fs::exists(path_));
      std::ifstream in(kept, std::ios::binary);
      EXPECT_EQ(ByteText(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                c.earlier);
    } else {
      // rfind with position 0 tests for a prefix. The text after it holds the system's reason,
      // whose wording differs between platforms.
      EXPECT_EQ(capture.diagnostics().rfind("kelvor: " + path_ +
                                                ": the earlier CSV file cannot be kept as " + kept,
                                            0),
                0u)
          << capture.diagnostics();
      EXPECT_EQ(fileContent(), c.earlier);
    }
  }
  // A fresh capture, so the messages of the cases above do not count. "-" means standard output,
  // so there is no file to keep.
  ScopedOutputCapture capture;
  EXPECT_TRUE(keepEarlierOutput("-", "the CSV file", "kelvor")) << "standard output";
  EXPECT_EQ(capture.diagnostics(), "");
}

// Only files that keep lines are put on the disk; the others need nothing.
TEST_F(DataFileOnDisk, SyncFileToDisk) {
#ifdef _WIN32
  const char* const nullDevice = "NUL";
#else
  const char* const nullDevice = "/dev/null";
#endif
  // A regular file takes the normal way to the disk. The null device keeps nothing, so a sync it
  // does not support must not count as a failure.
  for (const ByteText& path : {path_, ByteText(nullDevice)}) {
    SCOPED_TRACE(path);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(std::fputs("line\r\n", file), 0);
    // Moves the line from the stream's buffer to the operating system before the sync is asked
    // for.
    ASSERT_EQ(std::fflush(file), 0);
    ByteText reason;
    EXPECT_TRUE(syncFileToDisk(file, reason)) << reason;
    std::fclose(file);
  }
}

// /dev/full can be opened, but each write to it fails as on a full disk. This reaches the write
// error without filling a real one.
TEST(DataFileOnFullDevice, WriteFails) {
  const ByteText fullDevice = "/dev/full";
  if (!fs::exists(fullDevice)) GTEST_SKIP() << "no " << fullDevice << " here";
  ByteText reason;
  std::unique_ptr<DataFile> file = DataFile::create(fullDevice, reason);
  ASSERT_NE(file, nullptr) << reason;
  // The line is flushed within the call, so the error comes back here and not only at closing.
  EXPECT_FALSE(file->writeDataset(dataset17(false), knownModel(false), reason));
  EXPECT_NE(reason, "");
}

}  // namespace
}  // namespace kelvor
