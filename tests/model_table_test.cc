// The walk serves any row of the model table: a model defined here only, a
// SOLA-KORA that also keeps a depth, is downloaded like the known ones.
#include <gtest/gtest.h>

#include "common/exit_status.h"
#include "common/print_message.h"
#include "download/driver.h"
#include "instrument/record.h"
#include "output/console_report.h"
#include "output/data_file.h"
#include "output/run_messages.h"
#include "support/fake_serial_port.h"
#include "support/scratch_directory.h"

namespace kelvor {
namespace {

using Encoding = RecordedReading::Encoding;

// Temperature in tenths where the SOLA-KORA keeps it, depth in two spare
// bytes of the record.
const ModelTable THIRD_MODEL = {
    {"TERA-KORA", 'T', "c8e0", {record_offset::TENTHS, Encoding::Tenths16}, true,
     {21, Encoding::Tenths16}, "T1.00"},
};

class WalkOfAThirdModel : public testing::ScratchDirectoryTest {};

TEST_F(WalkOfAThirdModel, IsOneRowOfTheModelTable) {
  sim::InstrumentConfig config;
  config.version = "T1.00";
  config.model = &THIRD_MODEL.front();
  config.countReply = "2";
  ByteText record = sim::workedExampleRecord17();
  record[21] = 0;
  record[22] = 57;  // 5.7 m
  config.records[1] = record;
  config.records[1][1] = 1;  // the slot number
  sim::InstrumentModel instrument(config);
  testing::VirtualClock clock;
  testing::FakeSerialPort port(clock, testing::peerFor(instrument));

  const ByteText dataFile = path("third.kora");
  RunMessages messages;
  DataFileWriter writer(dataFile, DiskSync{[](std::FILE*, ByteText&) { return true; }, false});
  ConsoleReport lines;
  WalkObservers observers;
  observers.add(messages);
  observers.add(writer);
  observers.add(lines);
  DownloadSetup setup{clock, &THIRD_MODEL, nullptr, 0, nullptr};
  ScopedOutputCapture capture;

  EXPECT_EQ(downloadInstrument(port, setup, observers), EXIT_DONE);

  const ByteText console = capture.console();
  EXPECT_EQ(console.rfind("Model / Version: TERA-KORA / T1.00\r\n"
                          "Total number of memory datasets: 2\r\n"
                          "Dataset 1: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, "
                          "Temp. = 24.3, Depth = -5.7\r\n"
                          "Dataset 2: ",
                          0),
            0u)
      << console;
  const ByteText file = contentOf(dataFile);
  EXPECT_NE(file.find(";D;1;c8e0;Device: TERA-KORA;\"\";\r\n"), ByteText::npos) << file;
  EXPECT_NE(file.find(";F;1;1;A;412;893;520;-;-;24.3;0.84;-\r\n"), ByteText::npos) << file;
}

}  // namespace
}  // namespace kelvor
