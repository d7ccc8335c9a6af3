/*
 * Checks which events a download reports, and in what order, by running downloadInstrument()
 * against a simulated instrument behind a fake port. walk() makes one such run and returns its
 * exit status with the lines an EventLog wrote. The tests compare those lines as a whole, count
 * single ones or look at the end of the list. Faults on the line come in through the config, while
 * retries, signals and refusals come in through the other arguments of walk().
 */
#include "download/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "instrument/models.h"
#include "sim/instrument_model.h"
#include "support/fake_serial_port.h"

namespace kelvor {
namespace {

using sim::ReplyFault;
using testing::FakeSerialPort;
using testing::VirtualClock;

// Writes every event down as one line, in the order the walk reports them.
class EventLog : public WalkObserver {
 public:
  bool identified(const Instrument& instrument, std::int64_t /*atMs*/) override {
    lines.push_back("identified " + std::string(instrument.model->name) + " " +
                    instrument.versionText);
    return true;
  }
  // The kind is logged as its enum number, so a test has to build the expected line with the same
  // cast.
  void lineTrouble(const LineTrouble& trouble) override {
    lines.push_back("trouble " + std::to_string(static_cast<int>(trouble.kind)));
  }
  void walkPlanned(const WalkStart& start) override {
    lines.push_back("planned count=" + std::to_string(start.datasetCount) +
                    " requests=" + std::to_string(start.datasetTotal) +
                    (start.ringWrapped ? " wrapped" : ""));
  }
  void recordRead(const RecordRead& record) override {
    lines.push_back("record slot=" + std::to_string(record.slot) +
                    " dataset=" + std::to_string(record.dataset) + (record.good ? "" : " marked"));
  }
  bool datasetGood(const DatasetFields& fields, std::int64_t /*atMs*/) override {
    lines.push_back("good " + std::to_string(fields.number));
    // The line is written before the answer is given, so a refused dataset still appears in the
    // log.
    return goodAccepted;
  }
  void passedOver(int slot, PassOver why, std::int64_t /*atMs*/) override {
    lines.push_back("passed over " + std::to_string(slot) +
                    (why == PassOver::Skipped ? " skipped" : " corrupt"));
  }
  bool finish() override {
    lines.push_back("finish");
    return true;
  }
  void walkEnded(const WalkEnd& end) override {
    lines.push_back("ended status=" + std::to_string(end.status) +
                    " requested=" + std::to_string(end.requested) + " good=" +
                    std::to_string(end.good) + " skipped=" + std::to_string(end.skipped) +
                    " corrupt=" + std::to_string(end.corrupt) +
                    " retried=" + std::to_string(end.retried) +
                    (end.interrupted ? " interrupted" : ""));
  }

  // Rejected replies leave no line, as this class does not override that event; a retry shows only
  // in the `retried` counter of the last line.
  std::vector<std::string> lines;
  bool goodAccepted = true;
};

struct Walk {
  int status;
  std::vector<std::string> events;
};

Walk walk(const sim::InstrumentConfig& config, int retries = 0,
          std::function<int()> interruption = {}, bool goodAccepted = true) {
  VirtualClock clock;
  sim::InstrumentModel model(config);
  FakeSerialPort port(clock, testing::peerFor(model));
  EventLog log;
  log.goodAccepted = goodAccepted;
  WalkObservers observers;
  observers.add(log);
  // The null stands for newOnlyUnits, so each run here is a full download.
  DownloadSetup setup{clock, &knownModels(), nullptr, retries, std::move(interruption)};
  const int status = downloadInstrument(port, setup, observers);
  return {status, log.lines};
}

// The count is the text the instrument replies with. The other settings keep the simulator's
// defaults, with which the tests below see a SOLA-KORA M2.04 whose ring has not wrapped.
sim::InstrumentConfig threeDatasets() {
  sim::InstrumentConfig config;
  config.countReply = "3";
  return config;
}

// Comparing the whole list makes an extra, missing or misplaced event fail. Each record comes
// before its verdict, and "finish" before the closing line.
TEST(DriverEvents, AWholeWalkReportsEachStepInOrderAndEndsOnce) {
  EXPECT_EQ(walk(threeDatasets()).events,
            (std::vector<std::string>{
                "identified SOLA-KORA M2.04", "planned count=3 requests=3", "record slot=1 dataset=1",
                "good 1", "record slot=2 dataset=2", "good 2", "record slot=3 dataset=3", "good 3",
                "finish", "ended status=0 requested=3 good=3 skipped=0 corrupt=0 retried=0"}));
}

TEST(DriverEvents, MarkedAndCorruptSlotsArePassedOverWithTheirReason) {
  sim::InstrumentConfig config = threeDatasets();
  // A marked slot still yields a record line, while a corrupt one yields only "passed over". All
  // three slots count as requested: 1 good + 1 skipped + 1 corrupt.
  config.slotFaults[1] = {ReplyFault::Kind::SkipMark, 0, 0};
  config.slotFaults[2] = {ReplyFault::Kind::Corrupt, 0, 0};
  const Walk result = walk(config);
  EXPECT_EQ(result.status, 3);  // a corrupt dataset: the download is incomplete
  EXPECT_EQ(result.events,
            (std::vector<std::string>{
                "identified SOLA-KORA M2.04", "planned count=3 requests=3",
                "record slot=1 dataset=1 marked", "passed over 1 skipped", "passed over 2 corrupt",
                "record slot=3 dataset=3", "good 3", "finish",
                "ended status=3 requested=3 good=1 skipped=1 corrupt=1 retried=0"}));
}

TEST(DriverEvents, ARetriedSlotIsReportedOnceWhenItComesGood) {
  sim::InstrumentConfig config = threeDatasets();
  config.slotFaults[2] = {ReplyFault::Kind::Silent, 0, 0};
  // Only the first reply for slot 2 is missing, so the second request succeeds and one of the two
  // retries stays unused.
  config.slotFaultReplies = 1;
  const Walk result = walk(config, /*retries=*/2);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.events.back(), "ended status=0 requested=3 good=3 skipped=0 corrupt=0 retried=1");
  EXPECT_EQ(std::count(result.events.begin(), result.events.end(), "good 2"), 1);
}

TEST(DriverEvents, ALostLineIsOneTroubleThenTheEnd) {
  sim::InstrumentConfig config = threeDatasets();
  config.hangUpAfterRequests = 1;
  // "finish" is expected although the line is lost, because run() calls it whenever the instrument
  // had been identified before.
  const Walk result = walk(config);
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> tail(result.events.end() - 3, result.events.end());
  EXPECT_EQ(tail[0], "trouble " + std::to_string(static_cast<int>(LineTrouble::Kind::ConnectionLost)));
  EXPECT_EQ(tail[1], "finish");
  // Only the start of the line is compared; the counters are left open.
  EXPECT_EQ(tail[2].rfind("ended status=1 ", 0), 0U) << tail[2];
}

TEST(DriverEvents, AnInterruptionBeforeARequestEndsTheWalkThere) {
  int asked = 0;
  // The first four asks come before the identification, the count, the ring
  // status and the first dataset; the fifth finds Ctrl-C.
  const Walk result = walk(threeDatasets(), 0, [&asked] { return ++asked >= 5 ? 2 : 0; });
  // 128 + 2 for Ctrl-C. The fifth ask falls in walk() just before slot 2 is requested, so dataset
  // 1 is the only one fetched.
  EXPECT_EQ(result.status, 130);
  EXPECT_EQ(result.events.back().find("interrupted") != std::string::npos, true)
      << result.events.back();
  EXPECT_LT(std::count(result.events.begin(), result.events.end(), "good 3"), 1);
}

TEST(DriverEvents, AnObserverThatRefusesADatasetStopsTheWalk) {
  // The first dataset is refused, so fetchDataset() returns EXIT_STOPPED and walk() leaves its
  // loop at slot 1.
  const Walk result = walk(threeDatasets(), 0, {}, /*goodAccepted=*/false);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(std::count(result.events.begin(), result.events.end(), "good 1"), 1);
  // No record of slot 2 shows that nothing more was fetched after the refusal.
  EXPECT_EQ(std::count(result.events.begin(), result.events.end(), "record slot=2 dataset=2"), 0);
  EXPECT_EQ(result.events.back().rfind("ended status=1 ", 0), 0U);
}

}  // namespace
}  // namespace kelvor
